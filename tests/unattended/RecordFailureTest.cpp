// The PC's record of pending power cycles failing, in this process: the
// tool's run (RunUnattended) against a simulated printer, its output a file,
// its events captured, the record failed through its seam. An entry that
// cannot be written after the last block's acknowledgement is said
// (`warning record-unwritable`, in the text and in JSON, and event 1101
// naming the serial); a record that cannot be read makes every printer
// below the carried version wait (7), `/force` goes past it, and nothing is
// written over it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/Utf8.h"
#include "history/HistoryJson.h"
#include "history/PowerCycleRecord.h"
#include "printer/FirmwareImage.h"
#include "tests/events/CapturedEvents.h"
#include "tests/history/HistoryFiles.h"
#include "tests/support/SimulatedClock.h"
#include "tests/support/SleepsPassAtOnce.h"
#include "tests/support/WholeFile.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "unattended/UnattendedRun.h"

namespace {

class RecordFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedPrinter::RemoveAll();
        ASSERT_TRUE(RemoveTestHistory());
        ASSERT_TRUE(RemoveTestRecord());
        ASSERT_TRUE(printer.Plug(L"SIM0001"));
        PrinterBehaviour behaviour;
        behaviour.firmwareVersion = 0x2520;
        printer.Configure(behaviour);
    }
    void TearDown() override
    {
        SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WORKS);
        printer.Unplug();
        RemoveTestRecord();
        RemoveTestHistory();
    }

    // The run with its standard output a file of its own; `lines` what it wrote.
    DWORD Run(UnattendedAction action, bool json = false, bool force = false)
    {
        wchar_t folder[MAX_PATH], path[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"kdx", 0, path);
        const HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        const HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, file);
        UnattendedCommand command;
        command.action = action;
        command.json = json;
        command.force = force;
        const DWORD code = RunUnattended(command, true, L"1.0.1.0");
        SetStdHandle(STD_OUTPUT_HANDLE, standard);
        CloseHandle(file);
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        DeleteFileW(path);
        lines.clear();
        std::string text(bytes.begin(), bytes.end());
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1)
            lines.push_back(text.substr(start, end - start - (end > start && text[end - 1] == '\r')));
        return code;
    }
    // The line after `line`, or "(none)" when `line` is not there.
    std::string LineAfter(const std::string& line) const
    {
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == line)
                return lines[i + 1];
        return "(none)";
    }
    std::wstring PrinterLine() const
    {
        return L"printer model=0x0580 version=0x2520 path=" + printer.InterfacePath();
    }

    CSimulatedClock clock;
    CSleepsPassAtOnce sleepsPass{clock};
    SimulatedPrinter printer;
    CCapturedEvents captured;
    std::vector<std::string> lines;
};

TEST_F(RecordFailure, AnEntryThatCannotBeWrittenIsSaidInTheLinesAndInAWarningEvent)
{
    SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WRITE_FAILS);
    EXPECT_EQ(0u, Run(ACTION_UPDATE));
    EXPECT_EQ(FIRMWARE_BLOCK_COUNT, printer.Received().blocks);
    EXPECT_EQ("warning record-unwritable", LineAfter("rewriting 1104"));
    EXPECT_EQ("completed 1105", LineAfter("warning record-unwritable"));

    std::vector<CapturedEvent> events = captured.Events();
    ASSERT_EQ(events.size(), 2u);
    const CapturedEvent& unwritable = events[0].id == 1101 ? events[0] : events[1];
    const CapturedEvent& update = events[0].id == 1101 ? events[1] : events[0];
    EXPECT_EQ(unwritable.id, 1101u);
    EXPECT_EQ(unwritable.type, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(LinesOf(unwritable), (std::vector<std::wstring>{
                                       L"record-unwritable serial=sim0001 carried=0x2521",
                                       PrinterLine()}));
    EXPECT_EQ(update.id, 1000u);
    std::wstring updateText;
    for (const std::wstring& line : LinesOf(update))
        updateText += line + L"\r\n";
    EXPECT_NE(updateText.find(L"\r\nwarning record-unwritable\r\ncompleted 1105"),
              std::wstring::npos)
        << "the update's event holds the line";
}

TEST_F(RecordFailure, AnEntryThatCannotBeWrittenIsSaidInJson)
{
    SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WRITE_FAILS);
    EXPECT_EQ(0u, Run(ACTION_UPDATE, true));
    size_t warned = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        JsonFields fields;
        if (ParseJsonLine(lines[i], fields) && fields["event"] == "warning" &&
            fields["what"] == "record-unwritable")
            warned = i;
    }
    ASSERT_LT(warned + 1, lines.size()) << "no warning record-unwritable in JSON";
    JsonFields next;
    ASSERT_TRUE(ParseJsonLine(lines[warned + 1], next));
    EXPECT_EQ(next["event"], "completed");
}

// Fail closed: a record that cannot be read may hold this printer.
TEST_F(RecordFailure, ARecordThatCannotBeReadMakesThePrinterWaitAndForceGoesPastIt)
{
    ASSERT_TRUE(WriteTestRecord(RecordEntryLine(L"SIM0002", "2026-12-19T00:41:18.123Z")));
    SetPowerCycleRecordFault(POWER_CYCLE_RECORD_READ_FAILS);
    const std::vector<std::string> waiting = {Utf8Of(PrinterLine().c_str()),
                                              "power-cycle-pending 1105", "exit 7"};
    EXPECT_EQ(7u, Run(ACTION_CHECK));
    EXPECT_EQ(waiting, lines);
    EXPECT_EQ(7u, Run(ACTION_UPDATE));
    EXPECT_EQ(waiting, lines);
    EXPECT_EQ("IvIv", printer.Received().commands) << "nothing sent after the readings";

    EXPECT_EQ(0u, Run(ACTION_UPDATE, false, true));
    EXPECT_EQ(FIRMWARE_BLOCK_COUNT, printer.Received().blocks);
    EXPECT_EQ("completed 1105", LineAfter("warning record-unwritable"))
        << "the unreadable record is not written over, and says so";

    SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WORKS);
    const std::vector<JsonFields> entries = RecordEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(FieldOf(entries[0], "serial"), "SIM0002");
}

}  // namespace
