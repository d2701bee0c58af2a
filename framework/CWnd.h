#pragma once
// The window object: a C++ object bound to one window handle, with the
// message map that its window procedure dispatches through.
//
// Every window object is kept in a process-wide list while it exists, and
// its handle is changed only under that list's lock, so that a worker
// thread holding a pointer to a window object can post to it safely even
// when the object has been destroyed meanwhile (AfxPostMessage).
#include <windows.h>

#include "framework/MessageMap.h"

class CWnd {
public:
    CWnd();
    virtual ~CWnd();

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Destroys the window. Overrides run while the window still exists and
    // end by calling the base.
    virtual BOOL DestroyWindow();

    // The one dispatch function: walks this class's message map and its
    // bases', calls the first handler that matches and reports whether one
    // did. A handler that calls Default() leaves the message to the
    // system's default handling (as if none had matched).
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Asks, from inside a handler, for the system's default handling of the
    // message being handled; it takes place once the handler has returned.
    void Default();

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    HMENU GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }
    HICON SetIcon(HICON icon, BOOL big)
    {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                                   reinterpret_cast<LPARAM>(icon)));
    }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }

    HWND m_hWnd;  // null while no window is attached

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // Binds the object to `hwnd` / unbinds it, under the list's lock.
    void Attach(HWND hwnd);
    void Detach();

    // The default painting, for handlers of WM_PAINT that do not paint.
    void OnPaint() { Default(); }

private:
    template <typename> friend class LiveObjects;
    CWnd* m_pNextLive;         // the list of existing window objects
    bool* m_pDefaultRequested;  // set while a handler runs
};

// The handle that `wnd` holds at this moment, or null when `wnd` is null or
// no longer exists. Safe from any thread.
HWND AfxGetSafeHwnd(CWnd* wnd);

// Posts `message` to the window that `wnd` holds at this moment. Safe from
// any thread even when `wnd` has been destroyed meanwhile: then nothing is
// posted and the result is FALSE. FALSE also when the post is refused (on
// Windows a thread's queue takes at most 10,000 posted messages).
BOOL AfxPostMessage(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);

// AfxPostMessage, tried again every few milliseconds while the post is
// refused, until it is taken (TRUE) or the window is gone (FALSE). For the
// messages that must not be lost; it waits as long as the window's thread
// leaves its queue full.
BOOL AfxPostMessageUntilTaken(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);

// The platform post behind AfxPostMessage (PostMessageW), replaceable so
// that tests can refuse posts as a full queue does. Returns the one it
// replaces.
typedef BOOL(WINAPI* AFX_POST_FUNCTION)(HWND, UINT, WPARAM, LPARAM);
AFX_POST_FUNCTION AfxSetPostFunction(AFX_POST_FUNCTION post);
