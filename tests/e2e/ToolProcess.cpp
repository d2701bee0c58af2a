#include "tests/e2e/ToolProcess.h"

#include "tools/printer-sim/UnixHost.h"

namespace {

// A terminated process may take a moment to be gone from the Wine server.
constexpr DWORD TERMINATION_WAIT_MS = 10000;
constexpr DWORD REMOTE_CALL_LIMIT_MS = 5000;
constexpr DWORD NO_RESULT = 0xFFFFFFFF;

// Memory in another process, freed on every path.
class RemoteMemory {
public:
    RemoteMemory(HANDLE process, SIZE_T size)
        : m_hProcess(process),
          m_pAddress(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE))
    {
    }
    ~RemoteMemory()
    {
        if (m_pAddress)
            VirtualFreeEx(m_hProcess, m_pAddress, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    LPVOID Address() const { return m_pAddress; }

private:
    HANDLE m_hProcess;
    LPVOID m_pAddress;
};

// A library loaded into this process for the guard's lifetime.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::wstring& path) : m_hModule(LoadLibraryW(path.c_str())) {}
    ~LoadedLibrary()
    {
        if (m_hModule)
            FreeLibrary(m_hModule);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    HMODULE Handle() const { return m_hModule; }

private:
    HMODULE m_hModule;
};

BYTE* AddressOf(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<BYTE*>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace

std::wstring ToolExecutablePath() { return DosPathOfUnixPath(KDX_UPDATE_EXE); }

ToolProcess::ToolProcess()
{
    const std::wstring program = ToolExecutablePath();
    if (program.empty())
        return;
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return;
    CloseHandle(process.hThread);
    m_hProcess = process.hProcess;
    m_dwProcessId = process.dwProcessId;
}

ToolProcess::~ToolProcess()
{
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

UINT ToolProcess::CloseItemState(HWND dialog)
{
    if (!m_pReadCloseItem && !LoadProbe())
        return NO_RESULT;
    return RunInTool(m_pReadCloseItem, dialog);
}

DWORD ToolProcess::RunInTool(LPTHREAD_START_ROUTINE procedure, LPVOID parameter) const
{
    HANDLE thread = CreateRemoteThread(m_hProcess, nullptr, 0, procedure, parameter, 0, nullptr);
    if (!thread)
        return NO_RESULT;
    DWORD result = NO_RESULT;
    if (WaitForSingleObject(thread, REMOTE_CALL_LIMIT_MS) != WAIT_OBJECT_0 ||
        !GetExitCodeThread(thread, &result))
        result = NO_RESULT;
    CloseHandle(thread);
    return result;
}

// kernel32 lies at the same address in every process of a session, so its
// LoadLibraryW serves as the remote thread's procedure; the probe's
// procedure lies at the same offset from the probe's base in both processes.
bool ToolProcess::LoadProbe()
{
    const std::wstring probe = DosPathOfUnixPath(KDX_CLOSE_ITEM_PROBE);
    LoadedLibrary local(probe);
    BYTE* const localRead = AddressOf(local.Handle(), "ReadCloseItemState");
    const auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        AddressOf(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW"));
    const SIZE_T pathBytes = (probe.size() + 1) * sizeof(wchar_t);
    RemoteMemory path(m_hProcess, pathBytes);
    if (!localRead || !loadLibrary || !path.Address() ||
        !WriteProcessMemory(m_hProcess, path.Address(), probe.c_str(), pathBytes, nullptr))
        return false;
    // A 32-bit process: the module handle fits the thread's exit code.
    const DWORD remoteBase = RunInTool(loadLibrary, path.Address());
    if (remoteBase == 0 || remoteBase == NO_RESULT)
        return false;
    const DWORD offset = static_cast<DWORD>(localRead - reinterpret_cast<BYTE*>(local.Handle()));
    m_pReadCloseItem = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        static_cast<ULONG_PTR>(remoteBase + offset));
    return true;
}
