#include "unattended/UnattendedRun.h"

#include "engine/PowerCycle.h"
#include "engine/PrinterConversation.h"
#include "engine/PrinterTasks.h"
#include "engine/StringIds.h"
#include "engine/UpdateHistory.h"
#include "unattended/ExitCodes.h"
#include "unattended/RunLog.h"
#include "unattended/RunOutput.h"
#include "unattended/ShutdownBlock.h"

namespace {

// Every line on the output and in the log; a log or a history that cannot
// be written is said once, and the run goes on.
class CRunReport {
public:
    CRunReport(CRunOutput& output, CRunLog& log) : m_output(output), m_log(log) {}

    // "<step>[ <string id>][ <detail>]"
    void Line(const wchar_t* step, UINT stringId = 0, const CString& detail = CString())
    {
        CString line;
        line.Format(stringId ? L"%ls %u" : L"%ls", step, stringId);
        if (!detail.IsEmpty()) {
            line += L" ";
            line += detail;
        }
        CString text = line;
        text += L"\r\n";
        m_output.Write(text);
        if (!m_log.Append(line) && !m_bLogWarned) {
            m_bLogWarned = true;
            m_output.Write(L"warning log-unwritable\r\n");
        }
    }
    void WarnIfHistoryFailed()
    {
        if (UpdateHistoryWriteFailed() && !m_bHistoryWarned) {
            m_bHistoryWarned = true;
            Line(L"warning history-unwritable");
        }
    }

private:
    CRunOutput& m_output;
    CRunLog& m_log;
    bool m_bLogWarned = false;
    bool m_bHistoryWarned = false;
};

// Says, once the transfer has been acknowledged whole, that the rewrite wait
// has begun; the block loop's progress passes through untouched.
class CRewriteObserver : public IObserver {
public:
    explicit CRewriteObserver(CRunReport& report) : m_report(report) {}
    void OnBegin() override { m_report.Line(L"rewriting", IDS_UPDATING); }
    void OnProgress(int) override {}
    void OnEnd(int) override {}

private:
    CRunReport& m_report;
};

class CSilentObserver : public IObserver {
public:
    void OnBegin() override {}
    void OnProgress(int) override {}
    void OnEnd(int) override {}
};

CString Carried()
{
    CString carried;
    carried.Format(L"carried=0x%04X", LATEST_FIRMWARE_VERSION);
    return carried;
}

const wchar_t* StepName(UpdateStep step)
{
    const wchar_t* name = StepOutputName(step);
    return *name ? name : L"unknown";
}

// The thrown texts end in "\r\n"; a line must not.
CString OneLine(const CString& text)
{
    int length = text.GetLength();
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n'))
        --length;
    return CString(text.GetString(), length);
}

DWORD Update(CRunReport& report)
{
    report.Line(L"updating", IDS_UPDATING, Carried());
    CString reason;
    reason.LoadString(IDS_UPDATING);
    UpdateReport result;
    int updated;
    {
        // On this thread the update runs as the dialog's worker runs it;
        // the block's window is served by a thread of its own meanwhile.
        CShutdownBlock block(reason);
        if (!block.Blocking())
            report.Line(L"warning shutdown-not-blocked");
        CSilentObserver transfer;
        CRewriteObserver rewrite(report);
        updated = RunUpdateAndRewrite(&transfer, &rewrite, &result);
    }
    report.WarnIfHistoryFailed();
    if (updated == 1) {
        report.Line(L"completed", IDS_COMPLETED);
        return EXITCODE_DONE;
    }
    // A second printer attached since the check: the dialog's update would
    // end with its failure box.
    if (result.failedStep == STEP_OPEN && result.printer.presence == PRINTER_SEVERAL) {
        report.Line(L"several-printers", IDS_UPDATE_FAILED);
        return EXITCODE_SEVERAL_PRINTERS;
    }
    CString block;
    if (result.failedStep == STEP_BLOCK)
        block.Format(L" block=%u", result.failedBlock);
    CString detail;
    detail.Format(L"step=%ls%ls acknowledged=%u", StepName(result.failedStep), block.GetString(),
                  result.blocksAcknowledged);
    const CString text = OneLine(result.failureText);
    if (!text.IsEmpty()) {
        CString quoted;
        quoted.Format(L" text=\"%ls\"", text.GetString());
        detail += quoted;
    }
    report.Line(L"failed", IDS_UPDATE_FAILED, detail);
    return EXITCODE_UPDATE_FAILED;
}

DWORD CheckAndUpdate(UnattendedAction action, CRunReport& report)
{
    // Held across the check and the update, so that nothing comes between
    // them; the tasks take it again inside.
    CPrinterConversation printer(PRINTER_LOCK_WAIT_MS);
    if (!printer.Held()) {
        report.Line(L"printer-busy");
        return EXITCODE_ANOTHER_COPY;
    }
    const PrinterReading reading = ReadAttachedPrinter();
    report.WarnIfHistoryFailed();
    if (reading.presence == PRINTER_SEVERAL) {
        report.Line(L"several-printers", IDS_NO_PRINTER);
        return EXITCODE_SEVERAL_PRINTERS;
    }
    if (reading.presence != PRINTER_ONE) {
        report.Line(L"no-printer", IDS_NO_PRINTER);
        return EXITCODE_NO_PRINTER;
    }
    if (reading.answered != 1) {
        CString unanswered(L"no-answer path=");
        unanswered += reading.devicePath;
        report.Line(L"printer", 0, unanswered);
        report.Line(L"no-printer", IDS_NO_PRINTER);
        return EXITCODE_NO_PRINTER;
    }
    CString found;
    found.Format(L"model=0x%04X version=0x%04X path=%ls", reading.info.modelId,
                 reading.info.firmwareVersion, reading.devicePath.GetString());
    report.Line(L"printer", 0, found);
    if (reading.info.modelId != PRINTER_MODEL_ID) {
        report.Line(L"other-model", IDS_NO_PRINTER);
        return EXITCODE_OTHER_MODEL;
    }
    if (reading.info.firmwareVersion >= LATEST_FIRMWARE_VERSION) {
        report.Line(L"up-to-date", IDS_UP_TO_DATE);
        return action == ACTION_CHECK ? EXITCODE_DONE : EXITCODE_NOTHING_TO_DO;
    }
    if (PowerCyclePending(reading)) {
        report.Line(L"power-cycle-pending", IDS_COMPLETED);
        return EXITCODE_POWER_CYCLE_PENDING;
    }
    if (action == ACTION_CHECK) {
        report.Line(L"update-needed", IDS_UPDATE_READY, Carried());
        return EXITCODE_UPDATE_NEEDED;
    }
    return Update(report);
}

}  // namespace

