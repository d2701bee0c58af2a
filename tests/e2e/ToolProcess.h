#pragma once
// kdx-update.exe started as a process of its own, the way a user starts it.
// The object ends the process on every path out of its owner, so that a
// failing test leaves no tool behind to disturb the next one.
#include <windows.h>

#include <string>

// The DOS path (Z:\...) of the kdx-update.exe of this build.
std::wstring ToolExecutablePath();

class ToolProcess {
public:
    ToolProcess();   // starts the tool; Started() tells whether it did
    // Starts the program at `program` (a DOS path) instead, e.g. a copy of
    // the tool.
    explicit ToolProcess(const std::wstring& program);
    // Starts `program` with `arguments` after its quoted name, its standard
    // output a pipe that Output() reads, as a deployment agent starts it.
    ToolProcess(const std::wstring& program, const std::wstring& arguments);
    ~ToolProcess();  // terminates it if it still runs, and waits for its end
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool Started() const { return m_hProcess != nullptr; }
    DWORD Id() const { return m_dwProcessId; }
    // Whether the process has ended, waiting up to `limitMs` for it.
    bool Ended(DWORD limitMs) const;
    // The process's exit code, whole (wine itself would cut it to 8 bits);
    // STILL_ACTIVE while it runs.
    DWORD ExitCode() const;
    // Everything the tool has written to its standard output so far, as
    // bytes; empty unless started with arguments.
    std::string Output();

    // The MF_* state of the Close item (SC_CLOSE) of the system menu of
    // `dialog`, a window of this process; 0xFFFFFFFF when it cannot be read.
    // Only the owning process can read a menu: a small probe library is
    // hooked into the dialog's thread for the call, and answers a query
    // message there. The hook is removed at once, since every message that
    // the thread is sent passes through it while it is in place (enough to
    // keep a busy dialog from ever painting).
    UINT CloseItemState(HWND dialog);

private:
    void Start(const std::wstring& program, const std::wstring& arguments, HANDLE output);

    HANDLE m_hProcess = nullptr;
    HANDLE m_hOutput = nullptr;  // the pipe's read end
    std::string m_output;
    DWORD m_dwProcessId = 0;
    HMODULE m_hProbe = nullptr;  // the probe library, loaded here for the hook
};
