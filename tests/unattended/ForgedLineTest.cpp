// Nothing raw from outside: a value taken from a command line, a device or
// a failure (a serial, a path, a failure text) cannot begin a line of its own
// in the output, the log or an Application event. The quoting of a value for
// a line (framework/LineValue.h) as a table; the run's lines and the
// dialog's and the wait's event lines with a CR LF in such a value, in this
// process (the run given a command that the command line would refuse, so
// that its lines are seen quoting it); the real tool given the issue's forged
// line, which it refuses with 64 before any line of its own; and /serial
// given as the device instance id that Device Manager shows, through the
// real tool against two simulated printers.
#include <windows.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/UpdateEvent.h"
#include "framework/LineValue.h"
#include "framework/Utf8.h"
#include "tests/events/CapturedEvents.h"
#include "tests/history/HistoryFiles.h"
#include "tests/unattended/UnattendedFixture.h"
#include "tools/printer-sim/UnixHost.h"
#include "unattended/RunEvent.h"
#include "unattended/UnattendedRun.h"

namespace {

struct Quoting {
    const char* name;
    std::wstring value;
    const wchar_t* bare;    // LineValue
    const wchar_t* quoted;  // QuotedLineValue
};

void PrintTo(const Quoting& quoting, std::ostream* os) { *os << quoting.name; }

const Quoting QUOTINGS[] = {
    // Without a control character, as every line always was: backslashes,
    // spaces, quotes inside and other scripts as they are.
    {"Serial", L"SIM0001", L"SIM0001", L"\"SIM0001\""},
    {"DevicePath", L"\\\\?\\usb#vid_1f3c&pid_0d28#sim0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
     L"\\\\?\\usb#vid_1f3c&pid_0d28#sim0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
     L"\"\\\\?\\usb#vid_1f3c&pid_0d28#sim0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}\""},
    {"LogPathWithBackslashN", L"C:\\new logs\\\x30ED\x30B0.log",
     L"C:\\new logs\\\x30ED\x30B0.log", L"\"C:\\new logs\\\x30ED\x30B0.log\""},
    {"FailureText", L"ESC b Return Code Error", L"ESC b Return Code Error",
     L"\"ESC b Return Code Error\""},
    {"QuoteInside", L"a\"b", L"a\"b", L"\"a\"b\""},
    {"NoBreakSpace", L"a\x00A0" L"b", L"a\x00A0" L"b", L"\"a\x00A0" L"b\""},
    {"Empty", L"", L"", L"\"\""},
    // A bare value that begins with a quote would read as the escaped form.
    {"QuoteFirst", L"\"a", L"\"\\\"a\"", L"\"\"a\""},
    // With one: the escaped form, between quotes, every backslash and quote
    // in it escaped as well.
    {"ForgedExitLine", L"sim0001\r\nexit 0", L"\"sim0001\\r\\nexit 0\"",
     L"\"sim0001\\r\\nexit 0\""},
    {"PathWithLineFeed", L"C:\\a\nb", L"\"C:\\\\a\\nb\"", L"\"C:\\\\a\\nb\""},
    {"QuoteAndTab", L"a\"\tb", L"\"a\\\"\\tb\"", L"\"a\\\"\\tb\""},
    {"Escape", L"\x1B[2J", L"\"\\x1B[2J\"", L"\"\\x1B[2J\""},
    {"Nul", std::wstring(L"a\0b", 3), L"\"a\\x00b\"", L"\"a\\x00b\""},
    {"Delete", L"a\x7F", L"\"a\\x7F\"", L"\"a\\x7F\""},
    {"NextLine", L"a\x85" L"b", L"\"a\\x85b\"", L"\"a\\x85b\""},
    {"LastC1", L"a\x9F", L"\"a\\x9F\"", L"\"a\\x9F\""},
    {"LineSeparator", L"a\x2028" L"b", L"\"a\\u2028b\"", L"\"a\\u2028b\""},
    {"ParagraphSeparator", L"a\x2029", L"\"a\\u2029\"", L"\"a\\u2029\""},
};

class Quotings : public ::testing::TestWithParam<Quoting> {};

TEST_P(Quotings, WriteAValueWithAControlCharacterEscapedAndAnyOtherAsItIs)
{
    const Quoting& quoting = GetParam();
    const CString value(quoting.value.data(), static_cast<int>(quoting.value.size()));
    EXPECT_EQ(Utf8Of(quoting.bare), Utf8Of(LineValue(value)));
    EXPECT_EQ(Utf8Of(quoting.quoted), Utf8Of(QuotedLineValue(value)));
}

INSTANTIATE_TEST_SUITE_P(Table, Quotings, ::testing::ValuesIn(QUOTINGS),
                         [](const ::testing::TestParamInfo<Quoting>& info) {
                             return std::string(info.param.name);
                         });

// The edges of what counts as a control character.
TEST(LineControl, IsTheC0AndC1ControlsDeleteAndTheUnicodeLineEndsAlone)
{
    for (wchar_t c : {L'\0', L'\t', L'\n', L'\r', wchar_t(0x1F), wchar_t(0x7F), wchar_t(0x80),
                      wchar_t(0x85), wchar_t(0x9F), wchar_t(0x2028), wchar_t(0x2029)})
        EXPECT_TRUE(IsLineControl(c)) << static_cast<unsigned>(c);
    for (wchar_t c : {L' ', L'~', L'\\', L'"', wchar_t(0xA0), wchar_t(0x2027), wchar_t(0x202A),
                      wchar_t(0x30ED), wchar_t(0xFEFF)})
        EXPECT_FALSE(IsLineControl(c)) << static_cast<unsigned>(c);
}

bool HasLineEnd(const std::wstring& text)
{
    return text.find_first_of(L"\r\n") != std::wstring::npos;
}

// The output's and the log's line (CRunEvent's text) of a printer that does
// not answer, its path and its failure text with a CR LF inside; a list of
// serials; JSON keeps each value exact, escaped as JSON does.
TEST(ForgedLines, TheRunsLinesKeepAPathAFailureTextAndASerialOnTheirLine)
{
    CRunEvent unanswered("printer");
    unanswered.Word(L"no-answer")
        .Text("path", L"\\\\?\\usb#vid_1f3c&pid_0d28#sim0001\r\nexit 0#{guid}")
        .Quoted("text", L"Usb Read Failed\r\nexit 0");
    EXPECT_EQ(L"printer no-answer path=\"\\\\\\\\?\\\\usb#vid_1f3c&pid_0d28#sim0001\\r\\nexit "
              L"0#{guid}\" text=\"Usb Read Failed\\r\\nexit 0\"",
              std::wstring(unanswered.TextLine().GetString()));
    EXPECT_EQ(R"({"event":"printer","path":"\\\\?\\usb#vid_1f3c&pid_0d28#sim0001\r\nexit 0#{guid}",)"
              R"("text":"Usb Read Failed\r\nexit 0"})",
              unanswered.JsonLine());

    CRunEvent several("several-printers", 1101);
    several.List("serials", {L"sim0001", L"sim0002\nexit 0"});
    EXPECT_EQ(L"several-printers 1101 serials=sim0001,\"sim0002\\nexit 0\"",
              std::wstring(several.TextLine().GetString()));
}

// The dialog's update event and the end of a wait name the printer's path,
// its serial and the failure text: each on the line of its own string.
TEST(ForgedLines, TheEventsKeepAPathASerialAndAFailureTextOnTheirLine)
{
    UpdateReport report;
    report.printer.presence = PRINTER_ONE;
    report.printer.answered = 1;
    report.printer.info = {0x0580, 0x2520, 0x5A};
    report.printer.devicePath = L"\\\\?\\usb#vid_1f3c&pid_0d28#sim\r\n01#{guid}";
    report.failedStep = STEP_BLOCK;
    report.failedBlock = 500;
    report.blocksAcknowledged = 499;
    report.failureText = L"ESC b\r\nexit 0\r\n";
    CCapturedEvents captured;
    WriteDialogUpdateEvent(0, report);
    EXPECT_TRUE(IsOneEvent(
        captured.Events(), 1001, EVENTLOG_ERROR_TYPE,
        {L"printer model=0x0580 version=0x2520 "
         L"path=\"\\\\\\\\?\\\\usb#vid_1f3c&pid_0d28#sim\\r\\n01#{guid}\"",
         L"updating 1104 carried=0x2521",
         L"failed 1107 step=block block=500 acknowledged=499 text=\"ESC b\\r\\nexit 0\""}));

    CCapturedEvents ended;
    WritePowerCycleEndedEvent(report.printer);
    ASSERT_EQ(1u, ended.Events().size());
    const std::vector<std::wstring> lines = LinesOf(ended.Events()[0]);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"power-cycled serial=\"sim\\r\\n01\" version=0x2520", lines[0]);
    for (const std::wstring& line : lines)
        EXPECT_FALSE(HasLineEnd(line)) << Narrow(line);
}

