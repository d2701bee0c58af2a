#pragma once
// Helpers for tests that drive real windows: pumping this thread's queue,
// waiting for another thread's window, reading a message box back.
#include <windows.h>

#include <string>

// Handles every message queued for this thread, giving dialog keys to the
// dialog they are meant for.
void PumpPending();

// Waits for `handle` while handling this thread's messages; false when
// `milliseconds` pass first (a generous bound against hanging, not a
// measurement).
bool WaitPumping(HANDLE handle, DWORD milliseconds);

// The first visible top-level window of `threadId` whose class is
// `className` ("#32770" for dialogs and message boxes), polling while
// pumping; null when none shows up within `milliseconds`.
HWND WaitForThreadWindow(DWORD threadId, const wchar_t* className, DWORD milliseconds);

std::wstring WindowText(HWND hwnd);

// What a message box shows.
struct MessageBoxView {
    std::wstring caption;
    std::wstring text;  // the text of its static text control
    HICON icon;         // the image of its icon control, or null
    HWND owner;
};
MessageBoxView ReadMessageBox(HWND box);

// The string `id` of this program's string table.
std::wstring LoadResourceString(UINT id);

// A window object for a plain window, for tests that need a CWnd with a
// handle (an owner, a main window).
#include "framework/CWnd.h"
class CPlainWnd : public CWnd {
public:
    CPlainWnd();   // a hidden top-level window on the calling thread
    ~CPlainWnd() override;
};
