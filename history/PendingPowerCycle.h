#pragma once
// One printer that waits for its power cycle: the entry that the PC's record
// (history/PowerCycleRecord.h) keeps of it, and that the decision whether
// its wait is over (history/PowerCycleWait.h) reads. Apart from both, so
// that the record can ask the decision which entry has expired.
#include <windows.h>

#include <cstdint>

#include "framework/CString.h"

struct PendingPowerCycle {
    CString serial;             // as SerialOfDevicePath gives it; compared without case
    uint16_t carried = 0;       // the version it was flashed to
    FILETIME ended = {0, 0};    // UTC when its last block was acknowledged
    ULONGLONG endedTickMs = 0;  // GetTickCount64 then
    ULONGLONG bootId = 0;       // MachineTimes::bootId then (0: not known)
};
