// The PC's record of printers that wait for their power cycle, in a key of
// the test's own below HKLM and HKCU: entries kept by serial in the 32-bit
// view, the HKLM key made with its security (seen in the descriptor handed
// to RegCreateKeyExW, since Wine keeps none), HKCU where it cannot be made,
// readings within bounds whatever the key holds, eviction, and a record
// that cannot be read counting as pending and never written over.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <algorithm>

#include <string>
#include <vector>

#include "framework/Elevation.h"
#include "history/PowerCycle.h"
#include "history/PowerCycleRecord.h"
#include "tests/discovery/ImportSlot.h"
#include "tests/history/HistoryFiles.h"

namespace {

const wchar_t TEST_KEY[] = L"SOFTWARE\\KDX-T36 Firmware Update\\Power cycles (test)";

constexpr ULONGLONG HOUR = 60ull * 60 * 10000000;  // in 100 ns

// Hours on from a moment in 2022; At(680000) is in 2099.
FILETIME At(ULONGLONG hours)
{
    const ULONGLONG ticks = 133000000000000000ull + hours * HOUR;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

PendingPowerCycle Entry(const wchar_t* serial, ULONGLONG hours)
{
    PendingPowerCycle entry;
    entry.serial = serial;
    entry.carried = 0x2521;
    entry.ended = At(hours);
    entry.endedTickMs = 1000 + hours;
    entry.bootId = 7;
    return entry;
}

bool Same(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

PowerCycleLookup LookUp(const wchar_t* serial)
{
    PendingPowerCycle found;
    return LookUpPendingPowerCycle(serial, found);
}

bool Has(const wchar_t* serial) { return LookUp(serial) == POWER_CYCLE_ENTRY; }

// The key below `root` in the 32-bit view (or, with `view64`, the 64-bit
// one), opened to read and write values; null when it is not there.
HKEY OpenKey(HKEY root, bool view64 = false)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, TEST_KEY, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | (view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY),
                      &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

bool SetValue(HKEY root, const std::wstring& name, DWORD type, const void* data, DWORD bytes)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, TEST_KEY, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool set = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data),
                                    bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

bool SetText(HKEY root, const std::wstring& name, const std::wstring& text, DWORD type = REG_SZ)
{
    return SetValue(root, name, type, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::wstring EntryData(const std::wstring& serial, ULONGLONG tick = 5)
{
    std::string line = RecordEntryLine(serial, "2026-12-19T00:41:18.123Z", tick, 7);
    line.pop_back();  // the line feed
    return std::wstring(line.begin(), line.end());
}

// What the record hands to the registry, through this program's import
// slots (the record's code is linked in): every RegCreateKeyExW with the
// security it gives, every RegOpenKeyExW's access, the RegEnumValueW calls
// and their buffers; and failures to return in place of the real calls.
struct RegistryCalls {
    struct Create {
        std::wstring subKey;
        REGSAM access;
        std::vector<BYTE> descriptor;  // self-relative; empty without one
    };
    std::vector<Create> creates;
    std::vector<REGSAM> opens;
    DWORD enumerations = 0;
    DWORD largestName = 0, largestData = 0;  // the buffers given, in characters and bytes
    LSTATUS openFails = ERROR_SUCCESS;       // returned by RegOpenKeyExW of the record's key
    LSTATUS enumerationFails = ERROR_SUCCESS;
};

RegistryCalls* g_pCalls = nullptr;
decltype(&RegCreateKeyExW) g_pCreate = nullptr;
decltype(&RegOpenKeyExW) g_pOpen = nullptr;
decltype(&RegEnumValueW) g_pEnumerate = nullptr;

bool IsTestKey(LPCWSTR subKey)
{
    return subKey && std::wstring(subKey).find(L"Power cycles (test)") != std::wstring::npos;
}

LSTATUS WINAPI RecordedCreate(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                              DWORD options, REGSAM access, const LPSECURITY_ATTRIBUTES attributes,
                              PHKEY result, LPDWORD disposition)
{
    RegistryCalls::Create create{subKey ? subKey : L"", access, {}};
    if (attributes && attributes->lpSecurityDescriptor) {
        const DWORD length = GetSecurityDescriptorLength(attributes->lpSecurityDescriptor);
        const BYTE* bytes = static_cast<const BYTE*>(attributes->lpSecurityDescriptor);
        create.descriptor.assign(bytes, bytes + length);
    }
    g_pCalls->creates.push_back(create);
    return g_pCreate(key, subKey, reserved, keyClass, options, access, attributes, result,
                     disposition);
}

LSTATUS WINAPI RecordedOpen(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    if (IsTestKey(subKey)) {
        g_pCalls->opens.push_back(access);
        if (g_pCalls->openFails != ERROR_SUCCESS)
            return g_pCalls->openFails;
    }
    return g_pOpen(key, subKey, options, access, result);
}

LSTATUS WINAPI RecordedEnumerate(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars,
                                 LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataBytes)
{
    ++g_pCalls->enumerations;
    g_pCalls->largestName = std::max(g_pCalls->largestName, *nameChars);
    if (dataBytes)
        g_pCalls->largestData = std::max(g_pCalls->largestData, *dataBytes);
    if (g_pCalls->enumerationFails != ERROR_SUCCESS)
        return g_pCalls->enumerationFails;
    return g_pEnumerate(key, index, name, nameChars, reserved, type, data, dataBytes);
}

// Puts the recorders into the slots while it lives.
class CRecordedRegistry {
public:
    explicit CRecordedRegistry(RegistryCalls& calls)
    {
        g_pCalls = &calls;
        Swap("RegCreateKeyExW", reinterpret_cast<void*>(&RecordedCreate),
             reinterpret_cast<void**>(&g_pCreate));
        Swap("RegOpenKeyExW", reinterpret_cast<void*>(&RecordedOpen),
             reinterpret_cast<void**>(&g_pOpen));
        Swap("RegEnumValueW", reinterpret_cast<void*>(&RecordedEnumerate),
             reinterpret_cast<void**>(&g_pEnumerate));
    }
    ~CRecordedRegistry()
    {
        for (const auto& [slot, real] : m_swapped)
            WriteImportSlot(slot, real);
        g_pCalls = nullptr;
    }
    bool Installed() const { return m_swapped.size() == 3; }

private:
    void Swap(const char* function, void* recorder, void** real)
    {
        void** slot = FindImportSlot("advapi32.dll", function);
        if (!slot)
            return;
        *real = *slot;
        m_swapped.push_back({slot, *slot});
        WriteImportSlot(slot, recorder);
    }
    std::vector<std::pair<void**, void*>> m_swapped;
};

// What a descriptor's DACL grants `sid` in the entries for the key itself.
ACCESS_MASK GrantedTo(PSECURITY_DESCRIPTOR descriptor, WELL_KNOWN_SID_TYPE sid, BYTE* flags)
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    BYTE wanted[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(wanted);
    CreateWellKnownSid(sid, nullptr, wanted, &size);
    ACCESS_MASK granted = 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) ||
            ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || !EqualSid(&ace->SidStart, wanted))
            continue;
        granted |= ace->Mask;
        if (flags)
            *flags |= ace->Header.AceFlags;
    }
    return granted;
}

class PowerCycleRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPowerCycleRecordKey(TEST_KEY);
        SetProcessElevatedForTests(1);
        ASSERT_TRUE(RemoveTestRecord(TEST_KEY));
    }
    void TearDown() override
    {
        SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WORKS);
        SetMachineTimes(nullptr);
        SetProcessElevatedForTests(-1);
        RemoveTestRecord(TEST_KEY);
        SetPowerCycleRecordKey(nullptr);
    }
    size_t Values(HKEY root) { return RecordValueNames(root, TEST_KEY).size(); }
};

