// After a completed update whose flash did not take (the printer goes on
// reading its old version), only the printer's power cycle ends the wait:
// the real tool's /update, then its /check against the same printer, once
// after a device change without a power cycle (7, nothing more sent), once
// after a power cycle, which Windows dates as the printer's new arrival (6).
#include <windows.h>

#include <string>
#include <vector>

#include "history/PowerCycle.h"
#include "history/PowerCycleRecord.h"
#include "tests/history/HistoryFiles.h"
#include "tests/unattended/UnattendedFixture.h"

namespace {

// The PC's record of an earlier test would make this printer wait already.
void RemovePowerCycleRecord()
{
    ASSERT_TRUE(RemoveTestRecord()) << "cannot remove the record's keys";
}

}  // namespace

TEST_F(Unattended, AfterACompletedUpdateADeviceChangeLeavesTheWaitAndAPowerCycleEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(RemovePowerCycleRecord());
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2520)));
    ASSERT_EQ(0u, Run(L"/update", UPDATE_MS)) << "the update to wait after";
    ASSERT_EQ(0x2520, printer.FirmwareVersion()) << "a flash that did not take";
    tool.reset();

    // Another device arrives beside the printer.
    SimulatedPrinter other;
    DeviceShape lookalike;
    lookalike.hardwareId = L"USB\\VID_1F3C&PID_0D281";
    ASSERT_TRUE(other.Plug(L"SIM0002", lookalike));
    SimulatedPrinter::BroadcastDeviceChange();
    printer.Reset();
    EXPECT_EQ(7u, Run(L"/check"));
    const std::vector<std::string> waiting = {PrinterLine(0x2520), "power-cycle-pending 1105",
                                              "exit 7"};
    EXPECT_EQ(waiting, Lines());
    EXPECT_EQ("Iv", Commands());
    tool.reset();

    // Wine's boot is the host's: a printer that arrives within five minutes
    // of it arrives with the PC's start, as on Windows, and still waits.
    const ULONGLONG before = GetTickCount64();
    ASSERT_TRUE(printer.PowerCycle());
    const ULONGLONG after = GetTickCount64();
    if (before < ARRIVAL_AFTER_START_MS && after >= ARRIVAL_AFTER_START_MS)
        GTEST_SKIP() << "the power cycle came just as the host's boot was five minutes old";
    const bool withTheStart = after < ARRIVAL_AFTER_START_MS;
    SimulatedPrinter::BroadcastDeviceChange();
    if (withTheStart) {
        EXPECT_EQ(7u, Run(L"/check")) << "an arrival within five minutes of the boot";
        EXPECT_EQ(waiting, Lines());
    } else {
        EXPECT_EQ(6u, Run(L"/check"));
        const std::vector<std::string> needed = {
            PrinterLine(0x2520), "update-needed 1103 carried=0x2521", "exit 6"};
        EXPECT_EQ(needed, Lines());
    }
    EXPECT_EQ("Iv", Commands());
}
