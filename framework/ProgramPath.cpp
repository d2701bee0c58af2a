#include "framework/ProgramPath.h"

#include <windows.h>

CString OwnProgramPath()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    if (length == 0 || length >= MAX_PATH * 4)
        return CString();
    return CString(path, static_cast<int>(length));
}
