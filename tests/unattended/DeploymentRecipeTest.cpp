// The README's scripts for Intune, install.cmd and uninstall.cmd, taken from
// README.md as they are written and run by cmd.exe as Intune runs them: the
// program goes into its folder in Program Files, the update runs from there
// with its log in the data folder in ProgramData, an earlier install's copy
// of the program in ProgramData goes, and the script ends with the tool's
// exit code; the uninstall takes the program and the event source's key and
// leaves the data folder whole.
//
// Wine cannot show what the DACLs do: it keeps no ACLs on files and its
// icacls changes nothing, it has no takeown, and every process is as
// SYSTEM is on Windows (it may write Program Files and HKLM). What the
// data folder's DACL and owner are, and that a user cannot write into the
// program's folder, is for Windows to show.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/events/InstalledProgram.h"
#include "tests/unattended/ReadmeBlocks.h"
#include "tests/unattended/UnattendedFixture.h"
#include "tools/printer-sim/UnixHost.h"

namespace {

// The README's ```bat block whose first remark names `name` ("rem
// install.cmd: ..."), as cmd.exe reads it; empty when there is none.
std::string ReadmeScript(const std::string& name)
{
    return ReadmeBlock("bat", "rem " + name + ":", "\r\n");
}

std::wstring DataFolder() { return Environment(L"ProgramData") + L"\\KDX-T36 Firmware Update"; }

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes `folder` with everything in it.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + L"\\" + name);
            else
                DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

void WriteText(const std::wstring& path, const std::string& text)
{
    std::ofstream(Narrow(path), std::ios::binary) << text;
}

class DeploymentRecipe : public Unattended {
protected:
    void SetUp() override
    {
        Unattended::SetUp();
        RemoveTree(InstalledProgramFolder());
        RemoveTree(DataFolder());
        RemoveSourceKey();
    }
    void TearDown() override
    {
        Unattended::TearDown();
        RemoveTree(InstalledProgramFolder());
        RemoveTree(DataFolder());
        RemoveSourceKey();
    }

    // Writes the README's script `name` beside a copy of the tool, as the
    // package holds them, and runs it with cmd.exe to its end; its exit
    // code.
    DWORD RunScript(const std::string& name)
    {
        const std::string script = ReadmeScript(name);
        EXPECT_NE(std::string::npos, script.find("KDX-T36 Firmware Update"))
            << "no " << name << " in README.md";
        const std::string package = std::string(KDX_LOG_FOLDER) + "/package";
        CreateDirectoryW(DosPathOfUnixPath(package).c_str(), nullptr);
        std::ofstream(package + "/" + name, std::ios::binary) << script;
        EXPECT_TRUE(CopyFileW(ToolExecutablePath().c_str(),
                              DosPathOfUnixPath(package + "/kdx-update.exe").c_str(), FALSE));
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        const std::wstring path = DosPathOfUnixPath(package + "/" + name);
        Start(L"/c \"" + path + L"\"", std::wstring(system) + L"\\cmd.exe");
        if (!tool || !tool->Started())
            return STILL_ACTIVE;
        EXPECT_TRUE(tool->Ended(RUN_MS));
        return tool->ExitCode();
    }

    std::vector<std::string> UpToDateSteps()
    {
        return {"start update tool=1.0.1.0", PrinterLine(0x2521), "up-to-date 1106", "exit 2"};
    }
};

TEST_F(DeploymentRecipe, TheInstallPutsTheProgramInProgramFilesAndItsLogInProgramData)
{
    ASSERT_FALSE(Exists(InstalledProgramFolder()));
    ASSERT_FALSE(Exists(DataFolder()));

    // Up to date: the install ends with 2, which Intune is told is a success.
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2521)));
    EXPECT_EQ(2u, RunScript("install.cmd"));
    EXPECT_EQ("Iv", Commands());

    const std::wstring program = InstalledProgramFolder() + L"\\kdx-update.exe";
    EXPECT_TRUE(Exists(program));
    EXPECT_FALSE(Exists(DataFolder() + L"\\kdx-update.exe")) << "a program in ProgramData";
    const std::string log = FileText(DataFolder() + L"\\update.log");
    ASSERT_FALSE(log.empty()) << "no log in the data folder";
    EXPECT_EQ(UpToDateSteps(), LogSteps(log));
    // The installed program's run, as SYSTEM's on Windows, points the event
    // source at itself.
    EXPECT_EQ(Narrow(program), Narrow(SourceMessageFile()));
}

