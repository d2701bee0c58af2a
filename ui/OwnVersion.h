#pragma once
// The file version of the program's own version resource, read from the
// resource itself (no version.dll, which would be looked up beside the
// program first).
#include <windows.h>

#include "framework/CString.h"

// The fixed file information at the root of a version resource of `size`
// bytes; false when the data is not a well-formed version resource.
bool ParseFixedFileInfo(const void* data, DWORD size, VS_FIXEDFILEINFO& info);

// The same for version resource 1 of `module`; false when it is missing.
bool ReadOwnFixedFileInfo(HMODULE module, VS_FIXEDFILEINFO& info);

// The version label: "Version major.minorthird", the minor and third
// numbers side by side (1.0.1.0 reads Version 1.01); the fourth is unused.
CString VersionLabel(const VS_FIXEDFILEINFO& info);

// The file version of `module`'s version resource as "1.0.1.0"; empty when
// it is missing.
CString OwnFileVersionText(HMODULE module);

// Whether the version block marks a build that carries a generated test
// firmware image (VS_FF_PRIVATEBUILD, within the flags mask).
bool IsTestImageBuild(const VS_FIXEDFILEINFO& info);

// The caption of such a build: `caption` with a mark in front of it, which
// the title bar and the taskbar show whatever their width.
CString TestBuildCaption(const wchar_t* caption);
