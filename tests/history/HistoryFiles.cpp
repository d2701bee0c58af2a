#include "tests/history/HistoryFiles.h"

#include <shlobj.h>

#include <string>

#include "framework/Utf8.h"
#include "history/PowerCycleRecord.h"
#include "tests/support/WholeFile.h"

namespace {

std::wstring ToolFolderIn(const KNOWNFOLDERID& known)
{
    wchar_t* path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(known, 0, nullptr, &path)))
        folder = std::wstring(path) + L"\\KDX-T36 Firmware Update";
    CoTaskMemFree(path);
    return folder;
}

// Removes `folder` (with the files in it) or a file of its name; true when
// nothing of that name is left.
bool RemoveFolder(const std::wstring& folder)
{
    if (folder.empty())
        return false;  // never the files of the current folder's root
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                SetFileAttributesW((folder + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW((folder + L"\\" + name).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(folder.c_str());
    DeleteFileW(folder.c_str());
    return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::wstring TestHistoryFolder() { return ToolFolderIn(FOLDERID_LocalAppData); }

std::wstring TestHistoryFile(const wchar_t* name) { return TestHistoryFolder() + L"\\" + name; }

bool RemoveTestHistory() { return RemoveFolder(TestHistoryFolder()); }

namespace {

const wchar_t* RecordKeyOr(const wchar_t* key) { return key ? key : POWER_CYCLE_RECORD_KEY; }

}  // namespace

bool RemoveTestRecord(const wchar_t* key)
{
    bool removed = true;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const LSTATUS status = RegDeleteKeyExW(root, RecordKeyOr(key), KEY_WOW64_32KEY, 0);
        removed = removed && (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND);
    }
    return removed;
}

bool WriteTestRecord(const std::string& text, const wchar_t* key)
{
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, RecordKeyOr(key), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool written = true;
    size_t number = 0;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        JsonFields fields;
        std::wstring name = L"line " + std::to_wstring(++number);
        if (ParseJsonLine(line, fields) && !fields["serial"].empty())
            name = WideOfUtf8(fields["serial"]).GetString();
        const std::wstring data = WideOfUtf8(line).GetString();
        written = written &&
                  RegSetValueExW(opened, name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) ==
                      ERROR_SUCCESS;
    }
    RegCloseKey(opened);
    return written;
}

std::string RecordEntryLine(const std::wstring& serial, const std::string& ended,
                            uint64_t endedTickMs, uint64_t bootId)
{
    return R"({"serial":")" + std::string(serial.begin(), serial.end()) +
           R"(","carried":"0x2521","ended":")" + ended + R"(","endedTickMs":)" +
           std::to_string(endedTickMs) + R"(,"bootId":)" + std::to_string(bootId) + "}\n";
}

std::vector<std::wstring> RecordValueNames(HKEY root, const wchar_t* key)
{
    std::vector<std::wstring> names;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, RecordKeyOr(key), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened) !=
        ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD chars = 16384;
        if (RegEnumValueW(opened, index, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, chars);
    }
    RegCloseKey(opened);
    return names;
}

std::vector<JsonFields> RecordEntries(const wchar_t* key)
{
    std::vector<JsonFields> entries;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(root, RecordKeyOr(key), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                          &opened) != ERROR_SUCCESS)
            continue;
        for (const std::wstring& name : RecordValueNames(root, key)) {
            std::vector<wchar_t> data(4096);
            DWORD bytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
            DWORD type = 0;
            JsonFields fields;
            if (RegQueryValueExW(opened, name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(data.data()), &bytes) == ERROR_SUCCESS &&
                type == REG_SZ && ParseJsonLine(Utf8Of(data.data()), fields))
                entries.push_back(fields);
        }
        RegCloseKey(opened);
    }
    return entries;
}

std::vector<std::string> RawHistoryLines(const std::wstring& path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t byte : bytes) {
        if (byte == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(byte);
        }
    }
    // A closing line feed leaves nothing over: "a\n" is one line, "a\n\nb" three with an empty one
    // between.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::vector<JsonFields> HistoryObjects(const std::wstring& path)
{
    std::vector<JsonFields> objects;
    JsonFields fields;
    for (const std::string& line : RawHistoryLines(path))
        if (ParseJsonLine(line, fields))
            objects.push_back(fields);
    return objects;
}

std::string FieldOf(const JsonFields& object, const char* key)
{
    return object.Has(key) ? object[key] : "(missing)";
}

std::string FillerLines(size_t count, size_t width)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        std::string line = "{\"event\":\"note\",\"n\":" + std::to_string(i) + "}";
        // For i = 0 the object has 22 bytes, so a width of 64 adds 41 spaces and the line feed. As
        // resize also cuts, width must exceed the longest object's length.
        line.resize(width - 1, ' ');
        text += line + "\n";
    }
    return text;
}

std::vector<JsonFields> WithEvent(const std::vector<JsonFields>& objects, const char* event)
{
    std::vector<JsonFields> chosen;
    for (const JsonFields& object : objects)
        if (object["event"] == event)
            chosen.push_back(object);
    return chosen;
}

bool WriteTestHistory(const std::wstring& path, const std::string& text)
{
    // Fails without harm when the folder exists; it makes the last level only.
    CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    return WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// OPEN_ALWAYS makes a missing file but no missing folder, so check Held() before relying on the
// lock.
CFileLock::CFileLock(const std::wstring& path)
    : m_hFile(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr))
{
}

CFileLock::~CFileLock()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
}