TEST_F(PowerCycleRecord, AnEntryIsOneValueOfHklmsKeyInThe32BitViewAndReadsBackWhole)
{
    EXPECT_EQ(LookUp(L"SIM0001"), POWER_CYCLE_NO_ENTRY) << "no key yet: not there";
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0001", 5)));

    PendingPowerCycle found;
    ASSERT_EQ(LookUpPendingPowerCycle(L"sim0001", found), POWER_CYCLE_ENTRY);
    EXPECT_EQ(std::wstring(found.serial), L"SIM0001");
    EXPECT_EQ(found.carried, 0x2521);
    EXPECT_TRUE(Same(found.ended, At(5)));
    EXPECT_EQ(found.endedTickMs, 1005u);
    EXPECT_EQ(found.bootId, 7u);

    EXPECT_EQ(RecordValueNames(HKEY_LOCAL_MACHINE, TEST_KEY),
              std::vector<std::wstring>{L"SIM0001"});
    EXPECT_EQ(Values(HKEY_CURRENT_USER), 0u);
    const std::vector<JsonFields> entries = RecordEntries(TEST_KEY);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(FieldOf(entries[0], "serial"), "SIM0001");
    EXPECT_EQ(FieldOf(entries[0], "carried"), "0x2521");
    EXPECT_EQ(FieldOf(entries[0], "ended").size(), 24u) << FieldOf(entries[0], "ended");
    if (sizeof(void*) == 8) {
        const HKEY other = OpenKey(HKEY_LOCAL_MACHINE, true);
        EXPECT_EQ(other, nullptr) << "written in the 64-bit view";
        if (other)
            RegCloseKey(other);
    }
}