TEST_F(DeploymentRecipe, TheInstallKeepsAnEarlierDataFolderButNotItsProgram)
{
    // As the earlier recipe left it: the program and its log in ProgramData.
    ASSERT_TRUE(CreateDirectoryW(DataFolder().c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(ToolExecutablePath().c_str(),
                          (DataFolder() + L"\\kdx-update.exe").c_str(), FALSE));
    const std::string earlier = "2026-12-19T00:41:02.123Z start update tool=1.0.0.0\r\n";
    WriteText(DataFolder() + L"\\update.log", earlier);

    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2521)));
    EXPECT_EQ(2u, RunScript("install.cmd"));

    EXPECT_FALSE(Exists(DataFolder() + L"\\kdx-update.exe")) << "the earlier program stays";
    EXPECT_TRUE(Exists(InstalledProgramFolder() + L"\\kdx-update.exe"));
    const std::string log = FileText(DataFolder() + L"\\update.log");
    ASSERT_EQ(0u, log.find(earlier)) << "the earlier log is gone";
    std::vector<std::string> steps = UpToDateSteps();
    steps.insert(steps.begin(), "start update tool=1.0.0.0");
    EXPECT_EQ(steps, LogSteps(log));
}

// On 64-bit Windows the scripts install into ProgramFiles(x86), where the
// program looks for itself (FOLDERID_ProgramFilesX86), whichever cmd.exe
// runs them: a 32-bit one, whose ProgramFiles is that folder too, or a
// 64-bit one, whose ProgramFiles is another. Wine's 64-bit prefix (the tests
// of the 64-bit build) defines ProgramFiles(x86) as 64-bit Windows does, and
// this program and its cmd.exe are 64-bit: the second case. Wine's 32-bit
// prefix has no ProgramFiles(x86); there the test defines it and the scripts
// see it as a 32-bit cmd.exe on 64-bit Windows does (Wine then gives the
// child the same ProgramFiles, as WOW64 does), the parentheses of its path
// included, and that a 64-bit cmd.exe takes it all the same is for Windows
// (or the 64-bit build) to show.
TEST_F(DeploymentRecipe, OnSixtyFourBitWindowsTheScriptsUseProgramFilesX86)
{
    const std::wstring programFiles = Environment(L"ProgramFiles") + L"\\KDX-T36 Firmware Update";
    std::wstring x86 = Environment(L"ProgramFiles(x86)");
    const bool definedHere = x86.empty();
    if (definedHere) {
        x86 = Environment(L"ProgramFiles") + L" (x86)";
        CreateDirectoryW(x86.c_str(), nullptr);
        ASSERT_TRUE(SetEnvironmentVariableW(L"ProgramFiles(x86)", x86.c_str()));
    }
    const std::wstring folder = x86 + L"\\KDX-T36 Firmware Update";
    ASSERT_EQ(folder, InstalledProgramFolder());
    ASSERT_NE(folder, programFiles);

    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2521)));
    EXPECT_EQ(2u, RunScript("install.cmd"));
    EXPECT_TRUE(Exists(folder + L"\\kdx-update.exe"));
    EXPECT_FALSE(Exists(programFiles));
    EXPECT_EQ(UpToDateSteps(), LogSteps(FileText(DataFolder() + L"\\update.log")));

    EXPECT_EQ(0u, RunScript("uninstall.cmd"));
    EXPECT_FALSE(Exists(folder));
    RemoveTree(folder);
    if (definedHere) {
        SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr);
        RemoveDirectoryW(x86.c_str());
    }
}

TEST_F(DeploymentRecipe, TheUninstallTakesTheProgramAndTheSourceAndLeavesTheData)
{
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2521)));
    ASSERT_EQ(2u, RunScript("install.cmd"));
    ASSERT_TRUE(Exists(InstalledProgramFolder() + L"\\kdx-update.exe"));
    ASSERT_NE(L"(missing)", SourceMessageFile());
    // A stand-in for the record of pending power cycles, in its own folder.
    const std::wstring record = DataFolder() + L"\\record";
    ASSERT_TRUE(CreateDirectoryW(record.c_str(), nullptr));
    WriteText(record + L"\\pending", "sim0001\r\n");
    const std::string log = FileText(DataFolder() + L"\\update.log");

    EXPECT_EQ(0u, RunScript("uninstall.cmd"));
    EXPECT_FALSE(Exists(InstalledProgramFolder()));
    EXPECT_EQ(L"(missing)", SourceMessageFile());
    EXPECT_EQ("sim0001\r\n", FileText(record + L"\\pending"));
    EXPECT_EQ(log, FileText(DataFolder() + L"\\update.log"));

    // Again, with nothing left to take: still a success.
    EXPECT_EQ(0u, RunScript("uninstall.cmd"));
    EXPECT_EQ("sim0001\r\n", FileText(record + L"\\pending"));
}

}  // namespace
