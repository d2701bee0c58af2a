#include "tests/support/PostRecorder.h"

namespace {
const wchar_t RECORDER_CLASS[] = L"KdxTestPostRecorder";
}

PostRecorder::PostRecorder()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &PostRecorder::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = RECORDER_CLASS;
    RegisterClassW(&wc);  // fails harmlessly when already registered
    m_wnd.m_hWnd = CreateWindowExW(0, RECORDER_CLASS, L"", WS_OVERLAPPED, 0, 0, 10, 10,
                                   nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(m_wnd.m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

PostRecorder::~PostRecorder()
{
    if (m_wnd.m_hWnd) {
        SetWindowLongPtrW(m_wnd.m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_wnd.m_hWnd);
    }
    m_wnd.m_hWnd = nullptr;
}

LRESULT CALLBACK PostRecorder::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<PostRecorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message >= WM_APP)
        self->m_posts.push_back({message, wParam, lParam});
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

const std::vector<Post>& PostRecorder::Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return m_posts;
}

bool PostRecorder::PumpUntil(const std::function<bool(const std::vector<Post>&)>& done,
                             DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (done(Pump()))
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

bool PostRecorder::PumpUntilEnded(HANDLE thread, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        Pump();
        DWORD left = timeoutMs - (GetTickCount() - start);
        if (static_cast<int>(left) <= 0)
            return false;
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            Pump();
            return true;
        }
    }
}
