/*
 * Redirects this program's calls to SetupDiGetDeviceInterfaceDetailW by swapping the address in
 * its import table for a wrapper that edits the returned path in place. The constructor keeps the
 * strings and the real address in globals, because the wrapper has the API's fixed signature and
 * no object to ask. The destructor puts the real address back.
 */
#include "tests/discovery/RespelledPaths.h"

#include <windows.h>
#include <setupapi.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

using DetailFunction = BOOL(WINAPI*)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                     PSP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD, PDWORD,
                                     PSP_DEVINFO_DATA);

DetailFunction g_realDetail = nullptr;
std::wstring g_marker, g_from, g_to;

BOOL WINAPI RespellingDetail(HDEVINFO list, PSP_DEVICE_INTERFACE_DATA deviceInterface,
                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                             PDWORD required, PSP_DEVINFO_DATA device)
{
    const BOOL result = g_realDetail(list, deviceInterface, detail, size, required, device);
    // A call that only asks for the size passes no buffer and fails, so there is no path to edit.
    if (result && detail && std::wcsstr(detail->DevicePath, g_marker.c_str())) {
        if (wchar_t* found = std::wcsstr(detail->DevicePath, g_from.c_str()))
            std::wmemcpy(found, g_to.c_str(), g_to.size());
    }
    return result;
}

// The import slot through which this program calls the function; the
// channel's code is linked into the program, so its calls go through it.
void** FindImportSlot(const char* dll, const char* function)
{
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    for (; descriptor->Name; ++descriptor) {
        if (_stricmp(reinterpret_cast<char*>(base + descriptor->Name), dll) != 0)
            continue;
        // Two parallel arrays: this one keeps the imported names, while the loader has filled the
        // other with addresses, so a name's index gives its slot.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void WriteSlot(void** slot, void* value)
{
    DWORD protection = 0;
    // Import slots may lie in read-only memory, so the page is writable just for the store.
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

}  // namespace

RespelledPaths::RespelledPaths(const wchar_t* marker, const wchar_t* from, const wchar_t* to)
    : m_active(false)
{
    void** slot = FindImportSlot("setupapi.dll", "SetupDiGetDeviceInterfaceDetailW");
    // A refused object stays inactive, and its destructor then leaves the slot of the active one
    // alone.
    if (!slot || g_realDetail || std::wcslen(from) != std::wcslen(to))
        return;
    g_marker = marker;
    g_from = from;
    g_to = to;
    // Must be set before the slot changes, as the wrapper calls through it.
    g_realDetail = reinterpret_cast<DetailFunction>(*slot);
    WriteSlot(slot, reinterpret_cast<void*>(&RespellingDetail));
    m_active = true;
}

RespelledPaths::~RespelledPaths()
{
    if (!m_active)
        return;
    WriteSlot(FindImportSlot("setupapi.dll", "SetupDiGetDeviceInterfaceDetailW"),
              reinterpret_cast<void*>(g_realDetail));
    // Null again, so that a later object can install itself.
    g_realDetail = nullptr;
}
