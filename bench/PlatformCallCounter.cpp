/*
 * Swaps pointers in the program's import table so that its calls to the listed kernel32 functions
 * pass through stubs that tally them. A table filled once, on first use, keeps each function's
 * slot and real address. StartCounting clears the counts and writes the stubs into the slots;
 * StopCounting writes the real addresses back. In between, every thread calling through those
 * slots runs the stubs, but only the one that started counting changes the counts, so they need no
 * lock.
 */
#include "bench/PlatformCallCounter.h"

#include <cstring>

namespace {

struct Entry {
    const char* name;
    void* stub;
    void** slot;  // the import table entry, null when not imported
    void* real;
};

// Indexed by CountedFunction, so the rows in FindEntries must keep the enum's order.
Entry g_entries[COUNTED_FUNCTIONS];
PlatformCalls g_counts;
// Zero is no thread's id, so nothing is tallied while counting is off.
DWORD g_countingThread = 0;

void Tally(int function)
{
    if (GetCurrentThreadId() == g_countingThread)
        ++g_counts.calls[function];
}

// Stubs must call through the saved address: calling the function by name would go through the
// patched slot and back into the stub without end.
template <typename F>
F Real(int function)
{
    return reinterpret_cast<F>(g_entries[function].real);
}

// Each stub counts and hands on to the real function with its arguments.
BOOL WINAPI CountedWriteFile(HANDLE h, LPCVOID b, DWORD n, LPDWORD c, LPOVERLAPPED o)
{
    Tally(COUNT_WRITE_FILE);
    return Real<decltype(&WriteFile)>(COUNT_WRITE_FILE)(h, b, n, c, o);
}

BOOL WINAPI CountedReadFile(HANDLE h, LPVOID b, DWORD n, LPDWORD c, LPOVERLAPPED o)
{
    Tally(COUNT_READ_FILE);
    return Real<decltype(&ReadFile)>(COUNT_READ_FILE)(h, b, n, c, o);
}

DWORD WINAPI CountedGetLastError()
{
    Tally(COUNT_GET_LAST_ERROR);  // leaves the thread's last error as it is
    return Real<decltype(&GetLastError)>(COUNT_GET_LAST_ERROR)();
}

DWORD WINAPI CountedWaitForSingleObject(HANDLE h, DWORD ms)
{
    Tally(COUNT_WAIT_FOR_SINGLE_OBJECT);
    return Real<decltype(&WaitForSingleObject)>(COUNT_WAIT_FOR_SINGLE_OBJECT)(h, ms);
}

BOOL WINAPI CountedGetOverlappedResult(HANDLE h, LPOVERLAPPED o, LPDWORD c, BOOL wait)
{
    Tally(COUNT_GET_OVERLAPPED_RESULT);
    return Real<decltype(&GetOverlappedResult)>(COUNT_GET_OVERLAPPED_RESULT)(h, o, c, wait);
}

BOOL WINAPI CountedCancelIoEx(HANDLE h, LPOVERLAPPED o)
{
    Tally(COUNT_CANCEL_IO_EX);
    return Real<decltype(&CancelIoEx)>(COUNT_CANCEL_IO_EX)(h, o);
}

void WINAPI CountedSleep(DWORD ms)
{
    Tally(COUNT_SLEEP);
    Real<decltype(&Sleep)>(COUNT_SLEEP)(ms);
}

// The import table entry through which this program calls `function` of
// kernel32, or null.
void** FindImportSlot(const char* function)
{
    // The program's own module, so calls made inside other DLLs are not redirected. Positions in
    // its headers are offsets from this base.
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const IMAGE_IMPORT_DESCRIPTOR* dll =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    // A descriptor with a zero Name ends the list.
    for (; dll->Name; ++dll) {
        if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") != 0)
            continue;
        // Two parallel arrays: this one keeps the names, while the loader filled the other with
        // addresses. Both advance together, so the third name belongs to the third slot.
        const IMAGE_THUNK_DATA* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare, and its value is not an offset to one.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void SetSlot(void** slot, void* value)
{
    DWORD was = 0;
    // The table may lie in read-only memory, so it is made writable for this one store. The second
    // call puts the old protection back and reuses the variable because VirtualProtect requires an
    // output pointer.
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &was);
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), was, &was);
}

void FindEntries()
{
    // The search must not run again while counting: the slots then hold stubs, and a stub saved as
    // the real function would call itself.
    if (g_entries[0].name)
        return;
    const Entry entries[COUNTED_FUNCTIONS] = {
        {"WriteFile", reinterpret_cast<void*>(&CountedWriteFile), nullptr, nullptr},
        {"ReadFile", reinterpret_cast<void*>(&CountedReadFile), nullptr, nullptr},
        {"GetLastError", reinterpret_cast<void*>(&CountedGetLastError), nullptr, nullptr},
        {"WaitForSingleObject", reinterpret_cast<void*>(&CountedWaitForSingleObject), nullptr,
         nullptr},
        {"GetOverlappedResult", reinterpret_cast<void*>(&CountedGetOverlappedResult), nullptr,
         nullptr},
        {"CancelIoEx", reinterpret_cast<void*>(&CountedCancelIoEx), nullptr, nullptr},
        {"Sleep", reinterpret_cast<void*>(&CountedSleep), nullptr, nullptr},
    };
    for (int f = 0; f < COUNTED_FUNCTIONS; ++f) {
        g_entries[f] = entries[f];
        g_entries[f].slot = FindImportSlot(entries[f].name);
        if (g_entries[f].slot)
            g_entries[f].real = *g_entries[f].slot;
    }
}

}  // namespace

// The index is not checked; it must be below COUNTED_FUNCTIONS.
const char* CountedFunctionName(int function)
{
    FindEntries();
    return g_entries[function].name;
}

bool CountedFunctionImported(int function)
{
    FindEntries();
    return g_entries[function].slot != nullptr;
}

void StartCounting()
{
    FindEntries();
    // Counts and thread id are set before any stub goes in, so the first redirected call is
    // already tallied correctly.
    g_counts = PlatformCalls{};
    g_countingThread = GetCurrentThreadId();
    for (Entry& entry : g_entries)
        if (entry.slot)
            SetSlot(entry.slot, entry.stub);
}

PlatformCalls StopCounting()
{
    for (Entry& entry : g_entries)
        if (entry.slot)
            SetSlot(entry.slot, entry.real);
    g_countingThread = 0;
    return g_counts;
}
