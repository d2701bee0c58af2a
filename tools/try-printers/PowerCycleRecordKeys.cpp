#include "tools/try-printers/PowerCycleRecordKeys.h"

#include <windows.h>

#include "framework/ScopedHandle.h"

namespace {

const wchar_t RECORD_KEY[] = L"SOFTWARE\\KDX-T36 Firmware Update\\Power cycles";

void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
using CRegistryKey = CScopedHandle<HKEY, CloseRegistryKey>;

// Empties the key in the view `view` (its subkeys and values, which
// RegDeleteTreeW takes from a handle opened in that view), then removes it
// from the same view.
LSTATUS RemoveKey(HKEY root, REGSAM view)
{
    HKEY opened = nullptr;
    const REGSAM access = view | DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE;
    LSTATUS status = RegOpenKeyExW(root, RECORD_KEY, 0, access, &opened);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    const CRegistryKey key(opened);
    status = RegDeleteTreeW(key.Get(), nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegDeleteKeyExW(root, RECORD_KEY, view, 0);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace

bool ForgetPowerCycleRecordKeys(std::string& problem)
{
    // The 32-bit tool's view in both: HKCU\Software is one key in both
    // views, where the flag changes nothing.
    const struct {
        HKEY root;
        const char* name;
    } PLACES[] = {{HKEY_LOCAL_MACHINE, "HKLM (32-bit view)"}, {HKEY_CURRENT_USER, "HKCU"}};
    for (const auto& place : PLACES) {
        const LSTATUS status = RemoveKey(place.root, KEY_WOW64_32KEY);
        if (status != ERROR_SUCCESS) {
            problem = std::string("could not remove ") + place.name +
                      "\\SOFTWARE\\KDX-T36 Firmware Update\\Power cycles, error " +
                      std::to_string(status);
            return false;
        }
    }
    return true;
}
