#include "tests/install/InstallPlaces.h"

#include <algorithm>
#include <fstream>

#include "tests/events/InstalledProgram.h"

namespace {

const wchar_t RECORD_KEY[] = L"SOFTWARE\\KDX-T36 Firmware Update\\Power cycles";
const wchar_t RECORD_PARENT_KEY[] = L"SOFTWARE\\KDX-T36 Firmware Update";

std::wstring ParentOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }
std::wstring NameOf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

}  // namespace

std::wstring TestDataFolder() { return Environment(L"ProgramData") + L"\\KDX-T36 Firmware Update"; }

std::wstring InstalledProgramPath() { return InstalledProgramFolder() + L"\\kdx-update.exe"; }

std::vector<std::wstring> AsideOf(const std::wstring& path, const wchar_t* why)
{
    const std::wstring prefix = NameOf(path) + L"." + why + L"-";
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((ParentOf(path) + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        const std::wstring name = entry.cFileName;
        if (name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(ParentOf(path) + L"\\" + name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(found.begin(), found.end());
    return found;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsRealFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void RemoveTree(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name != L"." && name != L"..")
                    RemoveTree(path + L"\\" + name);
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
    }
    if (!RemoveDirectoryW(path.c_str()))
        DeleteFileW(path.c_str());  // a link to a folder, as Wine removes one
}

void WriteFileText(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

bool RecordKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RECORD_KEY, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void RemoveRecordKey()
{
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, RECORD_KEY, KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, RECORD_PARENT_KEY, KEY_WOW64_32KEY, 0);
}

void RemoveInstall()
{
    RemoveTree(InstalledProgramFolder());
    RemoveTree(TestDataFolder());
    for (const std::wstring& aside : AsideOf(TestDataFolder(), L"set-aside"))
        RemoveTree(aside);
    RemoveSourceKey();
    RemoveRecordKey();
}
