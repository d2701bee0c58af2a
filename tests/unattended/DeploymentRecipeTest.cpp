// The README's install script for Intune, taken from README.md as it is
// written and run by cmd.exe as Intune runs it, on a PC where the tool's
// folder does not exist yet: the tool is put in its folder, the update runs
// from there with its log beside it, and the script ends with the tool's
// exit code.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unattended/UnattendedFixture.h"
#include "tools/printer-sim/UnixHost.h"

namespace {

// The README's one ```bat block, its indent taken off, with "\r\n" lines;
// empty when there is none.
std::string InstallScript()
{
    const std::string readme = FileText(DosPathOfUnixPath(KDX_README));
    const std::string open = "   ```bat\n";
    const size_t start = readme.find(open);
    const size_t end = readme.find("   ```\n", start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    std::string script;
    std::istringstream lines(readme.substr(start + open.size(), end - start - open.size()));
    for (std::string line; std::getline(lines, line);)
        script += (line.compare(0, 3, "   ") == 0 ? line.substr(3) : line) + "\r\n";
    return script;
}

std::wstring ProgramData()
{
    wchar_t folder[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"ProgramData", folder, MAX_PATH);
    return folder;
}

void RemoveToolFolder(const std::wstring& folder)
{
    DeleteFileW((folder + L"\\kdx-update.exe").c_str());
    DeleteFileW((folder + L"\\update.log").c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(Unattended, TheReadmesInstallScriptPutsTheToolInItsFolderAndEndsWithItsExitCode)
{
    const std::string script = InstallScript();
    ASSERT_NE(std::string::npos, script.find("kdx-update.exe")) << "no install script in README.md";
    const std::string package = std::string(KDX_LOG_FOLDER) + "/package";
    CreateDirectoryW(DosPathOfUnixPath(package).c_str(), nullptr);
    std::ofstream(package + "/install.cmd", std::ios::binary) << script;
    ASSERT_TRUE(CopyFileW(ToolExecutablePath().c_str(),
                          DosPathOfUnixPath(package + "/kdx-update.exe").c_str(), FALSE));
    const std::wstring folder = ProgramData() + L"\\KDX-T36 Firmware Update";
    RemoveToolFolder(folder);
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str()));

    // Up to date: the install ends with 2, which Intune is told is a success.
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2521)));
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring install = DosPathOfUnixPath(package + "/install.cmd");
    ASSERT_NO_FATAL_FAILURE(Start(L"/c \"" + install + L"\"", std::wstring(system) + L"\\cmd.exe"));
    ASSERT_TRUE(tool->Ended(RUN_MS));
    EXPECT_EQ(2u, tool->ExitCode());
    EXPECT_EQ("Iv", Commands());

    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\kdx-update.exe").c_str()));
    const std::string log = FileText(folder + L"\\update.log");
    ASSERT_FALSE(log.empty()) << "no log beside the tool";
    EXPECT_EQ((std::vector<std::string>{"start update tool=1.0.1.0", PrinterLine(0x2521),
                                        "up-to-date 1106", "exit 2"}),
              LogSteps(log));
    RemoveToolFolder(folder);
}

}  // namespace
