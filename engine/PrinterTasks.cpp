#include "engine/PrinterTasks.h"

#include "engine/FirmwareDigest.h"
#include "engine/UpdateMessages.h"
#include "framework/LockGuard.h"
#include "usb/CUsb580.h"

// Workers can overlap (a burst of device changes starts several checks; a
// check may still run when the update starts), and the printer cannot tell
// their bytes apart: a query that falls between firmware blocks would be
// taken as image data, and one during the rewrite disturbs the printer. The
// critical section is never deleted, since workers may still run while the
// process exits.
CRITICAL_SECTION& PrinterConversationLock()
{
    static CRITICAL_SECTION* lock = [] {
        CRITICAL_SECTION* cs = new CRITICAL_SECTION;
        InitializeCriticalSection(cs);
        return cs;
    }();
    return *lock;
}

namespace {

// The conversation lock is held from before the channel opens until after
// it is closed: the channel is declared after it, so it is closed and
// destroyed before the lock is left, also when an exception passes through.
struct TaskChannel {
    CLockGuard conversation{PrinterConversationLock()};
    CUsb580 channel;

    ~TaskChannel() { channel.Close(); }
};

}  // namespace

int ProbePrinter()
{
    PrinterVersionInfo info = {0, 0, 0};
    int result;
    {
        TaskChannel task;
        result = task.channel.Open();
        if (result == 1)
            result = ReadPrinterVersion(task.channel, info);
    }
    if (info.modelId != PRINTER_MODEL_ID)
        result = 0;
    return result;
}

int QueryPrinterVersion(PrinterVersionInfo& info)
{
    TaskChannel task;
    int result = task.channel.Open();
    if (result == 1)
        result = ReadPrinterVersion(task.channel, info);
    return result;
}

int CheckFirmwareVersion()
{
    PrinterVersionInfo info = {0, 0, 0};
    if (QueryPrinterVersion(info) != 1)
        return CHECK_NO_PRINTER;
    if (info.modelId == PRINTER_MODEL_ID && info.firmwareVersion < LATEST_FIRMWARE_VERSION)
        return CHECK_UPDATE_NEEDED;
    return CHECK_UP_TO_DATE;
}

int RunFirmwareUpdate(IObserver* observer)
{
    PrinterVersionInfo info = {0, 0, 0};
    TaskChannel task;
    int result = 0;
    if (task.channel.Open() == 1) {
        // A failed read leaves the model at zero, which is not ours. An
        // image that is not the one built in is never sent.
        ReadPrinterVersion(task.channel, info);
        if (info.modelId == PRINTER_MODEL_ID && CarriedImageIsIntact())
            result = TransferFirmware(observer, task.channel, theFirmwareImage.data,
                                      theFirmwareImage.headerParameter,
                                      theFirmwareImage.modelId);
    }
    return result;
}
