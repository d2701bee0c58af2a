// An unattended run's lines for a console, in this process: the tool's run
// (RunUnattended) against a simulated printer, its console a stand-in
// (SetConsoleCalls) that records every attach, write and free with what the
// printer had received by then, and whose write can hang as one to a
// console whose output a selection holds; its log a stand-in that fails
// from a chosen line on. The lines queued before the transfer are written,
// each write attached and freed, before the header goes out; nothing
// reaches the console from then until the rewrite wait is over, the log's
// warning included; a write that hangs is let go of after 2 s (the console
// freed, on Windows 8 and later the write cancelled), the update goes on,
// and the lines behind it are dropped and said so before the exit line.
// With /all each printer's update holds the console in turn. And the exit
// line is the last whatever the log does.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/UpdateEvent.h"
#include "framework/LockGuard.h"
#include "framework/ScopedHandle.h"
#include "framework/Utf8.h"
#include "history/PowerCycleRecord.h"
#include "printer/FirmwareImage.h"
#include "tests/history/HistoryFiles.h"
#include "tests/support/Eventually.h"
#include "tests/support/SimulatedClock.h"
#include "tests/support/SleepsPassAtOnce.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "tools/printer-sim/UnixHost.h"
#include "unattended/LineWriter.h"
#include "unattended/RunLog.h"
#include "unattended/RunOutput.h"
#include "unattended/UnattendedRun.h"
#include "usb/DevicePath.h"

namespace {

constexpr ULONGLONG REWRITE_MS = 10 * 1000;  // the ten one-second waits
// Far more than letting go of a console takes past its 2 s, measured from
// the hung write: between that write and the hold's start the run also reads
// the printer again, which takes its time on a machine whose every lane
// starts its Wine at once (1.8 s was seen there).
constexpr ULONGLONG LET_GO_SLACK_MS = 3000;
constexpr DWORD SETTLE_MS = 30000;  // a stuck writer's lines, once it may go on

enum class Hang { NONE, CANCELLABLE, STUCK };

struct ConsoleCall {
    enum Kind { ATTACH, WRITE, FREE } kind;
    std::string text;       // what a write was given
    bool headerSent;        // the printer had received the header by then
    bool rewriteOver;       // the rewrite's ten waits were over by then
    int headers;            // how many printers had received the header by then
    ULONGLONG clockMs;      // the run's clock since the test began
    DWORD thread;
    ULONGLONG ms;           // real time, GetTickCount64
};

// What the stand-ins see, and how they behave. One run at a time.
struct StandIns {
    CRITICAL_SECTION lock;
    std::vector<ConsoleCall> calls;        // under `lock`
    std::vector<std::string> logLines;     // under `lock`: appended, or refused
    const SimulatedPrinter* printer = nullptr;
    const SimulatedPrinter* second = nullptr;  // another one, for /all
    CSimulatedClock* clock = nullptr;
    ULONGLONG clockStartMs = 0;
    Hang hang = Hang::NONE;
    DWORD writeMs = 0;                     // how long every write takes
    bool hung = false;                     // the first write has hung already
    bool writeCancelled = false;           // the hung write came back ERROR_OPERATION_ABORTED
    const char* logFailsFrom = nullptr;    // the log's first line to fail, or null
    bool logFailing = false;
    HANDLE neverWritten = nullptr;         // a pipe's write end that nobody writes
    HANDLE neverRead = nullptr;            // its read end, for the cancellable hang
    CKernelHandle stuckUntil{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    StandIns()
    {
        InitializeCriticalSection(&lock);
        CreatePipe(&neverRead, &neverWritten, nullptr, 0);
    }
    ~StandIns()
    {
        CloseHandle(neverRead);
        CloseHandle(neverWritten);
        DeleteCriticalSection(&lock);
    }

    void Record(ConsoleCall::Kind kind, const std::string& text = std::string())
    {
        const bool header = !printer->Received().header.empty();
        const int headers = (header ? 1 : 0) + (second && !second->Received().header.empty());
        const ULONGLONG clockMs = clock->NowMs() - clockStartMs;
        CLockGuard held(lock);
        calls.push_back({kind, text, header, clockMs >= REWRITE_MS, headers, clockMs,
                         GetCurrentThreadId(), GetTickCount64()});
    }
    std::vector<ConsoleCall> Calls()
    {
        CLockGuard held(lock);
        return calls;
    }
    // The first write hangs as a paused console's: in a synchronous read
    // that CancelSynchronousIo ends, or in a wait that nothing but the test
    // ends (Windows 7, whose console writes cannot be cancelled).
    void MaybeHang()
    {
        {
            CLockGuard held(lock);
            if (hang == Hang::NONE || hung)
                return;
            hung = true;
        }
        if (hang == Hang::STUCK) {
            WaitForSingleObject(stuckUntil.Get(), INFINITE);
            return;
        }
        char byte = 0;
        DWORD got = 0;
        const bool read = ReadFile(neverRead, &byte, 1, &got, nullptr) != FALSE;
        const bool aborted = !read && GetLastError() == ERROR_OPERATION_ABORTED;
        CLockGuard held(lock);
        writeCancelled = aborted;
    }
};

StandIns* g_pStandIns = nullptr;

ConsoleCalls::Attach StandInAttach()
{
    g_pStandIns->Record(ConsoleCall::ATTACH);
    return ConsoleCalls::ATTACHED_NOW;
}
void StandInWrite(const CString& text)
{
    g_pStandIns->Record(ConsoleCall::WRITE, Utf8Of(text.GetString()));
    Sleep(g_pStandIns->writeMs);
    g_pStandIns->MaybeHang();
}
void StandInFree() { g_pStandIns->Record(ConsoleCall::FREE); }
const ConsoleCalls STAND_IN_CONSOLE = {StandInAttach, StandInWrite, StandInFree};

bool StandInAppend(const std::string& line)
{
    CLockGuard held(g_pStandIns->lock);
    g_pStandIns->logLines.push_back(line);
    if (g_pStandIns->logFailsFrom && line.find(g_pStandIns->logFailsFrom) != std::string::npos)
        g_pStandIns->logFailing = true;
    return !g_pStandIns->logFailing;
}

void NoEvent(WORD, DWORD, const wchar_t* const*) {}

// The text split into its "\r\n"-ended lines.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::vector<std::string> WrittenLines(const std::vector<ConsoleCall>& calls, size_t from = 0)
{
    std::string text;
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].kind == ConsoleCall::WRITE)
            text += calls[i].text;
    return LinesOf(text);
}

class HeldConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        standIns.printer = &printer;
        standIns.clock = &clock;
        standIns.clockStartMs = clock.NowMs();
        g_pStandIns = &standIns;
        SetConsoleCalls(&STAND_IN_CONSOLE);
        SetLogAppend(StandInAppend);
        previousEventWriter = SetUpdateEventWriter(NoEvent);
        SimulatedPrinter::RemoveAll();
        ASSERT_TRUE(RemoveTestHistory());
        ASSERT_TRUE(printer.Plug(L"SIM0001"));
        PrinterBehaviour behaviour;
        behaviour.firmwareVersion = 0x2520;
        printer.Configure(behaviour);
        serial = SerialOfDevicePath(CString(printer.InterfacePath().c_str()));
        EndPendingPowerCycle(serial);
    }
    void TearDown() override
    {
        // A writer left stuck goes on now and must find its stand-ins.
        SetEvent(standIns.stuckUntil.Get());
        if (standIns.hang == Hang::STUCK)
            Eventually([&] { return HasWritten("exit "); }, SETTLE_MS);
        SetUpdateEventWriter(previousEventWriter);
        SetLogAppend(nullptr);
        SetConsoleCalls(nullptr);
        printer.Unplug();
        EndPendingPowerCycle(serial);
    }

    DWORD Run(UnattendedAction action, bool json = false, bool all = false)
    {
        UnattendedCommand command;
        command.action = action;
        command.json = json;
        command.all = all;
        // Opened, never written: the stand-in appends in its place.
        command.logPath =
            DosPathOfUnixPath(std::string(KDX_LOG_FOLDER) + "/held-console.log").c_str();
        return RunUnattended(command, true, L"1.0.1.0");
    }
    bool HasWritten(const char* text)
    {
        const std::vector<std::string> lines = WrittenLines(standIns.Calls());
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    std::string PrinterLine() const
    {
        return "printer model=0x0580 version=0x2520 path=" +
               Utf8Of(printer.InterfacePath().c_str());
    }
    // No console call between the header and the rewrite wait's end.
    void ExpectNoneWhileSendingOrRewriting(const std::vector<ConsoleCall>& calls)
    {
        for (const ConsoleCall& call : calls)
            EXPECT_FALSE(call.headerSent && !call.rewriteOver)
                << "console call " << call.kind << " while the printer got or rewrote the image: "
                << call.text;
    }

    void ExpectEachPrinterOfAllHoldsTheConsole(DWORD writeMs);

    CSimulatedClock clock;
    CSleepsPassAtOnce sleepsPass{clock};
    StandIns standIns;
    SimulatedPrinter printer;
    CString serial;
    UPDATE_EVENT_WRITER previousEventWriter = nullptr;
};

const char* const PROGRESS_AND_REWRITE[] = {
    "progress 10", "progress 20", "progress 30", "progress 40", "progress 50",   "progress 60",
    "progress 70", "progress 80", "progress 90", "progress 100", "rewriting 1104"};

