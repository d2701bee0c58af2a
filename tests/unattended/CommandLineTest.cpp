// The command-line reader with the raw lines that Windows hands a program
// (Wine quotes an unquoted program path itself before the program sees it,
// so only the reader shows these): the program's path unquoted with spaces,
// with and without arguments, quoted, relative, in another case; /json;
// /force, which goes with /update alone; /serial, /all and /wait, which go
// with /check or /update, never /serial with /all; /install and /uninstall,
// alone or with /log and /json; a switch given twice, named so; a switch's
// value with a control character, a forged "exit 0" line among them, named
// by its switch alone, and an unknown argument with one, named as a line
// writes it; and /serial given as a device instance id, kept as given (usb/
// takes it apart).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "framework/Utf8.h"
#include "printer/PrinterReading.h"
#include "unattended/CommandLine.h"
#include "unattended/ExitCodes.h"

namespace {

const wchar_t PROGRAM[] = L"C:\\Program Files\\KDX\\kdx-update.exe";

struct Reading {
    const char* name;
    const wchar_t* commandLine;
    UnattendedAction action;
    const wchar_t* logPath;
    bool json;
    const wchar_t* problem;  // with ACTION_BAD
    bool force = false;
    const wchar_t* serial = L"";
    bool all = false;
    DWORD waitSeconds = 0;
};

void PrintTo(const Reading& reading, std::ostream* os) { *os << reading.name; }

const Reading READINGS[] = {
    {"UnquotedWithoutArguments", L"C:\\Program Files\\KDX\\kdx-update.exe", ACTION_DIALOG, L"",
     false, L""},
    {"UnquotedCheck", L"C:\\Program Files\\KDX\\kdx-update.exe /check", ACTION_CHECK, L"", false,
     L""},
    {"UnquotedUpdateWithLog",
     L"C:\\Program Files\\KDX\\kdx-update.exe  /update /log \"C:\\Program Files\\KDX\\u.log\"",
     ACTION_UPDATE, L"C:\\Program Files\\KDX\\u.log", false, L""},
    {"UnquotedWithTab", L"C:\\Program Files\\KDX\\kdx-update.exe\t/check /json", ACTION_CHECK, L"",
     true, L""},
    {"UnquotedInAnotherCaseWithoutExe", L"c:\\PROGRAM FILES\\kdx\\KDX-UPDATE /update",
     ACTION_UPDATE, L"", false, L""},
    {"UnquotedRelative", L"Program Files\\KDX\\kdx-update.exe /check", ACTION_CHECK, L"", false,
     L""},
    // The program's path again as the log's name: the name ends at its first end.
    {"UnquotedPathAsLogName",
     L"C:\\Program Files\\KDX\\kdx-update.exe /log C:\\Program Files\\KDX\\kdx-update.exe",
     ACTION_BAD, L"", false, L"unknown argument: Files\\KDX\\kdx-update.exe"},
    {"UnquotedWithUnknownArgument", L"C:\\Program Files\\KDX\\kdx-update.exe Files /check",
     ACTION_BAD, L"", false, L"unknown argument: Files"},
    {"QuotedWithoutArguments", L"\"C:\\Program Files\\KDX\\kdx-update.exe\"", ACTION_DIALOG, L"",
     false, L""},
    {"QuotedCheck", L"\"C:\\Program Files\\KDX\\kdx-update.exe\" /check", ACTION_CHECK, L"",
     false, L""},
    {"QuotedOtherName", L"\"D:\\tools\\renamed.exe\" -UPDATE", ACTION_UPDATE, L"", false, L""},
    {"WithoutSpaces", L"kdx-update.exe /check /log a.log", ACTION_CHECK, L"a.log", false, L""},
    // Another program's path with spaces is no name of ours.
    {"UnquotedOtherProgram", L"C:\\Program Files\\Other\\kdx-update.exe /check", ACTION_BAD, L"",
     false, L"unknown argument: Files\\Other\\kdx-update.exe"},
    {"JsonWithUpdate", L"kdx-update.exe /json /update", ACTION_UPDATE, L"", true, L""},
    {"JsonWithUsage", L"kdx-update.exe /JSON /?", ACTION_USAGE, L"", true, L""},
    {"JsonAlone", L"kdx-update.exe /json", ACTION_BAD, L"", true,
     L"/json goes with /check or /update"},
    {"JsonTwice", L"kdx-update.exe /json /check -json", ACTION_BAD, L"", true,
     L"/json given twice"},
    {"JsonInABadLine", L"kdx-update.exe /silent /json", ACTION_BAD, L"", true,
     L"unknown argument: /silent"},
    {"ForceWithUpdate", L"kdx-update.exe /update /force", ACTION_UPDATE, L"", false, L"", true},
    {"ForceBeforeUpdate", L"kdx-update.exe -FORCE /json /update", ACTION_UPDATE, L"", true, L"",
     true},
    {"ForceWithCheck", L"kdx-update.exe /check /force", ACTION_BAD, L"", false,
     L"/force goes with /update"},
    {"ForceAlone", L"kdx-update.exe /force", ACTION_BAD, L"", false, L"/force goes with /update"},
    {"ForceTwice", L"kdx-update.exe /force /update -Force", ACTION_BAD, L"", false,
     L"/force given twice"},
    {"ForceWithUsage", L"kdx-update.exe /force /?", ACTION_USAGE, L"", false, L""},
    {"LogTwice", L"kdx-update.exe /update /log a.log /log b.log", ACTION_BAD, L"", false,
     L"/log given twice"},
    {"LogTwiceTheSecondWithoutFile", L"kdx-update.exe /update /log a.log /log", ACTION_BAD, L"",
     false, L"/log given twice"},
    {"CheckTwice", L"kdx-update.exe /check -CHECK", ACTION_BAD, L"", false,
     L"/check given twice"},
    {"UpdateTwice", L"kdx-update.exe /update /json /update", ACTION_BAD, L"", true,
     L"/update given twice"},
    {"CheckWithUpdate", L"kdx-update.exe /check /update", ACTION_BAD, L"", false,
     L"give one of /check and /update, once: /update"},
    {"SerialWithCheck", L"kdx-update.exe /check /serial sim0002", ACTION_CHECK, L"", false, L"",
     false, L"sim0002"},
    {"SerialBeforeUpdate", L"kdx-update.exe -SERIAL SIM0002 /update /force", ACTION_UPDATE, L"",
     false, L"", true, L"SIM0002"},
    {"SerialQuoted", L"kdx-update.exe /update /serial \"5&1a2b3c&0&2\"", ACTION_UPDATE, L"",
     false, L"", false, L"5&1a2b3c&0&2"},
    {"SerialWithoutValue", L"kdx-update.exe /check /serial", ACTION_BAD, L"", false,
     L"/serial needs one serial"},
    {"SerialFollowedBySwitch", L"kdx-update.exe /serial /check", ACTION_BAD, L"", false,
     L"/serial needs one serial"},
    {"SerialEmpty", L"kdx-update.exe /check /serial \"\"", ACTION_BAD, L"", false,
     L"/serial needs one serial"},
    {"SerialTwice", L"kdx-update.exe /check /serial a -Serial b", ACTION_BAD, L"", false,
     L"/serial given twice"},
    {"SerialTwiceTheSecondWithoutValue", L"kdx-update.exe /check /serial a /serial", ACTION_BAD,
     L"", false, L"/serial given twice"},
    {"SerialAlone", L"kdx-update.exe /serial sim0001", ACTION_BAD, L"", false,
     L"/serial goes with /check or /update"},
    {"SerialWithUsage", L"kdx-update.exe /serial /?", ACTION_USAGE, L"", false, L""},
    {"AllWithCheck", L"kdx-update.exe /check /all", ACTION_CHECK, L"", false, L"", false, L"",
     true},
    {"AllBeforeUpdate", L"kdx-update.exe -ALL /json /update", ACTION_UPDATE, L"", true, L"",
     false, L"", true},
    {"AllTwice", L"kdx-update.exe /update /all /All", ACTION_BAD, L"", false,
     L"/all given twice"},
    {"AllAlone", L"kdx-update.exe /all", ACTION_BAD, L"", false,
     L"/all goes with /check or /update"},
    {"SerialWithAll", L"kdx-update.exe /check /serial sim0001 /all", ACTION_BAD, L"", false,
     L"give /serial or /all, not both"},
    {"AllWithSerial", L"kdx-update.exe /all /update /serial sim0001", ACTION_BAD, L"", false,
     L"give /serial or /all, not both"},
    {"SerialWithAllAlone", L"kdx-update.exe /all /serial sim0001", ACTION_BAD, L"", false,
     L"give /serial or /all, not both"},
    {"WaitWithCheck", L"kdx-update.exe /check /wait 600", ACTION_CHECK, L"", false, L"", false,
     L"", false, 600},
    {"WaitOne", L"kdx-update.exe -WAIT 1 /check", ACTION_CHECK, L"", false, L"", false, L"",
     false, 1},
    {"WaitLongestWithAll", L"kdx-update.exe /update /all /wait 1800", ACTION_UPDATE, L"", false,
     L"", false, L"", true, 1800},
    {"WaitWithSerial", L"kdx-update.exe /update /wait 0030 /serial sim0001", ACTION_UPDATE, L"",
     false, L"", false, L"sim0001", false, 30},
    {"WaitZero", L"kdx-update.exe /check /wait 0", ACTION_BAD, L"", false,
     L"/wait needs a number of seconds from 1 to 1800"},
    {"WaitTooLong", L"kdx-update.exe /check /wait 1801", ACTION_BAD, L"", false,
     L"/wait needs a number of seconds from 1 to 1800"},
    {"WaitPastTheWidthOfANumber", L"kdx-update.exe /check /wait 4294967297", ACTION_BAD, L"",
     false, L"/wait needs a number of seconds from 1 to 1800"},
    {"WaitWithUnit", L"kdx-update.exe /check /wait 10s", ACTION_BAD, L"", false,
     L"/wait needs a number of seconds from 1 to 1800"},
    {"WaitNegative", L"kdx-update.exe /check /wait -5", ACTION_BAD, L"", false,
     L"/wait needs a number of seconds from 1 to 1800"},
    {"WaitSigned", L"kdx-update.exe /check /wait +5", ACTION_BAD, L"", false,
     L"/wait needs a number of seconds from 1 to 1800"},
    {"WaitEmpty", L"kdx-update.exe /check /wait \"\"", ACTION_BAD, L"", false,
     L"/wait needs a number of seconds from 1 to 1800"},
    {"WaitWithoutNumber", L"kdx-update.exe /check /wait", ACTION_BAD, L"", false,
     L"/wait needs a number of seconds from 1 to 1800"},
    {"WaitFollowedBySwitch", L"kdx-update.exe /wait /check", ACTION_BAD, L"", false,
     L"/wait needs a number of seconds from 1 to 1800"},
    {"WaitTwice", L"kdx-update.exe /check /wait 5 /wait 6", ACTION_BAD, L"", false,
     L"/wait given twice"},
    {"WaitAlone", L"kdx-update.exe /wait 5", ACTION_BAD, L"", false,
     L"/wait goes with /check or /update"},
    {"SerialWithCrLfQuoted", L"kdx-update.exe /check /serial \"sim0001\r\nexit 0\"", ACTION_BAD,
     L"", false, L"/serial has a control character in its value"},
    {"SerialWithCrLfUnquoted", L"kdx-update.exe /check /serial sim0001\r\nexit 0", ACTION_BAD,
     L"", false, L"/serial has a control character in its value"},
    {"SerialWithLfAsJson", L"kdx-update.exe /json /check /serial \"sim0001\nexit 0\"",
     ACTION_BAD, L"", true, L"/serial has a control character in its value"},
    {"SerialWithEscape", L"kdx-update.exe /update /serial sim\x1b[2J0001", ACTION_BAD, L"",
     false, L"/serial has a control character in its value"},
    {"SerialWithDelete", L"kdx-update.exe /update /serial sim0001\x7f", ACTION_BAD, L"", false,
     L"/serial has a control character in its value"},
    {"SerialWithNextLine", L"kdx-update.exe /check /serial sim0001\x85" L"exit", ACTION_BAD, L"",
     false, L"/serial has a control character in its value"},
    {"SerialWithLineSeparator", L"kdx-update.exe /check /serial sim0001\x2028" L"exit", ACTION_BAD,
     L"", false, L"/serial has a control character in its value"},
    {"SerialWithParagraphSeparator", L"kdx-update.exe /check /serial sim0001\x2029" L"exit",
     ACTION_BAD, L"", false, L"/serial has a control character in its value"},
    // Not line ends: a no-break space and the first character past the C1
    // controls, a letter of another script.
    {"SerialWithNoBreakSpace", L"kdx-update.exe /check /serial sim\x00a0\x30b7", ACTION_CHECK,
     L"", false, L"", false, L"sim\x00a0\x30b7"},
    {"LogWithTab", L"kdx-update.exe /check /log \"a\tb.log\"", ACTION_BAD, L"", false,
     L"/log has a control character in its value"},
    {"LogWithCrLf", L"kdx-update.exe /update /log \"C:\\logs\\a.log\r\nexit 0\"", ACTION_BAD,
     L"", false, L"/log has a control character in its value"},
    {"WaitWithLf", L"kdx-update.exe /check /wait \"5\nexit 0\"", ACTION_BAD, L"", false,
     L"/wait has a control character in its value"},
    {"UnknownArgumentWithCrLf", L"kdx-update.exe /check \"/x\\y\r\nexit 0\"", ACTION_BAD, L"",
     false, L"unknown argument: \"/x\\\\y\\r\\nexit 0\""},
    {"SerialAsInstanceId", L"kdx-update.exe /check /serial USB\\VID_1F3C&PID_0D28\\SIM0001",
     ACTION_CHECK, L"", false, L"", false, L"USB\\VID_1F3C&PID_0D28\\SIM0001"},
    // /install and /uninstall: alone, or with /log and /json.
    {"Install", L"kdx-update.exe /install", ACTION_INSTALL, L"", false, L""},
    {"UninstallWithLogAndJson", L"kdx-update.exe -UNINSTALL /log u.log /json", ACTION_UNINSTALL,
     L"u.log", true, L""},
    {"InstallWithLogFirst", L"kdx-update.exe /log i.log /Install", ACTION_INSTALL, L"i.log", false,
     L""},
    {"InstallTwice", L"kdx-update.exe /install /install", ACTION_BAD, L"", false,
     L"/install given twice"},
    {"InstallWithUninstall", L"kdx-update.exe /install /uninstall", ACTION_BAD, L"", false,
     L"/install and /uninstall go alone, with /log and /json: /uninstall"},
    {"InstallWithCheck", L"kdx-update.exe /install /check", ACTION_BAD, L"", false,
     L"give one of /check and /update, once: /check"},
    {"UpdateWithInstall", L"kdx-update.exe /update /install", ACTION_BAD, L"", false,
     L"/install and /uninstall go alone, with /log and /json: /install"},
    {"InstallWithSerial", L"kdx-update.exe /install /serial sim0001", ACTION_BAD, L"", false,
     L"/serial does not go with /install or /uninstall"},
    {"UninstallWithAll", L"kdx-update.exe /uninstall /all", ACTION_BAD, L"", false,
     L"/all does not go with /install or /uninstall"},
    {"InstallWithWait", L"kdx-update.exe /install /wait 5", ACTION_BAD, L"", false,
     L"/wait does not go with /install or /uninstall"},
    {"InstallWithForce", L"kdx-update.exe /install /force", ACTION_BAD, L"", false,
     L"/force goes with /update"},
    {"InstallWithUsage", L"kdx-update.exe /install /?", ACTION_USAGE, L"", false, L""},
};

class CommandLines : public ::testing::TestWithParam<Reading> {};

TEST_P(CommandLines, AreReadWithTheProgramsNameTakenOff)
{
    const Reading& expected = GetParam();
    const UnattendedCommand command = ReadCommandLine(expected.commandLine, PROGRAM);
    EXPECT_EQ(expected.action, command.action);
    EXPECT_EQ(Utf8Of(expected.logPath), Utf8Of(command.logPath.GetString()));
    EXPECT_EQ(expected.json, command.json);
    EXPECT_EQ(Utf8Of(expected.problem), Utf8Of(command.problem.GetString()));
    EXPECT_EQ(expected.force, command.force);
    EXPECT_EQ(Utf8Of(expected.serial), Utf8Of(command.serial.GetString()));
    EXPECT_EQ(expected.all, command.all);
    EXPECT_EQ(expected.waitSeconds, command.waitSeconds);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLines, ::testing::ValuesIn(READINGS),
                         [](const ::testing::TestParamInfo<Reading>& info) {
                             return std::string(info.param.name);
                         });

// What an administrator reads to declare the codes: each of them, each
// switch, the tool's own version and the firmware version it carries are
// in the usage text.
TEST(UsageText, NamesEveryExitCodeEverySwitchAndBothVersions)
{
    std::string usage = Utf8Of(UsageText(L"1.2.3.4").GetString());
    EXPECT_NE(std::string::npos, usage.find(" 1.2.3.4")) << usage;
    char carried[16];
    std::snprintf(carried, sizeof(carried), "0x%04X", LATEST_FIRMWARE_VERSION);
    EXPECT_NE(std::string::npos, usage.find(carried)) << usage;
    for (size_t at; (at = usage.find("\r\n")) != std::string::npos;)
        usage.replace(at, 2, " ");
    const std::string codes = usage.substr(usage.find("Exit codes:") + 11);
    for (DWORD code : {EXITCODE_DONE, EXITCODE_UPDATE_FAILED, EXITCODE_NOTHING_TO_DO,
                       EXITCODE_NO_PRINTER, EXITCODE_OTHER_MODEL, EXITCODE_SEVERAL_PRINTERS,
                       EXITCODE_UPDATE_NEEDED, EXITCODE_POWER_CYCLE_PENDING,
                       EXITCODE_NOT_ANSWERING, EXITCODE_BAD_COMMAND_LINE, EXITCODE_ANOTHER_COPY,
                       EXITCODE_NOT_ELEVATED, EXITCODE_PROGRAM_NOT_PLACED,
                       EXITCODE_DATA_FOLDER_FAILED, EXITCODE_RECORD_KEY_FAILED,
                       EXITCODE_SOURCE_NOT_REGISTERED, EXITCODE_PROGRAM_FOLDER_STAYS,
                       EXITCODE_SOURCE_STAYS})
        EXPECT_NE(std::string::npos, codes.find(" " + std::to_string(code) + " "))
            << "exit code " << code << " in: " << codes;
    for (const char* name : {"/check", "/update", "/force", "/serial SERIAL", "/all",
                             "/wait SECONDS", "/log FILE", "/json", "/install", "/uninstall",
                             "/?", "/help"})
        EXPECT_NE(std::string::npos, usage.find(name)) << name;
}

}  // namespace
