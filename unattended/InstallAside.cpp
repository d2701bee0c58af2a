#include "unattended/InstallAside.h"

CString AsideName(const CString& path, const wchar_t* why)
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    CString name;
    name.Format(L"%ls.%ls-%04u%02u%02uT%02u%02u%02u.%03uZ", path.GetString(), why, now.wYear,
                now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return name;
}
