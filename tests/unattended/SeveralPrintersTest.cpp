// The real tool against two and three simulated printers (two of our model
// at different versions, one of another model): /serial speaks to its
// printer alone and the others hear nothing; /all speaks to each in turn,
// in the order of their serials, every line of a printer's part naming its
// serial and the part ending with its own result line, one transfer at a
// time, each printer's header only after the previous printer's rewrite
// wait; the run's exit code from its printers'; a printer removed during
// the run; and /wait, which looks at the printers before the run without
// holding the printer lock.
//
// The cases with a printer that waits for its power cycle write the PC's
// record of pending power cycles, as another copy leaves it; those that
// look past a wait time the real wait for a printer.
#include <windows.h>

#include <rapidjson/document.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "history/PowerCycle.h"
#include "history/PowerCycleRecord.h"
#include "printer/FirmwareImage.h"
#include "printer/PrinterProtocol.h"
#include "tests/history/HistoryFiles.h"
#include "tests/support/Eventually.h"
#include "tests/unattended/UnattendedFixture.h"
#include "usb/DevicePath.h"

namespace {

// The least the rewrite wait (ten one-second waits) leaves between the last
// block's acknowledgement and the next printer's first command.
constexpr DWORD REWRITE_WAIT_AT_LEAST_MS = 9000;
constexpr size_t MOST_PRINTERS = 3;

PrinterBehaviour OfModel(uint16_t model, uint16_t version = 0x2520)
{
    PrinterBehaviour behaviour = PrinterAt(version);
    behaviour.modelId = model;
    return behaviour;
}

PrinterBehaviour With(PrinterBehaviour behaviour, Fault fault)
{
    behaviour.fault = fault;
    return behaviour;
}

const Fault NAK_TO_ESC_I = {'I', 0, 1, FaultKind::WrongByte};
const Fault NAK_TO_BLOCK_1 = {'b', 1, 1, FaultKind::WrongByte};

// The serial that Wine's interface path gives the n-th printer (from 1).
std::string SerialOf(size_t n) { return "sim000" + std::to_string(n); }

class SeveralPrinters : public Unattended {
protected:
    void SetUp() override
    {
        Unattended::SetUp();
        ForgetPendingPowerCycles();
    }
    void TearDown() override
    {
        tool.reset();
        for (SimulatedPrinter& other : m_others)
            other.Unplug();
        Unattended::TearDown();
        ForgetPendingPowerCycles();
    }

    // The n-th printer (from 1): SIM0001 is the fixture's own.
    SimulatedPrinter& Printer(size_t n) { return n == 1 ? printer : m_others[n - 2]; }

    // Plugs in SIM0001, SIM0002, ... with these behaviours; those whose bit
    // is set in `pending` (bit 0 the first) wait for their power cycle, as
    // the PC's record says after another copy's completed update.
    void PlugPrinters(const std::vector<PrinterBehaviour>& behaviours, unsigned pending = 0)
    {
        ASSERT_LE(behaviours.size(), MOST_PRINTERS);
        for (size_t i = 0; i < behaviours.size(); ++i) {
            const std::wstring instance = L"SIM000" + std::to_wstring(i + 1);
            ASSERT_TRUE(Printer(i + 1).Plug(instance.c_str()));
            Printer(i + 1).Configure(behaviours[i]);
            if (pending & (1u << i)) {
                ASSERT_NO_FATAL_FAILURE(RecordPendingPowerCycleOf(i + 1));
            }
        }
    }

