#include "unattended/RunOutput.h"

#include "framework/ScopedHandle.h"
#include "framework/Utf8.h"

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
        break;
    default:
        break;
    }
}

void CRunOutput::Write(const wchar_t* text)
{
    if (!m_hBytes) {
        WriteToParentConsole(text);
        return;
    }
    const std::string bytes = Utf8Of(text);
    DWORD written = 0;
    // A reader that has gone away loses the rest; the exit code still tells.
    WriteFile(m_hBytes, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void CRunOutput::WriteToParentConsole(const wchar_t* text)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;  // started from Explorer, a service or a scheduler: nowhere
    {
        CKernelHandle console(NullIfInvalid(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                        nullptr, OPEN_EXISTING, 0, nullptr)));
        DWORD written = 0;
        if (console.Get())
            WriteConsoleW(console.Get(), text, static_cast<DWORD>(wcslen(text)), &written,
                          nullptr);
    }
    FreeConsole();
}
