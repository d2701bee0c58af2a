// kdx-printer-sim.exe as people use it: it plugs itself in, answers, restarts
// with the new version after a complete transfer, tells each conversation on
// stdout and unplugs itself on --quit; --power-cycle dates its arrival anew
// and keeps its version, --device-change touches no device. And the
// device-change broadcast that it sends reaches a top-level window (this one
// needs an X display).
#include <gtest/gtest.h>

#include <string>

#include "framework/ScopedHandle.h"
#include "printer/FirmwareImage.h"
#include "printer/PrinterProtocol.h"
#include "tests/support/NullObserver.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "tools/printer-sim/UnixHost.h"
#include "usb/CUsb580.h"
#include "usb/DeviceArrival.h"

namespace {

// Generous limits for things that take a fraction of a second.
constexpr DWORD APPEAR_MS = 20000;
constexpr DWORD END_MS = 20000;
constexpr DWORD POLL_MS = 20;

// Counts the polls' pauses, not the time, unlike tests/support/Eventually.h:
// a poll that opens the printer just as it drops off for its restart can wait
// out the channel's read limit (30 s), which must not use up the wait.
template <typename Condition>
bool Eventually(Condition condition, DWORD limitMs)
{
    for (DWORD waited = 0;; waited += POLL_MS) {
        if (condition())
            return true;
        if (waited >= limitMs)
            return false;
        Sleep(POLL_MS);
    }
}

// 0 when no printer answers.
uint16_t VersionOfTheAttachedPrinter()
{
    CUsb580 channel;
    PrinterVersionInfo info = {};
    if (channel.Open() != 1 || ReadPrinterVersion(channel, info) != 1)
        return 0;
    return info.firmwareVersion;
}

// A program started with its stdout and stderr into a pipe that is read
// when it has ended.
class Program {
public:
    explicit Program(const std::wstring& arguments)
    {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        if (!CreatePipe(&m_hOutput, &m_hChildOutput, &inherit, 1 << 16))
            return;
        SetHandleInformation(m_hOutput, HANDLE_FLAG_INHERIT, 0);
        const std::wstring program = DosPathOfUnixPath(PRINTER_SIM_PROGRAM);
        std::wstring commandLine = L"kdx-printer-sim.exe " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = m_hChildOutput;
        startup.hStdError = m_hChildOutput;
        PROCESS_INFORMATION process = {};
        if (CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                           nullptr, nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            m_hProcess = process.hProcess;
        }
    }
    ~Program()
    {
        if (m_hProcess) {
            if (WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_hProcess, 1);
            CloseHandle(m_hProcess);
        }
        CloseAndEmpty<CloseKernelHandle>(m_hChildOutput);
        CloseAndEmpty<CloseKernelHandle>(m_hOutput);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_hProcess != nullptr; }

    // The exit code once the program has ended, or -1.
    int Wait(DWORD limitMs)
    {
        DWORD code = 0;
        if (!m_hProcess || WaitForSingleObject(m_hProcess, limitMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(m_hProcess, &code))
            return -1;
        return static_cast<int>(code);
    }

    // Everything it wrote; call after Wait.
    std::string Output()
    {
        CloseAndEmpty<CloseKernelHandle>(m_hChildOutput);  // or the read never sees the end
        std::string output;
        char buffer[4096];
        DWORD count = 0;
        while (ReadFile(m_hOutput, buffer, sizeof(buffer), &count, nullptr) && count)
            output.append(buffer, count);
        return output;
    }

private:
    HANDLE m_hProcess = nullptr;
    HANDLE m_hOutput = nullptr;
    HANDLE m_hChildOutput = nullptr;
};

// A hidden top-level window that counts the device-change broadcasts.
class DeviceChangeWindow {
public:
    DeviceChangeWindow()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"DeviceChangeCounter";
        RegisterClassW(&windowClass);
        m_hWnd = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10,
                                 10, nullptr, nullptr, windowClass.hInstance, nullptr);
        s_changes = 0;
    }
    ~DeviceChangeWindow()
    {
        if (m_hWnd)
            DestroyWindow(m_hWnd);
    }
    DeviceChangeWindow(const DeviceChangeWindow&) = delete;
    DeviceChangeWindow& operator=(const DeviceChangeWindow&) = delete;

    bool Exists() const { return m_hWnd != nullptr; }
    int Changes()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        return s_changes;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DEVICECHANGE && wParam == 7 /* DBT_DEVNODES_CHANGED */) {
            ++s_changes;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_hWnd = nullptr;
    static int s_changes;
};

int DeviceChangeWindow::s_changes = 0;