const std::string LOG = std::string(KDX_LOG_FOLDER) + "/forged-line.log";

// The log's lines after the run's start, each without its UTC time.
std::vector<std::string> LoggedSteps()
{
    const std::vector<std::string> steps = LogSteps(FileText(DosPathOfUnixPath(LOG)));
    return std::vector<std::string>(steps.empty() ? steps.begin() : steps.begin() + 1,
                                    steps.end());
}

// The run itself, given the serial and the log's name raw (as the command
// line no longer lets through): the log and the event say them quoted, on
// their line, and the exit line is the only one.
TEST(ForgedLines, TheRunsLogAndEventQuoteTheSerialAndTheLogsNameAskedFor)
{
    SimulatedPrinter::RemoveAll();
    ASSERT_TRUE(RemoveTestHistory());
    std::remove(LOG.c_str());
    UnattendedCommand command;
    command.action = ACTION_UPDATE;
    command.serial = L"sim0001\r\nexit 0";
    command.logPath = DosPathOfUnixPath(LOG).c_str();
    CCapturedEvents captured;
    EXPECT_EQ(3u, RunUnattended(command, true, L"1.0.1.0"));
    const std::string noPrinter = R"(no-printer 1101 serial="sim0001\r\nexit 0")";
    EXPECT_EQ((std::vector<std::string>{noPrinter, "exit 3"}), LoggedSteps());
    EXPECT_TRUE(IsOneEvent(captured.Events(), 1003, EVENTLOG_WARNING_TYPE,
                           {WideOfUtf8(noPrinter).GetString(), L"exit 3"}));

    // A log below a file, whose name no file may have (ERROR_INVALID_NAME):
    // no folder of it is made.
    const std::wstring file = DosPathOfUnixPath(LOG + "-file");
    CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const std::wstring log = file + L"\\a.log\r\nexit 0";
    command.logPath = log.c_str();
    CCapturedEvents unopenable;
    EXPECT_EQ(64u, RunUnattended(command, true, L"1.0.1.0"));
    std::wstring escaped;
    for (wchar_t c : file)
        escaped += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
    const std::vector<CapturedEvent> events = unopenable.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(1064u, events[0].id);
    EXPECT_EQ((std::vector<std::wstring>{L"log-unopenable error=123 path=\"" + escaped +
                                         L"\\\\a.log\\r\\nexit 0\""}),
              LinesOf(events[0]));
}

