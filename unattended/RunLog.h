#pragma once
// The file that /log names: one line per step of the run, appended in UTF-8,
// each "<UTC time> <step> <detail>", for example
//   2026-12-19T00:41:02.123Z printer model=0x0580 version=0x2520 path=...
// Each line goes out with one write and is flushed, so that a run cut short
// leaves every line before the cut.
#include <windows.h>

#include "framework/ScopedHandle.h"

class CRunLog {
public:
    CRunLog() = default;  // no file: lines go nowhere
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;

    // Opens (creating it if need be) the file at `path` for appending; false
    // when it cannot be opened.
    bool Open(const wchar_t* path);
    // Appends `line` (without its line end) after the current UTC time;
    // false when a file is open and the line could not be written.
    bool Append(const wchar_t* line);

private:
    CKernelHandle m_file;
};