// Windows spells a serial as the device has it, or in another case in
// another path; it is one printer all the same.
TEST_F(PowerCycleRecord, ASerialIsOneEntryInAnyCaseAndItsLatestUpdateReplacesTheEarlierOne)
{
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0001", 5)));
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0002", 6)));
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"sim0001", 9)));
    EXPECT_EQ(Values(HKEY_LOCAL_MACHINE), 2u);
    PendingPowerCycle found;
    ASSERT_EQ(LookUpPendingPowerCycle(L"Sim0001", found), POWER_CYCLE_ENTRY);
    EXPECT_TRUE(Same(found.ended, At(9)));

    EXPECT_TRUE(EndPendingPowerCycle(L"SIM0001"));
    EXPECT_FALSE(Has(L"sim0001"));
    EXPECT_TRUE(Has(L"SIM0002"));
    EXPECT_FALSE(EndPendingPowerCycle(L"SIM0001")) << "ended already";
    EXPECT_FALSE(RecordPendingPowerCycle(Entry(L"", 10))) << "no serial, no entry";
    EXPECT_FALSE(RecordPendingPowerCycle(Entry(std::wstring(128, L'S').c_str(), 10)))
        << "a serial past the bound";
    EXPECT_EQ(LookUp(L""), POWER_CYCLE_NO_ENTRY);
}

