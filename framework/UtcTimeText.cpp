#include "framework/UtcTimeText.h"

#include <windows.h>

CString UtcNowText()
{
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    CString text;
    text.Format(L"%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", utc.wYear, utc.wMonth, utc.wDay,
                utc.wHour, utc.wMinute, utc.wSecond, utc.wMilliseconds);
    return text;
}
