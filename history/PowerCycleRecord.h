#pragma once
// The PC's own record of printers that wait for their power cycle, one
// entry per printer, kept by its serial. A printer whose last block was
// acknowledged rewrites its memory by itself and goes on reporting its old
// version until its power is cycled; the record is what keeps every copy of
// the tool, in any account, from flashing it again meanwhile. The per-user
// history (history/UpdateHistory.h) stays the account's own story and
// decides nothing.
//
// The record is a registry key, always in the 32-bit view (KEY_WOW64_32KEY),
// so that every copy reads the same one:
//   HKLM\SOFTWARE\KDX-T36 Firmware Update\Power cycles
// one REG_SZ value per printer, its name the serial as read (the registry
// compares value names without case, as the record compares serials), its
// data the entry as one JSON line. A value is written whole by one call or
// not at all; there is no file, no folder and no name that another account
// could turn into a link. Only an elevated run (or SYSTEM) makes the key,
// with POWER_CYCLE_RECORD_KEY_SDDL; where it is missing and this run may not
// make it, entries go into the same key under HKCU, and every reading
// consults both. Read and written only under the machine-wide printer lock,
// and read within bounds, whatever another account wrote into the key.
#include <windows.h>

#include "framework/CString.h"
#include "history/PendingPowerCycle.h"

// The key below HKLM (and HKCU), in the 32-bit view.
constexpr wchar_t POWER_CYCLE_RECORD_KEY[] = L"SOFTWARE\\KDX-T36 Firmware Update\\Power cycles";
// The HKLM key's security, given when it is made: owned by Administrators;
// SYSTEM and Administrators full control; Authenticated Users may read and
// set values (KEY_QUERY_VALUE | KEY_SET_VALUE), nothing more: no subkeys, no
// links, no change to the key's security; protected, so nothing of
// HKLM\SOFTWARE's inherited entries applies. No OWNER RIGHTS entry: the owner
// is Administrators, and no user can become it.
constexpr wchar_t POWER_CYCLE_RECORD_KEY_SDDL[] =
    L"O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;0x3;;;AU)";

// The most entries the record keeps (per key); past it an expired entry
// goes first, then the one that ended longest ago, never the one added.
constexpr size_t POWER_CYCLE_RECORD_MAX_ENTRIES = 64;
// A reading's bounds: a value's name (the serial) and data (the entry) in
// characters, without the terminating null, and the number of values it
// looks at in a key. A longer name or data is skipped; past the last value
// looked at, a key flooded with values is not read, but the entry of the
// serial asked for is still queried by its name (the registry compares
// value names without case).
constexpr DWORD POWER_CYCLE_SERIAL_MAX_CHARS = 127;
constexpr DWORD POWER_CYCLE_ENTRY_MAX_CHARS = 511;
constexpr DWORD POWER_CYCLE_RECORD_MAX_VALUES = 2 * POWER_CYCLE_RECORD_MAX_ENTRIES;

// Makes the HKLM key with POWER_CYCLE_RECORD_KEY_SDDL where it is missing
// (its parent, SOFTWARE\KDX-T36 Firmware Update, with the default security
// of a key there); an existing key is taken as it is, since only
// administrators can make keys below HKLM\SOFTWARE. True when the key is
// there afterwards. For an elevated run (or SYSTEM): anyone else is refused.
bool CreatePowerCycleRecordKey();

// What the record holds of one printer. UNREADABLE is any failure but "not
// there" (a missing key, a missing value, or one that is damaged or too
// long and so skipped): access denied, a failed enumeration. The caller
// then counts the printer as waiting (fail closed), and nothing overwrites
// the record meanwhile.
enum PowerCycleLookup {
    POWER_CYCLE_NO_ENTRY,
    POWER_CYCLE_ENTRY,
    POWER_CYCLE_RECORD_UNREADABLE,
};
// The entry of the printer with `serial`, from HKLM and HKCU (where both
// hold one, the one that ended later). `entry` is set with POWER_CYCLE_ENTRY
// only. Where either key cannot be read, UNREADABLE.
PowerCycleLookup LookUpPendingPowerCycle(const CString& serial, PendingPowerCycle& entry);
// Adds `entry`, replacing one of the same serial, in HKLM's key (made first
// where missing and this run is elevated) or, where that key is missing
// and cannot be made, HKCU's. Written to HKLM, it also takes an entry of
// the same serial out of HKCU where it can. False when it was not written:
// no serial, a serial or entry past the bounds, a record that cannot be
// read, a key that refuses the value.
bool RecordPendingPowerCycle(const PendingPowerCycle& entry);
// Removes the entry of `serial` from both keys; true when there was one and
// it is gone.
bool EndPendingPowerCycle(const CString& serial);

// For tests: the key below HKLM and HKCU that holds the record instead of
// POWER_CYCLE_RECORD_KEY (null: the real one again).
void SetPowerCycleRecordKey(const wchar_t* key);
// For tests: every reading of the record fails as one that is refused does
// (READ_FAILS: lookups say UNREADABLE, nothing is written or ended), or
// every write or removal of a value fails (WRITE_FAILS).
enum PowerCycleRecordFault {
    POWER_CYCLE_RECORD_WORKS,
    POWER_CYCLE_RECORD_READ_FAILS,
    POWER_CYCLE_RECORD_WRITE_FAILS,
};
void SetPowerCycleRecordFault(PowerCycleRecordFault fault);
