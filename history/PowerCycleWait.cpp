#include "history/PowerCycleWait.h"

#include <powrprof.h>

#include <initializer_list>

#include "framework/ScopedHandle.h"

namespace {

constexpr ULONGLONG TICKS_PER_MS = 10000;  // FILETIME and the interrupt time count 100 ns
constexpr ULONGLONG ARRIVAL_WINDOW = ARRIVAL_AFTER_START_MS * TICKS_PER_MS;

ULONGLONG Ticks(const FILETIME& time)
{
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

FILETIME TimeOf(ULONGLONG ticks)
{
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// `arrival` is Windows finding the printer again as the PC starts or
// resumes, not its power cycled. The date is stamped with the clock of that
// moment, which a time sync may have corrected since, so an arrival a little
// before the resume counts too, and any before this boot's start: Windows
// renews the date of a device that stays plugged in at every boot, so a date
// from before the start is that renewal under a clock corrected since (or a
// date Windows did not renew, which then waits for the day).
bool ArrivedWithStart(ULONGLONG arrival, const MachineTimes& times)
{
    const ULONGLONG started = Ticks(times.started);
    if (started != 0 && arrival < started + ARRIVAL_WINDOW)
        return true;
    const ULONGLONG resumed = Ticks(times.resumed);
    return resumed != 0 && arrival + ARRIVAL_WINDOW > resumed && arrival < resumed + ARRIVAL_WINDOW;
}

// Without a boot number (Windows 7), how far this boot's start as the clock
// puts it (now less the tick count) may lie from the update's boot's for the
// two to be one boot. Within one boot it moves only with a clock step; a
// later boot starts after the update's end, and so later than this unless
// the update ended within it after the start.
constexpr ULONGLONG SAME_BOOT_START_TOLERANCE_MS = 10ull * 60 * 1000;

// Whether `times` are in the boot that `entry` ended in.
enum BootOfEntry {
    BOOT_SAME,     // the same boot id, or starts that the clock puts within the tolerance
    BOOT_ANOTHER,  // another boot id, or a tick count below the end's
    BOOT_EITHER,   // no boot id, and starts apart: a clock step within the boot, or a
                   // later boot that has run longer than the update's had
};

// By the boot's number where both know it; otherwise by the start that the
// clock gives both. Starts further apart than the tolerance do not tell a
// later boot from a clock step within this one.
BootOfEntry BootOf(const PendingPowerCycle& entry, const MachineTimes& times)
{
    if (times.tickMs < entry.endedTickMs)
        return BOOT_ANOTHER;
    if (entry.bootId != 0 && times.bootId != 0)
        return entry.bootId == times.bootId ? BOOT_SAME : BOOT_ANOTHER;
    const ULONGLONG startedThen = Ticks(entry.ended) - entry.endedTickMs * TICKS_PER_MS;
    const ULONGLONG startedNow = Ticks(times.started);
    const ULONGLONG apart =
        startedNow > startedThen ? startedNow - startedThen : startedThen - startedNow;
    return apart < SAME_BOOT_START_TOLERANCE_MS * TICKS_PER_MS ? BOOT_SAME : BOOT_EITHER;
}

const MachineTimes* g_pTestTimes = nullptr;

// The boot's number that Windows 8 and later count up at every start.
ULONGLONG ReadBootId()
{
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE,
                     L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory "
                     L"Management\\PrefetchParameters",
                     L"BootId", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

// The interrupt time now, in 100 ns since the boot, sleep and hibernation
// included. QueryInterruptTime reads it on Windows 10 and later; before
// that the tick count stands in for it, which counts the same time in
// milliseconds.
ULONGLONG InterruptTimeNow(ULONGLONG tickMs)
{
    typedef VOID(WINAPI * QUERY_INTERRUPT_TIME)(PULONGLONG);
    for (const wchar_t* module : {L"kernel32.dll", L"kernelbase.dll"}) {
        const HMODULE loaded = GetModuleHandleW(module);
        const auto query = reinterpret_cast<QUERY_INTERRUPT_TIME>(reinterpret_cast<void*>(
            loaded ? GetProcAddress(loaded, "QueryInterruptTime") : nullptr));
        if (query) {
            ULONGLONG now = 0;
            query(&now);
            return now;
        }
    }
    return tickMs * TICKS_PER_MS;
}

// The last resume in UTC: CallNtPowerInformation gives it on the interrupt
// time. A start with Fast Startup is a resume from hibernation; the tick
// count goes on through it. Zero where Windows gives none (no sleep since
// the boot).
// powrprof.dll is not one that Windows always loads from its own folder:
// it is loaded from there by name, never imported, so that a DLL beside
// the program is not taken for it.
FILETIME ReadLastResume(ULONGLONG nowTicks, ULONGLONG tickMs)
{
    typedef LONG(WINAPI * CALL_NT_POWER_INFORMATION)(POWER_INFORMATION_LEVEL, PVOID, ULONG,
                                                      PVOID, ULONG);
    const CModuleHandle powrprof(
        LoadLibraryExW(L"powrprof.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    const auto callNtPowerInformation =
        powrprof.Get() ? reinterpret_cast<CALL_NT_POWER_INFORMATION>(reinterpret_cast<void*>(
                             GetProcAddress(powrprof.Get(), "CallNtPowerInformation")))
                       : nullptr;
    ULONGLONG wake = 0;
    if (!callNtPowerInformation ||
        callNtPowerInformation(LastWakeTime, nullptr, 0, &wake, sizeof(wake)) != 0 || wake == 0)
        return TimeOf(0);
    const ULONGLONG interruptNow = InterruptTimeNow(tickMs);
    if (interruptNow < wake || interruptNow - wake > nowTicks)
        return TimeOf(0);
    return TimeOf(nowTicks - (interruptNow - wake));
}

}  // namespace

MachineTimes ReadMachineTimes()
{
    if (g_pTestTimes)
        return *g_pTestTimes;
    MachineTimes times;
    GetSystemTimeAsFileTime(&times.now);
    times.tickMs = GetTickCount64();
    times.bootId = ReadBootId();
    const ULONGLONG now = Ticks(times.now);
    const ULONGLONG sinceBoot = times.tickMs * TICKS_PER_MS;
    times.started = TimeOf(now > sinceBoot ? now - sinceBoot : 0);
    times.resumed = ReadLastResume(now, times.tickMs);
    return times;
}

void SetMachineTimes(const MachineTimes* times) { g_pTestTimes = times; }

bool PowerCycleStillPending(const PendingPowerCycle& entry, const FILETIME* arrival,
                            const MachineTimes& times, bool* clamped)
{
    if (clamped)
        *clamped = false;
    // An arrival dated after this reading's own clock is no date to go by
    // (a clock set back since, or a date not of this PC's making): it ends
    // nothing.
    if (arrival) {
        const ULONGLONG arrived = Ticks(*arrival);
        if (arrived > Ticks(entry.ended) && arrived <= Ticks(times.now) &&
            !ArrivedWithStart(arrived, times))
            return false;
    }
    // The tick count since the end is never more than the time that has
    // passed, in this boot or a later one, and no clock step moves it: while
    // it may be one boot and the tick count says less than a day, the wait
    // goes on, however far the clock was set forward.
    const BootOfEntry boot = BootOf(entry, times);
    const bool dayOnTicks =
        boot != BOOT_ANOTHER && times.tickMs - entry.endedTickMs >= POWER_CYCLE_LONGEST_WAIT_MS;
    if (boot == BOOT_SAME)
        return !dayOnTicks;
    const bool pendingOnTicks = boot == BOOT_EITHER && !dayOnTicks;
    const ULONGLONG now = Ticks(times.now);
    if (now < Ticks(entry.ended)) {
        if (clamped)
            *clamped = true;
        return true;
    }
    return pendingOnTicks || now - Ticks(entry.ended) < POWER_CYCLE_LONGEST_WAIT_MS * TICKS_PER_MS;
}
