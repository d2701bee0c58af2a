// Whether a printer still waits for the power cycle after its update: the
// decision from the times, and the query through the PC's record that a
// real update writes after its last acknowledgement.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "engine/PrinterTasks.h"
#include "framework/Elevation.h"
#include "history/HistoryLines.h"
#include "history/PowerCycle.h"
#include "history/UpdateHistory.h"
#include "printer/FirmwareImage.h"
#include "tests/history/HistoryFiles.h"
#include "tests/support/NullObserver.h"
#include "tests/support/SimulatedClock.h"
#include "tests/support/SleepsPassAtOnce.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "usb/DeviceArrival.h"
#include "usb/DevicePath.h"

namespace {

// Offsets in seconds.
constexpr LONGLONG MIN = 60, HOUR = 60 * MIN, DAY = 24 * HOUR;
constexpr LONGLONG NONE = INT64_MIN;

// The update ended at boot 7, after 10 hours of it, at the clock's END.
constexpr ULONGLONG ENDED_BOOT = 7;
constexpr LONGLONG ENDED_TICK = 10 * HOUR;
constexpr ULONGLONG END = 133000000000000000ull;  // 100 ns since 1601

FILETIME At(LONGLONG sinceEnd)
{
    const ULONGLONG ticks = END + sinceEnd * 10000000;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

struct DecisionCase {
    const char* what;
    ULONGLONG bootId;    // now; 0: not known, then not at the end either (Windows 7)
    LONGLONG tick;       // the tick count now
    LONGLONG clock;      // the clock now, from the end
    LONGLONG arrival;    // the printer's last arrival, from the end; NONE: not kept
    LONGLONG resumed;    // the last resume, from the end; NONE: none since the boot
    bool pending;
    bool clamped;
};

// What ReadMachineTimes reads at that moment: the boot started a tick count
// before the clock's now.
MachineTimes TimesOf(ULONGLONG bootId, LONGLONG tick, LONGLONG clock, LONGLONG resumed)
{
    MachineTimes times;
    times.bootId = bootId;
    times.tickMs = static_cast<ULONGLONG>(tick) * 1000;
    times.now = At(clock);
    times.started = At(clock - tick);
    if (resumed != NONE)
        times.resumed = At(resumed);
    return times;
}

}  // namespace

// Only a power cycle, or a day, ends the wait: within one boot the day is
// counted on the tick count, which no clock step moves; across a boot on the
// clock, where an end in the future is taken as now; where the boot cannot
// be told (no boot id), on both; an arrival counts when it came after the
// end, not after the reading's own clock, and not with the PC's start or
// resume.
TEST(PowerCycle, OnlyAPowerCycleOrADayEndsTheWait)
{
    const DecisionCase cases[] = {
        {"same boot, an hour on, no arrival kept", 7, 11 * HOUR, HOUR, NONE, NONE, true, false},
        {"same boot, a day on", 7, 34 * HOUR, DAY, NONE, NONE, false, false},
        {"same boot, the clock set back 2 s after the end", 7, ENDED_TICK + 1, -1, NONE, NONE,
         true, false},
        {"same boot, the clock set back 1 h after the end", 7, ENDED_TICK + MIN, -59 * MIN, NONE,
         NONE, true, false},
        {"same boot, the clock set back 2 s, a day on the tick count", 7, 34 * HOUR, DAY - 2,
         NONE, NONE, false, false},
        {"same boot, the clock set back 1 h, a day on the tick count", 7, 34 * HOUR, DAY - HOUR,
         NONE, NONE, false, false},
        {"same boot, the clock stepped forward 2 days", 7, 11 * HOUR, 2 * DAY + HOUR, NONE, NONE,
         true, false},
        {"boot ids not known, the clock set back 2 s", 0, ENDED_TICK + 1, -1, NONE, NONE, true,
         false},
        {"boot ids not known, the clock set back 1 h", 0, ENDED_TICK + MIN, -59 * MIN, NONE,
         NONE, true, true},
        {"boot ids not known, a day on the tick count", 0, ENDED_TICK + DAY, DAY, NONE, NONE,
         false, false},
        // Without a boot id, a tick count not below the end's may be this
        // boot with its clock set forward: the tick count keeps the wait.
        {"boot ids not known, the clock set forward 25 h, an hour on the tick count", 0,
         ENDED_TICK + HOUR, 25 * HOUR + HOUR, NONE, NONE, true, false},
        {"boot ids not known, the clock set forward 25 h, a day on the tick count", 0,
         ENDED_TICK + DAY, 25 * HOUR + DAY, NONE, NONE, false, false},
        {"boot ids not known, another boot that has run longer than the end's, 10 h on its "
         "tick count (as the clock set forward)",
         0, 20 * HOUR, DAY, NONE, NONE, true, false},
        {"boot ids not known, another boot that has run a day longer than the end's", 0,
         ENDED_TICK + DAY, 2 * DAY, NONE, NONE, false, false},
        {"another boot, the end in the future", 8, 30 * MIN, -HOUR, NONE, NONE, true, true},
        {"another boot, just under a day", 8, 30 * MIN, DAY - MIN, NONE, NONE, true, false},
        {"another boot, a day on", 8, 30 * MIN, DAY, NONE, NONE, false, false},
        {"another boot that has run longer than the end's", 8, 20 * HOUR, DAY, NONE, NONE, false,
         false},
        {"boot ids not known, a tick count below the end's, a day on", 0, 30 * MIN, DAY, NONE,
         NONE, false, false},
        {"arrived after the end", 7, ENDED_TICK + 30 * MIN, 30 * MIN, 20 * MIN, NONE, false,
         false},
        {"arrived before the end", 7, ENDED_TICK + 30 * MIN, 30 * MIN, -1, NONE, true, false},
        {"arrived after the reading's own clock", 7, ENDED_TICK + 30 * MIN, 30 * MIN, 40 * MIN,
         NONE, true, false},
        // Another boot that started 20 minutes before 12 hours after the end.
        {"arrived 4 min after the boot", 8, 20 * MIN, 12 * HOUR, 12 * HOUR - 16 * MIN, NONE,
         true, false},
        {"arrived 6 min after the boot", 8, 20 * MIN, 12 * HOUR, 12 * HOUR - 14 * MIN, NONE,
         false, false},
        {"dated before the boot (its clock corrected since)", 8, 20 * MIN, 12 * HOUR,
         12 * HOUR - 30 * MIN, NONE, true, false},
        // The same boot, resumed (from sleep, or a start with Fast Startup) 7
        // hours after the end.
        {"arrived 1 min after the resume", 7, 18 * HOUR, 8 * HOUR, 7 * HOUR + MIN, 7 * HOUR,
         true, false},
        {"dated 2 s before the resume (its clock corrected since)", 7, 18 * HOUR, 8 * HOUR,
         7 * HOUR - 2, 7 * HOUR, true, false},
        {"arrived 6 min after the resume", 7, 18 * HOUR, 8 * HOUR, 7 * HOUR + 6 * MIN, 7 * HOUR,
         false, false},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.what);
        PendingPowerCycle entry;
        entry.ended = At(0);
        entry.endedTickMs = ENDED_TICK * 1000;
        entry.bootId = c.bootId ? ENDED_BOOT : 0;
        const MachineTimes times = TimesOf(c.bootId, c.tick, c.clock, c.resumed);
        const FILETIME arrival = At(c.arrival);
        bool clamped = !c.clamped;
        EXPECT_EQ(c.pending, PowerCycleStillPending(entry, c.arrival != NONE ? &arrival : nullptr,
                                                    times, &clamped));
        EXPECT_EQ(c.clamped, clamped);
        if (!c.clamped)
            continue;
        // Written as ended at that reading, it waits a day from then.
        PendingPowerCycle written = entry;
        written.ended = times.now;
        written.endedTickMs = times.tickMs;
        written.bootId = times.bootId;
        EXPECT_TRUE(PowerCycleStillPending(
            written, nullptr, TimesOf(c.bootId, c.tick + DAY - MIN, c.clock + DAY - MIN, NONE)));
        EXPECT_FALSE(PowerCycleStillPending(
            written, nullptr, TimesOf(c.bootId, c.tick + DAY, c.clock + DAY, NONE)));
    }
}

