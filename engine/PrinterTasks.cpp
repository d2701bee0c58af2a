#include "engine/PrinterTasks.h"

#include "engine/FirmwareDigest.h"
#include "engine/PrinterConversation.h"
#include "engine/UpdateMessages.h"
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
    CPrinterConversation conversation;
    CUsb580 channel;

    ~TaskChannel() { channel.Close(); }
};

constexpr int REPLACE_WAITS = 10;
constexpr DWORD REPLACE_WAIT_MS = 1000;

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

PrinterReading ReadAttachedPrinter()
{
    PrinterReading reading;
    TaskChannel task;
    if (task.channel.Open() != 1)
        return reading;
    reading.presence = PRINTER_ONE;
    reading.devicePath = task.channel.m_pDetailData->DevicePath;
    reading.answered = ReadPrinterVersion(task.channel, reading.info);
    return reading;
}

int RunFirmwareUpdate(IObserver* observer, UpdateReport*)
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

int RunUpdateAndRewrite(IObserver* update, IObserver* replace, UpdateReport* report)
{
    // Taken before the update's first report, so that nothing says
    // "updating" while a check still talks to the printer, and held through
    // the rewrite, during which the printer must hear nothing.
    CPrinterConversation printer;
    update->OnBegin();
    int result = 0;
    try {
        result = RunFirmwareUpdate(update, report);
    } catch (...) {
        // Anything but a failed exchange (memory exhausted in the channel,
        // say) ends as a failed update; the channel was released on the way.
        result = 0;
    }
    update->OnEnd(result);
    if (result != 1)
        return 0;

    replace->OnBegin();
    for (int i = 0; i < REPLACE_WAITS; ++i) {
        Sleep(REPLACE_WAIT_MS);
        replace->OnProgress(i * 100 / REPLACE_WAITS);
    }
    replace->OnEnd(1);
    return 1;
}