TEST(SimulatorProgram, RestartsWithTheNewVersionAfterATransferAndUnplugsOnQuit)
{
    DeviceChangeWindow window;
    ASSERT_TRUE(window.Exists()) << "creating a window needs an X display (DISPLAY)";
    Program simulator(L"--version 0x2000 --version-after-update 0x2521 --restart-delay 100");
    ASSERT_TRUE(simulator.Started());

    ASSERT_TRUE(Eventually([] { return VersionOfTheAttachedPrinter() == 0x2000; }, APPEAR_MS));
    EXPECT_TRUE(Eventually([&] { return window.Changes() >= 1; }, APPEAR_MS));
    {
        CUsb580 channel;
        ASSERT_EQ(channel.Open(), 1);
        NullObserver observer;
        ASSERT_EQ(TransferFirmware(&observer, channel, theFirmwareImage.data,
                                   theFirmwareImage.headerParameter, theFirmwareImage.modelId),
                  1);
    }
    // The broadcast of its plug after the restart first: a version query
    // that reaches the printer between the transfer's end and its drop-off
    // gets no answer and waits out the channel's read limit (30 s).
    EXPECT_TRUE(Eventually([&] { return window.Changes() >= 2; }, APPEAR_MS));
    EXPECT_TRUE(Eventually([] { return VersionOfTheAttachedPrinter() == 0x2521; }, APPEAR_MS));

    Program quit(L"--quit");
    EXPECT_EQ(quit.Wait(END_MS), 0);
    EXPECT_EQ(simulator.Wait(END_MS), 0);
    CUsb580 channel;
    EXPECT_EQ(channel.Open(), 0) << "the simulator left its device behind";

    const std::string output = simulator.Output();
    EXPECT_NE(output.find("plugged in SIM0001: model 0x0580, firmware 0x2000"), std::string::npos)
        << output;
    EXPECT_NE(output.find("ESC v: model 0x0580, firmware 0x2000"), std::string::npos);
    EXPECT_NE(output.find("ESC i: header 02 80 0A 00 00 00 0C 00 00 00 00 00 80 05"),
              std::string::npos);
    EXPECT_NE(output.find("ESC b: 12288 blocks"), std::string::npos);
    EXPECT_NE(output.find("transfer complete: restarting"), std::string::npos);
    EXPECT_NE(output.find("plugged in SIM0001: model 0x0580, firmware 0x2521"), std::string::npos);
    EXPECT_NE(output.find("unplugged, stopping"), std::string::npos);
}

// The arrival date of the simulator's printer, 0 when none is kept.
ULONGLONG ArrivalOfTheSimulatedPrinter()
{
    FILETIME arrival = {};
    if (!DeviceLastArrival(L"\\\\?\\usb#vid_1f3c&pid_0d28#sim0001#"
                           L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
                           arrival))
        return 0;
    return static_cast<ULONGLONG>(arrival.dwHighDateTime) << 32 | arrival.dwLowDateTime;
}

TEST(SimulatorProgram, APowerCycleDatesItsArrivalAnewAndADeviceChangeDoesNot)
{
    DeviceChangeWindow window;
    ASSERT_TRUE(window.Exists()) << "creating a window needs an X display (DISPLAY)";
    Program simulator(L"--version 0x2000");
    ASSERT_TRUE(simulator.Started());
    ASSERT_TRUE(Eventually([] { return VersionOfTheAttachedPrinter() == 0x2000; }, APPEAR_MS));
    ASSERT_TRUE(Eventually([&] { return window.Changes() >= 1; }, APPEAR_MS));
    const ULONGLONG plugged = ArrivalOfTheSimulatedPrinter();
    ASSERT_NE(plugged, 0u);

    Program change(L"--device-change");
    EXPECT_EQ(change.Wait(END_MS), 0);
    EXPECT_TRUE(Eventually([&] { return window.Changes() >= 2; }, APPEAR_MS));
    EXPECT_EQ(plugged, ArrivalOfTheSimulatedPrinter());

    Sleep(20);  // past the clock's resolution
    Program cycle(L"--power-cycle --instance SIM0001");
    EXPECT_EQ(cycle.Wait(END_MS), 0);
    EXPECT_TRUE(Eventually([&] { return window.Changes() >= 3; }, APPEAR_MS));
    EXPECT_GT(ArrivalOfTheSimulatedPrinter(), plugged);
    EXPECT_EQ(VersionOfTheAttachedPrinter(), 0x2000) << "a power cycle changes no version";

    Program quit(L"--quit");
    EXPECT_EQ(quit.Wait(END_MS), 0);
    EXPECT_EQ(simulator.Wait(END_MS), 0);
    EXPECT_NE(simulator.Output().find("power cycled: firmware 0x2000"), std::string::npos);
}

TEST(SimulatorProgram, QuitOrAPowerCycleWithoutARunningSimulatorSaysSo)
{
    for (const wchar_t* arguments : {L"--quit", L"--power-cycle"}) {
        SCOPED_TRACE(arguments);
        Program signal(arguments);
        EXPECT_EQ(signal.Wait(END_MS), 1);
        EXPECT_NE(signal.Output().find("no simulated printer is running"), std::string::npos);
    }
}

TEST(SimulatorProgram, RejectsAnUnknownOption)
{
    Program wrong(L"--colour blue");
    EXPECT_EQ(wrong.Wait(END_MS), 2);
    EXPECT_NE(wrong.Output().find("usage:"), std::string::npos);
}

}  // namespace
