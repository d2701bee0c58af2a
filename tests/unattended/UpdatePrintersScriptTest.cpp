// deploy/update-printers.cmd, the install command of the printers' update,
// run by cmd.exe as Intune and Configuration Manager run it, against the
// program where its own app installs it: every attached printer's part in
// the log of the data folder, the tool's exit code passed on whole (1618
// too, past cmd.exe's old 8 bits), a printer switched on while the install
// waits updated all the same, and its own code, 30, where the program is
// not installed.
#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "framework/ScopedHandle.h"
#include "tests/events/InstalledProgram.h"
#include "tests/unattended/DeployFiles.h"
#include "tests/unattended/UnattendedFixture.h"
#include "tools/printer-sim/UnixHost.h"

namespace {

std::wstring DataFolder() { return Environment(L"ProgramData") + L"\\KDX-T36 Firmware Update"; }
std::wstring InstalledTool() { return InstalledProgramFolder() + L"\\kdx-update.exe"; }

// The single-instance mark of the tool, as ui/CTQ58xKuvellaUpdateDlg.cpp
// names it: held, every run in this session ends with 1618 at once.
const wchar_t INSTANCE_MARK[] = L"Firmware Update Tool For TQ-580";

// Ends every kdx-update.exe of this prefix: ToolProcess ends the cmd.exe
// that it started, not the program that the script started in turn.
void EndScriptsPrograms()
{
    CKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"kdx-update.exe") != 0)
            continue;
        CKernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (process.Get() && TerminateProcess(process.Get(), 1))
            WaitForSingleObject(process.Get(), 10000);
    }
}

void RemoveFolderAndFiles(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

class UpdatePrintersScript : public Unattended {
protected:
    void SetUp() override
    {
        Unattended::SetUp();
        TearDownInstall();
    }
    void TearDown() override
    {
        Unattended::TearDown();
        EndScriptsPrograms();
        TearDownInstall();
        RemoveSourceKey();
    }
    void TearDownInstall()
    {
        RemoveFolderAndFiles(InstalledProgramFolder());
        RemoveFolderAndFiles(DataFolder());
    }
    // The program and its data folder, as the program's app leaves them.
    void Install()
    {
        ASSERT_TRUE(CreateDirectoryW(InstalledProgramFolder().c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(ToolExecutablePath().c_str(), InstalledTool().c_str(), FALSE));
        ASSERT_TRUE(CreateDirectoryW(DataFolder().c_str(), nullptr));
    }
    // Starts deploy/update-printers.cmd with cmd.exe, as the deployment
    // systems start an install command.
    void StartScript()
    {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        Start(L"/c \"" + DeployFilePath("update-printers.cmd") + L"\"",
              std::wstring(system) + L"\\cmd.exe");
    }
    DWORD RunScript()
    {
        StartScript();
        if (!tool || !tool->Started())
            return STILL_ACTIVE;
        EXPECT_TRUE(tool->Ended(RUN_MS));
        return tool->ExitCode();
    }
    std::vector<std::string> LoggedSteps() { return LogSteps(FileText(DataFolder() + L"\\update.log")); }
};

TEST_F(UpdatePrintersScript, UpdatesEveryPrinterWithTheInstalledProgramAndEndsWithItsCode)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2521)));
    SimulatedPrinter second;
    ASSERT_TRUE(second.Plug(L"SIM0002"));
    second.Configure(PrinterAt(0x2521));

    EXPECT_EQ(2u, RunScript());
    const std::vector<std::string> steps = LoggedSteps();
    ASSERT_FALSE(steps.empty()) << "no log in the data folder";
    EXPECT_EQ("start update tool=1.0.1.0", steps.front());
    EXPECT_EQ("exit 2", steps.back());
    size_t results = 0;
    for (const std::string& step : steps)
        results += step.rfind("result serial=", 0) == 0 ? 1 : 0;
    EXPECT_EQ(2u, results) << "not every printer's part: /all";
    EXPECT_EQ(std::string::npos, Commands().find_first_not_of("Iv")) << "more than queries";
    EXPECT_NE("", second.Received().commands);
    EXPECT_EQ(std::string::npos, second.Received().commands.find_first_not_of("Iv"));
}

TEST_F(UpdatePrintersScript, APrinterSwitchedOnWhileTheInstallWaitsIsUpdatedAllTheSame)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(StartScript());
    ASSERT_TRUE(tool && tool->Started());
    EXPECT_FALSE(tool->Ended(3000)) << "it did not wait for a printer";
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2521)));
    SimulatedPrinter::BroadcastDeviceChange();
    ASSERT_TRUE(tool->Ended(RUN_MS));
    EXPECT_EQ(2u, tool->ExitCode());
    EXPECT_NE("", Commands());
    EXPECT_EQ(std::string::npos, Commands().find_first_not_of("Iv")) << "more than queries";
}

TEST_F(UpdatePrintersScript, PassesOnAnExitCodeBeyondEightBits)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2520)));
    CKernelHandle mark(CreateMutexW(nullptr, TRUE, INSTANCE_MARK));
    ASSERT_TRUE(mark.Get() && GetLastError() != ERROR_ALREADY_EXISTS);
    EXPECT_EQ(1618u, RunScript());
    EXPECT_EQ("", Commands());
}

TEST_F(UpdatePrintersScript, EndsWith30WhereTheProgramIsNotInstalled)
{
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2520)));
    EXPECT_EQ(30u, RunScript());
    EXPECT_EQ("", Commands());
}

}  // namespace
