#include "history/PowerCycleRecord.h"

#include <sddl.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "framework/Elevation.h"
#include "framework/ScopedHandle.h"
#include "framework/UtcTimeText.h"
#include "framework/Utf8.h"
#include "history/HistoryJson.h"
#include "history/HistoryLines.h"
#include "history/PowerCycleWait.h"

namespace {

void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
using CRegistryKey = CScopedHandle<HKEY, CloseRegistryKey>;

void FreeLocalMemory(void* memory) { LocalFree(memory); }
using CLocalMemory = CScopedHandle<void*, FreeLocalMemory>;

CString g_strTestKey;  // set by tests alone, before any task runs
PowerCycleRecordFault g_fault = POWER_CYCLE_RECORD_WORKS;

// Always the 32-bit view, so that every copy of the tool (and a 64-bit
// build of it) reads the one key; HKCU\SOFTWARE is not redirected, and the
// flag changes nothing there.
constexpr REGSAM VIEW = KEY_WOW64_32KEY;

// HKLM first: a standard user's entry in HKCU is the fallback.
const HKEY RECORD_ROOTS[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};

const wchar_t* RecordKey()
{
    return g_strTestKey.IsEmpty() ? POWER_CYCLE_RECORD_KEY : g_strTestKey.GetString();
}

enum KeyOpening { KEY_OPENED, KEY_MISSING, KEY_REFUSED };

// The record's key below `root` with `access` (values only: the record
// never opens, makes or follows a subkey of it).
KeyOpening OpenRecordKey(HKEY root, REGSAM access, CRegistryKey& key)
{
    HKEY opened = nullptr;
    const LSTATUS status = RegOpenKeyExW(root, RecordKey(), 0, access | VIEW, &opened);
    if (status == ERROR_SUCCESS) {
        key.Reset(opened);
        return KEY_OPENED;
    }
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND ? KEY_MISSING
                                                                            : KEY_REFUSED;
}

bool SameSerial(const wchar_t* a, const wchar_t* b)
{
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

bool ParseCount(const std::string& text, ULONGLONG& value)
{
    // 19 digits always fit.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// The entry as a value's data: one JSON line, without its line feed.
std::wstring EntryText(const PendingPowerCycle& entry)
{
    CJsonLine line;
    line.Text("serial", entry.serial)
        .Text("carried", VersionText(entry.carried))
        .Text("ended", UtcTimeText(entry.ended))
        .Number("endedTickMs", entry.endedTickMs)
        .Number("bootId", entry.bootId);
    std::string text = line.Finish();
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return std::wstring(WideOfUtf8(text).GetString());
}

bool ParseEntry(const std::string& line, PendingPowerCycle& entry)
{
    JsonFields fields;
    if (!ParseJsonLine(line, fields) || fields["serial"].empty() ||
        !ParseVersionText(fields["carried"], entry.carried) ||
        !ParseUtcTimeText(fields["ended"], entry.ended) ||
        !ParseCount(fields["endedTickMs"], entry.endedTickMs) ||
        !ParseCount(fields["bootId"], entry.bootId))
        return false;
    entry.serial = WideOfUtf8(fields["serial"]);
    return true;
}

// One value of a key that holds an entry, under the name it has there.
struct RecordedValue {
    std::wstring name;
    PendingPowerCycle entry;
};

// A value as the record writes it: a REG_SZ of one entry (its terminating
// null written, none within it) whose serial is the value's name. Anything
// else, written by someone else, is no entry.
bool ParseValue(const wchar_t* name, DWORD type, const wchar_t* data, DWORD bytes,
                RecordedValue& value)
{
    if (type != REG_SZ || bytes % sizeof(wchar_t) != 0)
        return false;
    size_t chars = bytes / sizeof(wchar_t);
    if (chars > 0 && data[chars - 1] == L'\0')
        --chars;
    const std::wstring text(data, chars);
    if (text.empty() || text.find(L'\0') != std::wstring::npos ||
        !ParseEntry(Utf8Of(text.c_str()), value.entry) || !SameSerial(value.entry.serial, name))
        return false;
    value.name = name;
    return true;
}

// The entries of the key below `root`, within the bounds: true also when
// the key is missing (no entries); false when it cannot be read for any
// other reason. A value too long for the bounds, or not an entry, is
// skipped; values past POWER_CYCLE_RECORD_MAX_VALUES are not looked at.
bool ReadKey(HKEY root, std::vector<RecordedValue>& entries, bool* flooded = nullptr)
{
    entries.clear();
    if (flooded)
        *flooded = false;
    if (g_fault == POWER_CYCLE_RECORD_READ_FAILS)
        return false;
    CRegistryKey key;
    const KeyOpening opening = OpenRecordKey(root, KEY_QUERY_VALUE, key);
    if (opening != KEY_OPENED)
        return opening == KEY_MISSING;
    DWORD values = 0;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD looked = std::min(values, POWER_CYCLE_RECORD_MAX_VALUES);
    // One character more than the data may have, so that a value that fills
    // the buffer is still terminated here.
    std::vector<wchar_t> name(POWER_CYCLE_SERIAL_MAX_CHARS + 1);
    std::vector<wchar_t> data(POWER_CYCLE_ENTRY_MAX_CHARS + 2);
    for (DWORD index = 0; index < looked && entries.size() < POWER_CYCLE_RECORD_MAX_ENTRIES;
         ++index) {
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD dataBytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
        DWORD type = REG_NONE;
        const LSTATUS status = RegEnumValueW(key.Get(), index, name.data(), &nameChars, nullptr,
                                             &type, reinterpret_cast<BYTE*>(data.data()),
                                             &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;  // values deleted since the count
        if (status == ERROR_MORE_DATA)
            continue;  // past the bounds: no entry of the record's
        if (status != ERROR_SUCCESS)
            return false;
        RecordedValue value;
        if (ParseValue(name.data(), type, data.data(), dataBytes, value))
            entries.push_back(value);
    }
    if (flooded)
        *flooded = values > looked || entries.size() >= POWER_CYCLE_RECORD_MAX_ENTRIES;
    return true;
}

// The value named `serial` (the registry compares value names without
// case), read within the bounds: for a key flooded past what ReadKey looks
// at. False when it cannot be read; `found` says whether it is an entry.
bool ReadValueNamed(HKEY root, const CString& serial, RecordedValue& value, bool& found)
{
    found = false;
    CRegistryKey key;
    const KeyOpening opening = OpenRecordKey(root, KEY_QUERY_VALUE, key);
    if (opening != KEY_OPENED)
        return opening == KEY_MISSING;
    std::vector<wchar_t> data(POWER_CYCLE_ENTRY_MAX_CHARS + 2);
    DWORD dataBytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    DWORD type = REG_NONE;
    const LSTATUS status = RegQueryValueExW(key.Get(), serial, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data.data()), &dataBytes);
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_MORE_DATA)
        return true;
    if (status != ERROR_SUCCESS)
        return false;
    found = ParseValue(serial, type, data.data(), dataBytes, value);
    return true;
}

// The entry of `serial` in the key below `root`, if any: among the values
// ReadKey looks at, or, in a key flooded past them, under its own name.
// False when the key cannot be read.
bool FindInKey(HKEY root, const CString& serial, RecordedValue& value, bool& found)
{
    found = false;
    std::vector<RecordedValue> entries;
    bool flooded = false;
    if (!ReadKey(root, entries, &flooded))
        return false;
    for (const RecordedValue& recorded : entries)
        if (SameSerial(recorded.entry.serial, serial)) {
            value = recorded;
            found = true;
            return true;
        }
    return !flooded || ReadValueNamed(root, serial, value, found);
}

bool EndedEarlier(const PendingPowerCycle& a, const PendingPowerCycle& b)
{
    return CompareFileTime(&a.ended, &b.ended) < 0;
}

// The entry that makes room for another: one whose wait is over (measured
// without an arrival) first, then the one that ended longest ago; never one
// of `serial`, the serial being added.
std::vector<RecordedValue>::iterator EntryToLetGo(std::vector<RecordedValue>& entries,
                                                  const CString& serial)
{
    const MachineTimes times = ReadMachineTimes();
    auto chosen = entries.end();
    bool chosenExpired = false;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (SameSerial(it->entry.serial, serial))
            continue;
        const bool expired = !PowerCycleStillPending(it->entry, nullptr, times);
        if (chosen == entries.end() || (expired && !chosenExpired) ||
            (expired == chosenExpired && EndedEarlier(it->entry, chosen->entry))) {
            chosen = it;
            chosenExpired = expired;
        }
    }
    return chosen;
}

// Writes `entry` as one value of `key`, whose entries are `entries`: under
// the name of its serial's value if there is one (replaced whatever case the
// registry compares names in), else under its serial; with room made first.
bool WriteEntry(HKEY key, std::vector<RecordedValue>& entries, const PendingPowerCycle& entry,
                const std::wstring& data)
{
    std::wstring name = entry.serial.GetString();
    size_t others = 0;
    for (const RecordedValue& value : entries) {
        if (SameSerial(value.entry.serial, entry.serial))
            name = value.name;
        else
            ++others;
    }
    while (others >= POWER_CYCLE_RECORD_MAX_ENTRIES) {
        const auto gone = EntryToLetGo(entries, entry.serial);
        if (gone == entries.end() || RegDeleteValueW(key, gone->name.c_str()) != ERROR_SUCCESS)
            return false;
        entries.erase(gone);
        --others;
    }
    if (g_fault == POWER_CYCLE_RECORD_WRITE_FAILS)
        return false;
    return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

// The key below HKCU, made where missing with the security that the user's
// own SOFTWARE key gives it.
KeyOpening OpenOrMakeUserKey(CRegistryKey& key)
{
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, RecordKey(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | VIEW, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        return KEY_REFUSED;
    key.Reset(opened);
    return KEY_OPENED;
}

// Once the machine's key holds the printer, an entry of it that this user's
// key kept from before (the machine's key missing then) is let go, so that
// the two never disagree about one printer. Only a convenience: the
// machine's entry is written, and a reading takes the later of the two.
void DropUserEntry(const std::vector<RecordedValue>& user, const CString& serial)
{
    CRegistryKey key;
    for (const RecordedValue& value : user)
        if (SameSerial(value.entry.serial, serial) &&
            (key.Get() || OpenRecordKey(HKEY_CURRENT_USER, KEY_SET_VALUE, key) == KEY_OPENED))
            RegDeleteValueW(key.Get(), value.name.c_str());
}

}  // namespace

bool CreatePowerCycleRecordKey()
{
    try {
        const std::wstring path = RecordKey();
        const size_t last = path.rfind(L'\\');
        if (last == std::wstring::npos)
            return false;
        // The parent as any key made there: it holds nothing of the record.
        HKEY opened = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.substr(0, last).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY | VIEW, nullptr, &opened,
                            nullptr) != ERROR_SUCCESS)
            return false;
        const CRegistryKey parent(opened);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                POWER_CYCLE_RECORD_KEY_SDDL, SDDL_REVISION_1, &descriptor, nullptr))
            return false;
        const CLocalMemory held(descriptor);
        // The security is given in the call that makes the key, so there is
        // no moment in which the key exists with another. A key that exists
        // is opened as it is: the descriptor is then not applied.
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
        opened = nullptr;
        if (RegCreateKeyExW(parent.Get(), path.substr(last + 1).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | VIEW, &attributes, &opened,
                            nullptr) != ERROR_SUCCESS)
            return false;
        RegCloseKey(opened);
        return true;
    } catch (...) {
        return false;
    }
}

