#pragma once
// What the workers tell the dialog: its state values and the window messages
// they post to it (always posted, never sent; lParam 0).
#include <windows.h>

#include <cstdint>

typedef uint8_t UpdateState;
enum : UpdateState {
    STATE_NO_PRINTER = 0,
    STATE_CHECKING = 1,
    STATE_UPDATE_READY = 2,
    STATE_UP_TO_DATE = 3,
    STATE_UPDATING = 4,
    STATE_TRANSFERRED = 5,
    STATE_COMPLETED = 6,
    STATE_FAILED = 7,
};

constexpr UINT UM_REFRESH = 0x8001;       // show the current state
constexpr UINT UM_CHECK_RESULT = 0x8002;  // wParam: check result 1 to 4
constexpr UINT UM_SET_STATE = 0x8004;     // wParam: new state, shown at the next UM_REFRESH
constexpr UINT UM_SET_PROGRESS = 0x8005;  // wParam: progress position 0 to 100

// Check results, the wParam of UM_CHECK_RESULT.
constexpr int CHECK_PRINTER_FOUND = 1;
constexpr int CHECK_UPDATE_NEEDED = 2;
constexpr int CHECK_UP_TO_DATE = 3;
constexpr int CHECK_NO_PRINTER = 4;
