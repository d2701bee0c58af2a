// The deployment's install.cmd and uninstall.cmd (deploy/), as the package
// holds them beside a copy of the tool, run by cmd.exe as Intune and
// Configuration Manager run them, into a prefix without an install: the
// install puts the program, the data folder, the record's key and the event
// source in place and sends nothing to a printer (the printer's update is
// an app of its own); the uninstall takes the program and the event source
// and leaves the data folder and the record; each ends with the tool's exit
// code.
//
// Wine cannot show what the security of the folders does: it keeps none
// given at creation and enforces no ACL, and every process is as SYSTEM is
// on Windows (tests/install shows the security that the data folder is made
// with, through the import slots).
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/events/InstalledProgram.h"
#include "tests/install/InstallPlaces.h"
#include "tests/unattended/UnattendedFixture.h"
#include "tools/printer-sim/UnixHost.h"

namespace {

constexpr DWORD DATA_FOLDER_FAILED = 22;

std::string ScriptText(const std::string& name)
{
    std::ifstream file(std::string(KDX_DEPLOY_FOLDER) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class DeploymentRecipe : public Unattended {
protected:
    void SetUp() override
    {
        Unattended::SetUp();
        RemoveInstall();
    }
    void TearDown() override
    {
        Unattended::TearDown();
        RemoveInstall();
    }

    // Copies the deployment's script `name` beside a copy of the tool, as
    // the package holds them, and runs it with cmd.exe to its end; its exit
    // code.
    DWORD RunScript(const std::string& name)
    {
        const std::string script = ScriptText(name);
        EXPECT_NE(std::string::npos, script.find("kdx-update.exe")) << "no deploy/" << name;
        const std::string package = std::string(KDX_LOG_FOLDER) + "/deployment-package";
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
};

TEST_F(DeploymentRecipe, TheInstallPutsTheProgramAndItsPlacesInPlaceAndLeavesThePrinter)
{
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2520)));
    EXPECT_EQ(0u, RunScript("install.cmd"));
    EXPECT_EQ("", Commands()) << "the install spoke to the printer";

    EXPECT_EQ(FileText(ToolExecutablePath()), FileText(InstalledProgramPath()));
    EXPECT_TRUE(IsRealFolder(TestDataFolder()));
    EXPECT_TRUE(RecordKeyExists());
    EXPECT_EQ(Narrow(InstalledProgramPath()), Narrow(SourceMessageFile()));
}

// A failure reaches the deployment system as the tool's own code: here a
// link under the data folder's name, which the install never follows.
TEST_F(DeploymentRecipe, TheInstallEndsWithTheToolsCode)
{
    const std::wstring target = Environment(L"TEMP") + L"\\kdx-deployment-target";
    CreateDirectoryW(target.c_str(), nullptr);
    std::string unixData = WinePrefixUnixPath() + "/drive_c/" + Narrow(TestDataFolder().substr(3));
    std::string unixTarget = WinePrefixUnixPath() + "/drive_c/" + Narrow(target.substr(3));
    for (std::string* path : {&unixData, &unixTarget})
        for (char& c : *path)
            if (c == '\\')
                c = '/';
    ASSERT_TRUE(MakeSymbolicLink(unixTarget, unixData));

    EXPECT_EQ(DATA_FOLDER_FAILED, RunScript("install.cmd"));
    EXPECT_TRUE(RemoveUnixPath(unixData));
    RemoveDirectoryW(target.c_str());
}

TEST_F(DeploymentRecipe, TheUninstallTakesTheProgramAndTheSourceAndLeavesTheData)
{
    ASSERT_EQ(0u, RunScript("install.cmd"));
    WriteFileText(TestDataFolder() + L"\\update.log", "an update's log\r\n");

    EXPECT_EQ(0u, RunScript("uninstall.cmd"));
    EXPECT_FALSE(Exists(InstalledProgramFolder()));
    EXPECT_EQ(L"(missing)", SourceMessageFile());
    EXPECT_TRUE(RecordKeyExists());
    EXPECT_EQ("an update's log\r\n", FileText(TestDataFolder() + L"\\update.log"));

    // Again, with nothing left to take: still a success.
    EXPECT_EQ(0u, RunScript("uninstall.cmd"));
    EXPECT_TRUE(RecordKeyExists());
}

}  // namespace
