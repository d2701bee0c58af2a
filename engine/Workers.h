#pragma once
// The worker threads that run printer tasks for the dialog, and the slot
// that remembers the worker started last.
#include <windows.h>

#include <atomic>

#include "framework/CWinThread.h"

// The worker started last, or null. Set by whoever starts a worker, cleared
// by every worker as its last act.
extern std::atomic<CWinThread*> g_pWorkerThread;

// Finds the printer and posts the check result to the dialog (a CWnd*).
UINT ConnectionCheckThread(LPVOID dialog);
// Sends the firmware, waits out the replace phase, posts every state change
// to the application's main window. The parameter is ignored.
UINT UpdateThread(LPVOID unused);
// Starts UpdateThread at normal priority and stores it in g_pWorkerThread.
// Returns what it stored: null when the worker could not be started.
CWinThread* StartUpdateThread();
