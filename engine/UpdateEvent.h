#pragma once
// One Application event for each update, for support desks that collect the
// event log centrally: source "KDX-T36 Firmware Update", event id 1000 plus
// the exit code the update ended with (the dialog's update: 1000 completed,
// 1001 failed), its insertion strings the lines that say how it ended; one,
// 1100, when a printer's wait for its power cycle ends; and one, 1101, when
// a flashed printer could not be entered in the PC's record. The
// message table compiled into the executable (ui/resources/kdx-events.mc)
// gives Event Viewer each id's text once the source is registered.
//
// Writing an event never changes an outcome: every failure of the event log
// or of the registry is ignored here, on purpose, since nothing the update
// did depends on it and no one could be told.
#include <windows.h>

#include <vector>

#include "engine/UpdateResults.h"
#include "framework/CString.h"
#include "history/UpdateReport.h"

extern const wchar_t UPDATE_EVENT_SOURCE[];  // "KDX-T36 Firmware Update"
// HKLM's key of the source, below which Event Viewer finds the message file.
extern const wchar_t UPDATE_EVENT_SOURCE_KEY[];
constexpr DWORD UPDATE_EVENT_ID_BASE = 1000;
// Event Viewer shows this many lines of an event under its text; the
// strings of an event are always this many, the unused ones empty, and a
// line past the last slot is added to it.
constexpr WORD UPDATE_EVENT_STRINGS = 8;

// EVENTLOG_INFORMATION_TYPE for 0, 2 and 7; EVENTLOG_ERROR_TYPE for 1;
// EVENTLOG_WARNING_TYPE for every other code (3, 4, 5, 8, 64, 1618).
WORD UpdateEventType(DWORD exitCode);

// Writes the event of an update that ended with `exitCode`, whose outcome
// `lines` say. Registers the source first, pointing it at this executable,
// only where this process may write HKLM (a run as SYSTEM or elevated) and
// the executable is the installed program, directly in
// <FOLDERID_ProgramFilesX86>\KDX-T36 Firmware Update\ (compared without
// case; "Program Files (x86)" on 64-bit Windows, "Program Files" on 32-bit),
// so that a copy that may be deleted never becomes the source's message
// file. Otherwise the event is written without it, its strings kept but
// Event Viewer without the text; an earlier registration stays as it was.
void WriteUpdateEvent(DWORD exitCode, const std::vector<CString>& lines);

// The dialog's update: 1000 after a good transfer and the rewrite wait
// (`result` 1), 1002 when its own reading found the printer up to date
// (UPDATE_NOT_NEEDED), 1007 when it found it waiting for its power cycle
// (UPDATE_POWER_CYCLE_PENDING), otherwise 1001; its lines say what the
// update read, what it carried and where it stopped.
void WriteDialogUpdateEvent(int result, const UpdateReport& report);
// Those lines, as WriteDialogUpdateEvent writes them.
std::vector<CString> DialogUpdateLines(int result, const UpdateReport& report);

// Not an update's: the first reading of a printer at the version that its
// update carried, which ends its wait for the power cycle (in any mode, a
// check's reading too). Information; its lines name the printer's serial
// and the version it reads ("power-cycled serial=... version=0x2521"), then
// the printer as read.
constexpr DWORD POWER_CYCLE_ENDED_EVENT_ID = 1100;
void WritePowerCycleEndedEvent(const PrinterReading& reading);

// Not an update's either: an update whose every block was acknowledged
// (either mode's) could not enter the printer in the PC's record of pending
// power cycles (history/PowerCycleRecord.h), so that until its power cycle
// another run may flash it again. A warning; its lines name the printer's
// serial and the version it was flashed to ("record-unwritable
// serial=... carried=0x2521"), then the printer as the update read it.
constexpr DWORD RECORD_UNWRITABLE_EVENT_ID = 1101;
void WriteRecordUnwritableEvent(const PrinterReading& printer);

// The installed program's folder, <FOLDERID_ProgramFilesX86>\KDX-T36
// Firmware Update, without a backslash at its end ("Program Files (x86)" on
// 64-bit Windows, "Program Files" on 32-bit, for a 32-bit program): where
// /install puts the program and the only place from which it registers the
// source. Empty when the known folder cannot be had.
CString InstalledProgramFolderPath();

// Points the source at `messageFile` (EventMessageFile, REG_EXPAND_SZ, and
// TypesSupported): /install, for the copy it put in place, and the event
// writer above for the installed program itself. Makes the key where it is
// missing; only a process that may write HKLM can. False, with the
// registry's error in `error` when given, when the key or a value could not
// be written.
bool RegisterUpdateEventSource(const wchar_t* messageFile, LONG* error = nullptr);
// Deletes the source's key (/uninstall). True when it is not there
// afterwards (also when it never was); otherwise false, the registry's error
// in `error` when given.
bool UnregisterUpdateEventSource(LONG* error = nullptr);

// The seam for tests, which capture what would be written instead of
// writing it (Wine's event log is a stub). The writer gets the type, the
// event id and exactly UPDATE_EVENT_STRINGS strings. Null puts the real one
// back; returns the one it replaces.
typedef void (*UPDATE_EVENT_WRITER)(WORD type, DWORD eventId, const wchar_t* const* strings);
UPDATE_EVENT_WRITER SetUpdateEventWriter(UPDATE_EVENT_WRITER writer);
