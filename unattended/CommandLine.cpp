#include "unattended/CommandLine.h"

#include <shellapi.h>

#include <utility>

#include "framework/LineValue.h"
#include "framework/ScopedHandle.h"
#include "printer/PrinterReading.h"
#include "unattended/PrinterWait.h"

CString UsageText(const wchar_t* toolVersion)
{
    CString usage;
    usage.Format(
        L"kdx-update.exe %ls, the KDX-T36 firmware update tool; it carries firmware 0x%04X.\r\n"
        L"Usage: kdx-update.exe [/check | /update [/force]] [/serial SERIAL | /all]\r\n"
        L"                      [/wait SECONDS] [/log FILE] [/json]\r\n"
        L"       kdx-update.exe /install | /uninstall [/log FILE] [/json]\r\n"
        L"  /check          find the printer and read its firmware version; nothing else\r\n"
        L"                  is sent\r\n"
        L"  /update         the same check, then the update if the printer needs it\r\n"
        L"  /force          with /update: update also a printer that waits for its power\r\n"
        L"                  cycle (a flash that did not take); never one at the carried\r\n"
        L"                  version\r\n"
        L"  /serial SERIAL  only the printer of that serial (as /json names it), as if it\r\n"
        L"                  were the only one attached: the others hear nothing\r\n"
        L"  /all            every attached printer in turn, in the order of their serials,\r\n"
        L"                  one update at a time; each printer's part ends with its result\r\n"
        L"  /wait SECONDS   first wait up to SECONDS (1 to 1800) for the printer (with /all\r\n"
        L"                  the first one) to be attached and to answer\r\n"
        L"  /log FILE       append one line per step to FILE\r\n"
        L"  /json           write every line of the output as one JSON object\r\n"
        L"  /install        as an administrator or SYSTEM: put this program into its\r\n"
        L"                  folder in Program Files, make the data folder in ProgramData,\r\n"
        L"                  the record's registry key and the event source\r\n"
        L"  /uninstall      as an administrator or SYSTEM: remove the program's folder and\r\n"
        L"                  the event source; the data folder and the record stay\r\n"
        L"  /? /help        show this text\r\n"
        L"Without arguments the tool opens its dialog. With several printers attached and\r\n"
        L"neither /serial nor /all, /check and /update send nothing, name each printer's\r\n"
        L"serial and end with 5. Exit codes: 0 up to date (/check) or updated (/update),\r\n"
        L"1 update failed, 2 nothing to do, 3 no printer, 4 another model, 5 more than one\r\n"
        L"printer, 6 update needed, 7 updated and waiting for the printer's power cycle,\r\n"
        L"8 printer attached but not answering, 64 bad command line or log, 1618 another\r\n"
        L"copy of the tool is running. With /all: 3 when no printer is attached, 4 when\r\n"
        L"none is a KDX-T36, otherwise the first of 1, 6, 8, 7, 0, 2 that a printer ended\r\n"
        L"with (one removed during the run counts as 8). /install and /uninstall: 0 done,\r\n"
        L"20 not run as an administrator (nothing touched), 21 the program could not be\r\n"
        L"put in place, 22 the data folder could not be made, 23 the record's key could\r\n"
        L"not be made, 24 the event source could not be registered, 25 the program's\r\n"
        L"folder stays, 26 the event source stays.\r\n",
        toolVersion, static_cast<unsigned>(LATEST_FIRMWARE_VERSION));
    return usage;
}