    // "{path1}", "{path2}", ... in `line` replaced by those printers' paths.
    std::string Expected(std::string line)
    {
        for (size_t n = 1; n <= MOST_PRINTERS; ++n) {
            const std::string stand = "{path" + std::to_string(n) + "}";
            const size_t at = line.find(stand);
            if (at != std::string::npos)
                line.replace(at, stand.size(), Narrow(Printer(n).InterfacePath()));
        }
        return line;
    }
    std::vector<std::string> Expected(const std::vector<std::string>& lines)
    {
        std::vector<std::string> expected;
        for (const std::string& line : lines)
            expected.push_back(Expected(line));
        return expected;
    }
    // What each of the first `count` printers received.
    std::vector<std::string> Received(size_t count)
    {
        std::vector<std::string> received;
        for (size_t n = 1; n <= count; ++n)
            received.push_back(Printer(n).IsPlugged() ? Printer(n).Received().commands : "");
        return received;
    }

private:
    void RecordPendingPowerCycleOf(size_t n)
    {
        const MachineTimes now = ReadMachineTimes();
        PendingPowerCycle entry;
        entry.serial = SerialOfDevicePath(CString(Printer(n).InterfacePath().c_str()));
        entry.carried = LATEST_FIRMWARE_VERSION;
        entry.ended = now.now;
        entry.endedTickMs = now.tickMs;
        entry.bootId = now.bootId;
        ASSERT_TRUE(RecordPendingPowerCycle(entry)) << "the PC's record cannot be written";
    }
    static void ForgetPendingPowerCycles()
    {
        for (size_t n = 1; n <= MOST_PRINTERS; ++n)
            EndPendingPowerCycle(CString(std::wstring(L"sim000" + std::to_wstring(n)).c_str()));
    }