// The key is made in the call that gives it its security, so that there is
// no moment at which it exists with another; its parent with the default.
// Wine keeps no security given at creation: the descriptor handed over is
// what is checked.
TEST_F(PowerCycleRecord, TheMachinesKeyIsMadeWithItsSecurityInThe32BitViewAndTakenAsItIs)
{
    RegistryCalls calls;
    {
        CRecordedRegistry recorded(calls);
        ASSERT_TRUE(recorded.Installed());
        ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0001", 5)));
    }
    std::vector<RegistryCalls::Create> made;
    for (const RegistryCalls::Create& create : calls.creates)
        if (!create.descriptor.empty())
            made.push_back(create);
    ASSERT_EQ(made.size(), 1u) << "one key made with a descriptor";
    EXPECT_EQ(made[0].subKey, L"Power cycles (test)");
    EXPECT_TRUE(made[0].access & KEY_WOW64_32KEY);
    for (const RegistryCalls::Create& create : calls.creates) {
        SCOPED_TRACE(std::string(create.subKey.begin(), create.subKey.end()));
        EXPECT_TRUE(create.access & KEY_WOW64_32KEY);
    }
    for (REGSAM access : calls.opens)
        EXPECT_TRUE(access & KEY_WOW64_32KEY);

    PSECURITY_DESCRIPTOR descriptor = made[0].descriptor.data();
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(EqualSid(owner, administrators)) << "owned by Administrators";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from HKLM\\SOFTWARE";
    BYTE flags = 0;
    EXPECT_EQ(GrantedTo(descriptor, WinLocalSystemSid, &flags), static_cast<ACCESS_MASK>(KEY_ALL_ACCESS));
    EXPECT_EQ(GrantedTo(descriptor, WinBuiltinAdministratorsSid, &flags),
              static_cast<ACCESS_MASK>(KEY_ALL_ACCESS));
    EXPECT_EQ(GrantedTo(descriptor, WinAuthenticatedUserSid, &flags),
              static_cast<ACCESS_MASK>(KEY_QUERY_VALUE | KEY_SET_VALUE))
        << "no subkeys, no links, no WRITE_DAC, WRITE_OWNER or DELETE";
    EXPECT_EQ(flags & INHERIT_ONLY_ACE, 0);
    for (WELL_KNOWN_SID_TYPE other : {WinWorldSid, WinBuiltinUsersSid, WinCreatorOwnerRightsSid,
                                      WinInteractiveSid})
        EXPECT_EQ(GrantedTo(descriptor, other, nullptr), 0u);

    // There now: taken as it is, its values kept.
    EXPECT_TRUE(CreatePowerCycleRecordKey());
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0002", 6)));
    EXPECT_TRUE(Has(L"SIM0001"));
    EXPECT_TRUE(Has(L"SIM0002"));
}

// A standard user's run on a PC without the machine's key (the tool never
// installed) keeps the entry in its own HKCU; every reading consults both,
// and where both hold the printer the later update counts.
TEST_F(PowerCycleRecord, WithoutTheMachinesKeyAStandardUsersEntryGoesToHkcuAndBothAreRead)
{
    SetProcessElevatedForTests(0);
    RegistryCalls calls;
    {
        CRecordedRegistry recorded(calls);
        ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0001", 5)));
    }
    EXPECT_EQ(Values(HKEY_LOCAL_MACHINE), 0u);
    EXPECT_EQ(RecordValueNames(HKEY_CURRENT_USER, TEST_KEY), std::vector<std::wstring>{L"SIM0001"});
    for (const RegistryCalls::Create& create : calls.creates)
        EXPECT_TRUE(create.descriptor.empty()) << "a standard user's run made the machine's key";
    EXPECT_TRUE(Has(L"SIM0001"));

    SetProcessElevatedForTests(1);
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0002", 6)));
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"sim0001", 9)));
    EXPECT_EQ(Values(HKEY_LOCAL_MACHINE), 2u) << "the machine's key, once it is there";
    EXPECT_EQ(Values(HKEY_CURRENT_USER), 0u) << "the user's entry of the printer left behind";
    PendingPowerCycle found;
    ASSERT_EQ(LookUpPendingPowerCycle(L"SIM0001", found), POWER_CYCLE_ENTRY);
    EXPECT_TRUE(Same(found.ended, At(9)));

    // HKCU alone, and both, where the later update counts (2026 after 2022).
    ASSERT_TRUE(SetText(HKEY_CURRENT_USER, L"SIM0003", EntryData(L"SIM0003")));
    EXPECT_TRUE(Has(L"SIM0003"));
    ASSERT_TRUE(SetText(HKEY_CURRENT_USER, L"SIM0002", EntryData(L"SIM0002", 55)));
    ASSERT_EQ(LookUpPendingPowerCycle(L"sim0002", found), POWER_CYCLE_ENTRY);
    EXPECT_EQ(found.endedTickMs, 55u) << "the later of the two";
    EXPECT_TRUE(EndPendingPowerCycle(L"SIM0002"));
    EXPECT_FALSE(Has(L"SIM0002")) << "ended in both";
    EXPECT_EQ(RecordValueNames(HKEY_CURRENT_USER, TEST_KEY), std::vector<std::wstring>{L"SIM0003"});
}

