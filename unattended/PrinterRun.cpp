#include "unattended/PrinterRun.h"

#include <vector>

#include "engine/PrinterTasks.h"
#include "engine/StringIds.h"
#include "history/PowerCycle.h"
#include "unattended/ExitCodes.h"
#include "unattended/RunEvent.h"
#include "unattended/ShutdownBlock.h"
#include "usb/AttachedPrinters.h"
#include "usb/DevicePath.h"

namespace {

// The transfer's observer: one progress line for each tenth of the image
// acknowledged, from the notifications that the block loop makes anyway
// (OnProgress after every block but the last, 0 to 99; OnEnd(1) once the
// last one is acknowledged). Most calls only compare two numbers; the ten
// lines are queued, never written here.
class CProgressObserver : public IObserver {
public:
    explicit CProgressObserver(CRunReport& report) : m_report(report) {}
    void OnBegin() override {}
    void OnProgress(int percent) override
    {
        if (percent / 10 > m_nTenthsSaid)
            SayUpTo(percent / 10);
    }
    void OnEnd(int result) override
    {
        if (result == 1)
            SayUpTo(10);
    }

private:
    void SayUpTo(int tenths)
    {
        while (m_nTenthsSaid < tenths) {
            ++m_nTenthsSaid;
            m_report.Say(CRunEvent("progress").Bare("percent", m_nTenthsSaid * 10u));
        }
    }

    CRunReport& m_report;
    int m_nTenthsSaid = 0;
};

// Says, once the transfer has been acknowledged whole, that the rewrite wait
// has begun.
class CRewriteObserver : public IObserver {
public:
    explicit CRewriteObserver(CRunReport& report) : m_report(report) {}
    void OnBegin() override { m_report.Say(CRunEvent("rewriting", IDS_UPDATING)); }
    void OnProgress(int) override {}
    void OnEnd(int) override {}

private:
    CRunReport& m_report;
};

const wchar_t* StepName(UpdateStep step)
{
    const wchar_t* name = StepOutputName(step);
    return *name ? name : L"unknown";
}

// " text="..."" when there is a failure text.
CRunEvent& WithFailureText(CRunEvent& event, const CString& failureText)
{
    const CString text = FailureTextLine(failureText);
    return text.IsEmpty() ? event : event.Quoted("text", text);
}

// The printer's serial on its line: in the JSON always; in the text too
// when the run names whose each line is (/all), since its path is not
// where a reader looks for it.
CRunEvent& WithSerial(CRunEvent& event, const CString& serial, CRunReport& report)
{
    return report.NamesSerial() ? event.Text("serial", serial) : event.JsonText("serial", serial);
}

// "no-printer 1101", naming the serial asked for if there is one.
DWORD NoPrinterEnd(CRunReport& report, const CString* serial)
{
    CRunEvent none("no-printer", IDS_NO_PRINTER);
    report.Say(serial ? none.Text("serial", *serial) : none);
    return EXITCODE_NO_PRINTER;
}

// "several-printers <stringId>": with a serial asked for, that serial (two
// printers give it); otherwise the serial of each printer attached now, so
// that the administrator can choose one.
DWORD SeveralPrintersEnd(CRunReport& report, unsigned stringId, const CString* serial)
{
    CRunEvent several("several-printers", stringId);
    if (serial) {
        several.Text("serial", *serial);
    } else {
        std::vector<AttachedPrinter> printers;
        ListAttachedPrinters(printers);  // a failed listing names those it found
        std::vector<CString> serials;
        for (const AttachedPrinter& printer : printers)
            serials.push_back(printer.serial);
        several.List("serials", serials);
    }
    report.Say(several);
    return EXITCODE_SEVERAL_PRINTERS;
}

// The end of a run on a printer that waits for its power cycle.
DWORD PowerCyclePendingEnd(CRunReport& report)
{
    report.Say(CRunEvent("power-cycle-pending", IDS_COMPLETED));
    return EXITCODE_POWER_CYCLE_PENDING;
}

// `force`: /force, passed on to the update's own reading; `forced`: the
// check found the printer waiting for its power cycle, and /force goes on.
DWORD Update(CRunReport& report, bool force, bool forced, const CString* serial)
{
    CRunEvent updating("updating", IDS_UPDATING);
    updating.Hex("carried", LATEST_FIRMWARE_VERSION);
    if (forced)
        updating.Word(L"forced").JsonBool("forced", true);
    report.Say(updating);
    CString reason;
    reason.LoadString(IDS_UPDATING);
    UpdateReport result;
    int updated;
    {
        // On this thread the update runs as the dialog's worker runs it;
        // the block's window is served by a thread of its own meanwhile.
        CShutdownBlock block(reason, &CRunReport::OnSessionEnding, &report);
        if (!block.Blocking())
            report.Say(Warning(L"shutdown-not-blocked"));
        // The update's own reading comes before the header: from here on
        // nothing is written to a console until the update has returned.
        report.CloseConsole();
        CProgressObserver transfer(report);
        CRewriteObserver rewrite(report);
        updated = RunUpdateAndRewrite(&transfer, &rewrite, &result, nullptr, force, serial);
    }
    report.ReopenConsole();
    report.WarnIfHistoryFailed();
    // Flashed, but not in the PC's record: another run may flash it again
    // before its power cycle (the update's event 1101 says so too).
    if (result.recordUnwritable)
        report.Say(Warning(L"record-unwritable"));
    if (updated == 1) {
        report.Say(CRunEvent("completed", IDS_COMPLETED));
        return EXITCODE_DONE;
    }
    if (updated == UPDATE_NOT_NEEDED) {
        report.Say(CRunEvent("up-to-date", IDS_UP_TO_DATE));
        return EXITCODE_NOTHING_TO_DO;
    }
    if (updated == UPDATE_POWER_CYCLE_PENDING)
        return PowerCyclePendingEnd(report);
    // A second printer attached since the check: the dialog's update would
    // end with its failure box.
    if (result.failedStep == STEP_OPEN && result.printer.presence == PRINTER_SEVERAL)
        return SeveralPrintersEnd(report, IDS_UPDATE_FAILED, serial);
    // The printer asked for by its serial was removed since the check:
    // nothing was sent, as when the check finds it gone.
    if (serial && result.failedStep == STEP_OPEN && result.printer.presence == PRINTER_NONE)
        return NoPrinterEnd(report, serial);
    CRunEvent failed("failed", IDS_UPDATE_FAILED);
    failed.Text("step", StepName(result.failedStep));
    if (result.failedStep == STEP_BLOCK)
        failed.Number("block", result.failedBlock);
    failed.Number("acknowledged", result.blocksAcknowledged);
    report.Say(WithFailureText(failed, result.failureText));
    return EXITCODE_UPDATE_FAILED;
}

}  // namespace

