#include "tests/support/WindowTestHelpers.h"

#include <vector>

void PumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root && IsDialogMessageW(root, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool WaitPumping(HANDLE handle, DWORD milliseconds)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= milliseconds)
            return false;
        DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE,
                                               static_cast<DWORD>(milliseconds - elapsed),
                                               QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0)
            return true;
        if (woke != WAIT_OBJECT_0 + 1)
            return false;
        PumpPending();
    }
}

namespace {

struct ThreadWindowSearch {
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK MatchThreadWindow(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<ThreadWindowSearch*>(param);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (IsWindowVisible(hwnd) && lstrcmpiW(name, search->className) == 0) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK ReadBoxChild(HWND child, LPARAM param)
{
    auto* view = reinterpret_cast<MessageBoxView*>(param);
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, L"Static") != 0)
        return TRUE;
    LONG style = GetWindowLongW(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON)
        view->icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    else if (view->text.empty())
        view->text = WindowText(child);
    return TRUE;
}

}  // namespace

HWND WaitForThreadWindow(DWORD threadId, const wchar_t* className, DWORD milliseconds)
{
    const ULONGLONG start = GetTickCount64();
    do {
        ThreadWindowSearch search = {className, nullptr};
        EnumThreadWindows(threadId, &MatchThreadWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        PumpPending();
        Sleep(10);
    } while (GetTickCount64() - start < milliseconds);
    return nullptr;
}

std::wstring WindowText(HWND hwnd)
{
    int length = GetWindowTextLengthW(hwnd);
    std::vector<wchar_t> text(length + 1);
    int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    return std::wstring(text.data(), copied);
}

MessageBoxView ReadMessageBox(HWND box)
{
    MessageBoxView view = {WindowText(box), L"", nullptr, GetWindow(box, GW_OWNER)};
    EnumChildWindows(box, &ReadBoxChild, reinterpret_cast<LPARAM>(&view));
    return view;
}

std::wstring LoadResourceString(UINT id)
{
    const wchar_t* text = nullptr;
    int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

CPlainWnd::CPlainWnd()
{
    Attach(CreateWindowExW(0, L"Static", L"plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr));
}

CPlainWnd::~CPlainWnd()
{
    HWND hwnd = m_hWnd;
    Detach();
    if (hwnd)
        ::DestroyWindow(hwnd);
}