struct Damage {
    const char* what;
    std::wstring name;
    DWORD type;
    std::wstring data;
};

// A value that is no entry as the tool writes it is skipped, whatever it
// holds: the printer it names has no entry, the record stays readable and
// the good entry beside it is found.
TEST_F(PowerCycleRecord, AValueThatIsNoEntryIsSkipped)
{
    const std::wstring good = EntryData(L"SIM0002");
    const Damage damages[] = {
        {"not JSON", L"SIM0001", REG_SZ, L"power-cycles"},
        {"cut short", L"SIM0001", REG_SZ, good.substr(0, 30)},
        {"another serial than its name", L"SIM0001", REG_SZ, good},
        {"no serial", L"SIM0001", REG_SZ,
         LR"({"carried":"0x2521","ended":"2026-12-19T00:41:18.123Z","endedTickMs":1,"bootId":0})"},
        {"a count that is no number", L"SIM0001", REG_SZ,
         LR"({"serial":"SIM0001","carried":"0x2521","ended":"2026-12-19T00:41:18.123Z","endedTickMs":-1,"bootId":0})"},
        {"REG_EXPAND_SZ", L"SIM0001", REG_EXPAND_SZ, EntryData(L"SIM0001")},
        {"REG_MULTI_SZ", L"SIM0001", REG_MULTI_SZ, EntryData(L"SIM0001") + L'\0'},
        {"data past the bound", L"SIM0001", REG_SZ,
         EntryData(L"SIM0001") + std::wstring(POWER_CYCLE_ENTRY_MAX_CHARS, L' ')},
        {"a name past the bound", std::wstring(POWER_CYCLE_SERIAL_MAX_CHARS + 1, L'S'), REG_SZ,
         EntryData(std::wstring(POWER_CYCLE_SERIAL_MAX_CHARS + 1, L'S'))},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        ASSERT_TRUE(RemoveTestRecord(TEST_KEY));
        ASSERT_TRUE(SetText(HKEY_LOCAL_MACHINE, L"SIM0002", good));
        ASSERT_TRUE(SetText(HKEY_LOCAL_MACHINE, damage.name, damage.data, damage.type));
        EXPECT_EQ(LookUp(damage.name.c_str()), POWER_CYCLE_NO_ENTRY);
        EXPECT_TRUE(Has(L"SIM0002"));
    }
    // Binary data, and data without its terminating null, as anyone may
    // write them: neither read past.
    ASSERT_TRUE(RemoveTestRecord(TEST_KEY));
    const std::wstring unterminated = EntryData(L"SIM0001");
    ASSERT_TRUE(SetValue(HKEY_LOCAL_MACHINE, L"SIM0001", REG_SZ, unterminated.c_str(),
                         static_cast<DWORD>(unterminated.size() * sizeof(wchar_t))));
    EXPECT_TRUE(Has(L"SIM0001")) << "a REG_SZ without its null, read within its size";
    const BYTE binary[] = {1, 2, 3};
    ASSERT_TRUE(SetValue(HKEY_LOCAL_MACHINE, L"SIM0003", REG_BINARY, binary, sizeof(binary)));
    EXPECT_EQ(LookUp(L"SIM0003"), POWER_CYCLE_NO_ENTRY);
}

