#include "history/PowerCycle.h"

#include "usb/DeviceArrival.h"
#include "usb/DevicePath.h"

bool PowerCyclePending(const PrinterReading& reading)
{
    if (reading.presence != PRINTER_ONE || reading.answered != 1)
        return false;
    PendingPowerCycle entry;
    switch (LookUpPendingPowerCycle(SerialOfDevicePath(reading.devicePath), entry)) {
    case POWER_CYCLE_NO_ENTRY:
        return false;
    case POWER_CYCLE_RECORD_UNREADABLE:
        // Fail closed: a record that cannot be read may hold this printer,
        // and a flash it does not need is what the record is there to stop.
        return reading.info.firmwareVersion < LATEST_FIRMWARE_VERSION;
    case POWER_CYCLE_ENTRY:
        break;
    }
    if (reading.info.firmwareVersion >= entry.carried)
        return false;
    FILETIME arrival;
    const bool arrivalKnown = DeviceLastArrival(reading.devicePath, arrival);
    const MachineTimes times = ReadMachineTimes();
    bool clamped = false;
    const bool pending =
        PowerCycleStillPending(entry, arrivalKnown ? &arrival : nullptr, times, &clamped);
    if (clamped) {
        // Ended at this reading, in this boot: from here on the day is
        // measured on this boot's tick count. An entry that cannot be
        // written is still pending, and clamped again at the next reading.
        entry.ended = times.now;
        entry.endedTickMs = times.tickMs;
        entry.bootId = times.bootId;
        RecordPendingPowerCycle(entry);
    }
    return pending;
}
