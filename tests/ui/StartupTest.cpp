// Start-up of the real tool: one copy at a time. A second copy brings the
// first one's window forward (restoring it when minimised) and ends without
// a window of its own; a copy that finds the mark of a running copy but no
// window ends silently.
#include <gtest/gtest.h>

#include <string>

#include "framework/ScopedHandle.h"
#include "tests/support/WindowTestHelpers.h"

namespace {

constexpr DWORD BOUND_MS = 60000;  // against hanging only
const wchar_t INSTANCE[] = L"Firmware Update Tool For TQ-580";

std::wstring ToolPath()
{
    std::string unixPath = KDX_UPDATE_EXE;
    std::wstring path = L"Z:";
    for (char c : unixPath)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

// A started copy of the tool; ended on every path.
class ToolProcess {
public:
    ToolProcess()
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        std::wstring commandLine = L"\"" + ToolPath() + L"\"";
        m_started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &m_info);
    }
    ~ToolProcess()
    {
        if (!m_started)
            return;
        if (!Ended(0)) {
            if (HWND w = MainWindow())
                PostMessageW(w, WM_CLOSE, 0, 0);
            if (!Ended(BOUND_MS))
                TerminateProcess(m_info.hProcess, 1);
        }
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool Started() const { return m_started; }
    bool Ended(DWORD milliseconds) const
    {
        return WaitForSingleObject(m_info.hProcess, milliseconds) == WAIT_OBJECT_0;
    }
    DWORD ExitCode() const
    {
        DWORD code = 0;
        GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }
    // This copy's window with the instance property, or null.
    HWND MainWindow() const
    {
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == m_info.dwProcessId && GetPropW(w, INSTANCE))
                return w;
        }
        return nullptr;
    }
    HWND WaitForMainWindow() const
    {
        const ULONGLONG begin = GetTickCount64();
        HWND w = nullptr;
        while (!(w = MainWindow()) && !Ended(0) && GetTickCount64() - begin < BOUND_MS)
            Sleep(20);
        return w;
    }

private:
    PROCESS_INFORMATION m_info = {};
    BOOL m_started = FALSE;
};

int WindowsWithTheProperty()
{
    int count = 0;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        count += GetPropW(w, INSTANCE) ? 1 : 0;
    return count;
}

TEST(Startup, ASecondCopyRestoresAndActivatesTheFirstAndEnds)
{
    ToolProcess first;
    ASSERT_TRUE(first.Started());
    HWND dialog = first.WaitForMainWindow();
    ASSERT_NE(nullptr, dialog);

    ShowWindow(dialog, SW_MINIMIZE);
    CPlainWnd elsewhere;  // something else in front meanwhile
    ShowWindow(elsewhere.m_hWnd, SW_SHOW);
    SetForegroundWindow(elsewhere.m_hWnd);
    ASSERT_TRUE(IsIconic(dialog));
    ASSERT_NE(dialog, GetForegroundWindow());

    ToolProcess second;
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(second.Ended(BOUND_MS));
    EXPECT_EQ(0u, second.ExitCode());

    EXPECT_FALSE(IsIconic(dialog));
    EXPECT_EQ(dialog, GetForegroundWindow());
    EXPECT_EQ(1, WindowsWithTheProperty());
    EXPECT_FALSE(first.Ended(0));

    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(first.Ended(BOUND_MS));
}

TEST(Startup, ACopyThatFindsTheMutexButNoWindowEndsSilently)
{
    // As while the running copy is still starting, or already closing.
    // Closed on every path: a mark left behind by a failed assertion would
    // have every later copy of the tool take itself for the second one.
    CKernelHandle mark(CreateMutexW(nullptr, TRUE, INSTANCE));
    ASSERT_NE(nullptr, mark.Get());
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());

    ToolProcess copy;
    ASSERT_TRUE(copy.Started());
    EXPECT_TRUE(copy.Ended(BOUND_MS));
    EXPECT_EQ(0, WindowsWithTheProperty());
}

}  // namespace