// Any account may add values to the key: a reading looks at no more than
// its bound of them, with buffers of a fixed size, and a printer's own
// entry is found all the same, by its name.
TEST_F(PowerCycleRecord, AKeyFloodedWithValuesIsReadWithinTheBounds)
{
    const std::wstring junk(POWER_CYCLE_ENTRY_MAX_CHARS, L'x');
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(SetText(HKEY_LOCAL_MACHINE, L"junk" + std::to_wstring(i), junk));
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0001", 5)));
    RegistryCalls calls;
    PowerCycleLookup lookup;
    {
        CRecordedRegistry recorded(calls);
        lookup = LookUp(L"SIM0001");
    }
    EXPECT_EQ(lookup, POWER_CYCLE_ENTRY);
    EXPECT_LE(calls.enumerations, POWER_CYCLE_RECORD_MAX_VALUES) << "HKCU's key is missing";
    EXPECT_LE(calls.largestName, POWER_CYCLE_SERIAL_MAX_CHARS + 1);
    EXPECT_LE(calls.largestData, (POWER_CYCLE_ENTRY_MAX_CHARS + 1) * sizeof(wchar_t));
    EXPECT_TRUE(EndPendingPowerCycle(L"sim0001"));
    EXPECT_FALSE(Has(L"SIM0001"));
}

// At its bound the record makes room: an entry whose wait is over first,
// then the one that ended longest ago; never the one being added, even
// when all the others end later (their clock ahead: 2099).
TEST_F(PowerCycleRecord, AtItsBoundAnExpiredEntryGoesFirstThenTheOldestNeverTheNewOne)
{
    MachineTimes times;
    times.now = At(1000);
    times.tickMs = 1000 * 3600000ull;
    times.bootId = 7;
    times.started = At(0);
    SetMachineTimes(&times);
    const auto entryOf = [&](size_t i) {
        // Ended an hour ago on the clock and on the tick count, but SIM1040
        // ended two days ago on this boot's tick count: its wait is over.
        PendingPowerCycle entry = Entry((L"SIM" + std::to_wstring(1000 + i)).c_str(), 999);
        entry.ended = At(900 + i);  // SIM1000 ended first
        entry.endedTickMs = times.tickMs - (i == 40 ? 48 : 1) * 3600000ull;
        return entry;
    };
    for (size_t i = 0; i < POWER_CYCLE_RECORD_MAX_ENTRIES; ++i)
        ASSERT_TRUE(RecordPendingPowerCycle(entryOf(i)));
    ASSERT_TRUE(Has(L"SIM1040"));

    PendingPowerCycle added = Entry(L"SIM2000", 1000);
    added.endedTickMs = times.tickMs;
    ASSERT_TRUE(RecordPendingPowerCycle(added));
    EXPECT_EQ(Values(HKEY_LOCAL_MACHINE), POWER_CYCLE_RECORD_MAX_ENTRIES);
    EXPECT_FALSE(Has(L"SIM1040")) << "the expired one first";
    EXPECT_TRUE(Has(L"SIM1000"));
    EXPECT_TRUE(Has(L"SIM2000"));

    added.serial = L"SIM2001";
    ASSERT_TRUE(RecordPendingPowerCycle(added));
    EXPECT_FALSE(Has(L"SIM1000")) << "then the one that ended longest ago";
    EXPECT_TRUE(Has(L"SIM2001"));
    EXPECT_TRUE(RecordPendingPowerCycle(added)) << "a serial there already makes no room";
    EXPECT_EQ(Values(HKEY_LOCAL_MACHINE), POWER_CYCLE_RECORD_MAX_ENTRIES);

    // 64 entries that end in 2099, then an update now: it stays.
    SetMachineTimes(nullptr);
    ASSERT_TRUE(RemoveTestRecord(TEST_KEY));
    for (size_t i = 0; i < POWER_CYCLE_RECORD_MAX_ENTRIES; ++i)
        ASSERT_TRUE(
            RecordPendingPowerCycle(Entry((L"SIM" + std::to_wstring(3000 + i)).c_str(), 680000 + i)));
    const MachineTimes now = ReadMachineTimes();
    PendingPowerCycle updated;
    updated.serial = L"SIM0001";
    updated.carried = 0x2521;
    updated.ended = now.now;
    updated.endedTickMs = now.tickMs;
    updated.bootId = now.bootId;
    ASSERT_TRUE(RecordPendingPowerCycle(updated));
    EXPECT_TRUE(Has(L"SIM0001")) << "the entry being added was let go";
    EXPECT_FALSE(Has(L"SIM3000"));
    EXPECT_EQ(Values(HKEY_LOCAL_MACHINE), POWER_CYCLE_RECORD_MAX_ENTRIES);
}