namespace {

void FreeArguments(LPWSTR* arguments) { LocalFree(arguments); }
using CArguments = CScopedHandle<LPWSTR*, FreeArguments>;

bool IsSwitch(const wchar_t* argument) { return argument[0] == L'/' || argument[0] == L'-'; }

// `argument` is the switch `name`, in any case, after '/' or '-'.
bool IsSwitchNamed(const wchar_t* argument, const wchar_t* name)
{
    return IsSwitch(argument) && _wcsicmp(argument + 1, name) == 0;
}

// The problem `what`, followed by the argument it is about (if any) as a
// line writes a value from outside (LineValue): the problem is said on a
// line of the output, the log and an event, where it must not begin one of
// its own.
UnattendedCommand Bad(bool json, const wchar_t* what, const wchar_t* argument = L"")
{
    UnattendedCommand command;
    command.action = ACTION_BAD;
    command.problem = what;
    command.problem += LineValue(argument);
    command.json = json;
    return command;
}

// "/<name> given twice", whichever way it was spelt.
UnattendedCommand GivenTwice(bool json, const wchar_t* name)
{
    CString what(L"/");
    what += CString(name);
    what += CString(L" given twice");
    return Bad(json, what);
}

// A switch's value with a line control character in it (a CR LF, a NEL; see
// IsLineControl): no serial, file name or number has one, and it could only
// have been put there to write a line of its own. The problem names the
// switch, not the value.
bool HasControlCharacter(const wchar_t* value)
{
    return value && HasLineControl(CString(value));
}

UnattendedCommand ControlCharacterIn(bool json, const wchar_t* name)
{
    CString what(L"/");
    what += CString(name);
    what += CString(L" has a control character in its value");
    return Bad(json, what);
}

// The usage text and the bad command line's problem name the limit.
static_assert(PRINTER_WAIT_MAX_SECONDS == 1800, "the texts say 1 to 1800");

// The argument of /wait: decimal digits alone, 1 to PRINTER_WAIT_MAX_SECONDS.
bool ReadWaitSeconds(const wchar_t* argument, DWORD& seconds)
{
    DWORD value = 0;
    for (const wchar_t* c = argument; *c; ++c) {
        if (*c < L'0' || *c > L'9')
            return false;
        value = value * 10 + static_cast<DWORD>(*c - L'0');
        if (value > PRINTER_WAIT_MAX_SECONDS)
            return false;
    }
    seconds = value;
    return value >= 1;
}

// The value after the `i`-th of `count` arguments, for a switch that takes
// one; null when there is none, or a switch stands in its place (a
// forgotten value), or it is empty.
const wchar_t* ValueAfter(LPWSTR* arguments, int i, int count)
{
    if (i + 1 >= count || IsSwitch(arguments[i + 1]) || !arguments[i + 1][0])
        return nullptr;
    return arguments[i + 1];
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Whether `name`, the first `length` characters of a command line, names
// the program at `programPath`: the whole path, or its end after a folder
// (a name relative to the current folder), with or without ".exe".
bool NamesProgram(const wchar_t* name, size_t length, const wchar_t* programPath)
{
    static const wchar_t* const SUFFIXES[] = {L"", L".exe"};
    const size_t pathLength = wcslen(programPath);
    for (const wchar_t* suffix : SUFFIXES) {
        const size_t whole = length + wcslen(suffix);
        if (whole > pathLength)
            continue;
        const wchar_t* tail = programPath + pathLength - whole;
        if (tail != programPath && tail[-1] != L'\\' && tail[-1] != L'/')
            continue;
        if (_wcsnicmp(tail, name, length) == 0 && _wcsicmp(tail + length, suffix) == 0)
            return true;
    }
    return false;
}

// Where the arguments begin: after the program's name. A quoted name, or
// one without spaces, is CommandLineToArgvW's to split (0); an unquoted one
// with spaces ends at the first blank after which the line so far names the
// program (CreateProcess, too, tries the shortest such name first).
size_t UnquotedNameLength(const wchar_t* commandLine, const wchar_t* programPath)
{
    if (commandLine[0] == L'"' || !programPath || !programPath[0])
        return 0;
    bool blankSeen = false;
    for (size_t i = 0;; ++i) {
        const wchar_t c = commandLine[i];
        if (c == L'\0' || IsBlank(c)) {
            if (blankSeen && NamesProgram(commandLine, i, programPath))
                return i;
            if (c == L'\0')
                return 0;
            blankSeen = true;
        }
    }
}

}  // namespace

UnattendedCommand ReadCommandLine(const wchar_t* commandLine, const wchar_t* programPath)
{
    // The program's name is replaced by a stand-in that CommandLineToArgvW
    // takes as one, so that it splits the arguments alone.
    CString line(commandLine);
    const size_t nameLength = UnquotedNameLength(commandLine, programPath);
    if (nameLength) {
        line = L"program";
        line += CString(commandLine + nameLength);
    }
    int count = 0;
    CArguments arguments(CommandLineToArgvW(line, &count));
    UnattendedCommand command;
    if (!arguments.Get())
        return Bad(false, L"the command line cannot be read");

    bool logGiven = false;
    bool jsonGiven = false;
    bool serialGiven = false;
    bool json = false;
    for (int i = 1; i < count; ++i)
        json = json || IsSwitchNamed(arguments.Get()[i], L"json");
    for (int i = 1; i < count; ++i) {
        const wchar_t* argument = arguments.Get()[i];
        if (IsSwitchNamed(argument, L"?") || IsSwitchNamed(argument, L"help")) {
            UnattendedCommand usage;
            usage.action = ACTION_USAGE;
            usage.json = json;
            return usage;
        }
    }
    command.json = json;
    for (int i = 1; i < count; ++i) {
        const wchar_t* argument = arguments.Get()[i];
        const bool check = IsSwitchNamed(argument, L"check");
        if (check || IsSwitchNamed(argument, L"update")) {
            const UnattendedAction action = check ? ACTION_CHECK : ACTION_UPDATE;
            if (command.action == action)
                return GivenTwice(json, check ? L"check" : L"update");
            if (command.action != ACTION_DIALOG)
                return Bad(json, L"give one of /check and /update, once: ", argument);
            command.action = action;
        } else if (IsSwitchNamed(argument, L"install") || IsSwitchNamed(argument, L"uninstall")) {
            const bool install = IsSwitchNamed(argument, L"install");
            const UnattendedAction action = install ? ACTION_INSTALL : ACTION_UNINSTALL;
            if (command.action == action)
                return GivenTwice(json, install ? L"install" : L"uninstall");
            if (command.action != ACTION_DIALOG)
                return Bad(json, L"/install and /uninstall go alone, with /log and /json: ",
                           argument);
            command.action = action;
        } else if (IsSwitchNamed(argument, L"log")) {
            if (logGiven)
                return GivenTwice(json, L"log");
            const wchar_t* file = ValueAfter(arguments.Get(), i++, count);
            if (!file)
                return Bad(json, L"/log needs one file name");
            if (HasControlCharacter(file))
                return ControlCharacterIn(json, L"log");
            logGiven = true;
            command.logPath = file;
        } else if (IsSwitchNamed(argument, L"json")) {
            if (jsonGiven)
                return GivenTwice(json, L"json");
            jsonGiven = true;
        } else if (IsSwitchNamed(argument, L"force")) {
            if (command.force)
                return GivenTwice(json, L"force");
            command.force = true;
        } else if (IsSwitchNamed(argument, L"serial")) {
            if (serialGiven)
                return GivenTwice(json, L"serial");
            const wchar_t* serial = ValueAfter(arguments.Get(), i++, count);
            if (!serial)
                return Bad(json, L"/serial needs one serial");
            if (HasControlCharacter(serial))
                return ControlCharacterIn(json, L"serial");
            serialGiven = true;
            command.serial = serial;
        } else if (IsSwitchNamed(argument, L"all")) {
            if (command.all)
                return GivenTwice(json, L"all");
            command.all = true;
        } else if (IsSwitchNamed(argument, L"wait")) {
            if (command.waitSeconds)
                return GivenTwice(json, L"wait");
            const wchar_t* seconds = ValueAfter(arguments.Get(), i++, count);
            if (HasControlCharacter(seconds))
                return ControlCharacterIn(json, L"wait");
            if (!seconds || !ReadWaitSeconds(seconds, command.waitSeconds))
                return Bad(json, L"/wait needs a number of seconds from 1 to 1800");
        } else {
            return Bad(json, L"unknown argument: ", argument);
        }
    }
    if (serialGiven && command.all)
        return Bad(json, L"give /serial or /all, not both");
    const std::pair<bool, const wchar_t*> withCheckOrUpdate[] = {
        {logGiven, L"/log"},      {jsonGiven, L"/json"}, {serialGiven, L"/serial"},
        {command.all, L"/all"}, {command.waitSeconds != 0, L"/wait"}};
    for (const auto& given : withCheckOrUpdate)
        if (given.first && command.action == ACTION_DIALOG)
            return Bad(json, given.second, L" goes with /check or /update");
    if (command.force && command.action != ACTION_UPDATE)
        return Bad(json, L"/force goes with /update");
    if (InstallsProgram(command.action)) {
        const std::pair<bool, const wchar_t*> notWithInstall[] = {
            {serialGiven, L"/serial"}, {command.all, L"/all"},
            {command.waitSeconds != 0, L"/wait"}, {command.force, L"/force"}};
        for (const auto& given : notWithInstall)
            if (given.first)
                return Bad(json, given.second, L" does not go with /install or /uninstall");
    }
    return command;
}
