// One event for each update, whatever its end: the dialog's update worker
// and the unattended run, in this process against a simulated printer, with
// the events captured through the seam. A check writes none.
#include <gtest/gtest.h>

#include "engine/PrinterTasks.h"
#include "engine/Workers.h"
#include "history/PowerCycleRecord.h"
#include "tests/engine/TestApp.h"
#include "tests/events/CapturedEvents.h"
#include "tests/history/HistoryFiles.h"
#include "tests/support/NullObserver.h"
#include "tests/support/PostRecorder.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "unattended/UnattendedRun.h"

namespace {

constexpr DWORD UPDATE_MS = 60000;

std::wstring PrinterLine(const SimulatedPrinter& printer, uint16_t version)
{
    wchar_t line[64];
    swprintf(line, 64, L"printer model=0x0580 version=0x%04X path=", version);
    return line + printer.InterfacePath();
}

PrinterBehaviour At(uint16_t version, Fault fault = Fault())
{
    PrinterBehaviour behaviour;
    behaviour.firmwareVersion = version;
    behaviour.fault = fault;
    return behaviour;
}

const Fault NAK_TO_BLOCK_5 = {'b', 5, 1, FaultKind::WrongByte};

class UpdateEvents : public ::testing::Test {
protected:
    // A completed update of an earlier case would leave the printer's
    // lower version waiting for its power cycle (exit 7).
    void SetUp() override
    {
        SimulatedPrinter::RemoveAll();
        ASSERT_TRUE(RemoveTestHistory());
        ASSERT_TRUE(RemoveTestRecord());
    }
    void TearDown() override { printer.Unplug(); }

    void Plug(const PrinterBehaviour& behaviour)
    {
        ASSERT_TRUE(printer.Plug());
        printer.Configure(behaviour);
    }

    // The dialog's update worker to its end, its failure box answered at once.
    void RunDialogUpdate()
    {
        PostRecorder recorder;
        testApp.ClearBoxes();
        testApp.ReleaseBoxes();
        testApp.m_pMainWnd = &recorder.Wnd();
        CWinThread* thread = AfxBeginThread(UpdateThread, nullptr, THREAD_PRIORITY_NORMAL, 0,
                                            CREATE_SUSPENDED);
        ASSERT_NE(thread, nullptr);
        HANDLE handle = nullptr;
        DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle,
                        SYNCHRONIZE, FALSE, 0);
        g_pWorkerThread.store(thread);
        ResumeThread(thread->m_hThread);
        EXPECT_TRUE(recorder.PumpUntilEnded(handle, UPDATE_MS));
        CloseHandle(handle);
        testApp.m_pMainWnd = nullptr;
    }

    SimulatedPrinter printer;
    CCapturedEvents captured;
};

TEST_F(UpdateEvents, TheDialogsFailedUpdateWrites1001AnError)
{
    ASSERT_NO_FATAL_FAILURE(Plug(At(0x2520, NAK_TO_BLOCK_5)));
    ASSERT_NO_FATAL_FAILURE(RunDialogUpdate());
    const std::vector<CapturedEvent> events = captured.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 1001u);
    EXPECT_EQ(events[0].type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(LinesOf(events[0]),
              (std::vector<std::wstring>{
                  PrinterLine(printer, 0x2520), L"updating 1104 carried=0x2521",
                  L"failed 1107 step=block block=5 acknowledged=4 "
                  L"text=\"ESC b Return Code Error\""}));
}

TEST_F(UpdateEvents, TheDialogsCompletedUpdateWrites1000AnInformation)
{
    ASSERT_NO_FATAL_FAILURE(Plug(At(0x2520)));
    ASSERT_NO_FATAL_FAILURE(RunDialogUpdate());
    const std::vector<CapturedEvent> events = captured.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 1000u);
    EXPECT_EQ(events[0].type, EVENTLOG_INFORMATION_TYPE);
    EXPECT_EQ(LinesOf(events[0]).back(), L"completed 1105");
}

// The printer flashed, but not entered in the PC's record: a warning of its
// own beside the update's event, naming the serial, as the unattended run's.
TEST_F(UpdateEvents, TheDialogsUpdateWhoseRecordCannotBeWrittenWrites1101AWarning)
{
    ASSERT_NO_FATAL_FAILURE(Plug(At(0x2520)));
    SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WRITE_FAILS);
    RunDialogUpdate();
    SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WORKS);
    std::vector<CapturedEvent> events = captured.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 1101u);
    EXPECT_EQ(events[0].type, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(LinesOf(events[0]),
              (std::vector<std::wstring>{L"record-unwritable serial=sim0001 carried=0x2521",
                                         PrinterLine(printer, 0x2520)}));
    EXPECT_EQ(events[1].id, 1000u);
}

