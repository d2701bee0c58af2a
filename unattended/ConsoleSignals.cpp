#include "unattended/ConsoleSignals.h"

namespace {

// Set while no update runs: a close handler waits on it. Never closed: the
// handler runs on a thread of Windows' making that may outlive any owner.
HANDLE UpdateNotRunning()
{
    static const HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return event;
}

}  // namespace

BOOL WINAPI ConsoleSignalHandler(DWORD signal)
{
    switch (signal) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // Returning ends the process; not before the update has ended.
        if (HANDLE notRunning = UpdateNotRunning())
            WaitForSingleObject(notRunning, INFINITE);
        return FALSE;
    default:
        return FALSE;
    }
}

void IgnoreConsoleSignals() { SetConsoleCtrlHandler(ConsoleSignalHandler, TRUE); }

void SetUpdateRunning(bool running)
{
    if (HANDLE notRunning = UpdateNotRunning()) {
        if (running)
            ResetEvent(notRunning);
        else
            SetEvent(notRunning);
    }
}
