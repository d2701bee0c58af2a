// A stand-in for CreatePowerCycleRecordKey() of history/PowerCycleRecord.h,
// which the record's own branch brings: delete this file (and its line in
// CMakeLists.txt) when that branch is merged, and include the header in
// unattended/Install.cpp instead of the declaration there. It keeps the
// contract: makes HKLM\SOFTWARE\KDX-T36 Firmware Update\Power cycles in the
// 32-bit view with its security given at creation where it is missing, and
// says whether the key is there afterwards.
#include <windows.h>

#include <sddl.h>

#include "framework/ScopedHandle.h"

bool CreatePowerCycleRecordKey();

namespace {

void FreeLocalMemory(PSECURITY_DESCRIPTOR memory) { LocalFree(memory); }
using CSecurityDescriptor = CScopedHandle<PSECURITY_DESCRIPTOR, FreeLocalMemory>;

void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
using CRegistryKey = CScopedHandle<HKEY, CloseRegistryKey>;

// Owner Administrators; SYSTEM and Administrators full; Authenticated Users
// query and set value (KEY_QUERY_VALUE | KEY_SET_VALUE) only.
const wchar_t RECORD_KEY_SDDL[] = L"O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;;0x3;;;AU)";

}  // namespace

bool CreatePowerCycleRecordKey()
{
    PSECURITY_DESCRIPTOR converted = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(RECORD_KEY_SDDL, SDDL_REVISION_1,
                                                              &converted, nullptr))
        return false;
    CSecurityDescriptor security(converted);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), security.Get(), FALSE};
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KDX-T36 Firmware Update\\Power cycles", 0,
                        nullptr, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &attributes, &created,
                        nullptr) != ERROR_SUCCESS)
        return false;
    CRegistryKey key(created);
    return true;
}
