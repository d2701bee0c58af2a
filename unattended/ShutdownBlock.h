#pragma once
// While an unattended update runs, the PC is asked not to end the session
// and kept from idle sleep, as the dialog does: a PC that shuts down or
// sleeps in the middle of the transfer or the rewrite leaves the printer
// half written. Windows asks top-level windows whether the session may end
// (WM_QUERYENDSESSION), so the run, which shows no window, has a hidden one,
// on a thread of its own that serves its messages while the update keeps
// the caller's thread busy. The window refuses, carries the shutdown block
// reason, and its thread asks for ES_SYSTEM_REQUIRED (which prevents idle
// sleep only: nothing can refuse a closed lid or the Sleep button).
#include <windows.h>

#include "framework/CString.h"
#include "framework/CWinThread.h"
#include "framework/ScopedHandle.h"

class CShutdownBlock {
public:
    // Returns once the window exists and the block is in place (or could not
    // be put in place: Blocking() tells).
    explicit CShutdownBlock(const wchar_t* reason);
    // Lifts the block, destroys the window and waits for its thread.
    ~CShutdownBlock();
    CShutdownBlock(const CShutdownBlock&) = delete;
    CShutdownBlock& operator=(const CShutdownBlock&) = delete;

    bool Blocking() const { return m_hWnd != nullptr; }
    HWND Window() const { return m_hWnd; }

private:
    static UINT WindowThread(LPVOID self);

    CString m_strReason;
    CKernelHandle m_ready;  // set once the window exists, or could not be made
    HWND m_hWnd;            // written by the window's thread before m_ready
    CWinThread* m_pThread;
};
