#pragma once
// /wait SECONDS: a printer switched off at the moment of a deployment is
// waited for. The wait holds no printer lock; it only asks again, and each
// question holds it no longer than a short answer takes.
#include <windows.h>

#include <functional>

// The longest /wait, in seconds.
constexpr DWORD PRINTER_WAIT_MAX_SECONDS = 1800;

// How often the wait asks when it hears nothing: a run in session 0 (as
// SYSTEM, from a deployment agent) may hear no device change at all, and a
// printer that has arrived but does not answer yet (still starting) sends
// none when it begins to answer.
constexpr DWORD PRINTER_WAIT_LOOK_MS = 3000;

// How long a look of the wait gives the printer for each command and each
// answer (engine/PrinterTasks.h, LookAtPrinter). A printer that is on
// answers the version query within milliseconds; one that says nothing
// for this long is looked at again at the next device change or floor, and
// meanwhile the printer lock is free for another copy, which the channel's
// 30 s limit would keep from it for most of the wait.
constexpr DWORD PRINTER_LOOK_ANSWER_MS = 500;

// The class of the wait's hidden window, for tests that look for it.
constexpr wchar_t PRINTER_WAIT_WINDOW_CLASS[] = L"KDX-T36 Printer Wait";

// How a wait for a printer ended.
enum PrinterWaitEnd {
    PRINTER_WAIT_READY,    // `ready` answered true
    PRINTER_WAIT_RAN_OUT,  // its time passed
    PRINTER_WAIT_CLOSED,   // asked to end: a WM_CLOSE to its window, or a WM_QUIT
};

// Asks `ready` at once and then again at every device change (the
// DBT_DEVNODES_CHANGED that Windows sends to every top-level window, to a
// hidden one of this wait's own, and the DBT_DEVICEARRIVAL of a notification
// registered for the USB device interface class) and every
// PRINTER_WAIT_LOOK_MS as a floor, until it answers true or `seconds` have
// passed on the clock (framework/Clock.h).
//
// Everything happens on the calling thread: the window is that thread's,
// `ready` is called there (a change heard while it runs is asked about
// after it), and the thread's messages are dispatched during the wait. A
// WM_CLOSE to the window (taskkill without /F) ends the wait at once, and
// so does a WM_QUIT, which is put back for the thread's own loop; one that
// comes while `ready` runs ends it as soon as `ready` returns, without
// another question (`ready` is to return within a short answer limit, not
// wait for a printer). The window and the notification exist only during
// the call, from before the first question. Without them (Windows refused
// either) the wait goes on with what is left: the floor always.
PrinterWaitEnd WaitForPrinter(DWORD seconds, const std::function<bool()>& ready);
