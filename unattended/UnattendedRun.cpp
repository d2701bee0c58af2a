#include "unattended/UnattendedRun.h"

#include <vector>

#include "engine/PrinterTasks.h"
#include "engine/StringIds.h"
#include "engine/UpdateEvent.h"
#include "printer/PrinterConversation.h"
#include "framework/Utf8.h"
#include "usb/AttachedPrinters.h"
#include "unattended/EveryPrinter.h"
#include "unattended/ExitCodes.h"
#include "unattended/LineWriter.h"
#include "unattended/PrinterRun.h"
#include "unattended/PrinterWait.h"
#include "unattended/RunEvent.h"
#include "unattended/RunReport.h"

namespace {

// One printer's look (`serial` as LookAtPrinter's) under the printer lock,
// taken only if it is free at once. False when it was not: nothing looked.
bool LookIfFree(const CString* serial, PrinterReading& reading)
{
    constexpr DWORD NO_WAIT_MS = 0;
    CPrinterConversation conversation(NO_WAIT_MS);
    if (!conversation.Held())
        return false;
    reading = LookAtPrinter(serial, PRINTER_LOOK_ANSWER_MS);
    return true;
}

// Whether the printers that the run is for are there to be spoken to, for
// /wait: the one attached (or the one of /serial) answers, or several are
// attached (the run then ends with 5, however long it waits); with /all,
// one of them answers. A look never waits for the printer lock: while
// another copy holds it, the printer is not ready yet, and the next look
// will tell. It holds the lock for one printer's look at a time, and each
// look gives the printer PRINTER_LOOK_ANSWER_MS for each answer, so that a
// printer that stays silent leaves the lock free for another copy for all
// but a moment of every floor (engine/PrinterTasks.h, LookAtPrinter).
//
// Not ready: `found` becomes the code that the run would end with on what
// the look found, for a wait that is closed before a printer answers:
// EXITCODE_NOT_ANSWERING when a printer was attached but did not answer,
// EXITCODE_NO_PRINTER when none was, EXITCODE_ANOTHER_COPY when the lock
// was held elsewhere.
bool PrinterIsReady(const UnattendedCommand& command, DWORD& found)
{
    std::vector<CString> serials;  // one look each; an empty one: the run's own printer
    if (command.all) {
        std::vector<AttachedPrinter> printers;
        ListAttachedPrinters(printers);
        for (const AttachedPrinter& printer : printers)
            serials.push_back(printer.serial);
    } else {
        serials.push_back(command.serial);
    }
    bool attached = false;
    for (const CString& serial : serials) {
        PrinterReading reading;
        if (!LookIfFree(serial.IsEmpty() ? nullptr : &serial, reading)) {
            found = EXITCODE_ANOTHER_COPY;
            return false;
        }
        if (reading.answered == 1 || (!command.all && reading.presence == PRINTER_SEVERAL))
            return true;
        // With /all, two that give one serial count as attached, as in the run.
        attached = attached || reading.presence != PRINTER_NONE;
    }
    found = attached ? EXITCODE_NOT_ANSWERING : EXITCODE_NO_PRINTER;
    return false;
}

// The end of a run whose wait was closed (taskkill without /F) before a
// printer was ready: the line and the code of what the last look found,
// as a run whose wait ran out would end on it, without another reading.
DWORD ClosedWaitEnd(const UnattendedCommand& command, CRunReport& report, DWORD found)
{
    if (found == EXITCODE_ANOTHER_COPY) {
        report.Say(CRunEvent("printer-busy"));
    } else if (found == EXITCODE_NOT_ANSWERING) {
        report.Say(CRunEvent("not-answering", IDS_NO_PRINTER));
    } else {
        CRunEvent none("no-printer", IDS_NO_PRINTER);
        report.Say(command.serial.IsEmpty() ? none : none.Text("serial", command.serial));
    }
    return found;
}

// The run proper, under the printer conversation, held across it all: the
// check and the update, and with /all every printer's, so that no other
// copy comes between them.
DWORD CheckAndUpdate(const UnattendedCommand& command, CRunReport& report, bool* eventsWritten)
{
    CPrinterConversation printer(PRINTER_LOCK_WAIT_MS);
    if (!printer.Held()) {
        report.Say(CRunEvent("printer-busy"));
        return EXITCODE_ANOTHER_COPY;
    }
    if (command.all)
        return CheckAndUpdateEveryPrinter(command, report, eventsWritten);
    return CheckAndUpdatePrinter(command, report,
                                 command.serial.IsEmpty() ? nullptr : &command.serial);
}

// The output's own lines, that never go to the log: `problem` (a bad
// command line, a log that cannot be opened), when there is one, and the
// `usage` text when given; in JSON ending with the exit code's line.
DWORD SayAlone(CLineWriter& writer, bool json, const CRunEvent* problem, const CString* usage,
               DWORD code)
{
    if (!json) {
        if (problem)
            writer.Write(Utf8Of(problem->TextLine()) + "\r\n");
        if (usage)
            writer.Write(Utf8Of(*usage));
        return code;
    }
    if (problem)
        writer.Write(problem->JsonLine() + "\r\n");
    if (usage)
        writer.Write(CRunEvent("usage").JsonText("text", *usage).JsonLine() + "\r\n");
    writer.Write(CRunEvent("exit").Bare("code", code).JsonLine() + "\r\n");
    return code;
}

}  // namespace

