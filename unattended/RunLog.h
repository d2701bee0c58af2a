#pragma once
// The file that /log names: one line per step of the run, appended in UTF-8,
// each "<UTC time> <step> <detail>", for example
//   2026-12-19T00:41:02.123Z printer model=0x0580 version=0x2520 path=...
// Each line goes out with one write and is flushed, so that a run cut short
// leaves every line before the cut. A write may hang as long as the file's
// share does: the run writes through CLineWriter (unattended/LineWriter.h).
#include <windows.h>

#include <string>

#include "framework/ScopedHandle.h"

class CRunLog {
public:
    CRunLog() = default;  // no file: lines go nowhere
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;

    // Opens (creating it, and the folders on its path that do not exist
    // yet, if need be, but never a folder in ProgramData: the data folder is
    // /install's to make) the file at `path` for appending; false when it
    // cannot be opened, with GetLastError saying why. A link at that name
    // (a symbolic link, a junction, any reparse point: ERROR_CANT_ACCESS_FILE)
    // and a file with more than one name (a hard link: ERROR_TOO_MANY_LINKS)
    // are refused, not followed: another account may have put one there for
    // a run as SYSTEM to write through. A log in ProgramData (by its name or
    // where it opened) must also open where its path says, no folder on the
    // way a link (ERROR_CANT_ACCESS_FILE; a file that the open made through
    // the link is deleted again).
    bool Open(const wchar_t* path);
    bool IsOpen() const { return m_file.Get() != nullptr; }
    // Appends `line`, a whole line from Stamped; false when a file is open
    // and the line could not be written.
    bool Append(const std::string& line);

    // `line` (without its line end) after the current UTC time, with its
    // line end, in UTF-8: the time of the step, not of the write.
    static std::string Stamped(const wchar_t* line);

private:
    CKernelHandle m_file;
};

// For tests: what appends each line in place of the open file (a stand-in
// that fails, as a full disk or a share gone away makes the file fail);
// it returns whether the line was written. Null puts the file back.
void SetLogAppend(bool (*append)(const std::string& line));
