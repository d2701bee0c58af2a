#include "tools/try-printers/KeptPrinters.h"

#include <windows.h>

#include "framework/ScopedHandle.h"

namespace {

const wchar_t KEPT_KEY[] = L"Software\\kdx-try-printers\\Attached";

void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
using CRegistryKey = CScopedHandle<HKEY, CloseRegistryKey>;

const struct {
    const wchar_t* name;
    uint16_t KeptPrinter::*field;
} NUMBERS[] = {{L"Model", &KeptPrinter::modelId},
               {L"Version", &KeptPrinter::version},
               {L"After", &KeptPrinter::after},
               {L"Firmware", &KeptPrinter::firmware}};

bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD size = sizeof(value);
    return RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
           ERROR_SUCCESS;
}

bool ReadOne(HKEY list, const std::wstring& serial, KeptPrinter& printer)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(list, serial.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    const CRegistryKey key(opened);
    printer.serial = serial;
    DWORD value = 0;
    for (const auto& number : NUMBERS) {
        if (!ReadDword(key.Get(), number.name, value) || value > 0xFFFF)
            return false;
        printer.*number.field = static_cast<uint16_t>(value);
    }
    if (!ReadDword(key.Get(), L"Flashed", value))
        return false;
    printer.flashed = value != 0;
    return true;
}

LSTATUS WriteOne(HKEY list, const KeptPrinter& printer)
{
    HKEY created = nullptr;
    LSTATUS status = RegCreateKeyExW(list, printer.serial.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &created, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    const CRegistryKey key(created);
    for (const auto& number : NUMBERS) {
        const DWORD value = printer.*number.field;
        status = RegSetValueExW(key.Get(), number.name, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&value), sizeof(value));
        if (status != ERROR_SUCCESS)
            return status;
    }
    const DWORD flashed = printer.flashed ? 1 : 0;
    return RegSetValueExW(key.Get(), L"Flashed", 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&flashed), sizeof(flashed));
}

}  // namespace

std::vector<KeptPrinter> ReadKeptPrinters()
{
    std::vector<KeptPrinter> printers;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KEPT_KEY, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return printers;
    const CRegistryKey list(opened);
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = ARRAYSIZE(name);
        if (RegEnumKeyExW(list.Get(), index, name, &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        KeptPrinter printer;
        if (ReadOne(list.Get(), name, printer))
            printers.push_back(printer);
    }
    return printers;
}

bool WriteKeptPrinters(const std::vector<KeptPrinter>& printers, std::string& problem)
{
    LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, KEPT_KEY);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        problem = "could not empty HKCU\\Software\\kdx-try-printers\\Attached, error " +
                  std::to_string(status);
        return false;
    }
    if (printers.empty())
        return true;
    HKEY created = nullptr;
    status = RegCreateKeyExW(HKEY_CURRENT_USER, KEPT_KEY, 0, nullptr, 0, KEY_CREATE_SUB_KEY,
                             nullptr, &created, nullptr);
    const CRegistryKey list(created);
    for (size_t i = 0; status == ERROR_SUCCESS && i < printers.size(); ++i)
        status = WriteOne(list.Get(), printers[i]);
    if (status != ERROR_SUCCESS) {
        problem = "could not write HKCU\\Software\\kdx-try-printers\\Attached, error " +
                  std::to_string(status);
        return false;
    }
    return true;
}
