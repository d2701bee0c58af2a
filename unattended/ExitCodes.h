#pragma once
// The exit codes of an unattended run: stable, documented in README.md, and
// read by deployment systems. Never 3010 or 1641, which they take as
// "restart this PC".
#include <windows.h>

constexpr DWORD EXITCODE_DONE = 0;              // /check: up to date; /update: sent and rewritten
constexpr DWORD EXITCODE_UPDATE_FAILED = 1;     // nothing was sent after the failure
constexpr DWORD EXITCODE_NOTHING_TO_DO = 2;     // /update on a printer that is up to date
constexpr DWORD EXITCODE_NO_PRINTER = 3;        // none attached
constexpr DWORD EXITCODE_OTHER_MODEL = 4;
constexpr DWORD EXITCODE_SEVERAL_PRINTERS = 5;  // nothing was sent to either
constexpr DWORD EXITCODE_UPDATE_NEEDED = 6;     // /check only
constexpr DWORD EXITCODE_POWER_CYCLE_PENDING = 7;  // updated; waits for its power cycle
constexpr DWORD EXITCODE_NOT_ANSWERING = 8;     // attached, but no answer or one outside the protocol
constexpr DWORD EXITCODE_BAD_COMMAND_LINE = 64; // or the log cannot be opened
constexpr DWORD EXITCODE_ANOTHER_COPY = 1618;   // as MSI's "another install is running"

// /install and /uninstall (unattended/Install.h), none shared with the codes
// above: a deployment system told "0 is success" sees every other one as a
// failure, and each says which step stopped.
constexpr DWORD EXITCODE_NOT_ELEVATED = 20;         // neither elevated nor SYSTEM; nothing touched
constexpr DWORD EXITCODE_PROGRAM_NOT_PLACED = 21;   // /install: the program could not be put in place
constexpr DWORD EXITCODE_DATA_FOLDER_FAILED = 22;   // /install: the data folder could not be made or set aside
constexpr DWORD EXITCODE_RECORD_KEY_FAILED = 23;    // /install: the record's key could not be made
constexpr DWORD EXITCODE_SOURCE_NOT_REGISTERED = 24;  // /install: the event source could not be registered
constexpr DWORD EXITCODE_PROGRAM_FOLDER_STAYS = 25;   // /uninstall: the program's folder stays
constexpr DWORD EXITCODE_SOURCE_STAYS = 26;           // /uninstall: the event source's key stays
