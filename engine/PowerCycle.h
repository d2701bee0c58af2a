#pragma once
// Whether a printer still waits for the power cycle that its update needs:
// after a completed update the printer goes on reporting its old version
// until its power has been cycled, and an update run again meanwhile would
// flash it again for nothing.
#include <windows.h>

#include "engine/UpdateShapes.h"

// Without an arrival date (Windows 7, Wine), how long after the update's
// end the printer counts as waiting for its power cycle. Long enough for a
// deployment system's detection run and its retries after the install,
// short enough that an update that did not take is sent again the next day.
constexpr ULONGLONG POWER_CYCLE_WAIT_WITHOUT_ARRIVAL_MS = 24ull * 60 * 60 * 1000;

// The decision, from the times alone (UTC): the update ended at
// `updateEnded`; `arrival`, when Windows keeps it, is when it last saw the
// printer arrive. Pending while the printer has not arrived since the
// update ended; without an arrival date, while less than
// POWER_CYCLE_WAIT_WITHOUT_ARRIVAL_MS have passed since, and never when the
// clock reads a time before the update's end.
bool PowerCycleStillPending(const FILETIME& updateEnded, const FILETIME* arrival,
                            const FILETIME& now);

// For a reading of the printer: this account's history holds a completed
// update of it (same device path) to the carried version, every reading
// since shows a lower version, and PowerCycleStillPending says so with the
// printer's last arrival (usb/DeviceArrival.h) and the clock.
bool PowerCyclePending(const PrinterReading& reading);