constexpr ULONGLONG DAY_MS = 24ull * 60 * 60 * 1000;
constexpr DWORD BOUND_MS = 60000;

class PowerCycleAfterUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedPrinter::RemoveAll();
        ASSERT_TRUE(RemoveTestHistory());
        ASSERT_TRUE(RemoveTestRecord());
    }
    void TearDown() override
    {
        SetMachineTimes(nullptr);
        RemoveTestHistory();
        RemoveTestRecord();
    }

    void Plug(uint16_t versionAfterUpdate, Fault fault = Fault())
    {
        ASSERT_TRUE(printer.Plug());
        PrinterBehaviour behaviour;
        behaviour.versionAfterUpdate = versionAfterUpdate;
        behaviour.fault = fault;
        printer.Configure(behaviour);
    }
    // Plugs the printer in and runs a whole update to it.
    void Update(uint16_t versionAfterUpdate)
    {
        ASSERT_NO_FATAL_FAILURE(Plug(versionAfterUpdate));
        NullObserver observer;
        ASSERT_EQ(RunFirmwareUpdate(&observer), 1);
    }
    bool Recorded()
    {
        PendingPowerCycle entry;
        return LookUpPendingPowerCycle(SerialOfDevicePath(printer.InterfacePath().c_str()),
                                       entry) == POWER_CYCLE_ENTRY;
    }

    SimulatedPrinter printer;
};

