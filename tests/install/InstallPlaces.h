#pragma once
// What /install makes and /uninstall removes, as a test finds and clears it
// on its own: the program's folder (tests/events/InstalledProgram.h), the
// data folder and what was set aside beside it, and the record's key.
#include <windows.h>

#include <string>
#include <vector>

// %ProgramData%\KDX-T36 Firmware Update.
std::wstring TestDataFolder();
// The installed program, <program folder>\kdx-update.exe.
std::wstring InstalledProgramPath();
// The full paths of what a run set aside beside `path` (the names that
// begin with "<name>.<why>-"), sorted.
std::vector<std::wstring> AsideOf(const std::wstring& path, const wchar_t* why);

bool Exists(const std::wstring& path);
bool IsRealFolder(const std::wstring& path);  // a directory and no reparse point
// Removes `path` with everything in it; a link is removed, never followed.
void RemoveTree(const std::wstring& path);
void WriteFileText(const std::wstring& path, const std::string& text);

// HKLM\SOFTWARE\KDX-T36 Firmware Update\Power cycles in the 32-bit view.
bool RecordKeyExists();
void RemoveRecordKey();

// Clears everything of an install from the prefix: the program's folder and
// what was moved aside in it, the data folder and what was set aside beside
// it, the event source's and the record's keys.
void RemoveInstall();
