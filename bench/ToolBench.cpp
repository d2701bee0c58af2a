/*
 * Holds the shared setup and waiting steps of the benches. Most end the process through Fail when
 * something goes wrong; WaitForMessage returns false instead and leaves the choice to its caller.
 */
#include "bench/ToolBench.h"

#include <cstdio>
#include <cstdlib>

#include "tests/e2e/ToolWindows.h"
#include "ui/resource.h"

void Fail(const char* what)
{
    char program[MAX_PATH] = "bench";
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::fprintf(stderr, "%s: %s\n", program, what);
    std::exit(1);
}

int Rounds(int argc, char** argv, const char* usage)
{
    // atoi gives 0 for text that is no number, so "abc" is refused like "0".
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1)
        Fail(usage);
    return rounds;
}

void PlugOutdatedPrinter(SimulatedPrinter& printer)
{
    SimulatedPrinter::RemoveAll();
    PrinterBehaviour behaviour;
    behaviour.firmwareVersion = 0x2520;
    if (!printer.Plug())
        Fail("cannot plug the simulated printer in");
    printer.Configure(behaviour);
}

HWND WaitForDialog(const ToolProcess& tool)
{
    constexpr DWORD POLL_MS = 2;
    HWND dialog = nullptr;
    // Adds up the pauses, not clock time, so slow searches stretch the limit.
    for (DWORD waited = 0; !(dialog = FindDialog(tool.Id())); waited += POLL_MS) {
        if (waited >= BENCH_APPEAR_MS)
            Fail("the tool's dialog did not appear (is DISPLAY set?)");
        Sleep(POLL_MS);
    }
    return dialog;
}

bool WaitForMessage(HWND dialog, const std::wstring& text, DWORD limitMs, DWORD pollMs)
{
    const DWORD start = GetTickCount();
    while (WindowText(GetDlgItem(dialog, IDC_MESSAGE)) != text) {
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - start >= limitMs)
            return false;
        Sleep(pollMs);
    }
    return true;
}