// Wine keeps no arrival date, so the day's wait decides. The record alone
// does: not this account's history, nor another printer's entry.
TEST_F(PowerCycleAfterUpdate, ACompletedUpdateWaitsForThePowerCycle)
{
    FILETIME arrival;
    ASSERT_FALSE(DeviceLastArrival(printer.InterfacePath().c_str(), arrival))
        << "this test takes Wine, which keeps no arrival date";

    ASSERT_NO_FATAL_FAILURE(Update(0));
    EXPECT_TRUE(PowerCyclePending(ReadAttachedPrinter()));
    ASSERT_TRUE(RemoveTestHistory());  // as for another account, whose history this is not
    EXPECT_TRUE(PowerCyclePending(ReadAttachedPrinter())) << "a second reading at the old version";

    PrinterReading other = ReadAttachedPrinter();
    other.devicePath = L"\\\\?\\usb#vid_1f3c&pid_0d28#other#{a5dcbf10}";
    EXPECT_FALSE(PowerCyclePending(other));

    // The same update, two days on in this boot.
    MachineTimes later = ReadMachineTimes();
    later.tickMs += 2 * DAY_MS;
    SetMachineTimes(&later);
    EXPECT_FALSE(PowerCyclePending(ReadAttachedPrinter()));
}

// The history of a completed update that no reading confirmed decides
// nothing without the record's entry.
TEST_F(PowerCycleAfterUpdate, TheHistoryAloneMakesNoPrinterWait)
{
    ASSERT_NO_FATAL_FAILURE(Update(0));
    ASSERT_TRUE(RemoveTestRecord());
    EXPECT_FALSE(PowerCyclePending(ReadAttachedPrinter()));
}

TEST_F(PowerCycleAfterUpdate, AnUpdateThePrinterConfirmsWaitsForNothing)
{
    ASSERT_NO_FATAL_FAILURE(Update(LATEST_FIRMWARE_VERSION));
    EXPECT_FALSE(PowerCyclePending(ReadAttachedPrinter()));
    EXPECT_FALSE(Recorded()) << "the reading at the carried version ended the entry";
}

// Only administrators and SYSTEM may make the record's key in HKLM: their
// runs' readings (the install's, a detection's check) make it where it is
// missing, so that a standard user's update is recorded there later, for
// every account; a standard user's reading leaves it missing.
TEST_F(PowerCycleAfterUpdate, AnElevatedReadingMakesTheRecordsKey)
{
    const auto keyThere = [] {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, POWER_CYCLE_RECORD_KEY, 0,
                          KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    };
    SetProcessElevatedForTests(0);
    ReadAttachedPrinter();  // no printer attached
    EXPECT_FALSE(keyThere()) << "made by a standard user's reading";
    SetProcessElevatedForTests(1);
    ReadAttachedPrinter();
    SetProcessElevatedForTests(-1);
    EXPECT_TRUE(keyThere());
    EXPECT_TRUE(RecordEntries().empty());
}

struct LastAck {
    const char* what;
    Fault fault;
    bool recorded;
};

