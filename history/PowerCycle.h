#pragma once
// Whether a printer still waits for the power cycle that its update needs:
// after its last block is acknowledged the printer rewrites its memory and
// goes on reporting its old version until its power has been cycled; an
// update run again meanwhile would flash it again for nothing. The PC's
// record (history/PowerCycleRecord.h) alone says which printers were
// flashed; this says when their wait is over.
#include <windows.h>

#include "history/PowerCycleRecord.h"
#include "history/PowerCycleWait.h"
#include "printer/PrinterReading.h"

// For a reading of a printer below the carried version, under the printer
// conversation: the record holds an entry of its serial and
// PowerCycleStillPending says so with its last arrival
// (usb/DeviceArrival.h) and the PC's clocks; or the record cannot be read
// (POWER_CYCLE_RECORD_UNREADABLE), and every printer below the version this
// tool carries counts as waiting.
bool PowerCyclePending(const PrinterReading& reading);
