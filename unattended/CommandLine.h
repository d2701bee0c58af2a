#pragma once
// The tool's command line. Switches are case-insensitive and begin with
// '/' or '-':
//   (none)        the dialog
//   /check        find the printer and read its version, send nothing else
//   /update       the same, then the update if one is needed
//   /log FILE     with /check or /update: append one line per step to FILE
//   /? or /help   the usage text
// Anything else is a bad command line.
#include "framework/CString.h"

enum UnattendedAction {
    ACTION_DIALOG,  // no arguments: the tool as it always was
    ACTION_CHECK,
    ACTION_UPDATE,
    ACTION_USAGE,
    ACTION_BAD,
};

struct UnattendedCommand {
    UnattendedAction action = ACTION_DIALOG;
    CString logPath;  // empty without /log
    CString problem;  // with ACTION_BAD: what is wrong, in English
};

// `commandLine` as GetCommandLineW gives it, the program's name first.
UnattendedCommand ReadCommandLine(const wchar_t* commandLine);

// Whether the run talks to the printer (and so must be the only copy).
inline bool TalksToPrinter(UnattendedAction action)
{
    return action == ACTION_CHECK || action == ACTION_UPDATE;
}

// The usage text, lines ending in "\r\n".
extern const wchar_t USAGE_TEXT[];
