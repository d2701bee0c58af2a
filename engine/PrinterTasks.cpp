#include "engine/PrinterTasks.h"

#include "engine/UpdateEvent.h"
#include "engine/UpdateMessages.h"
#include "framework/Clock.h"
#include "framework/Elevation.h"
#include "history/PowerCycle.h"
#include "history/UpdateHistory.h"
#include "printer/FirmwareDigest.h"
#include "printer/PrinterConversation.h"
#include "usb/CUsb580.h"
#include "usb/DevicePath.h"
#include "usb/LeftoverBytes.h"

namespace {

// The conversation lock is held from before the channel opens until after
// it is closed: the channel is declared after it, so it is closed and
// destroyed before the lock is left, also when an exception passes through.
// With a serial, the channel opens the printer of that serial alone.
struct TaskChannel {
    CPrinterConversation conversation;
    CUsb580 channel;

    TaskChannel() = default;
    explicit TaskChannel(const CString* serial) : channel(serial ? CUsb580(*serial) : CUsb580()) {}
    ~TaskChannel() { channel.Close(); }
};

constexpr int REPLACE_WAITS = 10;
constexpr DWORD REPLACE_WAIT_MS = 1000;

// The first reading of a printer at the version that its update carried
// (its power cycled, the new firmware running) ends its wait in the PC's
// record and says so once in the Application log: a later reading finds no
// entry. An entry that cannot be ended is said by no event, so that the
// event stays one; a record that cannot be read ends nothing.
void EndWaitOnceRead(const PrinterReading& reading)
{
    if (reading.presence != PRINTER_ONE || reading.answered != 1 ||
        reading.info.modelId != PRINTER_MODEL_ID)
        return;
    const CString serial = SerialOfDevicePath(reading.devicePath);
    PendingPowerCycle entry;
    if (LookUpPendingPowerCycle(serial, entry) == POWER_CYCLE_ENTRY &&
        reading.info.firmwareVersion >= entry.carried && EndPendingPowerCycle(serial))
        WritePowerCycleEndedEvent(reading);
}

// From its last block's acknowledgement on, the printer rewrites by itself
// and reads its old version until its power is cycled: it is recorded now,
// before the rewrite wait, so that an update whose process dies in that
// wait leaves it recorded all the same. The printer is flashed and nothing
// of it can be undone; an entry that cannot be written is said (the
// report's flag, for the unattended run's warning, and event 1101), since
// until its power cycle another run may flash it again.
void RecordFlashed(UpdateReport& report)
{
    const MachineTimes times = ReadMachineTimes();
    PendingPowerCycle entry;
    entry.serial = SerialOfDevicePath(report.printer.devicePath);
    entry.carried = LATEST_FIRMWARE_VERSION;
    entry.ended = times.now;
    entry.endedTickMs = times.tickMs;
    entry.bootId = times.bootId;
    if (RecordPendingPowerCycle(entry))
        return;
    report.recordUnwritable = true;
    WriteRecordUnwritableEvent(report.printer);
}

// Opens the task's channel and reads the printer's version into `reading`
// (a fresh one), with the channel's own time limits.
void ReadVersion(TaskChannel& task, PrinterReading& reading)
{
    if (task.channel.Open() == 1) {
        reading.presence = PRINTER_ONE;
        reading.devicePath = task.channel.m_pDetailData->DevicePath;
        DiscardLeftoverBytes(task.channel);  // what an ended conversation left unread
        reading.answered = ReadPrinterVersion(task.channel, reading.info, &reading.failureText);
    } else {
        reading.presence = task.channel.PrintersFound() > 1 ? PRINTER_SEVERAL : PRINTER_NONE;
    }
}

// Reads the printer's version (ReadVersion), then lets the history and the
// PC's record of power cycles look at what was read, still under the
// conversation.
void ReadPrinter(TaskChannel& task, PrinterReading& reading)
{
    ReadVersion(task, reading);
    ReviewUpdateHistory(reading);
    // The machine's key of the record, where a run that may make it finds
    // it missing (SYSTEM's detection, say): from then on a standard user's
    // update is recorded there too, for every account to see, not in that
    // user's own key.
    if (ProcessIsElevated())
        CreatePowerCycleRecordKey();
    EndWaitOnceRead(reading);
}

// The step at which an update that read `printer` must stop before it
// sends anything, or STEP_NONE.
UpdateStep RefusalBeforeHeader(const PrinterReading& printer)
{
    if (printer.presence != PRINTER_ONE)
        return STEP_OPEN;
    if (!printer.answered)
        return STEP_VERSION_READ;
    if (printer.info.modelId != PRINTER_MODEL_ID)
        return STEP_MODEL;
    // An image that is not the one built in is never sent.
    if (!CarriedImageIsIntact())
        return STEP_IMAGE_CHECK;
    return STEP_NONE;
}

void TakeOutcome(const TransferOutcome& outcome, UpdateReport& report)
{
    static const UpdateStep STEP_OF[] = {STEP_HEADER, STEP_BLOCK, STEP_LAST_ACK, STEP_NONE};
    report.failedStep = STEP_OF[outcome.stage];
    report.failedBlock = outcome.stage == TRANSFER_BLOCK ? outcome.block : 0;
    report.blocksAcknowledged = outcome.blocksAcknowledged;
    report.failureText = outcome.failureText;
}

}  // namespace

int ProbePrinter()
{
    PrinterReading reading;
    {
        TaskChannel task;
        ReadPrinter(task, reading);
    }
    return reading.answered == 1 && reading.info.modelId == PRINTER_MODEL_ID ? 1 : 0;
}

