#include "engine/UpdateEvent.h"

#include <shlobj.h>

#include <cwchar>

#include "engine/StringIds.h"
#include "framework/LineValue.h"
#include "framework/ScopedHandle.h"
#include "history/UpdateReport.h"
#include "usb/DevicePath.h"

const wchar_t UPDATE_EVENT_SOURCE[] = L"KDX-T36 Firmware Update";
// The last component must stay equal to UPDATE_EVENT_SOURCE, because Windows finds a source by the
// name of its key.
const wchar_t UPDATE_EVENT_SOURCE_KEY[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\KDX-T36 Firmware Update";

namespace {

// The installed program's folder, below Program Files.
const wchar_t INSTALLED_PROGRAM_FOLDER_NAME[] = L"KDX-T36 Firmware Update";

constexpr DWORD TYPES_SUPPORTED =
    EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
using CRegistryKey = CScopedHandle<HKEY, CloseRegistryKey>;

void CloseEventSource(HANDLE source) { DeregisterEventSource(source); }
using CEventSource = CScopedHandle<HANDLE, CloseEventSource>;

void FreeTaskMemory(wchar_t* memory) { CoTaskMemFree(memory); }
using CTaskMemoryText = CScopedHandle<wchar_t*, FreeTaskMemory>;

// FOLDERID_ProgramFilesX86, defined here: libuuid would bring in every GUID
// it knows. A 32-bit program gets "Program Files (x86)" from it on 64-bit
// Windows and "Program Files" on 32-bit Windows: where the install puts it.
const KNOWNFOLDERID PROGRAM_FILES_X86 = {
    0x7C5A40EF, 0xA0FB, 0x4BFC, {0x87, 0x4A, 0xC0, 0xF2, 0xE0, 0xB9, 0xFA, 0x8E}};

// Whether the executable at `path` lies in the installed program's folder
// itself (not below it). Only administrators and SYSTEM may write there, so
// the copy there is the one that stays; a copy anywhere else (Downloads, a
// deployment system's cache) may be gone tomorrow, and the source must not
// point at it.
bool IsInstalledProgram(const wchar_t* path)
{
    CString folder = InstalledProgramFolderPath();
    if (folder.IsEmpty())
        return false;
    folder += CString(L"\\");
    const wchar_t* name = wcsrchr(path, L'\\');
    if (!name)
        return false;
    const int length = static_cast<int>(name + 1 - path);
    // Without case, as the file system compares names.
    return length == folder.GetLength() &&
           CompareStringOrdinal(path, length, folder, length, TRUE) == CSTR_EQUAL;
}

// Points the source at this executable's message table, if it is the
// installed program. A process that may not write HKLM (a standard user) is
// refused the key and leaves it as it is.
void RegisterSource()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !IsInstalledProgram(path))
        return;
    RegisterUpdateEventSource(path);
}

void ReportToEventLog(WORD type, DWORD eventId, const wchar_t* const* strings)
{
    RegisterSource();
    CEventSource source(RegisterEventSourceW(nullptr, UPDATE_EVENT_SOURCE));
    if (!source.Get())
        return;
    // ReportEventW reads UPDATE_EVENT_STRINGS pointers, so the array must hold that many. The cast
    // only satisfies its parameter type.
    ReportEventW(source.Get(), type, 0, eventId, nullptr, UPDATE_EVENT_STRINGS, 0,
                 const_cast<const wchar_t**>(strings), nullptr);
}

UPDATE_EVENT_WRITER g_pWriteEvent = ReportToEventLog;

// The printer as read. Its path, like every value from outside on these
// lines (the serial, the failure text), is written as LineValue writes it,
// as the unattended run's lines do: an event's string is a line of its own
// to whoever collects the log, and nothing in it may begin another.
CString PrinterLine(const PrinterReading& printer)
{
    CString line;
    if (printer.presence == PRINTER_SEVERAL)
        line = L"several-printers";
    else if (printer.presence != PRINTER_ONE)
        line = L"no-printer";
    else if (!printer.answered)
        line.Format(L"printer no-answer path=%ls", LineValue(printer.devicePath).GetString());
    else
        line.Format(L"printer model=0x%04X version=0x%04X path=%ls", printer.info.modelId,
                    printer.info.firmwareVersion, LineValue(printer.devicePath).GetString());
    return line;
}

CString EndLine(int result, const UpdateReport& report)
{
    CString line;
    if (result == 1) {
        line.Format(L"completed %u", IDS_COMPLETED);
        return line;
    }
    if (result == UPDATE_NOT_NEEDED) {
        line.Format(L"up-to-date %u", IDS_UP_TO_DATE);
        return line;
    }
    if (result == UPDATE_POWER_CYCLE_PENDING) {
        line.Format(L"power-cycle-pending %u", IDS_COMPLETED);
        return line;
    }
    line.Format(L"failed %u step=%ls", IDS_UPDATE_FAILED, StepOutputName(report.failedStep));
    CString detail;
    if (report.failedStep == STEP_BLOCK) {
        detail.Format(L" block=%u", report.failedBlock);
        line += detail;
    }
    detail.Format(L" acknowledged=%u", report.blocksAcknowledged);
    line += detail;
    const CString text = FailureTextLine(report.failureText);
    if (!text.IsEmpty()) {
        detail.Format(L" text=%ls", QuotedLineValue(text).GetString());
        line += detail;
    }
    return line;
}

}  // namespace

