#include "tests/e2e/ToolProcess.h"

#include "tests/e2e/CloseItemQuery.h"
#include "tools/printer-sim/UnixHost.h"

namespace {

// A terminated process may take a moment to be gone from the Wine server.
constexpr DWORD TERMINATION_WAIT_MS = 10000;
constexpr DWORD ANSWER_LIMIT_MS = 5000;
constexpr UINT NO_STATE = 0xFFFFFFFF;
// Far more than a run writes, so that the tool never waits for the reader.
constexpr DWORD OUTPUT_PIPE_SIZE = 65536;

// A hook for the guard's lifetime.
class HookGuard {
public:
    HookGuard(HOOKPROC procedure, HMODULE module, DWORD thread)
        : m_hHook(SetWindowsHookExW(WH_CALLWNDPROC, procedure, module, thread))
    {
    }
    ~HookGuard()
    {
        if (m_hHook)
            UnhookWindowsHookEx(m_hHook);
    }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;
    bool Installed() const { return m_hHook != nullptr; }

private:
    HHOOK m_hHook;
};

}  // namespace

std::wstring ToolExecutablePath() { return DosPathOfUnixPath(KDX_UPDATE_EXE); }

ToolProcess::ToolProcess() : ToolProcess(ToolExecutablePath()) {}

ToolProcess::ToolProcess(const std::wstring& program) { Start(program, L"", nullptr); }

ToolProcess::ToolProcess(const std::wstring& program, const std::wstring& arguments)
{
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&m_hOutput, &write, &inherited, OUTPUT_PIPE_SIZE))
        return;
    SetHandleInformation(m_hOutput, HANDLE_FLAG_INHERIT, 0);
    Start(program, arguments, write);
    CloseHandle(write);  // the tool holds the only write end: its end ends the pipe
}

void ToolProcess::Start(const std::wstring& program, const std::wstring& arguments, HANDLE output)
{
    if (program.empty())
        return;
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
    }
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, output != nullptr, 0,
                        nullptr, nullptr, &startup, &process))
        return;
    CloseHandle(process.hThread);
    m_hProcess = process.hProcess;
    m_dwProcessId = process.dwProcessId;
}

ToolProcess::~ToolProcess()
{
    if (m_hOutput)
        CloseHandle(m_hOutput);
    if (m_hProbe)
        FreeLibrary(m_hProbe);
    if (!m_hProcess)
        return;
    if (WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_hProcess, 1);
        WaitForSingleObject(m_hProcess, TERMINATION_WAIT_MS);
    }
    CloseHandle(m_hProcess);
}

bool ToolProcess::Ended(DWORD limitMs) const
{
    return m_hProcess && WaitForSingleObject(m_hProcess, limitMs) == WAIT_OBJECT_0;
}

DWORD ToolProcess::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (m_hProcess)
        GetExitCodeProcess(m_hProcess, &code);
    return code;
}

std::string ToolProcess::Output()
{
    // Only what is there: a read never waits for the tool.
    DWORD available = 0;
    while (m_hOutput && PeekNamedPipe(m_hOutput, nullptr, 0, nullptr, &available, nullptr) &&
           available > 0) {
        char chunk[4096];
        DWORD got = 0;
        if (!ReadFile(m_hOutput, chunk, available < sizeof(chunk) ? available : sizeof(chunk), &got,
                      nullptr) ||
            got == 0)
            break;
        m_output.append(chunk, got);
    }
    return m_output;
}

UINT ToolProcess::CloseItemState(HWND dialog)
{
    if (!m_hProbe)
        m_hProbe = LoadLibraryW(DosPathOfUnixPath(KDX_CLOSE_ITEM_PROBE).c_str());
    const auto procedure = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
        m_hProbe ? GetProcAddress(m_hProbe, "CloseItemHook") : nullptr));
    const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    if (!procedure || !thread)
        return NO_STATE;
    HookGuard hook(procedure, m_hProbe, thread);
    DWORD_PTR answer = 0;
    if (!hook.Installed() ||
        !SendMessageTimeoutW(dialog, RegisterWindowMessageW(CLOSE_ITEM_QUERY), 0, 0, SMTO_NORMAL,
                             ANSWER_LIMIT_MS, &answer) ||
        !(answer & CLOSE_ITEM_ANSWERED) ||
        (answer & CLOSE_ITEM_STATE_MASK) == CLOSE_ITEM_STATE_MASK)
        return NO_STATE;
    return static_cast<UINT>(answer & CLOSE_ITEM_STATE_MASK);
}
