#pragma once
// A window on a thread of its own that takes the update's posts as the main
// dialog does: it pumps its queue, stores UM_SET_STATE, moves a real
// progress bar on UM_SET_PROGRESS (clamped to the bar's range) and sets a
// text on UM_REFRESH. So that a transfer's cost includes the posts' cost to
// the machine, not only to the worker.
#include <windows.h>

#include "framework/CWnd.h"

class DialogStandIn {
public:
    DialogStandIn();   // starts the thread and waits for its window
    ~DialogStandIn();  // ends the thread

    DialogStandIn(const DialogStandIn&) = delete;
    DialogStandIn& operator=(const DialogStandIn&) = delete;

    bool Ready() const { return m_wnd.m_hWnd != nullptr; }
    CWnd& Wnd() { return m_wnd; }
    // Returns once everything posted before the call has been handled.
    void Drain();
    // UM_* messages handled since the last call.
    long TakeHandled();

private:
    static DWORD WINAPI Thread(LPVOID self);
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

    CWnd m_wnd;
    HWND m_hProgress = nullptr;
    HWND m_hText = nullptr;
    HANDLE m_hThread = nullptr;
    HANDLE m_hReady = nullptr;    // the window exists (or could not be made)
    HANDLE m_hDrained = nullptr;
    volatile LONG m_nHandled = 0;
    BYTE m_state = 0;
};
