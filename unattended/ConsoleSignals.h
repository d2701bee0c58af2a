#pragma once
// What a console's signals do to an unattended run while it is attached to
// its parent's console (on Windows only while a line is written there):
// Ctrl+C and Ctrl+Break are ignored, and the console's close does not end
// the run: the handler never returns, and the run ends the process itself,
// with its exit code, once it is done. Windows gives a close handler a few
// seconds only and then ends the process whatever the handler does, which
// is why the run also keeps its console lines back while an update runs
// (CRunReport), so that it is not attached to a console then at all.
#include <windows.h>

// Puts the handler in place; call after every AttachConsole, which empties
// the process's list of handlers.
void IgnoreConsoleSignals();
