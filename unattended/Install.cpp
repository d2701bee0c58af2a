#include "unattended/Install.h"

#include "engine/UpdateEvent.h"
#include "framework/Elevation.h"
#include "framework/Utf8.h"
#include "framework/ProgramPath.h"
#include "history/PowerCycleRecord.h"
#include "unattended/ExitCodes.h"
#include "unattended/InstallDataFolder.h"
#include "unattended/InstallProgram.h"
#include "unattended/LineWriter.h"
#include "unattended/RunEvent.h"
#include "unattended/RunReport.h"

namespace {

// "<action> <step> [<result>]" | {"event":"<action>","step":"<step>"[,"result":"<result>"]}
CRunEvent Step(const char* action, const wchar_t* step, const wchar_t* result = nullptr)
{
    CRunEvent event(action);
    event.Word(step).JsonText("step", step);
    if (result)
        event.Word(result).JsonText("result", result);
    return event;
}

DWORD Failed(CRunReport& report, const char* action, const wchar_t* step, DWORD error,
             DWORD code)
{
    report.Say(Step(action, step, L"failed").Number("error", error));
    return code;
}

DWORD Install(CRunReport& report)
{
    const char* const action = "install";
    const CString folder = InstalledProgramFolderPath();
    const CString source = OwnProgramPath();
    if (folder.IsEmpty() || source.IsEmpty())
        return Failed(report, action, L"program", ERROR_PATH_NOT_FOUND,
                      EXITCODE_PROGRAM_NOT_PLACED);
    ProgramPlacement placed;
    if (!PutProgramInPlace(source, folder, placed))
        return Failed(report, action, L"program", placed.error, EXITCODE_PROGRAM_NOT_PLACED);
    CRunEvent program = Step(action, L"program");
    program.Text("path", placed.path);
    if (placed.unchanged)
        program.Word(L"unchanged").JsonBool("unchanged", true);
    if (!placed.movedAsideAs.IsEmpty())
        program.Text("moved-aside", placed.movedAsideAs);
    report.Say(program);

    const CString data = DataFolderPath();
    DataFolderResult prepared;
    const bool dataReady = !data.IsEmpty() && PrepareDataFolder(data, prepared);
    if (!prepared.setAsideAs.IsEmpty())
        report.Say(Step(action, L"data-folder", L"set-aside")
                       .Text("was", DataFolderFoundWord(prepared.found))
                       .Text("new", prepared.setAsideAs));
    if (!dataReady)
        return Failed(report, action, L"data-folder",
                      data.IsEmpty() ? ERROR_PATH_NOT_FOUND : prepared.error,
                      EXITCODE_DATA_FOLDER_FAILED);
    report.Say(Step(action, L"data-folder", prepared.found == DATA_FOLDER_OURS ? L"kept" : L"made")
                   .Text("path", data));

    if (!CreatePowerCycleRecordKey())
        return Failed(report, action, L"record-key", GetLastError(), EXITCODE_RECORD_KEY_FAILED);
    report.Say(Step(action, L"record-key"));

    LONG error = ERROR_SUCCESS;
    if (!RegisterUpdateEventSource(placed.path, &error))
        return Failed(report, action, L"event-source", static_cast<DWORD>(error),
                      EXITCODE_SOURCE_NOT_REGISTERED);
    report.Say(Step(action, L"event-source").Text("path", placed.path));
    return EXITCODE_DONE;
}

DWORD Uninstall(CRunReport& report)
{
    const char* const action = "uninstall";
    DWORD code = EXITCODE_DONE;
    const CString folder = InstalledProgramFolderPath();
    ProgramRemoved removed = PROGRAM_ABSENT;
    DWORD error = ERROR_PATH_NOT_FOUND;
    if (!folder.IsEmpty() && RemoveProgramFolder(folder, removed, error)) {
        const wchar_t* word = removed == PROGRAM_REMOVED             ? L"removed"
                              : removed == PROGRAM_REMOVED_AT_REBOOT ? L"removed-at-reboot"
                                                                     : L"absent";
        report.Say(Step(action, L"program", word).Text("path", folder));
    } else {
        code = Failed(report, action, L"program", error, EXITCODE_PROGRAM_FOLDER_STAYS);
    }
    LONG status = ERROR_SUCCESS;
    if (UnregisterUpdateEventSource(&status)) {
        report.Say(Step(action, L"event-source", L"removed"));
    } else {
        const DWORD failed = Failed(report, action, L"event-source", static_cast<DWORD>(status),
                                    EXITCODE_SOURCE_STAYS);
        if (code == EXITCODE_DONE)
            code = failed;
    }
    return code;
}

}  // namespace

DWORD RunInstall(const UnattendedCommand& command, const wchar_t* toolVersion)
{
    const bool install = command.action == ACTION_INSTALL;
    const char* const action = install ? "install" : "uninstall";
    const CRunEvent logWarning = Warning(L"log-unwritable");
    CLineWriter writer((command.json ? logWarning.JsonLine() : Utf8Of(logWarning.TextLine())) +
                       "\r\n");
    if (!command.logPath.IsEmpty() && !writer.OpenLog(command.logPath)) {
        // As every run says a log that cannot be opened: the output alone.
        CRunEvent unopenable("log-unopenable");
        unopenable.Number("error", GetLastError()).Text("path", command.logPath);
        if (!command.json) {
            writer.Write(Utf8Of(unopenable.TextLine()) + "\r\n");
        } else {
            writer.Write(unopenable.JsonLine() + "\r\n");
            writer.Write(CRunEvent("exit").Bare("code", EXITCODE_BAD_COMMAND_LINE).JsonLine() +
                         "\r\n");
        }
        return EXITCODE_BAD_COMMAND_LINE;
    }
    CRunReport report(writer, command.json);
    CString start;
    start.Format(L"start %ls tool=%ls", install ? L"install" : L"uninstall", toolVersion);
    writer.Write(std::string(), CRunLog::Stamped(start));
    DWORD code = EXITCODE_NOT_ELEVATED;
    if (!ProcessIsElevated())
        report.Say(Step(action, L"not-elevated"));
    else
        code = install ? Install(report) : Uninstall(report);
    report.Say(CRunEvent("exit").Bare("code", code));
    return code;
}
