#include "engine/PowerCycle.h"

#include "engine/UpdateHistory.h"
#include "usb/DeviceArrival.h"

namespace {

ULONGLONG Ticks(const FILETIME& time)  // in 100 ns
{
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

}  // namespace

bool PowerCycleStillPending(const FILETIME& updateEnded, const FILETIME* arrival,
                            const FILETIME& now)
{
    if (arrival)
        return Ticks(*arrival) < Ticks(updateEnded);
    return Ticks(now) >= Ticks(updateEnded) &&
           (Ticks(now) - Ticks(updateEnded)) / 10000 < POWER_CYCLE_WAIT_WITHOUT_ARRIVAL_MS;
}

bool PowerCyclePending(const PrinterReading& reading)
{
    FILETIME ended;
    if (!CompletedUpdateUnconfirmed(reading, ended))
        return false;
    FILETIME arrival, now;
    const bool arrivalKnown = DeviceLastArrival(reading.devicePath, arrival);
    GetSystemTimeAsFileTime(&now);
    return PowerCycleStillPending(ended, arrivalKnown ? &arrival : nullptr, now);
}
