#pragma once
// The window object: a C++ object bound to one window handle.
#include <windows.h>

class CWnd {
public:
    CWnd();
    virtual ~CWnd();

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd;  // null while no window is attached
};

// Posts `message` to the window that `wnd` holds at this moment. Safe from
// any thread even when `wnd` has been destroyed meanwhile: then nothing is
// posted and the result is FALSE.
BOOL AfxPostMessage(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
