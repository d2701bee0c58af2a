// /wait through the real executable, with a printer that says nothing or
// answers late attached, or none: the wait's looks leave the machine-wide
// printer lock to another copy (one in another session, played by this
// program) but for a moment each, and a WM_CLOSE to the wait's window (what
// taskkill without /F sends) ends the run at once with the code that a wait
// that ran out would end with on what the last look found, and nothing more
// is sent to the printer.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/OtherCopysPrinterLock.h"
#include "tests/unattended/UnattendedFixture.h"
#include "unattended/PrinterWait.h"
#include "unattended/UnattendedRun.h"

namespace {

// Far more than a look takes at a printer that says nothing (its short
// answer limit and the search), far less than the channel's 30 s.
constexpr ULONGLONG LOOK_BOUND_MS = 2000;
// From the close to the process's end: its last lines, its event and its
// exit, however the close fell.
constexpr ULONGLONG CLOSED_END_BOUND_MS = 3000;
// Another copy's tries, spread over more than two of the wait's floors.
constexpr int OTHER_COPY_TRIES = 8;
constexpr DWORD BETWEEN_TRIES_MS = 800;
constexpr DWORD OTHER_COPYS_CHECK_MS = 100;  // how long its check holds the lock

PrinterBehaviour Answering(DWORD replyDelayMs)
{
    PrinterBehaviour behaviour = PrinterAt(0x2520);
    behaviour.replyDelayMs = replyDelayMs;
    return behaviour;
}

class WaitRun : public Unattended {
protected:
    // The tool's hidden window of the wait, once it is there.
    HWND WaitWindowOfTool()
    {
        HWND found = nullptr;
        Eventually(
            [&] {
                for (HWND w = FindWindowExW(nullptr, nullptr, PRINTER_WAIT_WINDOW_CLASS, nullptr);
                     w; w = FindWindowExW(nullptr, w, PRINTER_WAIT_WINDOW_CLASS, nullptr)) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(w, &owner);
                    if (owner == tool->Id())
                        found = w;
                }
                return found != nullptr;
            },
            RUN_MS);
        return found;
    }
};

// A printer that says nothing, attached: every look gives it a short
// answer limit under the lock, and another copy's check, which waits its
// 5 s for the lock as every run does, gets it at every try and at once or
// within one look (the channel's 30 s limit would keep it out for most of
// the wait).
TEST_F(WaitRun, APrinterThatSaysNothingLeavesTheLockToAnotherCopy)
{
    ASSERT_NO_FATAL_FAILURE(Plug(Answering(INFINITE)));
    ASSERT_NO_FATAL_FAILURE(Start(L"/check /wait 60"));
    ASSERT_TRUE(printer.WaitForCommands(1, RUN_MS)) << "no look";
    int taken = 0;
    int atOnce = 0;
    ULONGLONG longest = 0;
    for (int i = 0; i < OTHER_COPY_TRIES; ++i) {
        COtherCopysPrinterLock otherCopy;
        const ULONGLONG asked = GetTickCount64();
        if (otherCopy.Take(PRINTER_LOCK_WAIT_MS)) {
            const ULONGLONG waited = GetTickCount64() - asked;
            ++taken;
            atOnce += waited < 20 ? 1 : 0;
            longest = std::max(longest, waited);
            Sleep(OTHER_COPYS_CHECK_MS);
        }
        otherCopy.Release();
        Sleep(BETWEEN_TRIES_MS);
    }
    std::printf("another copy got the lock at %d of %d tries, %d at once, waiting at most %llu ms\n",
                taken, OTHER_COPY_TRIES, atOnce, longest);
    EXPECT_EQ(OTHER_COPY_TRIES, taken);
    EXPECT_LT(longest, LOOK_BOUND_MS) << "a look held the lock longer than a short answer takes";
    EXPECT_EQ(STILL_ACTIVE, tool->ExitCode()) << "the wait ended: " << tool->Output();
}

// A WM_CLOSE ends the wait at once, between two looks and during one, and
// the run with the code of a wait that ran out on what the last look found
// (3 for none, 8 for a printer that did not answer), its line and the exit
// line; no reading follows.
TEST_F(WaitRun, ACloseEndsItAtOnceWithTheCodeOfAWaitThatRanOut)
{
    struct Row {
        const char* what;
        bool plugged;
        DWORD replyDelayMs;
        const wchar_t* arguments;
        bool duringALook;  // closed while a look waits for the answer
        DWORD exitCode;
        std::vector<std::string> lines;
        std::string received;
    };
    const Row rows[] = {
        {"no printer", false, 0, L"/check /wait 60", false, 3, {"no-printer 1101", "exit 3"}, ""},
        {"none of the serial", false, 0, L"/update /serial SIM0009 /wait 60", false, 3,
         {"no-printer 1101 serial=SIM0009", "exit 3"}, ""},
        {"a printer that says nothing, between looks", true, INFINITE, L"/update /wait 60", false,
         8, {"not-answering 1101", "exit 8"}, "I"},
        // Answers well after a look's limit: a look that waited for it
        // would find it ready, and the run would check it.
        {"a printer that answers late, during a look", true, 2000, L"/check /wait 60", true, 8,
         {"not-answering 1101", "exit 8"}, "I"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.plugged) {
            ASSERT_NO_FATAL_FAILURE(Plug(Answering(row.replyDelayMs)));
        }
        ASSERT_NO_FATAL_FAILURE(Start(row.arguments));
        const HWND window = WaitWindowOfTool();
        ASSERT_NE(nullptr, window) << "no wait";
        if (row.plugged) {
            ASSERT_TRUE(printer.WaitForCommands(1, RUN_MS)) << "no look";
            // Between looks once the first has left the lock, else at once.
            if (!row.duringALook) {
                EXPECT_TRUE(Eventually(PrinterLockIsFree, LOOK_BOUND_MS)) << "the look held on";
            }
        }
        const ULONGLONG closed = GetTickCount64();
        ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
        EXPECT_TRUE(tool->Ended(CLOSED_END_BOUND_MS)) << "the close did not end the run at once";
        ASSERT_TRUE(tool->Ended(RUN_MS));
        std::printf("%s: the close to the run's end: %llu ms\n", row.what,
                    GetTickCount64() - closed);
        EXPECT_EQ(row.exitCode, tool->ExitCode());
        EXPECT_EQ(row.lines, Lines());
        EXPECT_EQ(row.received, Commands()) << "a reading came after the close";
        tool.reset();
        printer.Unplug();
    }
}

}  // namespace