// The real tool given the forged line, however it is spelt: 64 with the
// switch named and the usage text, no line of the output begins with the
// forged "exit 0", and nothing is sent.
TEST_F(Unattended, AForgedLineInAValueEnds64BeforeAnyLineOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2521)));
    struct Case {
        const wchar_t* arguments;
        std::string firstLine;
    };
    const Case cases[] = {
        {L"/check /serial \"sim0001\r\nexit 0\"",
         "bad-command-line /serial has a control character in its value"},
        {L"/check /serial sim0001\r\nexit 0",
         "bad-command-line /serial has a control character in its value"},
        {L"/update /log \"a.log\r\nexit 0\"",
         "bad-command-line /log has a control character in its value"},
        {L"/check /wait \"5\nexit 0\"",
         "bad-command-line /wait has a control character in its value"},
        {L"/check \"/x\r\nexit 0\"", R"(bad-command-line unknown argument: "/x\r\nexit 0")"},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(Narrow(run.arguments));
        EXPECT_EQ(64u, Run(run.arguments));
        EXPECT_EQ(run.firstLine + "\r\n" + ToolUsageText(), tool->Output());
        for (const std::string& line : Lines())
            EXPECT_NE(0u, line.rfind("exit 0", 0)) << line;
    }
    EXPECT_EQ(64u, Run(L"/json /check /serial \"sim0001\r\nexit 0\""));
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(R"({"event":"bad-command-line",)"
              R"("problem":"/serial has a control character in its value"})",
              Lines().front());
    EXPECT_EQ("", Commands());
}

// /serial with the device instance id as Device Manager shows it (in its
// capitals, or in small letters) chooses that printer alone; an id of that
// printer's serial that is not attached ends with 3 and names the id as it
// was given.
TEST_F(Unattended, ASerialGivenAsTheDeviceInstanceIdChoosesThatPrinter)
{
    SimulatedPrinter other;
    ASSERT_TRUE(other.Plug(L"SIM0002"));
    other.Configure(PrinterAt(0x2520));
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2520)));
    for (const wchar_t* id :
         {L"USB\\VID_1F3C&PID_0D28\\SIM0001", L"usb\\vid_1f3c&pid_0d28\\sim0001"}) {
        SCOPED_TRACE(Narrow(id));
        printer.Reset();
        other.Reset();
        EXPECT_EQ(6u, Run(std::wstring(L"/check /serial ") + id));
        ASSERT_FALSE(Lines().empty());
        EXPECT_EQ(PrinterLine(0x2520), Lines().front());
        EXPECT_EQ("Iv", Commands());
        EXPECT_EQ("", other.Received().commands);
    }
    EXPECT_EQ(3u, Run(L"/check /serial USB\\VID_1F3C&PID_0D28\\SIM0003"));
    EXPECT_EQ((std::vector<std::string>{R"(no-printer 1101 serial=USB\VID_1F3C&PID_0D28\SIM0003)",
                                        "exit 3"}),
              Lines());
}

}  // namespace