struct Unreadable {
    const char* what;
    LSTATUS openFails;
    LSTATUS enumerationFails;
    bool seam;
};

// A record that cannot be read for any reason but "not there" may hold the
// printer: it counts as waiting, for every printer below the carried
// version, and nothing is written over it or ended in it.
TEST_F(PowerCycleRecord, ARecordThatCannotBeReadCountsAsPendingAndIsNotWrittenOver)
{
    PrinterReading reading;
    reading.presence = PRINTER_ONE;
    reading.answered = 1;
    reading.devicePath = L"\\\\?\\usb#vid_1f3c&pid_0d28#sim0009#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    reading.info.modelId = PRINTER_MODEL_ID;
    reading.info.firmwareVersion = 0x2520;
    EXPECT_FALSE(PowerCyclePending(reading)) << "no key: not there, nothing waits";

    const Unreadable cases[] = {
        {"the key refused", ERROR_ACCESS_DENIED, ERROR_SUCCESS, false},
        {"an enumeration that fails", ERROR_SUCCESS, ERROR_INVALID_HANDLE, false},
        {"an enumeration refused", ERROR_SUCCESS, ERROR_ACCESS_DENIED, false},
        {"the tests' seam", ERROR_SUCCESS, ERROR_SUCCESS, true},
    };
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0001", 5)));
    for (const Unreadable& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryCalls calls;
        calls.openFails = c.openFails;
        calls.enumerationFails = c.enumerationFails;
        if (c.seam)
            SetPowerCycleRecordFault(POWER_CYCLE_RECORD_READ_FAILS);
        {
            CRecordedRegistry recorded(calls);
            EXPECT_EQ(LookUp(L"SIM0001"), POWER_CYCLE_RECORD_UNREADABLE);
            EXPECT_EQ(LookUp(L"SIM0009"), POWER_CYCLE_RECORD_UNREADABLE);
            EXPECT_TRUE(PowerCyclePending(reading));
            PrinterReading current = reading;
            current.info.firmwareVersion = LATEST_FIRMWARE_VERSION;
            EXPECT_FALSE(PowerCyclePending(current)) << "up to date all the same";
            EXPECT_FALSE(RecordPendingPowerCycle(Entry(L"SIM0002", 6)));
            EXPECT_FALSE(RecordPendingPowerCycle(Entry(L"SIM0001", 7)));
            EXPECT_FALSE(EndPendingPowerCycle(L"SIM0001"));
        }
        SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WORKS);
        PendingPowerCycle kept;
        ASSERT_EQ(LookUpPendingPowerCycle(L"SIM0001", kept), POWER_CYCLE_ENTRY);
        EXPECT_TRUE(Same(kept.ended, At(5))) << "written over";
        EXPECT_EQ(Values(HKEY_LOCAL_MACHINE), 1u);
    }
}

// The seam of a write that fails leaves the record as it was.
TEST_F(PowerCycleRecord, AWriteThatFailsLeavesTheRecordAsItWas)
{
    ASSERT_TRUE(RecordPendingPowerCycle(Entry(L"SIM0001", 5)));
    SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WRITE_FAILS);
    EXPECT_FALSE(RecordPendingPowerCycle(Entry(L"SIM0002", 6)));
    EXPECT_FALSE(EndPendingPowerCycle(L"SIM0001"));
    SetPowerCycleRecordFault(POWER_CYCLE_RECORD_WORKS);
    EXPECT_TRUE(Has(L"SIM0001"));
    EXPECT_FALSE(Has(L"SIM0002"));
}

}  // namespace