// Nothing of the record may reach a task as an exception (memory exhausted
// at most): a record that cannot be had is unreadable, one that cannot be
// written is not written.
PowerCycleLookup LookUpPendingPowerCycle(const CString& serial, PendingPowerCycle& entry)
{
    if (serial.IsEmpty())
        return POWER_CYCLE_NO_ENTRY;
    try {
        bool any = false;
        PendingPowerCycle latest;
        for (HKEY root : RECORD_ROOTS) {
            RecordedValue value;
            bool found = false;
            if (!FindInKey(root, serial, value, found))
                return POWER_CYCLE_RECORD_UNREADABLE;
            // In both keys: the later update is the one the printer waits for.
            if (found && (!any || EndedEarlier(latest, value.entry))) {
                latest = value.entry;
                any = true;
            }
        }
        if (!any)
            return POWER_CYCLE_NO_ENTRY;
        entry = latest;
        return POWER_CYCLE_ENTRY;
    } catch (...) {
        return POWER_CYCLE_RECORD_UNREADABLE;
    }
}

bool RecordPendingPowerCycle(const PendingPowerCycle& entry)
{
    if (entry.serial.IsEmpty() ||
        static_cast<DWORD>(entry.serial.GetLength()) > POWER_CYCLE_SERIAL_MAX_CHARS)
        return false;
    try {
        const std::wstring data = EntryText(entry);
        if (data.size() > POWER_CYCLE_ENTRY_MAX_CHARS)
            return false;
        // A record that cannot be read is not written over: what it holds
        // stays for the reading that can.
        std::vector<RecordedValue> machine, user;
        if (!ReadKey(HKEY_LOCAL_MACHINE, machine) || !ReadKey(HKEY_CURRENT_USER, user))
            return false;
        CRegistryKey key;
        KeyOpening opening = OpenRecordKey(HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE, key);
        if (opening == KEY_MISSING && ProcessIsElevated() && CreatePowerCycleRecordKey())
            opening = OpenRecordKey(HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE | KEY_SET_VALUE, key);
        if (opening == KEY_MISSING)
            return OpenOrMakeUserKey(key) == KEY_OPENED && WriteEntry(key.Get(), user, entry, data);
        if (opening != KEY_OPENED || !WriteEntry(key.Get(), machine, entry, data))
            return false;
        DropUserEntry(user, entry.serial);
        return true;
    } catch (...) {
        return false;
    }
}

bool EndPendingPowerCycle(const CString& serial)
{
    if (serial.IsEmpty())
        return false;
    try {
        bool ended = false;
        for (HKEY root : RECORD_ROOTS) {
            RecordedValue value;
            bool found = false;
            if (!FindInKey(root, serial, value, found))
                return false;
            if (!found)
                continue;
            CRegistryKey key;
            if (g_fault == POWER_CYCLE_RECORD_WRITE_FAILS ||
                OpenRecordKey(root, KEY_SET_VALUE, key) != KEY_OPENED ||
                RegDeleteValueW(key.Get(), value.name.c_str()) != ERROR_SUCCESS)
                return false;
            ended = true;
        }
        return ended;
    } catch (...) {
        return false;
    }
}

void SetPowerCycleRecordKey(const wchar_t* key) { g_strTestKey = key ? key : L""; }

void SetPowerCycleRecordFault(PowerCycleRecordFault fault) { g_fault = fault; }
