#include "unattended/RunOutput.h"

#include "framework/ScopedHandle.h"
#include "framework/Utf8.h"
#include "unattended/ConsoleSignals.h"

CRunOutput::CRunOutput() : m_hBytes(nullptr)
{
    HANDLE output = NullIfInvalid(GetStdHandle(STD_OUTPUT_HANDLE));
    if (!output)
        return;
    DWORD mode = 0;
    switch (GetFileType(output)) {
    case FILE_TYPE_PIPE:
    case FILE_TYPE_DISK:
        m_hBytes = output;
        break;
    case FILE_TYPE_CHAR:
        // A console handle handed down is no use to a process that is not
        // attached to that console; NUL or a serial port takes bytes.
        if (!GetConsoleMode(output, &mode))
            m_hBytes = output;
        else
            IgnoreConsoleSignals();  // attached from the start (as Wine attaches it)
        break;
    default:
        break;
    }
}

void CRunOutput::Write(const std::string& text)
{
    if (!m_hBytes) {
        WriteToParentConsole(text);
        return;
    }
    DWORD written = 0;
    // A reader that has gone away loses the rest; the exit code still tells.
    WriteFile(m_hBytes, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void CRunOutput::WriteToParentConsole(const std::string& text)
{
    // Refused with ERROR_ACCESS_DENIED to a process attached to a console
    // already, which then writes to that one and stays attached.
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    if (!attached && GetLastError() != ERROR_ACCESS_DENIED)
        return;  // started from Explorer, a service or a scheduler: nowhere
    // AttachConsole empties the process's list of handlers: the handler
    // goes in after it, every time.
    if (attached)
        IgnoreConsoleSignals();
    {
        CKernelHandle console(NullIfInvalid(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                        nullptr, OPEN_EXISTING, 0, nullptr)));
        const CString wide = WideOfUtf8(text);
        DWORD written = 0;
        if (console.Get())
            WriteConsoleW(console.Get(), wide.GetString(), static_cast<DWORD>(wide.GetLength()),
                          &written, nullptr);
    }
    if (attached)
        FreeConsole();
}
