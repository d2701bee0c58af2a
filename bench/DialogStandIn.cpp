/*
 * Runs a window on its own thread, which other threads reach through posted messages, two events
 * and an interlocked counter. The constructor waits until the thread has made the window or failed
 * to. From then on the thread pumps messages into WindowProc, which finds its object through the
 * window's user data. The destructor posts WM_CLOSE, which leads through WM_DESTROY to WM_QUIT and
 * so out of the loop.
 */
#include "bench/DialogStandIn.h"

#include <commctrl.h>

#include "engine/UpdateMessages.h"

namespace {
const wchar_t STAND_IN_CLASS[] = L"KdxBenchDialogStandIn";
// Shares a switch with the UM_ messages, so its value must differ from theirs.
constexpr UINT WM_DRAIN = WM_APP + 100;
// Limits each wait on the window's thread to 60 seconds.
constexpr DWORD BOUND_MS = 60000;
}  // namespace

// The ready event is manual-reset and stays set; the drained one resets itself, so each Drain uses
// up one signal.
DialogStandIn::DialogStandIn()
    : m_hReady(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hDrained(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    m_hThread = CreateThread(nullptr, 0, &DialogStandIn::Thread, this, 0, nullptr);
    if (m_hThread)
        WaitForSingleObject(m_hReady, BOUND_MS);
}

DialogStandIn::~DialogStandIn()
{
    if (m_hThread) {
        if (m_wnd.m_hWnd)
            PostMessageW(m_wnd.m_hWnd, WM_CLOSE, 0, 0);
        WaitForSingleObject(m_hThread, BOUND_MS);
        CloseHandle(m_hThread);
    }
    CloseHandle(m_hReady);
    CloseHandle(m_hDrained);
}

void DialogStandIn::Drain()
{
    // Posted messages are taken in order, so this marker is reached only after the posts before
    // it.
    if (m_wnd.m_hWnd && PostMessageW(m_wnd.m_hWnd, WM_DRAIN, 0, 0))
        WaitForSingleObject(m_hDrained, BOUND_MS);
}

// Reading and zeroing in one step loses no message counted in between.
long DialogStandIn::TakeHandled() { return InterlockedExchange(&m_nHandled, 0); }

DWORD WINAPI DialogStandIn::Thread(LPVOID param)
{
    auto* self = static_cast<DialogStandIn*>(param);
    // The progress bar's class must be registered before a window of it can be created.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &DialogStandIn::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = STAND_IN_CLASS;
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, STAND_IN_CLASS, L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 300, 120,
                                nullptr, nullptr, wc.hInstance, nullptr);
    if (hwnd) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hProgress = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 10,
                                            10, 260, 20, hwnd, nullptr, wc.hInstance, nullptr);
        self->m_hText = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 40, 260,
                                        20, hwnd, nullptr, wc.hInstance, nullptr);
        // Stored last, once the user data and child windows are set, since a non-null handle is
        // what Ready reports.
        self->m_wnd.m_hWnd = hwnd;
    }
    // Signalled on failure too, or the constructor would wait out its whole limit.
    SetEvent(self->m_hReady);
    if (!hwnd)
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

LRESULT CALLBACK DialogStandIn::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Still null for messages sent during CreateWindowExW, which get the default handling.
    auto* self = reinterpret_cast<DialogStandIn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case UM_SET_PROGRESS: {
        InterlockedIncrement(&self->m_nHandled);
        PBRANGE range = {};
        SendMessageW(self->m_hProgress, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        int pos = static_cast<int>(wParam);
        // With the bar's default range of 0 to 100, a position of 120 becomes 100.
        pos = pos < range.iLow ? range.iLow : pos > range.iHigh ? range.iHigh : pos;
        SendMessageW(self->m_hProgress, PBM_SETPOS, pos, 0);
        return 0;
    }
    case UM_SET_STATE:
        InterlockedIncrement(&self->m_nHandled);
        self->m_state = static_cast<BYTE>(wParam);
        return 0;
    case UM_REFRESH:
        InterlockedIncrement(&self->m_nHandled);
        SetWindowTextW(self->m_hText, self->m_state == STATE_UPDATING ? L"updating" : L"other");
        return 0;
    case WM_DRAIN:
        SetEvent(self->m_hDrained);
        return 0;
    case WM_CLOSE:
        self->m_wnd.m_hWnd = nullptr;
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}