int QueryPrinterVersion(PrinterVersionInfo& info)
{
    PrinterReading reading;
    {
        TaskChannel task;
        ReadPrinter(task, reading);
    }
    if (reading.answered != 1)
        return 0;
    info = reading.info;
    return 1;
}

int CheckFirmwareVersion()
{
    PrinterReading reading;
    TaskChannel task;
    ReadPrinter(task, reading);
    if (reading.answered != 1)
        return CHECK_NO_PRINTER;
    if (reading.info.modelId != PRINTER_MODEL_ID ||
        reading.info.firmwareVersion >= LATEST_FIRMWARE_VERSION)
        return CHECK_UP_TO_DATE;
    // Still under the conversation, as the record is read.
    return PowerCyclePending(reading) ? CHECK_POWER_CYCLE_PENDING : CHECK_UPDATE_NEEDED;
}

PrinterReading ReadAttachedPrinter()
{
    PrinterReading reading;
    TaskChannel task;
    ReadPrinter(task, reading);
    return reading;
}

PrinterReading ReadAttachedPrinter(const CString& serial)
{
    PrinterReading reading;
    TaskChannel task(&serial);
    ReadPrinter(task, reading);
    return reading;
}

PrinterReading LookAtPrinter(const CString* serial, DWORD answerLimitMs)
{
    PrinterReading reading;
    TaskChannel task(serial);
    // For every transfer of the look. One that runs out releases the
    // channel (USBCommunication::Read), and the reading ends unanswered.
    task.channel.m_dwWriteTimeout = answerLimitMs;
    task.channel.m_dwReadTimeout = answerLimitMs;
    ReadVersion(task, reading);
    return reading;
}

namespace {

// The update's own conversation: reads the printer, refuses or sends the
// image, and writes the history's started line before the header goes out.
// `onlyIfOlder`: a printer at the carried version or above gets nothing
// more (UPDATE_NOT_NEEDED), nor does one that waits for its power cycle
// unless `force` (UPDATE_POWER_CYCLE_PENDING). `serial`: as
// RunUpdateAndRewrite's.
int SendFirmware(IObserver* observer, UpdateReport& r, CUpdateRecord& record, bool onlyIfOlder,
                 bool force, const CString* serial = nullptr)
{
    r = UpdateReport();
    TaskChannel task(serial);
    ReadPrinter(task, r.printer);
    r.failureText = r.printer.failureText;
    r.failedStep = RefusalBeforeHeader(r.printer);
    if (r.failedStep != STEP_NONE)
        return 0;
    if (onlyIfOlder && r.printer.info.firmwareVersion >= LATEST_FIRMWARE_VERSION)
        return UPDATE_NOT_NEEDED;
    if (onlyIfOlder && !force && PowerCyclePending(r.printer))
        return UPDATE_POWER_CYCLE_PENDING;
    record.WriteStarted(r.printer);
    TransferOutcome outcome;
    const int result = TransferFirmware(observer, task.channel, theFirmwareImage.data,
                                        theFirmwareImage.headerParameter,
                                        theFirmwareImage.modelId, &outcome);
    TakeOutcome(outcome, r);
    if (result == 1)
        RecordFlashed(r);
    return result;
}

}  // namespace

int RunFirmwareUpdate(IObserver* observer, UpdateReport* report)
{
    UpdateReport own;
    UpdateReport& r = report ? *report : own;
    // Every line of the update's record is written while the conversation
    // is held. An exception that leaves the transfer (memory exhausted)
    // writes no end: the next task finds the update interrupted.
    CPrinterConversation conversation;
    CUpdateRecord record;
    const int result = SendFirmware(observer, r, record, false, false);
    record.WriteEnded(result, r);
    return result;
}

int RunUpdateAndRewrite(IObserver* update, IObserver* replace, UpdateReport* report,
                        CConversationClaim* claim, bool force, const CString* serial)
{
    UpdateReport own;
    UpdateReport& r = report ? *report : own;
    // Taken before the update's first report, so that nothing says
    // "updating" while a check still talks to the printer, and held through
    // the rewrite, during which the printer must hear nothing.
    CPrinterConversation printer(claim);
    if (!printer.Held())
        return UPDATE_CALLED_OFF;
    CUpdateRecord record;
    update->OnBegin();
    int result = 0;
    bool ended = true;
    try {
        result = SendFirmware(update, r, record, true, force, serial);
    } catch (...) {
        // Anything but a failed exchange (memory exhausted in the channel,
        // say) ends as a failed update; the channel was released on the way.
        // No end is written: the next task finds the update interrupted.
        result = 0;
        ended = false;
    }
    // Nothing was started: there is nothing to record.
    if (result == UPDATE_NOT_NEEDED || result == UPDATE_POWER_CYCLE_PENDING)
        return result;
    // The record's end is written before the end is reported, so that
    // whoever sees the end finds it in the history; after a good transfer
    // only once the rewrite has been waited out: a process that dies or a PC
    // that loses power while the printer rewrites leaves the update
    // interrupted, not completed.
    if (result != 1) {
        if (ended)
            record.WriteEnded(result, r);
        update->OnEnd(result);
        return 0;
    }
    update->OnEnd(1);
    replace->OnBegin();
    for (int i = 0; i < REPLACE_WAITS; ++i) {
        AfxGetClock().Sleep(REPLACE_WAIT_MS);
        replace->OnProgress(i * 100 / REPLACE_WAITS);
    }
    record.WriteEnded(1, r);
    replace->OnEnd(1);
    return 1;
}