// Each write slow (as to a console on a remote desktop), the two before the
// transfer well within the 2 s.
TEST_F(HeldConsole, LinesBeforeTheTransferGoOutBeforeTheHeaderAndNoneUntilTheRewriteIsOver)
{
    standIns.writeMs = 400;
    standIns.logFailsFrom = "progress 20";  // in the middle of the blocks
    EXPECT_EQ(0u, Run(ACTION_UPDATE));
    EXPECT_EQ(FIRMWARE_BLOCK_COUNT, printer.Received().blocks);

    const std::vector<ConsoleCall> calls = standIns.Calls();
    ExpectNoneWhileSendingOrRewriting(calls);
    // Before the header: each line its own write, attached and freed.
    std::vector<ConsoleCall> before;
    for (const ConsoleCall& call : calls)
        if (!call.headerSent)
            before.push_back(call);
    ASSERT_EQ(6u, before.size());
    for (size_t i = 0; i < before.size(); i += 3) {
        EXPECT_EQ(ConsoleCall::ATTACH, before[i].kind);
        EXPECT_EQ(ConsoleCall::WRITE, before[i + 1].kind);
        EXPECT_EQ(ConsoleCall::FREE, before[i + 2].kind);
    }
    EXPECT_EQ((std::vector<std::string>{PrinterLine(), "updating 1104 carried=0x2521"}),
              WrittenLines(before));
    // After the rewrite: what was kept back, the log's warning in its place.
    std::vector<std::string> expected = {PrinterLine(), "updating 1104 carried=0x2521",
                                         "progress 10", "warning log-unwritable"};
    expected.insert(expected.end(), std::begin(PROGRESS_AND_REWRITE) + 1,
                    std::end(PROGRESS_AND_REWRITE));
    for (const char* line : {"completed 1105", "exit 0"})
        expected.push_back(line);
    EXPECT_EQ(expected, WrittenLines(calls));
}

struct HangCase {
    const char* name;
    Hang hang;
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }

class HangingConsoles : public HeldConsole, public ::testing::WithParamInterface<HangCase> {};

// /update /all with two printers to update: the hold applies to each
// printer's update in turn. Nothing reaches the console from a printer's
// header to the end of its rewrite wait (the clock moves only in the
// rewrite waits: the first ends at 10 s, the second at 20 s); the first
// printer's lines, its result line among them, reach the console before the
// second printer's header goes out. Every console write takes `writeMs`.
void HeldConsole::ExpectEachPrinterOfAllHoldsTheConsole(DWORD writeMs)
{
    standIns.writeMs = writeMs;
    SimulatedPrinter second;
    ASSERT_TRUE(second.Plug(L"SIM0002"));
    PrinterBehaviour behaviour;
    behaviour.firmwareVersion = 0x2000;
    second.Configure(behaviour);
    const CString secondSerial = SerialOfDevicePath(CString(second.InterfacePath().c_str()));
    EndPendingPowerCycle(secondSerial);
    standIns.second = &second;
    EXPECT_EQ(0u, Run(ACTION_UPDATE, false, true));
    standIns.second = nullptr;
    EXPECT_EQ(FIRMWARE_BLOCK_COUNT, printer.Received().blocks);
    EXPECT_EQ(FIRMWARE_BLOCK_COUNT, second.Received().blocks);

    const std::vector<ConsoleCall> calls = standIns.Calls();
    for (const ConsoleCall& call : calls) {
        EXPECT_FALSE(call.headers >= 1 && call.clockMs < REWRITE_MS)
            << "console call " << call.kind << " during the first update: " << call.text;
        EXPECT_FALSE(call.headers >= 2 && call.clockMs < 2 * REWRITE_MS)
            << "console call " << call.kind << " during the second update: " << call.text;
    }
    const auto firstResult = std::find_if(calls.begin(), calls.end(), [](const ConsoleCall& c) {
        return c.kind == ConsoleCall::WRITE && c.text.find("result serial=sim0001") == 0;
    });
    ASSERT_NE(calls.end(), firstResult);
    EXPECT_EQ(1, firstResult->headers) << "the second printer's header went out first";

    std::vector<std::string> expected;
    for (const char* serial : {"sim0001", "sim0002"}) {
        const SimulatedPrinter& updated = serial[6] == '1' ? printer : second;
        const std::string named = std::string(" serial=") + serial;
        expected.push_back("printer model=0x0580 version=0x" +
                           std::string(serial[6] == '1' ? "2520" : "2000") +
                           " path=" + Utf8Of(updated.InterfacePath().c_str()) + named);
        expected.push_back("updating 1104 carried=0x2521" + named);
        for (const char* line : PROGRESS_AND_REWRITE)
            expected.push_back(line + named);
        expected.push_back("completed 1105" + named);
        expected.push_back(std::string("result serial=") + serial + " code=0");
    }
    expected.push_back("exit 0");
    EXPECT_EQ(expected, WrittenLines(calls));
    second.Unplug();
    EndPendingPowerCycle(secondSerial);
}

