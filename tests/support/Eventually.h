#pragma once
// Polls `condition` until it holds or `limitMs` have passed; a bound against
// hanging, never a measure.
#include <windows.h>

template <typename Condition>
bool Eventually(Condition condition, DWORD limitMs, DWORD pollMs = 10)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= limitMs)
            return false;
        Sleep(pollMs);
    }
    return true;
}
