// A copy of the tool in another session (or any other process) holding the
// machine-wide printer lock, played by this program: a run waits a few
// seconds for it, then gives up with 1618 without a word to the printer;
// a lock left within those seconds lets the run go on.
#include <windows.h>

#include "tests/support/OtherCopysPrinterLock.h"
#include "tests/unattended/UnattendedFixture.h"
#include "unattended/UnattendedRun.h"

namespace {

// Well inside the run's wait, and long enough for a run that did not wait
// to have reached the printer many times over.
constexpr DWORD HELD_BRIEFLY_MS = 1500;
constexpr DWORD CLOCK_TICK_MS = 16;

TEST_F(Unattended, ALockHeldElsewhereBeyondTheWaitEnds1618AndSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2520)));
    COtherCopysPrinterLock lock;
    ASSERT_TRUE(lock.Take(0));
    for (const wchar_t* arguments : {L"/check", L"/update"}) {
        SCOPED_TRACE(Narrow(arguments));
        const DWORD start = GetTickCount();
        EXPECT_EQ(1618u, Run(arguments));
        // Less a tick of the clock, which may round the wait down.
        EXPECT_GE(GetTickCount() - start, PRINTER_LOCK_WAIT_MS - CLOCK_TICK_MS)
            << "it did not wait";
        EXPECT_EQ((std::vector<std::string>{"printer-busy", "exit 1618"}), Lines());
    }
    EXPECT_EQ("", Commands());
}

TEST_F(Unattended, ALockLeftWithinTheWaitLetsTheCheckGoOn)
{
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2520)));
    COtherCopysPrinterLock lock;
    ASSERT_TRUE(lock.Take(0));
    ASSERT_NO_FATAL_FAILURE(Start(L"/check"));
    EXPECT_FALSE(tool->Ended(HELD_BRIEFLY_MS));
    EXPECT_EQ("", Commands()) << "the check did not wait for the lock";
    lock.Release();
    ASSERT_TRUE(tool->Ended(RUN_MS));
    EXPECT_EQ(6u, tool->ExitCode());
    EXPECT_EQ("Iv", Commands());
}

}  // namespace
