#pragma once
// The unattended mode: /check and /update without a window (for the one
// printer attached, the one of /serial, or with /all each in turn), their outcome
// in the exit code (unattended/ExitCodes.h) and in one line each on the
// output (unattended/RunOutput.h) and in the log of /log, both written by
// the run's writer thread (unattended/LineWriter.h). It runs on the calling
// thread, the process's main thread, with the engine's tasks; an update
// adds a thread for the hidden window that refuses shutdown.
//
// The lines, each a step and its detail (README.md documents them; with
// /json each is one JSON object instead, unattended/RunEvent.h):
//   start check|update tool=1.0.1.0            (log only)
//   another-copy-running                        1618: this session's copy
//   printer-busy                                1618: the machine-wide lock stays held
//   printer model=0x0580 version=0x2520 path=...
//   printer no-answer path=... [text="<failure text>"]
//   no-printer 1101 [serial=S] | other-model 1101 | not-answering 1101
//   several-printers 1101 serials=a,b | several-printers 1101 serial=S (/serial, /all)
//   several-printers 1107 ...                   a second printer attached since the check
//   up-to-date 1106 | update-needed 1103 carried=0x2521
//   updating 1104 carried=0x2521 [forced]       forced: /force past a pending power cycle
//   progress 10 ... progress 100                each tenth of the image acknowledged
//   rewriting 1104                              every block acknowledged; the 10 s wait
//   completed 1105
//   failed 1107 step=<step> [block=N] acknowledged=N [text="<failure text>"]
//   warning history-unwritable | warning log-unwritable | warning shutdown-not-blocked
//   warning session-ending                      Windows asks to end the session mid-update
//   warning console-lines-dropped               a console did not take them before the update
//   warning record-unwritable                   flashed, but not entered in the PC's record
//   result serial=S code=N                      /all: the end of one printer's part,
//                                               each of whose lines names serial=S
//   exit <code>
// A number after the step is the id of the string that the dialog would show.
#include <windows.h>

#include "unattended/CommandLine.h"

// Runs `command` (anything but ACTION_DIALOG) and returns the process's exit
// code. `firstCopy`: the caller took the mark of a running copy for this
// session (false: another copy holds it, and the run ends with 1618 without
// a word to the printer). `toolVersion` ("1.0.1.0") goes into the log.
DWORD RunUnattended(const UnattendedCommand& command, bool firstCopy, const wchar_t* toolVersion);

// How long a run waits for the machine-wide printer lock before it gives up
// with 1618: a check by another copy takes well under this; an update takes
// a minute.
constexpr DWORD PRINTER_LOCK_WAIT_MS = 5000;
