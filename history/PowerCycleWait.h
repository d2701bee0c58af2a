#pragma once
// When a printer's wait for its power cycle is over, from the PC's clocks
// and the printer's last arrival alone: the decision that the record's entry
// (history/PendingPowerCycle.h) is read with, by a reading of the printer
// (history/PowerCycle.h) and by the record itself when it must let an entry
// go (history/PowerCycleRecord.h).
#include <windows.h>

#include "history/PendingPowerCycle.h"

// The longest wait: a day after the update ended, a printer counts as
// power-cycled even where Windows keeps no arrival date (Windows 7), so
// that an update that did not take is sent again the next day.
constexpr ULONGLONG POWER_CYCLE_LONGEST_WAIT_MS = 24ull * 60 * 60 * 1000;
// An arrival this soon after the PC's start or its resume from sleep or
// hibernation (Fast Startup included) is Windows finding the printer again,
// not its power cycled; so is one dated before this boot's start, or this
// much before the resume (stamped by a clock that a time sync corrected
// since).
constexpr ULONGLONG ARRIVAL_AFTER_START_MS = 5ull * 60 * 1000;

// The PC's clocks at one moment.
struct MachineTimes {
    FILETIME now = {0, 0};        // UTC, GetSystemTimeAsFileTime
    ULONGLONG tickMs = 0;         // GetTickCount64: since this boot, sleep and hibernation
                                  // included (Fast Startup goes on counting), moved by no
                                  // clock step
    ULONGLONG bootId = 0;         // one number per boot of the PC (Windows 8 and later);
                                  // 0 when not known
    FILETIME started = {0, 0};    // UTC of this boot's start: now - tickMs
    FILETIME resumed = {0, 0};    // UTC of the last resume from sleep or hibernation
                                  // (Fast Startup's start included); zero if none
};
MachineTimes ReadMachineTimes();
// For tests: the times ReadMachineTimes gives instead (null: the real ones).
void SetMachineTimes(const MachineTimes* times);

// The decision, from the times alone. Pending unless the wait is over:
// the printer arrived after `entry` ended, not later than `times.now` (an
// arrival dated in this reading's future is unknown), and not as part of
// the PC's start or resume (ARRIVAL_AFTER_START_MS; `arrival`, UTC, null
// where Windows keeps none); or POWER_CYCLE_LONGEST_WAIT_MS have passed
// since it ended: within one boot (the same boot id where both are known,
// and a tick count not below the end's) on the tick count, across a boot on
// the clock. Without a boot id, a tick count not below the end's may be the
// same boot even where the clock puts the boots' starts apart (the clock
// set forward): the wait then lasts while either the tick count or the
// clock says less than a day. An end in the future across a boot (the
// clock set back) is taken as `times.now`: `*clamped` is then set, and the
// caller writes the entry as ended at `times` (its now, tick count and boot
// id), so that a clock set back never shortens the wait either.
bool PowerCycleStillPending(const PendingPowerCycle& entry, const FILETIME* arrival,
                            const MachineTimes& times, bool* clamped = nullptr);
