#pragma once
// The tool's command line. Switches are case-insensitive and begin with
// '/' or '-':
//   (none)        the dialog
//   /check        find the printer and read its version, send nothing else
//   /update       the same, then the update if one is needed
//   /force        with /update: also a printer that waits for its power cycle
//   /serial SERIAL with /check or /update: the printer of that serial alone, as
//                 if it were the only one attached
//   /all          with /check or /update: every attached printer in turn
//   /wait SECONDS with /check or /update: first wait up to that long (1 to
//                 1800) for the printer to be attached and to answer
//   /log FILE     with /check or /update: append one line per step to FILE
//   /json         with /check or /update (or the usage text): every line of
//                 the output one JSON object
//   /install      elevated only: put this program in Program Files, make the
//                 data folder, the record's key and the event source
//   /uninstall    elevated only: remove the program's folder and the event
//                 source (never the record or the data folder)
//                 (both alone, or with /log FILE and /json only)
//   /? or /help   the usage text
// Anything else is a bad command line, and so is a value of /serial, /log or
// /wait with a control character in it (IsLineControl, framework/LineValue.h):
// it could only have been put there to write a line of its own.
#include <windows.h>

#include "framework/CString.h"

enum UnattendedAction {
    ACTION_DIALOG,  // no arguments: the tool as it always was
    ACTION_CHECK,
    ACTION_UPDATE,
    ACTION_USAGE,
    ACTION_BAD,
    ACTION_INSTALL,    // unattended/Install.h
    ACTION_UNINSTALL,
};

struct UnattendedCommand {
    UnattendedAction action = ACTION_DIALOG;
    CString logPath;    // empty without /log
    CString problem;    // with ACTION_BAD: what is wrong, in English
    bool json = false;  // /json was given (also with ACTION_BAD and ACTION_USAGE)
    bool force = false;  // /force, with ACTION_UPDATE only
    CString serial;     // empty without /serial
    bool all = false;   // /all; never with /serial
    DWORD waitSeconds = 0;  // /wait: 1 to PRINTER_WAIT_MAX_SECONDS; 0 without it
};

// `commandLine` as GetCommandLineW gives it, the program's name first;
// `programPath` the program's own path, as GetModuleFileNameW gives it. The
// name may be unquoted even with spaces in it (a launcher that passes only
// lpApplicationName to CreateProcess, or writes the path without quotes):
// a first part of the line that names the program, up to a space, is its
// name, not arguments.
UnattendedCommand ReadCommandLine(const wchar_t* commandLine, const wchar_t* programPath);

// Whether the run talks to the printer (and so must be the only copy).
inline bool TalksToPrinter(UnattendedAction action)
{
    return action == ACTION_CHECK || action == ACTION_UPDATE;
}

// Whether the run installs or uninstalls the program (and talks to no
// printer).
inline bool InstallsProgram(UnattendedAction action)
{
    return action == ACTION_INSTALL || action == ACTION_UNINSTALL;
}

// The usage text, lines ending in "\r\n": it names `toolVersion`
// ("1.0.1.0") and the firmware version the tool carries.
CString UsageText(const wchar_t* toolVersion);
