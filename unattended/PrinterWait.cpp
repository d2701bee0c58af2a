#include "unattended/PrinterWait.h"

#include <dbt.h>

#include <algorithm>

#include "framework/Clock.h"
#include "framework/ScopedHandle.h"
#include "usb/UsbDeviceKeys.h"

namespace {

// What the wait's window heard since the wait last looked. The window is the
// waiting thread's, so only that thread reads and writes it.
struct CWaitHeard {
    bool m_bChanged = false;  // a device came or went
    bool m_bClosed = false;   // WM_CLOSE
};

LRESULT CALLBACK WaitWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWaitHeard* heard = reinterpret_cast<CWaitHeard*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_DEVICECHANGE:
        // Only noted here: Windows wants device events answered quickly, and
        // the question takes up to a silent printer's answer limit. The wait
        // asks once the message has been answered.
        if (heard && (wParam == DBT_DEVNODES_CHANGED || wParam == DBT_DEVICEARRIVAL))
            heard->m_bChanged = true;
        return TRUE;
    case WM_CLOSE:
        // Not DefWindowProc, which would destroy the window under its guard.
        if (heard)
            heard->m_bClosed = true;
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterWaitWindowClass()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WaitWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = PRINTER_WAIT_WINDOW_CLASS;
    return RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void DestroyWaitWindow(HWND window) { DestroyWindow(window); }
void UnregisterNotification(HDEVNOTIFY notification) { UnregisterDeviceNotification(notification); }

using CWaitWindow = CScopedHandle<HWND, DestroyWaitWindow>;
using CDeviceNotification = CScopedHandle<HDEVNOTIFY, UnregisterNotification>;

// Top-level (no parent) and unowned, never shown: Windows sends its device
// broadcasts to every such window. A message-only window (HWND_MESSAGE)
// would hear none of them.
HWND CreateWaitWindow(CWaitHeard* heard)
{
    if (!RegisterWaitWindowClass())
        return nullptr;
    HWND window = CreateWindowExW(0, PRINTER_WAIT_WINDOW_CLASS, L"", WS_OVERLAPPED, 0, 0, 0, 0,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Before any message that needs it: the window's messages come only
    // through the wait's dispatch.
    if (window)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(heard));
    return window;
}

// DBT_DEVICEARRIVAL for every USB device interface that comes, the
// printer's among them: the broadcast alone may come before the printer's
// interface is enabled.
HDEVNOTIFY RegisterForArrivals(HWND window)
{
    if (!window)
        return nullptr;
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = USB_DEVICE_INTERFACE_CLASS;
    return RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

// Dispatches every message waiting for the calling thread, sent ones
// included. False when a WM_QUIT was among them: it is put back, for the
// thread's own loop, and the wait ends.
bool DispatchWaiting()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        DispatchMessageW(&message);
    }
    return true;
}

}  // namespace

PrinterWaitEnd WaitForPrinter(DWORD seconds, const std::function<bool()>& ready)
{
    IClock& clock = AfxGetClock();
    const ULONGLONG deadline = clock.NowMs() + seconds * 1000ULL;
    // Both before the first question, so that a printer arriving while it
    // is asked is heard. Declared in this order, the notification goes
    // before its window.
    CWaitHeard heard;
    CWaitWindow window(CreateWaitWindow(&heard));
    CDeviceNotification notification(RegisterForArrivals(window.Get()));
    if (ready())
        return PRINTER_WAIT_READY;
    ULONGLONG nextLook = clock.NowMs() + PRINTER_WAIT_LOOK_MS;
    for (;;) {
        // What came meanwhile, during the last question too, is heard
        // before anything else is asked or waited for: a call within the
        // question may have looked at the queue, and a wait for messages
        // would then sleep through one that it holds.
        if (!DispatchWaiting() || heard.m_bClosed)
            return PRINTER_WAIT_CLOSED;
        const ULONGLONG now = clock.NowMs();
        if (now >= deadline)
            return PRINTER_WAIT_RAN_OUT;
        if (heard.m_bChanged || now >= nextLook) {
            heard.m_bChanged = false;
            if (ready())
                return PRINTER_WAIT_READY;
            nextLook = clock.NowMs() + PRINTER_WAIT_LOOK_MS;
            continue;
        }
        const DWORD waitMs = static_cast<DWORD>(std::min(deadline, nextLook) - now);
        // A wait on no handles should never fail; if it did, the loop would
        // spin, so it sleeps instead and keeps the floor.
        if (clock.WaitForMessage(0, nullptr, waitMs, QS_ALLINPUT) == WAIT_FAILED)
            clock.Sleep(waitMs);
    }
}
