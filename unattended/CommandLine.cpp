#include "unattended/CommandLine.h"

#include <shellapi.h>

#include "framework/ScopedHandle.h"

const wchar_t USAGE_TEXT[] =
    L"Usage: kdx-update.exe [/check | /update] [/log FILE]\r\n"
    L"  /check     find the printer and read its firmware version; nothing else is sent\r\n"
    L"  /update    the same check, then the update if the printer needs it\r\n"
    L"  /log FILE  append one line per step to FILE\r\n"
    L"  /? /help   show this text\r\n"
    L"Without arguments the tool opens its dialog. Exit codes: 0 up to date (/check) or\r\n"
    L"updated (/update), 1 update failed, 2 nothing to do, 3 no printer, 4 another model,\r\n"
    L"5 more than one printer, 6 update needed, 64 bad command line or log,\r\n"
    L"1618 another copy of the tool is running.\r\n";

namespace {

void FreeArguments(LPWSTR* arguments) { LocalFree(arguments); }
using CArguments = CScopedHandle<LPWSTR*, FreeArguments>;

bool IsSwitch(const wchar_t* argument) { return argument[0] == L'/' || argument[0] == L'-'; }

// `argument` is the switch `name`, in any case, after '/' or '-'.
bool IsSwitchNamed(const wchar_t* argument, const wchar_t* name)
{
    return IsSwitch(argument) && _wcsicmp(argument + 1, name) == 0;
}

UnattendedCommand Bad(const wchar_t* what, const wchar_t* argument = L"")
{
    UnattendedCommand command;
    command.action = ACTION_BAD;
    command.problem = what;
    command.problem += CString(argument);
    return command;
}

}  // namespace

UnattendedCommand ReadCommandLine(const wchar_t* commandLine)
{
    int count = 0;
    CArguments arguments(CommandLineToArgvW(commandLine, &count));
    UnattendedCommand command;
    if (!arguments.Get())
        return Bad(L"the command line cannot be read");

    bool logGiven = false;
    for (int i = 1; i < count; ++i) {
        const wchar_t* argument = arguments.Get()[i];
        if (IsSwitchNamed(argument, L"?") || IsSwitchNamed(argument, L"help")) {
            UnattendedCommand usage;
            usage.action = ACTION_USAGE;
            return usage;
        }
    }
    for (int i = 1; i < count; ++i) {
        const wchar_t* argument = arguments.Get()[i];
        const bool check = IsSwitchNamed(argument, L"check");
        if (check || IsSwitchNamed(argument, L"update")) {
            if (command.action != ACTION_DIALOG)
                return Bad(L"give one of /check and /update, once: ", argument);
            command.action = check ? ACTION_CHECK : ACTION_UPDATE;
        } else if (IsSwitchNamed(argument, L"log")) {
            // A switch in the file's place is a forgotten file name.
            if (logGiven || i + 1 >= count || IsSwitch(arguments.Get()[i + 1]) ||
                !arguments.Get()[i + 1][0])
                return Bad(L"/log needs one file name");
            logGiven = true;
            command.logPath = arguments.Get()[++i];
        } else {
            return Bad(L"unknown argument: ", argument);
        }
    }
    if (logGiven && command.action == ACTION_DIALOG)
        return Bad(L"/log goes with /check or /update");
    return command;
}
