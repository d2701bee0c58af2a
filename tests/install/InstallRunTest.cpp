// The real kdx-update.exe with /install and /uninstall, into the lane's
// prefix: what each puts where, over an earlier install (also one that
// runs), over whatever a user made first under the data folder's name, and
// the log of a later run, which refuses a link in the data folder.
//
// Wine runs every program elevated, keeps no security given to a folder at
// creation (so the data folder that an earlier /install made reads back as
// no folder of ours, and is set aside and made anew at every /install
// here; tests/install/InstallStepsTest.cpp shows it kept, and the security
// it is made with, through the import slots) and enforces no ACL: that a
// user cannot write into the program's or the data folder is for Windows
// to show. Another account's links and junctions cannot be made here
// either: the link below is this account's.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/events/InstalledProgram.h"
#include "tests/install/InstallPlaces.h"
#include "tests/unattended/UnattendedFixture.h"
#include "tools/printer-sim/UnixHost.h"

namespace {

constexpr DWORD NO_PRINTER = 3;
constexpr DWORD BAD_COMMAND_LINE = 64;
constexpr DWORD DATA_FOLDER_FAILED = 22;

// The host's path of `dosPath`, a path on the prefix's drive C:.
std::string UnixPathOf(const std::wstring& dosPath)
{
    std::string path = WinePrefixUnixPath() + "/drive_c/" + Narrow(dosPath.substr(3));
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

class InstallRun : public Unattended {
protected:
    void SetUp() override
    {
        Unattended::SetUp();
        RemoveInstall();
        RemoveTree(Elsewhere());
        ASSERT_TRUE(CreateDirectoryW(Elsewhere().c_str(), nullptr));
    }
    void TearDown() override
    {
        running.reset();
        Unattended::TearDown();
        RemoveInstall();
        RemoveTree(Elsewhere());
    }

    // A folder outside ProgramData, where a link may lead.
    static std::wstring Elsewhere() { return Environment(L"TEMP") + L"\\kdx-install-elsewhere"; }

    std::string Program() const { return Narrow(InstalledProgramPath()); }
    std::string Data() const { return Narrow(TestDataFolder()); }

    // The lines of an /install into a place with nothing under the data
    // folder's name.
    std::vector<std::string> FreshInstallLines() const
    {
        return {"install program path=" + Program(), "install data-folder made path=" + Data(),
                "install record-key", "install event-source path=" + Program(), "exit 0"};
    }

    std::unique_ptr<ToolProcess> running;  // a copy that runs from the installed program
};

TEST_F(InstallRun, IntoAFreshPrefix)
{
    const std::wstring log = Elsewhere() + L"\\install.log";
    ASSERT_EQ(0u, Run(L"/install /log \"" + log + L"\""));
    EXPECT_EQ(FreshInstallLines(), Lines());
    std::vector<std::string> logged = FreshInstallLines();
    logged.insert(logged.begin(), "start install tool=1.0.1.0");
    EXPECT_EQ(logged, LogSteps(FileText(log)));

    EXPECT_EQ(FileText(ToolExecutablePath()), FileText(InstalledProgramPath()));
    EXPECT_TRUE(IsRealFolder(TestDataFolder()));
    EXPECT_TRUE(RecordKeyExists());
    EXPECT_EQ(Program(), Narrow(SourceMessageFile()));
    EXPECT_TRUE(AsideOf(InstalledProgramPath(), L"new").empty());

    // The installed program runs from there, as a deployment runs it.
    Start(L"/check", InstalledProgramPath());
    ASSERT_TRUE(tool->Ended(RUN_MS));
    EXPECT_EQ(NO_PRINTER, tool->ExitCode());
}

TEST_F(InstallRun, OverAnInstallWhoseProgramRuns)
{
    ASSERT_EQ(0u, Run(L"/install"));
    // A copy of the installed program that waits for a printer meanwhile.
    running.reset(new ToolProcess(InstalledProgramPath(), L"/check /wait 60"));
    ASSERT_TRUE(running->Started());
    ASSERT_FALSE(running->Ended(1000));

    ASSERT_EQ(0u, Run(L"/install"));
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    const std::string moved = "install program path=" + Program() + " moved-aside=" + Program() +
                              ".running-replaced-";
    EXPECT_EQ(moved, lines[0].substr(0, moved.size()));
    EXPECT_EQ("exit 0", lines.back());
    EXPECT_FALSE(running->Ended(0)) << "the running copy was ended";
    EXPECT_EQ(FileText(ToolExecutablePath()), FileText(InstalledProgramPath()));
    EXPECT_EQ(1u, AsideOf(InstalledProgramPath(), L"running-replaced").size());
    EXPECT_TRUE(IsRealFolder(TestDataFolder()));
    EXPECT_EQ(Program(), Narrow(SourceMessageFile()));
}

// What a user may have made under the data folder's name before the
// install, a file or a folder with a log planted in it: each is renamed
// aside whole, and the folder made anew.
TEST_F(InstallRun, WhatAUserMadeFirstIsSetAsideAndTheFolderMadeAnew)
{
    const struct {
        const char* was;
        std::wstring planted;  // what the set-aside thing holds, below its name
        void (*make)(const std::wstring& data);
    } cases[] = {
        {"file", L"", [](const std::wstring& data) { WriteFileText(data, "planted\r\n"); }},
        {"folder", L"\\update.log",
         [](const std::wstring& data) {
             CreateDirectoryW(data.c_str(), nullptr);
             WriteFileText(data + L"\\update.log", "planted\r\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.was);
        RemoveInstall();
        c.make(TestDataFolder());
        ASSERT_TRUE(Exists(TestDataFolder()));

        ASSERT_EQ(0u, Run(L"/install"));
        const std::vector<std::wstring> aside = AsideOf(TestDataFolder(), L"set-aside");
        ASSERT_EQ(1u, aside.size());
        std::vector<std::string> expected = FreshInstallLines();
        expected.insert(expected.begin() + 1, std::string("install data-folder set-aside was=") +
                                                  c.was + " new=" + Narrow(aside[0]));
        EXPECT_EQ(expected, Lines());
        EXPECT_EQ("planted\r\n", FileText(aside[0] + c.planted));
        EXPECT_TRUE(IsRealFolder(TestDataFolder()));
        EXPECT_FALSE(Exists(TestDataFolder() + L"\\update.log"));
    }
}

// A link under the data folder's name, made from the host's side: Wine can
// make no reparse point, and its handles follow a host's symbolic link even
// when asked not to, so the handle here opens what the link leads to. The
// install then acts on nothing (22): a rename through that handle would
// move the user's folder. On Windows the handle is the link's own, and the
// link is set aside as the others are (InstallStepsTest shows that branch).
TEST_F(InstallRun, ALinkUnderTheDataFolderNameIsNeverFollowed)
{
    const std::wstring target = Elsewhere() + L"\\target";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    WriteFileText(target + L"\\update.log", "the user's own\r\n");
    ASSERT_TRUE(MakeSymbolicLink(UnixPathOf(target), UnixPathOf(TestDataFolder())));

    EXPECT_EQ(DATA_FOLDER_FAILED, Run(L"/install"));
    EXPECT_EQ((std::vector<std::string>{"install program path=" + Program(),
                                        "install data-folder failed error=1920",
                                        "exit 22"}),
              Lines());
    EXPECT_EQ("the user's own\r\n", FileText(target + L"\\update.log"));
    EXPECT_TRUE(AsideOf(TestDataFolder(), L"set-aside").empty());
    EXPECT_TRUE(RemoveUnixPath(UnixPathOf(TestDataFolder())));
}

// A log named in the data folder, whose folder is a link that a user made
// before any /install: the file would open where the link leads. It is
// refused (64), and the file that its open made there taken back.
TEST_F(InstallRun, ALogThroughALinkedDataFolderIsRefused)
{
    const std::wstring target = Elsewhere() + L"\\target";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ASSERT_TRUE(MakeSymbolicLink(UnixPathOf(target), UnixPathOf(TestDataFolder())));

    const std::wstring log = TestDataFolder() + L"\\update.log";
    EXPECT_EQ(BAD_COMMAND_LINE, Run(L"/check /log \"" + log + L"\""));
    EXPECT_EQ((std::vector<std::string>{"log-unopenable error=1920 path=" + Narrow(log)}),
              Lines());
    EXPECT_FALSE(Exists(target + L"\\update.log")) << "the log was made where the link leads";
    EXPECT_TRUE(RemoveUnixPath(UnixPathOf(TestDataFolder())));
}

TEST_F(InstallRun, TheUninstallTakesTheProgramAndTheSourceAndLeavesTheData)
{
    ASSERT_EQ(0u, Run(L"/install"));
    WriteFileText(TestDataFolder() + L"\\update.log", "kept\r\n");

    ASSERT_EQ(0u, Run(L"/uninstall"));
    const std::string folder = Narrow(InstalledProgramFolder());
    EXPECT_EQ((std::vector<std::string>{"uninstall program removed path=" + folder,
                                        "uninstall event-source removed", "exit 0"}),
              Lines());
    EXPECT_FALSE(Exists(InstalledProgramFolder()));
    EXPECT_EQ(L"(missing)", SourceMessageFile());
    EXPECT_TRUE(RecordKeyExists());
    EXPECT_EQ("kept\r\n", FileText(TestDataFolder() + L"\\update.log"));

    // Again, with nothing left to take: still a success, in JSON too.
    ASSERT_EQ(0u, Run(L"/uninstall /json"));
    std::string escaped;
    for (char c : folder) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    EXPECT_EQ((std::vector<std::string>{
                  "{\"event\":\"uninstall\",\"step\":\"program\",\"result\":\"absent\","
                  "\"path\":\"" + escaped + "\"}",
                  "{\"event\":\"uninstall\",\"step\":\"event-source\",\"result\":\"removed\"}",
                  "{\"event\":\"exit\",\"code\":0}"}),
              Lines());
}

TEST_F(InstallRun, TheUninstallOfAProgramThatRunsTakesItsNameAtOnce)
{
    ASSERT_EQ(0u, Run(L"/install"));
    running.reset(new ToolProcess(InstalledProgramPath(), L"/check /wait 60"));
    ASSERT_TRUE(running->Started());
    ASSERT_FALSE(running->Ended(1000));

    ASSERT_EQ(0u, Run(L"/uninstall"));
    EXPECT_EQ("uninstall program removed-at-reboot path=" + Narrow(InstalledProgramFolder()),
              Lines().at(0));
    EXPECT_FALSE(Exists(InstalledProgramPath()));
    EXPECT_EQ(1u, AsideOf(InstalledProgramPath(), L"running-removed").size());
    EXPECT_EQ(L"(missing)", SourceMessageFile());
    EXPECT_FALSE(running->Ended(0));
}

// A later run's log in the data folder that is a file with another name too
// (a hard link) is not written through: 64, the file as it was. Nor does any
// run but /install make the data folder. (A symbolic link there Wine
// follows and does not report: InstallStepsTest refuses one through a
// stand-in for the handle's attributes.)
TEST_F(InstallRun, ALogInTheDataFolderThatIsAHardLinkIsRefused)
{
    const std::wstring log = TestDataFolder() + L"\\update.log";
    ASSERT_EQ(BAD_COMMAND_LINE, Run(L"/check /log \"" + log + L"\""));
    EXPECT_FALSE(Exists(TestDataFolder())) << "a run made the data folder";

    ASSERT_EQ(0u, Run(L"/install"));
    const std::wstring target = Elsewhere() + L"\\someone else's.txt";
    const struct {
        const char* what;
        BOOL (*make)(const std::wstring& log, const std::wstring& target);
        unsigned error;
    } cases[] = {
        {"a hard link",
         [](const std::wstring& log, const std::wstring& target) {
             return CreateHardLinkW(log.c_str(), target.c_str(), nullptr);
         },
         ERROR_TOO_MANY_LINKS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(log.c_str());
        WriteFileText(target, "untouched\r\n");
        ASSERT_TRUE(c.make(log, target));
        ASSERT_EQ(BAD_COMMAND_LINE, Run(L"/check /log \"" + log + L"\""));
        EXPECT_EQ((std::vector<std::string>{"log-unopenable error=" + std::to_string(c.error) +
                                            " path=" + Narrow(log)}),
                  Lines());
        EXPECT_EQ("untouched\r\n", FileText(target));
    }
    // A plain file there is the log.
    DeleteFileW(log.c_str());
    ASSERT_EQ(NO_PRINTER, Run(L"/check /log \"" + log + L"\""));
    EXPECT_EQ("start check tool=1.0.1.0", LogSteps(FileText(log)).at(0));
}

}  // namespace
