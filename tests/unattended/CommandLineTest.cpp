// The command-line reader with the raw lines that Windows hands a program
// (Wine quotes an unquoted program path itself before the program sees it,
// so only the reader shows these): the program's path unquoted with spaces,
// with and without arguments, quoted, relative, in another case; and /json.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "framework/Utf8.h"
#include "unattended/CommandLine.h"

namespace {

const wchar_t PROGRAM[] = L"C:\\Program Files\\KDX\\kdx-update.exe";

struct Reading {
    const char* name;
    const wchar_t* commandLine;
    UnattendedAction action;
    const wchar_t* logPath;
    bool json;
    const wchar_t* problem;  // with ACTION_BAD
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
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLines, ::testing::ValuesIn(READINGS),
                         [](const ::testing::TestParamInfo<Reading>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
