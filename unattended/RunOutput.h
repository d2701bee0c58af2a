#pragma once
// Where an unattended run says what it found: standard output when that is
// a pipe or a file (how deployment agents and PowerShell capture it), in
// UTF-8; otherwise the console of the process that started the tool;
// otherwise nowhere. Lines end in "\r\n". A write may take as long as the
// reader makes it (a pipe that nobody reads, a console whose selection holds
// its output): the run writes through CLineWriter (unattended/LineWriter.h),
// never on the thread that talks to the printer.
#include <windows.h>

#include <string>

class CRunOutput {
public:
    CRunOutput();  // chooses where the lines go
    CRunOutput(const CRunOutput&) = delete;
    CRunOutput& operator=(const CRunOutput&) = delete;

    // `text` as it stands, in UTF-8: one or more whole lines.
    void Write(const std::string& text);
    // Whether the lines go to the parent's console (attached to only while
    // a line is written).
    bool ToConsole() const { return !m_hBytes; }

private:
    // The tool is a windows program, never attached to a console but while
    // it writes a line: a Ctrl+C typed into that console, or the console
    // closed, would otherwise reach it all the time. While attached, a
    // handler ignores Ctrl+C and Ctrl+Break (see ConsoleSignals.h).
    void WriteToParentConsole(const std::string& text);

    HANDLE m_hBytes;  // standard output as a pipe, a file or a device; null when not
};
