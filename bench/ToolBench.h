#pragma once
// What the benches that drive the real kdx-update.exe share: how they give
// up, their clock, the printer they measure against, and their waits for
// the dialog.
#include <windows.h>

#include <string>

#include "bench/BenchClock.h"
#include "tests/e2e/ToolProcess.h"
#include "tools/printer-sim/SimulatedPrinter.h"

constexpr DWORD BENCH_APPEAR_MS = 30000;  // the dialog and its verdict

// Prints "<program>: <what>" to standard error and ends the bench with 1.
[[noreturn]] void Fail(const char* what);
// The rounds asked for by the first argument (3 without one); fails with
// `usage` on fewer than one.
int Rounds(int argc, char** argv, const char* usage);
// Plugs in a simulated printer that answers at once and keeps its old
// version, so that every check offers the update again.
void PlugOutdatedPrinter(SimulatedPrinter& printer);
// The dialog of `tool`, once it has appeared.
HWND WaitForDialog(const ToolProcess& tool);
// Until the dialog's message reads `text`, polling every `pollMs`.
bool WaitForMessage(HWND dialog, const std::wstring& text, DWORD limitMs, DWORD pollMs = 10);
