#pragma once
// The file version of the program's own version resource, read from the
// resource itself (no version.dll, which would be looked up beside the
// program first).
#include <windows.h>

// The fixed file information at the root of a version resource of `size`
// bytes; false when the data is not a well-formed version resource.
bool ParseFixedFileInfo(const void* data, DWORD size, VS_FIXEDFILEINFO& info);

// The same for version resource 1 of `module`; false when it is missing.
bool ReadOwnFixedFileInfo(HMODULE module, VS_FIXEDFILEINFO& info);
