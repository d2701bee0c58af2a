#pragma once
// The update history: %LOCALAPPDATA%\KDX-T36 Firmware Update\history.jsonl,
// one JSON object a line, written by the update and check tasks. A history
// that cannot be written changes nothing of what the tool shows or sends.
#include <windows.h>

// Set once at start-up, before any task runs: the mode that the lines name
// (L"dialog" or L"unattended") and the tool's file version ("1.0.1.0").
void ConfigureUpdateHistory(const wchar_t* mode, const wchar_t* toolVersion);

// True once a line of this process could not be written.
bool UpdateHistoryWriteFailed();