DWORD CheckAndUpdatePrinter(const UnattendedCommand& command, CRunReport& report,
                            const CString* serial)
{
    const UnattendedAction action = command.action;
    const PrinterReading reading = serial ? ReadAttachedPrinter(*serial) : ReadAttachedPrinter();
    report.WarnIfHistoryFailed();
    if (reading.presence == PRINTER_SEVERAL)
        return SeveralPrintersEnd(report, IDS_NO_PRINTER, serial);
    if (reading.presence != PRINTER_ONE)
        return NoPrinterEnd(report, serial);
    const CString pathSerial = SerialOfDevicePath(reading.devicePath);
    if (reading.answered != 1) {
        CRunEvent unanswered("printer");
        unanswered.Word(L"no-answer").JsonBool("answered", false);
        unanswered.Text("path", reading.devicePath);
        report.Say(WithFailureText(WithSerial(unanswered, pathSerial, report),
                                   reading.failureText));
        report.Say(CRunEvent("not-answering", IDS_NO_PRINTER));
        return EXITCODE_NOT_ANSWERING;
    }
    CRunEvent found("printer");
    found.JsonBool("answered", true)
        .Hex("model", reading.info.modelId)
        .Hex("version", reading.info.firmwareVersion)
        .Text("path", reading.devicePath);
    report.Say(WithSerial(found, pathSerial, report));
    if (reading.info.modelId != PRINTER_MODEL_ID) {
        report.Say(CRunEvent("other-model", IDS_NO_PRINTER));
        return EXITCODE_OTHER_MODEL;
    }
    if (reading.info.firmwareVersion >= LATEST_FIRMWARE_VERSION) {
        report.Say(CRunEvent("up-to-date", IDS_UP_TO_DATE));
        return action == ACTION_CHECK ? EXITCODE_DONE : EXITCODE_NOTHING_TO_DO;
    }
    // /force goes past the wait (a flash that did not take), never past the
    // version: a printer at the carried version or above is up to date.
    const bool pending = PowerCyclePending(reading);
    if (pending && !command.force)
        return PowerCyclePendingEnd(report);
    if (action == ACTION_CHECK) {
        report.Say(
            CRunEvent("update-needed", IDS_UPDATE_READY).Hex("carried", LATEST_FIRMWARE_VERSION));
        return EXITCODE_UPDATE_NEEDED;
    }
    return Update(report, command.force, pending, serial);
}