// From the last acknowledgement on, not a block before: the printer
// rewrites only an image it has taken whole.
TEST_F(PowerCycleAfterUpdate, OnlyAnUpdateWhoseLastBlockWasAcknowledgedIsRecorded)
{
    const LastAck cases[] = {
        {"all acknowledged", Fault(), true},
        {"the last one refused", {'b', FIRMWARE_BLOCK_COUNT, 1, FaultKind::WrongByte}, false},
        {"block 500 refused", {'b', 500, 1, FaultKind::WrongByte}, false},
    };
    for (const LastAck& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RemoveTestRecord());
        ASSERT_NO_FATAL_FAILURE(Plug(0, c.fault));
        NullObserver observer;
        const ULONGLONG before = GetTickCount64();
        EXPECT_EQ(RunFirmwareUpdate(&observer), c.recorded ? 1 : 0);
        EXPECT_EQ(Recorded(), c.recorded);
        if (!c.recorded)
            continue;
        PendingPowerCycle entry;
        ASSERT_EQ(LookUpPendingPowerCycle(L"SIM0001", entry), POWER_CYCLE_ENTRY);
        EXPECT_EQ(entry.carried, LATEST_FIRMWARE_VERSION);
        EXPECT_GE(entry.endedTickMs, before);
        EXPECT_LE(entry.endedTickMs, GetTickCount64());
    }
}

// An update whose process dies in the rewrite wait leaves the printer
// recorded: the entry is there while the wait has not ended.
TEST_F(PowerCycleAfterUpdate, TheRewriteWaitFindsThePrinterRecordedAlready)
{
    ASSERT_NO_FATAL_FAILURE(Plug(0));
    CSimulatedClock clock;
    NullObserver observer;
    int result = -1;
    std::thread update([&] { result = RunUpdateAndRewrite(&observer, &observer); });
    const bool rewriting = clock.WaitForSleepers(1, BOUND_MS);
    EXPECT_TRUE(rewriting) << "the update did not reach its rewrite wait";
    EXPECT_TRUE(rewriting && Recorded());
    {
        CSleepsPassAtOnce sleeps(clock);
        update.join();
    }
    EXPECT_EQ(result, 1);
}

struct OwnReading {
    const char* what;
    uint16_t version;  // what the printer reads when the update starts
    bool force;
    int result;
    const char* commands;
};

// The update's own reading of a printer that waits sends nothing more and
// writes no history; with `force` the update goes on, but never to a
// printer at the carried version.
TEST_F(PowerCycleAfterUpdate, TheUpdatesOwnReadingOfAWaitingPrinterSendsNothingMoreUnlessForced)
{
    const OwnReading cases[] = {
        {"waiting", 0x2520, false, UPDATE_POWER_CYCLE_PENDING, "Iv"},
        {"waiting, forced", 0x2520, true, 1, "Ivib"},
        {"at the carried version, forced", LATEST_FIRMWARE_VERSION, true, UPDATE_NOT_NEEDED, "Iv"},
    };
    CSimulatedClock clock;
    CSleepsPassAtOnce sleeps(clock);
    for (const OwnReading& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RemoveTestHistory());
        ASSERT_NO_FATAL_FAILURE(Update(0));
        ASSERT_TRUE(RemoveTestHistory());
        printer.SetFirmwareVersion(c.version);
        printer.Reset();

        NullObserver observer;
        UpdateReport report;
        EXPECT_EQ(RunUpdateAndRewrite(&observer, &observer, &report, nullptr, c.force), c.result);
        EXPECT_EQ(printer.Received().commands, c.commands);
        EXPECT_EQ(WithEvent(HistoryObjects(), "started").size(), c.result == 1 ? 1u : 0u);
        EXPECT_EQ(WithEvent(HistoryObjects(), "ended").size(), c.result == 1 ? 1u : 0u);
    }
}

// The ended line's time, as the lines hold it; anything else is no time.
TEST(PowerCycle, TheLinesTimesReadBack)
{
    FILETIME time;
    ASSERT_TRUE(ParseUtcTimeText("2026-12-19T00:41:18.123Z", time));
    SYSTEMTIME utc;
    ASSERT_TRUE(FileTimeToSystemTime(&time, &utc));
    EXPECT_EQ(utc.wYear, 2026);
    EXPECT_EQ(utc.wMonth, 12);
    EXPECT_EQ(utc.wDay, 19);
    EXPECT_EQ(utc.wSecond, 18);
    EXPECT_EQ(utc.wMilliseconds, 123);
    for (const char* text : {"", "2026-12-19T00:41:18Z", "2026-12-19 00:41:18.123Z",
                             "2026-13-19T00:41:18.123Z", "2026-12-19T00:41:18.12xZ", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseUtcTimeText(text, time));
    }
}
