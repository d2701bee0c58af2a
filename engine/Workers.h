#pragma once
// The worker threads that run printer tasks for the dialog, and the slot
// that remembers the worker started last.
#include <windows.h>

#include <atomic>

#include "framework/CWinThread.h"

// The worker started last, or null. Set by whoever starts a worker; cleared
// by a worker as its last act only while it still names that worker, so
// that a check ending beside the update leaves the update in it.
extern std::atomic<CWinThread*> g_pWorkerThread;

// Finds the printer and posts the check result to the dialog (a CWnd*). Its
// posts carry as lParam the number of updates started (UpdatesStarted) when
// it began.
UINT ConnectionCheckThread(LPVOID dialog);
// Sends the firmware, waits out the replace phase, posts every state change
// to the application's main window. The parameter is ignored. Nothing else
// talks to the printer from before its first post until after the replace
// phase: it holds the printer's conversation lock all that time.
UINT UpdateThread(LPVOID unused);
// Counts the update as started, creates UpdateThread suspended at normal
// priority, stores it in g_pWorkerThread and only then lets it run. Returns
// what it stored: null when the worker could not be started.
CWinThread* StartUpdateThread();
// How many updates StartUpdateThread has started so far. A check result
// whose lParam differs began before the latest update and is stale.
LPARAM UpdatesStarted();
