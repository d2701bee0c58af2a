#pragma once
// What a console's signals do to an unattended run while it is attached to
// its parent's console (only while a line is written there): Ctrl+C and
// Ctrl+Break are ignored; the console's close, while an update runs, is
// held off until the update has ended (transfer and rewrite wait), after
// which Windows ends the process as it ends every process of a closed
// console. Windows gives a close handler a few seconds only (it ends the
// process after that time whatever the handler does), which is why the run
// also keeps its console lines back while the update runs (CRunReport), so
// that it is not attached then at all.
#include <windows.h>

// Puts the handler in place; call after every AttachConsole, which empties
// the process's list of handlers.
void IgnoreConsoleSignals();

// Marks the update as running (a close is held off) or ended (a close held
// off until now goes on).
void SetUpdateRunning(bool running);

// The handler itself, for the tests: TRUE for the signals it takes.
BOOL WINAPI ConsoleSignalHandler(DWORD signal);
