#pragma once
// The name that a file or folder put aside by /install or /uninstall takes:
// its own path, what happened to it and when, e.g.
//   C:\ProgramData\KDX-T36 Firmware Update.set-aside-20270104T182501.123Z
// so that whoever finds it sees why it is there.
#include <windows.h>

#include "framework/CString.h"

// `path` + "." + `why` + "-" + the current UTC time (to the millisecond).
CString AsideName(const CString& path, const wchar_t* why);
