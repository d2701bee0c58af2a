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
    ~ToolProcess();  // terminates it if it still runs, and waits for its end
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool Started() const { return m_hProcess != nullptr; }
    DWORD Id() const { return m_dwProcessId; }
    // Whether the process has ended, waiting up to `limitMs` for it.
    bool Ended(DWORD limitMs) const;

    // The MF_* state of the Close item (SC_CLOSE) of the system menu of
    // `dialog`, a window of this process; 0xFFFFFFFF when it cannot be read.
    // Only the owning process can read a menu, so the first call loads a
    // small probe library into the tool, whose procedure reads it there.
    UINT CloseItemState(HWND dialog);

private:
    // Runs `procedure` (an address in the tool) on a thread of the tool and
    // returns its exit code, or 0xFFFFFFFF.
    DWORD RunInTool(LPTHREAD_START_ROUTINE procedure, LPVOID parameter) const;
    bool LoadProbe();

    HANDLE m_hProcess = nullptr;
    DWORD m_dwProcessId = 0;
    LPTHREAD_START_ROUTINE m_pReadCloseItem = nullptr;  // in the tool, once loaded
};
