// How far the dialog's display lags behind the update worker at the end of
// the transfer: the real kdx-update.exe runs against a simulated printer
// that answers at once, so that the 12,287 progress posts reach the dialog
// as fast as the worker can make them. Measured per round:
//
//   lag       from the printer's last ACK until the dialog's bar shows 60
//             (the transfer's end) or beyond;
//   transfer  from ESC b until the last ACK, the baseline of the same run;
//   bar       the bar's position read at once after the last ACK;
//   poll      what one read of the bar costs with the dialog idle: a lag of
//             about this much means the dialog had kept up, and the figure
//             is the bench's resolution rather than the dialog's delay.
//
// Not a test: its figures depend on the machine. Each round is one whole
// update (about 12 s, the replace phase included).
//
//   cmake --build build --target dialog_lag_bench
//   export WINEPREFIX=$PWD/build/wineprefix WINEARCH=win32 WINEDEBUG=-all
//   export DISPLAY=:99   # any X display; without one: Xvfb :99 &
//   wineserver -p; wineboot -i
//   wine build/bench/dialog-lag/dialog_lag_bench.exe [rounds, default 3]
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "bench/ToolBench.h"
#include "tests/e2e/ToolProcess.h"
#include "tests/e2e/ToolWindows.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "ui/resource.h"

namespace {

constexpr DWORD APPEAR_MS = 30000;
constexpr DWORD UPDATE_MS = 120000;
constexpr DWORD ANSWER_MS = 5000;
constexpr WPARAM DBT_DEVNODES_CHANGED_EVENT = 7;

int Position(HWND dialog)
{
    DWORD_PTR position = 0;
    if (!SendMessageTimeoutW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0, SMTO_NORMAL,
                             ANSWER_MS, &position))
        Fail("the dialog did not answer");
    return static_cast<int>(position);
}

struct Round {
    double lag;
    double transfer;
    int positionAtLastAck;
    double poll;
};

constexpr int IDLE_POLLS = 20;

// The mean time of one read of the bar (a sent message and its answer).
double IdlePollTime(HWND dialog)
{
    const double start = Now();
    for (int i = 0; i < IDLE_POLLS; ++i)
        Position(dialog);
    return (Now() - start) / IDLE_POLLS;
}

// One update, from the click to the dialog showing its end.
Round MeasureUpdate(SimulatedPrinter& printer, HWND dialog, const ToolTexts& texts)
{
    if (!WaitForMessage(dialog, texts(IDS_UPDATE_READY), APPEAR_MS))
        Fail("the tool did not offer the update");
    const size_t commandsBefore = printer.Received().commands.size();
    PostMessageW(GetDlgItem(dialog, IDC_START_BUTTON), BM_CLICK, 0, 0);

    // I, v, i, b: the blocks follow ESC b.
    if (!printer.WaitForCommands(commandsBefore + 4, APPEAR_MS))
        Fail("the transfer did not begin");
    const double transferStart = Now();
    if (!printer.WaitForTransferComplete(UPDATE_MS))
        Fail("the transfer did not complete");
    const double lastAck = Now();

    Round round;
    round.positionAtLastAck = Position(dialog);
    // Polled with a pause, so that the polling takes little from the dialog.
    while (Position(dialog) < 60) {
        if (Now() - lastAck > UPDATE_MS / 1000.0)
            Fail("the dialog never showed the transfer's end");
        Sleep(1);
    }
    round.lag = Now() - lastAck;
    round.transfer = lastAck - transferStart;
    round.poll = IdlePollTime(dialog);  // in the replace phase, which posts once a second

    if (!WaitForMessage(dialog, texts(IDS_COMPLETED), UPDATE_MS))
        Fail("the update did not complete");
    return round;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = Rounds(argc, argv, "usage: dialog_lag_bench [rounds]");
    ToolTexts texts;
    if (!texts.Loaded())
        Fail("cannot read the texts of kdx-update.exe");

    SimulatedPrinter printer;
    PlugOutdatedPrinter(printer);

    ToolProcess tool;
    if (!tool.Started())
        Fail("cannot start kdx-update.exe");
    const HWND dialog = WaitForDialog(tool);

    std::printf("round  transfer ms  lag ms  lag/transfer  bar  poll ms\n");
    double lagSum = 0, transferSum = 0, pollSum = 0;
    for (int i = 1; i <= rounds; ++i) {
        if (i > 1)  // the printer is plugged in again: a check offers the update
            PostMessageW(dialog, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED_EVENT, 0);
        const Round round = MeasureUpdate(printer, dialog, texts);
        std::printf("%5d  %11.1f  %6.1f  %12.4f  %3d  %7.2f\n", i, round.transfer * 1000,
                    round.lag * 1000, round.lag / round.transfer, round.positionAtLastAck,
                    round.poll * 1000);
        std::fflush(stdout);
        lagSum += round.lag;
        transferSum += round.transfer;
        pollSum += round.poll;
    }
    std::printf("mean   %11.1f  %6.1f  %12.4f       %7.2f\n", transferSum * 1000 / rounds,
                lagSum * 1000 / rounds, lagSum / transferSum, pollSum * 1000 / rounds);

    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    tool.Ended(APPEAR_MS);  // else the guard ends it
    return 0;
}
