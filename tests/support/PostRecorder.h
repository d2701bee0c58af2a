#pragma once
// A real hidden window that records every message posted to it from any
// thread, for tests of what workers and observers post.
#include <windows.h>

#include <functional>
#include <vector>

#include "framework/CWnd.h"

struct Post {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Post& o) const
    {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

class PostRecorder {
public:
    PostRecorder();   // creates the window on the calling thread
    ~PostRecorder();  // destroys it

    PostRecorder(const PostRecorder&) = delete;
    PostRecorder& operator=(const PostRecorder&) = delete;

    CWnd& Wnd() { return m_wnd; }
    HWND Handle() const { return m_wnd.m_hWnd; }

    // Handles what is queued now; the recorded posts so far.
    const std::vector<Post>& Pump();
    // Pumps until `done` holds for the posts or `timeoutMs` passes; returns
    // whether it held.
    bool PumpUntil(const std::function<bool(const std::vector<Post>&)>& done, DWORD timeoutMs);
    // Pumps until the thread `thread` has ended (or the time runs out), then
    // takes what it posted last.
    bool PumpUntilEnded(HANDLE thread, DWORD timeoutMs);
    void Clear() { m_posts.clear(); }

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    CWnd m_wnd;
    std::vector<Post> m_posts;
};
