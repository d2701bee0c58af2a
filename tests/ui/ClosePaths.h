#pragma once
// The ways a close reaches the dialog, for the cases that try each.
#include <windows.h>

#include "tests/ui/DialogDriver.h"

struct ClosePath {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline const ClosePath CLOSE_PATHS[] = {
    {"posted SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE, 0},
    {"WM_CLOSE", WM_CLOSE, 0, 0},
    {"IDCANCEL", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0},
    {"Alt+F4", WM_SYSKEYDOWN, VK_F4, LPARAM(1) | (LPARAM(KF_ALTDOWN) << 16)},
};

// A close goes through up to three posted steps (the key, SC_CLOSE,
// WM_CLOSE, IDCANCEL); one sync per step.
inline void PostClose(DialogDriver& driver, const ClosePath& path)
{
    driver.Post(path.message, path.wParam, path.lParam);
    for (int step = 0; step < 4 && !driver.Ended(0); ++step)
        driver.Sync();
}