TEST_F(HeldConsole, EachPrinterOfAllHoldsTheConsoleFromItsHeaderToItsRewritesEnd)
{
    ExpectEachPrinterOfAllHoldsTheConsole(0);
}

// Each write slow: the first printer's kept lines, its last ones and the
// second printer's first ones are still being written when the second
// printer's update begins, which must wait for them (five writes, 1.5 s,
// within the 2 s) as the first printer's did for its own.
TEST_F(HeldConsole, EachPrinterOfAllWaitsForItsOwnLinesToReachASlowConsole)
{
    ExpectEachPrinterOfAllHoldsTheConsole(300);
}

// The printer's line hangs in its write. The console is freed, from another
// thread, 2 s after that write began and before the header; the update goes
// on to its end; "updating" is dropped; once the writer may go on the kept
// lines, the warning and the exit line follow.
TEST_P(HangingConsoles, AreLetGoOfAfterTwoSecondsAndTheUpdateGoesOn)
{
    standIns.hang = GetParam().hang;
    EXPECT_EQ(0u, Run(ACTION_UPDATE));
    EXPECT_EQ(FIRMWARE_BLOCK_COUNT, printer.Received().blocks);
    if (standIns.hang == Hang::STUCK) {
        // The run has ended although its writer never came back.
        EXPECT_FALSE(HasWritten("exit "));
        SetEvent(standIns.stuckUntil.Get());
    }
    ASSERT_TRUE(Eventually([&] { return HasWritten("exit "); }, SETTLE_MS));

    const std::vector<ConsoleCall> calls = standIns.Calls();
    ExpectNoneWhileSendingOrRewriting(calls);
    ASSERT_GE(calls.size(), 3u);
    const ConsoleCall& write = calls[1];
    ASSERT_EQ(ConsoleCall::WRITE, write.kind);
    EXPECT_EQ(PrinterLine() + "\r\n", write.text);
    const ConsoleCall& letGo = calls[2];
    ASSERT_EQ(ConsoleCall::FREE, letGo.kind) << "the hung write's console was not freed first";
    EXPECT_NE(write.thread, letGo.thread) << "freed by the writer, not let go of";
    EXPECT_GE(letGo.ms - write.ms, CLineWriter::CONSOLE_CLOSE_WAIT_MS - 50);
    EXPECT_LT(letGo.ms - write.ms, CLineWriter::CONSOLE_CLOSE_WAIT_MS + LET_GO_SLACK_MS);
    EXPECT_FALSE(letGo.headerSent);
    EXPECT_EQ(standIns.hang == Hang::CANCELLABLE, standIns.writeCancelled);

    std::vector<std::string> after(std::begin(PROGRESS_AND_REWRITE),
                                   std::end(PROGRESS_AND_REWRITE));
    for (const char* line : {"completed 1105", "warning console-lines-dropped", "exit 0"})
        after.push_back(line);
    EXPECT_EQ(after, WrittenLines(calls, 3));
    // The log had every line, the dropped one and the warning too.
    const std::vector<std::string> log = [&] {
        CLockGuard held(standIns.lock);
        return standIns.logLines;
    }();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find(" updating 1104") != std::string::npos;
    }));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find(" warning console-lines-dropped") != std::string::npos;
    }));
}

const HangCase HANGS[] = {{"Cancellable", Hang::CANCELLABLE}, {"NeverComingBack", Hang::STUCK}};

INSTANTIATE_TEST_SUITE_P(Table, HangingConsoles, ::testing::ValuesIn(HANGS),
                         [](const ::testing::TestParamInfo<HangCase>& info) {
                             return std::string(info.param.name);
                         });

// The log fails on the exit line's own append: its warning comes before
// that line, which stays the last, in text and in JSON.
TEST_F(HeldConsole, TheExitLineStaysLastWhenTheLogFailsOnIt)
{
    standIns.logFailsFrom = "Z exit ";
    EXPECT_EQ(6u, Run(ACTION_CHECK));
    std::vector<std::string> lines = WrittenLines(standIns.Calls());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ((std::vector<std::string>{"warning log-unwritable", "exit 6"}),
              std::vector<std::string>(lines.end() - 2, lines.end()));

    {
        CLockGuard held(standIns.lock);
        standIns.calls.clear();
        standIns.logFailing = false;
    }
    EXPECT_EQ(6u, Run(ACTION_CHECK, true));
    lines = WrittenLines(standIns.Calls());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ((std::vector<std::string>{R"({"event":"warning","what":"log-unwritable"})",
                                        R"({"event":"exit","code":6})"}),
              std::vector<std::string>(lines.end() - 2, lines.end()));
}

}  // namespace