// Another copy's update (here this process's, its history then removed as
// another account's would be absent) left the printer waiting for its
// power cycle.
class WaitingPrinterEvents : public UpdateEvents {
protected:
    void SetUp() override
    {
        UpdateEvents::SetUp();
        ASSERT_NO_FATAL_FAILURE(Plug(At(0x2520)));
        NullObserver observer;
        ASSERT_EQ(RunFirmwareUpdate(&observer), 1);
        ASSERT_TRUE(RemoveTestHistory());
    }
};

TEST_F(WaitingPrinterEvents, TheDialogsUpdateOfAWaitingPrinterWrites1007AnInformationAndNoBox)
{
    ASSERT_NO_FATAL_FAILURE(RunDialogUpdate());
    EXPECT_TRUE(IsOneEvent(captured.Events(), 1007, EVENTLOG_INFORMATION_TYPE,
                           {PrinterLine(printer, 0x2520), L"updating 1104 carried=0x2521",
                            L"power-cycle-pending 1105"}));
    EXPECT_TRUE(testApp.Boxes().empty());
    EXPECT_TRUE(HistoryObjects().empty()) << "no history pair";
}

// The first reading at the carried version, a check's as any other, ends
// the wait and says so once; the readings before it and after it, nothing.
TEST_F(WaitingPrinterEvents, TheFirstReadingOfTheCarriedVersionWritesOne1100)
{
    ReadAttachedPrinter();
    EXPECT_TRUE(captured.Events().empty()) << "a reading of the old version";
    printer.SetFirmwareVersion(LATEST_FIRMWARE_VERSION);  // power-cycled
    UnattendedCommand command;
    command.action = ACTION_CHECK;
    EXPECT_EQ(RunUnattended(command, true, L"1.0.1.0"), 0u);
    ReadAttachedPrinter();
    ProbePrinter();

    EXPECT_TRUE(IsOneEvent(captured.Events(), 1100, EVENTLOG_INFORMATION_TYPE,
                           {L"power-cycled serial=sim0001 version=0x2521",
                            PrinterLine(printer, LATEST_FIRMWARE_VERSION)}));
}

struct RunCase {
    const char* name;
    bool plugged;
    PrinterBehaviour behaviour;
    UnattendedAction action;
    const wchar_t* logPath;
    bool firstCopy;
    DWORD exitCode;
    size_t events;     // 0 for /check, else 1
    WORD type;
    const wchar_t* first;  // the event's first line, "" for the printer's line
};

const RunCase RUNS[] = {
    {"FailedUpdate", true, At(0x2520, NAK_TO_BLOCK_5), ACTION_UPDATE, L"", true, 1, 1,
     EVENTLOG_ERROR_TYPE, L""},
    {"NothingToDo", true, At(0x2521), ACTION_UPDATE, L"", true, 2, 1, EVENTLOG_INFORMATION_TYPE,
     L""},
    {"NoPrinter", false, At(0x2520), ACTION_UPDATE, L"", true, 3, 1, EVENTLOG_WARNING_TYPE,
     L"no-printer 1101"},
    {"AnotherModel", true, [] { PrinterBehaviour b = At(0x2520); b.modelId = 0x0581; return b; }(),
     ACTION_UPDATE, L"", true, 4, 1, EVENTLOG_WARNING_TYPE, L"printer model=0x0581"},
    {"LogUnopenable", true, At(0x2520), ACTION_UPDATE, L"Q:\\no\\such\\folder\\update.log", true,
     64, 1, EVENTLOG_WARNING_TYPE, L"log-unopenable error="},
    {"AnotherCopy", true, At(0x2520), ACTION_UPDATE, L"", false, 1618, 1, EVENTLOG_WARNING_TYPE,
     L"another-copy-running"},
    {"CheckWritesNone", true, At(0x2520), ACTION_CHECK, L"", true, 6, 0, 0, L""},
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class UnattendedUpdateEvents : public UpdateEvents,
                               public ::testing::WithParamInterface<RunCase> {};

TEST_P(UnattendedUpdateEvents, EachUpdateRunWritesOneAndACheckNone)
{
    const RunCase& c = GetParam();
    if (c.plugged) {
        ASSERT_NO_FATAL_FAILURE(Plug(c.behaviour));
    }
    UnattendedCommand command;
    command.action = c.action;
    command.logPath = c.logPath;
    EXPECT_EQ(RunUnattended(command, c.firstCopy, L"1.0.1.0"), c.exitCode);

    const std::vector<CapturedEvent> events = captured.Events();
    ASSERT_EQ(events.size(), c.events);
    if (c.events == 0)
        return;
    EXPECT_EQ(events[0].id, 1000 + c.exitCode);
    EXPECT_EQ(events[0].type, c.type);
    const std::vector<std::wstring> lines = LinesOf(events[0]);
    ASSERT_FALSE(lines.empty());
    const std::wstring first = *c.first ? c.first : PrinterLine(printer, c.behaviour.firmwareVersion);
    EXPECT_EQ(lines[0].substr(0, first.size()), first);
    if (c.exitCode != 64) {
        EXPECT_EQ(lines.back(), L"exit " + std::to_wstring(c.exitCode));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, UnattendedUpdateEvents, ::testing::ValuesIn(RUNS),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.name);
                         });