DWORD RunUnattended(const UnattendedCommand& command, bool firstCopy, const wchar_t* toolVersion)
{
    CRunOutput output;
    if (command.action == ACTION_USAGE) {
        output.Write(USAGE_TEXT);
        return EXITCODE_DONE;
    }
    CString line;
    if (!TalksToPrinter(command.action)) {
        line.Format(L"bad-command-line %ls\r\n", command.problem.GetString());
        output.Write(line);
        output.Write(USAGE_TEXT);
        return EXITCODE_BAD_COMMAND_LINE;
    }

    CRunLog log;
    if (!command.logPath.IsEmpty() && !log.Open(command.logPath)) {
        line.Format(L"log-unopenable error=%lu path=%ls\r\n", GetLastError(),
                    command.logPath.GetString());
        output.Write(line);
        return EXITCODE_BAD_COMMAND_LINE;
    }
    CRunReport report(output, log);
    line.Format(L"start %ls tool=%ls", command.action == ACTION_CHECK ? L"check" : L"update",
                toolVersion);
    log.Append(line);
    DWORD code = EXITCODE_ANOTHER_COPY;
    if (firstCopy)
        code = CheckAndUpdate(command.action, report);
    else
        report.Line(L"another-copy-running");
    line.Format(L"%lu", code);
    report.Line(L"exit", 0, line);
    return code;
}