    SimulatedPrinter m_others[MOST_PRINTERS - 1];
};

// The lines of the n-th printer's part of /all in the text.
std::string Found(size_t n, const char* model, const char* version)
{
    return std::string("printer model=") + model + " version=" + version + " path={path" +
           std::to_string(n) + "} serial=" + SerialOf(n);
}
std::string Said(size_t n, const std::string& line) { return line + " serial=" + SerialOf(n); }
std::string Result(size_t n, DWORD code)
{
    return "result serial=" + SerialOf(n) + " code=" + std::to_string(code);
}
std::string Unanswered(size_t n)
{
    return "printer no-answer path={path" + std::to_string(n) + "} serial=" + SerialOf(n) +
           " text=\"ESC I Return Code Error\"";
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> lines;
    for (const std::vector<std::string>& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

// /update /all: each printer below the carried version gets the whole image
// and the others nothing beyond their queries; the second printer hears
// nothing before the first one's rewrite wait is over (so never two
// transfers at once); each update has its own pair of history lines and
// its own entry in the PC's record (a /check /all afterwards finds both
// waiting for their power cycle); every JSON line of a printer's part names
// its serial.
TEST_F(SeveralPrinters, UpdateAllUpdatesEachOldPrinterInTurnAndLeavesTheOthers)
{
    ASSERT_NO_FATAL_FAILURE(
        PlugPrinters({PrinterAt(0x2520), PrinterAt(0x2000), OfModel(0x0600)}));
    ASSERT_NO_FATAL_FAILURE(Start(L"/update /all /json"));

    ASSERT_TRUE(Printer(1).WaitForTransferComplete(UPDATE_MS));
    const ULONGLONG firstTransferEnded = GetTickCount64();
    EXPECT_EQ("", Printer(2).Received().commands) << "while the first printer got its image";
    EXPECT_EQ("", Printer(3).Received().commands);
    ASSERT_TRUE(Printer(2).WaitForCommands(1, UPDATE_MS));
    EXPECT_GE(GetTickCount64() - firstTransferEnded, REWRITE_WAIT_AT_LEAST_MS)
        << "the second printer was spoken to before the first one's rewrite wait was over";
    ASSERT_TRUE(Printer(2).WaitForTransferComplete(UPDATE_MS));
    EXPECT_EQ("IvIvib", Printer(1).Received().commands) << "while the second one got its image";
    EXPECT_EQ("", Printer(3).Received().commands);
    ASSERT_TRUE(tool->Ended(UPDATE_MS));
    EXPECT_EQ(0u, tool->ExitCode());

    EXPECT_EQ((std::vector<std::string>{"IvIvib", "IvIvib", "Iv"}), Received(3));
    for (size_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const ReceivedData received = Printer(n).Received();
        EXPECT_TRUE(received.transferComplete);
        ASSERT_EQ(FIRMWARE_IMAGE_SIZE, received.image.size());
        EXPECT_EQ(0, std::memcmp(received.image.data(), theFirmwareImage.data,
                                 FIRMWARE_IMAGE_SIZE));
        EXPECT_TRUE(received.ignored.empty());
    }

    // Each part's steps, every one naming its printer's serial.
    const std::vector<std::string> update = {
        "printer", "updating", "progress", "progress", "progress",  "progress", "progress",
        "progress", "progress", "progress", "progress", "progress", "rewriting", "completed",
        "result"};
    const std::vector<std::vector<std::string>> parts = {
        update, update, {"printer", "other-model", "result"}};
    std::vector<std::string> events;
    std::vector<std::string> serials;
    const std::vector<std::string> lines = Lines();
    for (const std::string& line : lines) {
        rapidjson::Document object;
        object.Parse(line.c_str());
        ASSERT_FALSE(object.HasParseError()) << line;
        ASSERT_TRUE(object.IsObject() && object.HasMember("event")) << line;
        events.push_back(object["event"].GetString());
        serials.push_back(object.HasMember("serial") ? object["serial"].GetString() : "(none)");
        if (events.back() == "result") {
            ASSERT_TRUE(object.HasMember("code") && object["code"].IsUint()) << line;
            EXPECT_EQ(serials.back() == SerialOf(3) ? 4u : 0u, object["code"].GetUint()) << line;
        }
    }
    std::vector<std::string> expectedEvents;
    std::vector<std::string> expectedSerials;
    for (size_t n = 1; n <= parts.size(); ++n) {
        expectedEvents.insert(expectedEvents.end(), parts[n - 1].begin(), parts[n - 1].end());
        expectedSerials.insert(expectedSerials.end(), parts[n - 1].size(), SerialOf(n));
    }
    expectedEvents.push_back("exit");
    expectedSerials.push_back("(none)");
    EXPECT_EQ(expectedEvents, events);
    EXPECT_EQ(expectedSerials, serials);
    EXPECT_EQ(R"({"event":"exit","code":0})", lines.back());

    // Two updates, each with its own pair, in turn.
    const std::vector<JsonFields> history = HistoryObjects();
    ASSERT_EQ(4u, history.size());
    for (size_t n = 1; n <= 2; ++n) {
        const JsonFields& started = history[2 * n - 2];
        const JsonFields& ended = history[2 * n - 1];
        EXPECT_EQ("started", FieldOf(started, "event"));
        EXPECT_EQ(Narrow(Printer(n).InterfacePath()), FieldOf(started, "printer"));
        EXPECT_EQ("ended", FieldOf(ended, "event"));
        EXPECT_EQ(FieldOf(started, "id"), FieldOf(ended, "id"));
        EXPECT_EQ("completed", FieldOf(ended, "result"));
    }
    EXPECT_NE(FieldOf(history[0], "id"), FieldOf(history[2], "id"));

    // Each printer has its own entry in the PC's record, and reads its old
    // version until its power cycle.
    EXPECT_EQ(7u, Run(L"/check /all"));
    EXPECT_EQ(Expected(Joined({{Found(1, "0x0580", "0x2520"),
                                Said(1, "power-cycle-pending 1105"), Result(1, 7)},
                               {Found(2, "0x0580", "0x2000"),
                                Said(2, "power-cycle-pending 1105"), Result(2, 7)},
                               {Found(3, "0x0600", "0x2520"), Said(3, "other-model 1101"),
                                Result(3, 4)},
                               {"exit 7"}})),
              Lines());
}

// /update /serial: the whole update goes to the printer of that serial,
// written in capitals as Windows writes it in the device instance id; the
// other printer hears nothing at all, and the lines are those of a run
// with one printer attached.
TEST_F(SeveralPrinters, UpdateSerialUpdatesThatPrinterAlone)
{
    ASSERT_NO_FATAL_FAILURE(PlugPrinters({PrinterAt(0x2520), PrinterAt(0x2000)}));
    EXPECT_EQ(0u, Run(L"/update /serial SIM0002", UPDATE_MS));
    EXPECT_EQ((std::vector<std::string>{"", "IvIvib"}), Received(2));
    const ReceivedData received = Printer(2).Received();
    ASSERT_EQ(FIRMWARE_IMAGE_SIZE, received.image.size());
    EXPECT_EQ(0, std::memcmp(received.image.data(), theFirmwareImage.data, FIRMWARE_IMAGE_SIZE));
    std::vector<std::string> lines = {"printer model=0x0580 version=0x2000 path={path2}",
                                      "updating 1104 carried=0x2521"};
    for (int percent = 10; percent <= 100; percent += 10)
        lines.push_back("progress " + std::to_string(percent));
    lines.insert(lines.end(), {"rewriting 1104", "completed 1105", "exit 0"});
    EXPECT_EQ(Expected(lines), Lines());
}

// A printer removed while the one before it is being read (its reply held
// back) ends with 3 in its own result line and counts as one that does not
// answer: 8, not the first printer's 2.
TEST_F(SeveralPrinters, APrinterRemovedDuringTheRunEndsWith3AndCountsAs8)
{
    const Fault lateReply = {'v', 1, 1, FaultKind::None, 3000};  // the check's reply, late
    ASSERT_NO_FATAL_FAILURE(PlugPrinters({With(PrinterAt(0x2521), lateReply), PrinterAt(0x2520)}));
    ASSERT_NO_FATAL_FAILURE(Start(L"/update /all"));
    ASSERT_TRUE(Printer(1).WaitForCommands(2, RUN_MS));
    EXPECT_EQ("", Printer(2).Received().commands);
    Printer(2).Unplug();
    ASSERT_TRUE(tool->Ended(RUN_MS));
    EXPECT_EQ(8u, tool->ExitCode());
    EXPECT_EQ(Expected({Found(1, "0x0580", "0x2521"), Said(1, "up-to-date 1106"), Result(1, 2),
                        Said(2, "no-printer 1101"), Result(2, 3), "exit 8"}),
              Lines());
    EXPECT_EQ("Iv", Printer(1).Received().commands);
}

// Without /serial or /all two printers end with 5 and hear nothing; the
// JSON names each one's serial in an array.
TEST_F(SeveralPrinters, WithoutAChoiceTwoPrintersAreNamedInJsonToo)
{
    ASSERT_NO_FATAL_FAILURE(PlugPrinters({PrinterAt(0x2520), PrinterAt(0x2520)}));
    EXPECT_EQ(5u, Run(L"/update /json"));
    EXPECT_EQ((std::vector<std::string>{
                  R"({"event":"several-printers","stringId":1101,"serials":["sim0001","sim0002"]})",
                  R"({"event":"exit","code":5})"}),
              Lines());
    EXPECT_EQ((std::vector<std::string>{"", ""}), Received(2));
}

// A look before the run (the wait asks at once): with a printer there the
// run goes on as if it had just started, after the look's own reading. /serial looks at its printer
// alone; /all at each in turn until one answers.
TEST_F(SeveralPrinters, AWaitLooksAtThePrintersOfTheRunAndThenTheRunGoesOn)
{
    struct Case {
        const char* what;
        const wchar_t* arguments;
        DWORD exitCode;
        std::vector<std::string> received;
    };
    const Case cases[] = {
        {"serial", L"/check /serial sim0002 /wait 30", 6, {"", "IvIv"}},
        // The first printer refuses the look's query, the second answers it.
        {"all", L"/check /all /wait 30", 6, {"IIv", "IvIv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(
            PlugPrinters({With(PrinterAt(0x2520), NAK_TO_ESC_I), PrinterAt(0x2520)}));
        EXPECT_EQ(c.exitCode, Run(c.arguments));
        EXPECT_EQ(c.received, Received(2));
    }
}

// No printer at first: the wait holds no printer lock (another copy may
// talk to its printer meanwhile) and ends once a printer is attached and
// answers, well before its time; past its time the run ends as without it.
TEST_F(SeveralPrinters, AWaitEndsEarlyOnceAPrinterArrivesAndHoldsNoLock)
{
    ASSERT_NO_FATAL_FAILURE(Start(L"/check /wait 40"));
    Sleep(1500);
    EXPECT_EQ(STILL_ACTIVE, tool->ExitCode()) << tool->Output();
    EXPECT_TRUE(PrinterLockIsFree()) << "the wait holds the printer lock";
    const ULONGLONG attached = GetTickCount64();
    ASSERT_NO_FATAL_FAILURE(PlugPrinters({PrinterAt(0x2520)}));
    SimulatedPrinter::BroadcastDeviceChange();
    ASSERT_TRUE(tool->Ended(RUN_MS));
    EXPECT_LT(GetTickCount64() - attached, 20000u) << "the wait did not end with the arrival";
    EXPECT_EQ(6u, tool->ExitCode());
    EXPECT_EQ(Expected({"printer model=0x0580 version=0x2520 path={path1}",
                        "update-needed 1103 carried=0x2521", "exit 6"}),
              Lines());
    tool.reset();
    printer.Unplug();

    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(3u, Run(L"/check /wait 2"));
    EXPECT_GE(GetTickCount64() - started, 2000u) << "the run did not wait";
    EXPECT_EQ((std::vector<std::string>{"no-printer 1101", "exit 3"}), Lines());
}

struct Choice {
    const char* name;
    std::vector<PrinterBehaviour> printers;  // SIM0001, SIM0002, ...
    unsigned pending;                        // bit n-1: printer n waits for its power cycle
    const wchar_t* arguments;
    DWORD exitCode;
    std::vector<std::string> lines;          // "{pathN}": the n-th printer's path
    std::vector<std::string> received;       // what each printer received
};

void PrintTo(const Choice& choice, std::ostream* os) { *os << choice.name; }

const Choice CHOICES[] = {
    // /serial: that printer alone, whatever the case of its serial.
    {"CheckSerial", {PrinterAt(0x2521), PrinterAt(0x2000), OfModel(0x0600)}, 0,
     L"/check /serial SIM0002", 6,
     {"printer model=0x0580 version=0x2000 path={path2}", "update-needed 1103 carried=0x2521",
      "exit 6"},
     {"", "Iv", ""}},
    {"CheckSerialOfAnotherModel", {PrinterAt(0x2520), OfModel(0x0600)}, 0,
     L"/check /serial sim0002", 4,
     {"printer model=0x0600 version=0x2520 path={path2}", "other-model 1101", "exit 4"},
     {"", "Iv"}},
    {"CheckSerialNotAttached", {PrinterAt(0x2520), PrinterAt(0x2000)}, 0,
     L"/check /serial SIM0009", 3, {"no-printer 1101 serial=SIM0009", "exit 3"}, {"", ""}},
    {"UpdateSerialUpToDate", {PrinterAt(0x2521), PrinterAt(0x2000)}, 0, L"-update -serial Sim0001",
     2, {"printer model=0x0580 version=0x2521 path={path1}", "up-to-date 1106", "exit 2"},
     {"Iv", ""}},
    {"UpdateSerialPending", {PrinterAt(0x2520), PrinterAt(0x2520)}, 2,
     L"/update /serial sim0002", 7,
     {"printer model=0x0580 version=0x2520 path={path2}", "power-cycle-pending 1105", "exit 7"},
     {"", "Iv"}},

    // /all: the exit code from each printer's, every one's result line.
    {"CheckAllNoPrinter", {}, 0, L"/check /all", 3, {"no-printer 1101", "exit 3"}, {}},
    {"CheckAllOtherModelsOnly", {OfModel(0x0600), OfModel(0x0581, 0x2000)}, 0, L"/check /all", 4,
     Joined({{Found(1, "0x0600", "0x2520"), Said(1, "other-model 1101"), Result(1, 4)},
             {Found(2, "0x0581", "0x2000"), Said(2, "other-model 1101"), Result(2, 4)},
             {"exit 4"}}),
     {"Iv", "Iv"}},
    {"CheckAllUpdateNeeded", {PrinterAt(0x2520), PrinterAt(0x2521), OfModel(0x0600)}, 0,
     L"/check /all", 6,
     Joined({{Found(1, "0x0580", "0x2520"), Said(1, "update-needed 1103 carried=0x2521"),
              Result(1, 6)},
             {Found(2, "0x0580", "0x2521"), Said(2, "up-to-date 1106"), Result(2, 0)},
             {Found(3, "0x0600", "0x2520"), Said(3, "other-model 1101"), Result(3, 4)},
             {"exit 6"}}),
     {"Iv", "Iv", "Iv"}},
    {"CheckAllUpToDateBesideAnotherModel", {OfModel(0x0600), PrinterAt(0x3000)}, 0,
     L"/check /all", 0,
     Joined({{Found(1, "0x0600", "0x2520"), Said(1, "other-model 1101"), Result(1, 4)},
             {Found(2, "0x0580", "0x3000"), Said(2, "up-to-date 1106"), Result(2, 0)},
             {"exit 0"}}),
     {"Iv", "Iv"}},
    {"CheckAllNotAnsweringBeforeUpToDate", {With(PrinterAt(0x2520), NAK_TO_ESC_I), PrinterAt(0x2521)},
     0, L"/check /all", 8,
     Joined({{Unanswered(1), Said(1, "not-answering 1101"), Result(1, 8)},
             {Found(2, "0x0580", "0x2521"), Said(2, "up-to-date 1106"), Result(2, 0)},
             {"exit 8"}}),
     {"I", "Iv"}},
    {"CheckAllUpdateNeededBeforeNotAnswering",
     {With(PrinterAt(0x2520), NAK_TO_ESC_I), PrinterAt(0x2520)}, 0, L"/check /all", 6,
     Joined({{Unanswered(1), Said(1, "not-answering 1101"), Result(1, 8)},
             {Found(2, "0x0580", "0x2520"), Said(2, "update-needed 1103 carried=0x2521"),
              Result(2, 6)},
             {"exit 6"}}),
     {"I", "Iv"}},
    {"CheckAllPendingBeforeUpToDate", {PrinterAt(0x2520), PrinterAt(0x2521)}, 1, L"/check /all",
     7,
     Joined({{Found(1, "0x0580", "0x2520"), Said(1, "power-cycle-pending 1105"), Result(1, 7)},
             {Found(2, "0x0580", "0x2521"), Said(2, "up-to-date 1106"), Result(2, 0)},
             {"exit 7"}}),
     {"Iv", "Iv"}},
    {"CheckAllNotAnsweringBeforePending",
     {PrinterAt(0x2520), With(PrinterAt(0x2520), NAK_TO_ESC_I)}, 1, L"/check /all", 8,
     Joined({{Found(1, "0x0580", "0x2520"), Said(1, "power-cycle-pending 1105"), Result(1, 7)},
             {Unanswered(2), Said(2, "not-answering 1101"), Result(2, 8)},
             {"exit 8"}}),
     {"Iv", "I"}},
    {"UpdateAllNothingToDo", {PrinterAt(0x2521), OfModel(0x0600), PrinterAt(0x3000)}, 0,
     L"/update /all", 2,
     Joined({{Found(1, "0x0580", "0x2521"), Said(1, "up-to-date 1106"), Result(1, 2)},
             {Found(2, "0x0600", "0x2520"), Said(2, "other-model 1101"), Result(2, 4)},
             {Found(3, "0x0580", "0x3000"), Said(3, "up-to-date 1106"), Result(3, 2)},
             {"exit 2"}}),
     {"Iv", "Iv", "Iv"}},
    {"UpdateAllPendingBeforeNothingToDo", {PrinterAt(0x2521), PrinterAt(0x2520)}, 2,
     L"/update /all", 7,
     Joined({{Found(1, "0x0580", "0x2521"), Said(1, "up-to-date 1106"), Result(1, 2)},
             {Found(2, "0x0580", "0x2520"), Said(2, "power-cycle-pending 1105"), Result(2, 7)},
             {"exit 7"}}),
     {"Iv", "Iv"}},
    // The first printer's failure does not stop the next ones, and decides.
    {"UpdateAllFailureFirst",
     {With(PrinterAt(0x2520), NAK_TO_BLOCK_1), PrinterAt(0x2521),
      With(PrinterAt(0x2520), NAK_TO_ESC_I)},
     0, L"/update /all", 1,
     Joined({{Found(1, "0x0580", "0x2520"), Said(1, "updating 1104 carried=0x2521"),
              Said(1, "failed 1107 step=block block=1 acknowledged=0 "
                      "text=\"ESC b Return Code Error\""),
              Result(1, 1)},
             {Found(2, "0x0580", "0x2521"), Said(2, "up-to-date 1106"), Result(2, 2)},
             {Unanswered(3), Said(3, "not-answering 1101"), Result(3, 8)},
             {"exit 1"}}),
     {"IvIvib", "Iv", "I"}},
};

class Choices : public SeveralPrinters, public ::testing::WithParamInterface<Choice> {};

TEST_P(Choices, SpeakToTheChosenPrintersAloneAndEndWithTheirCode)
{
    const Choice& choice = GetParam();
    ASSERT_NO_FATAL_FAILURE(PlugPrinters(choice.printers, choice.pending));
    EXPECT_EQ(choice.exitCode, Run(choice.arguments));
    EXPECT_EQ(Expected(choice.lines), Lines());
    EXPECT_EQ(choice.received, Received(choice.printers.size()));
    for (size_t n = 1; n <= choice.printers.size(); ++n)
        EXPECT_TRUE(Printer(n).Received().ignored.empty()) << n;
}

INSTANTIATE_TEST_SUITE_P(Table, Choices, ::testing::ValuesIn(CHOICES),
                         [](const ::testing::TestParamInfo<Choice>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