DWORD RunUnattended(const UnattendedCommand& command, bool firstCopy, const wchar_t* toolVersion)
{
    const CRunEvent logWarning = Warning(L"log-unwritable");
    CLineWriter writer((command.json ? logWarning.JsonLine() : Utf8Of(logWarning.TextLine())) +
                       "\r\n");
    const CString usage = UsageText(toolVersion);
    if (command.action == ACTION_USAGE)
        return SayAlone(writer, command.json, nullptr, &usage, EXITCODE_DONE);
    if (!TalksToPrinter(command.action)) {
        CRunEvent problem("bad-command-line");
        problem.Word(command.problem).JsonText("problem", command.problem);
        return SayAlone(writer, command.json, &problem, &usage, EXITCODE_BAD_COMMAND_LINE);
    }
    if (!command.logPath.IsEmpty() && !writer.OpenLog(command.logPath)) {
        CRunEvent unopenable("log-unopenable");
        unopenable.Number("error", GetLastError()).Text("path", command.logPath);
        if (command.action == ACTION_UPDATE)
            WriteUpdateEvent(EXITCODE_BAD_COMMAND_LINE, {unopenable.TextLine()});
        return SayAlone(writer, command.json, &unopenable, nullptr, EXITCODE_BAD_COMMAND_LINE);
    }
    CRunReport report(writer, command.json);
    CString start;
    start.Format(L"start %ls tool=%ls", command.action == ACTION_CHECK ? L"check" : L"update",
                 toolVersion);
    writer.Write(std::string(), CRunLog::Stamped(start));
    DWORD code = EXITCODE_ANOTHER_COPY;
    bool eventsWritten = false;  // by each printer of /all
    if (firstCopy) {
        // Without the lock: a printer switched off meanwhile is waited
        // for, and then the run goes on as if it had just started. A wait
        // that is closed ends the run at once, with no reading after it.
        DWORD found = EXITCODE_NO_PRINTER;
        const PrinterWaitEnd waited =
            command.waitSeconds
                ? WaitForPrinter(command.waitSeconds,
                                 [&] { return PrinterIsReady(command, found); })
                : PRINTER_WAIT_READY;
        code = waited == PRINTER_WAIT_CLOSED ? ClosedWaitEnd(command, report, found)
                                             : CheckAndUpdate(command, report, &eventsWritten);
    } else {
        report.Say(CRunEvent("another-copy-running"));
    }
    report.WarnIfConsoleLinesDropped();
    report.Say(CRunEvent("exit").Bare("code", code));
    if (command.action == ACTION_UPDATE && !eventsWritten)
        WriteUpdateEvent(code, report.Lines());
    return code;
}