WORD UpdateEventType(DWORD exitCode)
{
    switch (exitCode) {
    case 0:
    case 2:
    case 7:
        return EVENTLOG_INFORMATION_TYPE;
    case 1:
        return EVENTLOG_ERROR_TYPE;
    default:
        return EVENTLOG_WARNING_TYPE;
    }
}

namespace {

void WriteEvent(WORD type, DWORD eventId, const std::vector<CString>& lines)
{
    CString slots[UPDATE_EVENT_STRINGS];
    for (size_t i = 0; i < lines.size(); ++i) {
        CString& slot = slots[i < UPDATE_EVENT_STRINGS ? i : UPDATE_EVENT_STRINGS - 1];
        if (i >= UPDATE_EVENT_STRINGS)
            slot += L"\r\n";
        slot += lines[i];
    }
    const wchar_t* strings[UPDATE_EVENT_STRINGS];
    for (WORD i = 0; i < UPDATE_EVENT_STRINGS; ++i)
        strings[i] = slots[i].GetString();
    g_pWriteEvent(type, eventId, strings);
}

}  // namespace

void WriteUpdateEvent(DWORD exitCode, const std::vector<CString>& lines)
{
    WriteEvent(UpdateEventType(exitCode), UPDATE_EVENT_ID_BASE + exitCode, lines);
}

void WritePowerCycleEndedEvent(const PrinterReading& reading)
{
    CString ended;
    ended.Format(L"power-cycled serial=%ls version=0x%04X",
                 LineValue(SerialOfDevicePath(reading.devicePath)).GetString(),
                 reading.info.firmwareVersion);
    WriteEvent(EVENTLOG_INFORMATION_TYPE, POWER_CYCLE_ENDED_EVENT_ID,
               {ended, PrinterLine(reading)});
}

void WriteRecordUnwritableEvent(const PrinterReading& printer)
{
    CString unwritable;
    unwritable.Format(L"record-unwritable serial=%ls carried=0x%04X",
                      SerialOfDevicePath(printer.devicePath).GetString(), LATEST_FIRMWARE_VERSION);
    WriteEvent(EVENTLOG_WARNING_TYPE, RECORD_UNWRITABLE_EVENT_ID, {unwritable, PrinterLine(printer)});
}

std::vector<CString> DialogUpdateLines(int result, const UpdateReport& report)
{
    CString carried;
    carried.Format(L"updating %u carried=0x%04X", IDS_UPDATING, LATEST_FIRMWARE_VERSION);
    return {PrinterLine(report.printer), carried, EndLine(result, report)};
}

void WriteDialogUpdateEvent(int result, const UpdateReport& report)
{
    // As the unattended run would end: 0 completed, 2 found up to date by
    // the update's own reading, 7 found waiting for its power cycle by it,
    // 1 failed.
    const DWORD code = result == 1                            ? 0
                       : result == UPDATE_NOT_NEEDED          ? 2
                       : result == UPDATE_POWER_CYCLE_PENDING ? 7
                                                              : 1;
    WriteUpdateEvent(code, DialogUpdateLines(result, report));
}

CString InstalledProgramFolderPath()
{
    wchar_t* known = nullptr;
    const HRESULT found = SHGetKnownFolderPath(PROGRAM_FILES_X86, 0, nullptr, &known);
    CTaskMemoryText text(known);  // freed on failure too, as the call requires
    if (FAILED(found) || !known)
        return CString();
    CString folder(known);
    folder += CString(L"\\");
    folder += CString(INSTALLED_PROGRAM_FOLDER_NAME);
    return folder;
}

bool RegisterUpdateEventSource(const wchar_t* messageFile, LONG* error)
{
    LONG status = ERROR_SUCCESS;
    LONG& result = error ? *error : status;
    HKEY opened = nullptr;
    result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, UPDATE_EVENT_SOURCE_KEY, 0, nullptr, 0,
                             KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (result != ERROR_SUCCESS)
        return false;
    CRegistryKey key(opened);
    const DWORD bytes = static_cast<DWORD>((wcslen(messageFile) + 1) * sizeof(wchar_t));
    result = RegSetValueExW(key.Get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                            reinterpret_cast<const BYTE*>(messageFile), bytes);
    if (result != ERROR_SUCCESS)
        return false;
    const DWORD types = TYPES_SUPPORTED;
    result = RegSetValueExW(key.Get(), L"TypesSupported", 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&types), sizeof(types));
    return result == ERROR_SUCCESS;
}

bool UnregisterUpdateEventSource(LONG* error)
{
    LONG status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, UPDATE_EVENT_SOURCE_KEY);
    if (status == ERROR_FILE_NOT_FOUND)
        status = ERROR_SUCCESS;
    if (error)
        *error = status;
    return status == ERROR_SUCCESS;
}

// Pass the returned pointer back in to restore the earlier writer; it is never null, as the real
// writer stands in for null.
UPDATE_EVENT_WRITER SetUpdateEventWriter(UPDATE_EVENT_WRITER writer)
{
    const UPDATE_EVENT_WRITER previous = g_pWriteEvent;
    g_pWriteEvent = writer ? writer : ReportToEventLog;
    return previous;
}
