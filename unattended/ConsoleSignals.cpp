#include "unattended/ConsoleSignals.h"

namespace {

BOOL WINAPI ConsoleSignalHandler(DWORD signal)
{
    switch (signal) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // Returning would end the process, in the middle of an update. The
        // run's own end (ExitProcess, framework/AppMain.cpp) ends this
        // thread too.
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void IgnoreConsoleSignals() { SetConsoleCtrlHandler(ConsoleSignalHandler, TRUE); }