// The failed run's lines are the ones it reported, in order.
TEST_F(UpdateEvents, TheUnattendedEventHoldsTheLinesTheRunReported)
{
    ASSERT_NO_FATAL_FAILURE(Plug(At(0x2520, NAK_TO_BLOCK_5)));
    UnattendedCommand command;
    command.action = ACTION_UPDATE;
    ASSERT_EQ(RunUnattended(command, true, L"1.0.1.0"), 1u);
    const std::vector<CapturedEvent> events = captured.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(LinesOf(events[0]),
              (std::vector<std::wstring>{
                  PrinterLine(printer, 0x2520), L"updating 1104 carried=0x2521",
                  L"failed 1107 step=block block=5 acknowledged=4 "
                  L"text=\"ESC b Return Code Error\"",
                  L"exit 1"}));
}

// /update /all: one event for each printer's part, whatever its end, with
// that part's lines, from its printer line to its result line, and none
// for the run besides; a run that finds no printer writes the run's one.
TEST_F(UpdateEvents, UpdateAllWritesOneForEachPrinterAndNoneBesides)
{
    ASSERT_NO_FATAL_FAILURE(Plug(At(0x2520, NAK_TO_BLOCK_5)));
    SimulatedPrinter second;
    SimulatedPrinter third;
    ASSERT_TRUE(second.Plug(L"SIM0002"));
    second.Configure(At(0x2521));
    ASSERT_TRUE(third.Plug(L"SIM0003"));
    PrinterBehaviour otherModel = At(0x2520);
    otherModel.modelId = 0x0600;
    third.Configure(otherModel);
    UnattendedCommand command;
    command.action = ACTION_UPDATE;
    command.all = true;
    ASSERT_EQ(RunUnattended(command, true, L"1.0.1.0"), 1u);

    const std::vector<CapturedEvent> events = captured.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, 1001u);
    EXPECT_EQ(events[0].type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(LinesOf(events[0]),
              (std::vector<std::wstring>{
                  PrinterLine(printer, 0x2520) + L" serial=sim0001",
                  L"updating 1104 carried=0x2521 serial=sim0001",
                  L"failed 1107 step=block block=5 acknowledged=4 "
                  L"text=\"ESC b Return Code Error\" serial=sim0001",
                  L"result serial=sim0001 code=1"}));
    EXPECT_EQ(events[1].id, 1002u);
    EXPECT_EQ(events[1].type, EVENTLOG_INFORMATION_TYPE);
    EXPECT_EQ(LinesOf(events[1]),
              (std::vector<std::wstring>{PrinterLine(second, 0x2521) + L" serial=sim0002",
                                         L"up-to-date 1106 serial=sim0002",
                                         L"result serial=sim0002 code=2"}));
    EXPECT_EQ(events[2].id, 1004u);
    EXPECT_EQ(events[2].type, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(LinesOf(events[2]).back(), L"result serial=sim0003 code=4");

    printer.Unplug();
    second.Unplug();
    third.Unplug();
    ASSERT_EQ(RunUnattended(command, true, L"1.0.1.0"), 3u);
    const std::vector<CapturedEvent> then = captured.Events();
    ASSERT_EQ(then.size(), 4u);
    EXPECT_EQ(then[3].id, 1003u);
    EXPECT_EQ(LinesOf(then[3]), (std::vector<std::wstring>{L"no-printer 1101", L"exit 3"}));
}

}  // namespace
