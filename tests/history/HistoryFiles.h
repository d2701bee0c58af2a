#pragma once
// The update history's files as a test sees them: found the way the tool
// finds them (the user's LocalAppData from SHGetKnownFolderPath, which in
// the test prefix is the tool's too), read back line by line, and put into
// states the tool must cope with.
#include <windows.h>

#include <string>
#include <vector>

#include "history/HistoryJson.h"

// %LOCALAPPDATA%\KDX-T36 Firmware Update, found here on its own.
std::wstring TestHistoryFolder();
std::wstring TestHistoryFile(const wchar_t* name = L"history.jsonl");

// Removes the folder and what it holds (or a file of its name); true when
// nothing of that name is left.
bool RemoveTestHistory();

// The raw lines of a history file (split at line feeds; a last line without
// one is included), and the objects of those that parse.
std::vector<std::string> RawHistoryLines(const std::wstring& path);
std::vector<JsonFields> HistoryObjects(const std::wstring& path = TestHistoryFile());
// A field of a history object, "(missing)" when it has none.
std::string FieldOf(const JsonFields& object, const char* key);
// The objects of `objects` whose "event" is `event`.
std::vector<JsonFields> WithEvent(const std::vector<JsonFields>& objects, const char* event);

// `count` complete lines of `width` bytes with their line feeds, objects
// that are no update's, to fill a history.
std::string FillerLines(size_t count, size_t width);

// Writes `text` as the whole of the file at `path`, making the folder.
bool WriteTestHistory(const std::wstring& path, const std::string& text);

// The PC's record of printers that wait for their power cycle, where the
// tool keeps it: the values of POWER_CYCLE_RECORD_KEY in HKLM's 32-bit view
// and in HKCU, which in a test's prefix are its lane's own (ctest runs one
// test at a time in a lane, but one after another in the same prefix: a
// case that runs the tasks removes what an earlier one recorded). `key`:
// another key below both, as a test points the record at with
// SetPowerCycleRecordKey.
bool RemoveTestRecord(const wchar_t* key = nullptr);  // both keys; true when neither is left
// Writes each line of `text` (entries as RecordEntryLine makes them, or
// anything else) as one REG_SZ value of HKLM's key, named by the line's
// "serial" (or "line N" when it has none), making the key.
bool WriteTestRecord(const std::string& text, const wchar_t* key = nullptr);
// One entry as the tool writes it, for the carried version; `ended` in the
// history's form ("2026-12-19T00:41:18.123Z").
std::string RecordEntryLine(const std::wstring& serial, const std::string& ended,
                            uint64_t endedTickMs = 0, uint64_t bootId = 0);
// The record's entries, HKLM's then HKCU's, each an object of its fields
// (values whose data is no JSON object left out).
std::vector<JsonFields> RecordEntries(const wchar_t* key = nullptr);
// The names of the values of the key below `root` (HKLM's 32-bit view, or
// HKCU), and their count; none when the key is missing.
std::vector<std::wstring> RecordValueNames(HKEY root, const wchar_t* key = nullptr);

// Holds a file open without sharing, as another program may: nobody else
// can open it meanwhile.
class CFileLock {
public:
    explicit CFileLock(const std::wstring& path);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    bool Held() const { return m_hFile != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_hFile;
};
