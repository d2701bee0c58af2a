#pragma once
// Where an unattended run says what it found: standard output when that is
// a pipe or a file (how deployment agents and PowerShell capture it), in
// UTF-8; otherwise the console of the process that started the tool;
// otherwise nowhere. Lines end in "\r\n".
#include <windows.h>

class CRunOutput {
public:
    CRunOutput();  // chooses where the lines go
    CRunOutput(const CRunOutput&) = delete;
    CRunOutput& operator=(const CRunOutput&) = delete;

    // `text` as it stands: one or more whole lines.
    void Write(const wchar_t* text);

private:
    // The tool is a windows program, never attached to a console but while
    // it writes a line: a Ctrl+C typed into that console, or the console
    // closed, would otherwise end the process, in the middle of an update.
    void WriteToParentConsole(const wchar_t* text);

    HANDLE m_hBytes;  // standard output as a pipe, a file or a device; null when not
};
