// /install's and /uninstall's steps in this process, where the platform's
// answers can be seen and decided through this program's import slots.
//
// Wine keeps no security given to a folder at creation (a folder reads back
// Wine's own default) and enforces no ACL, so what the data folder is made
// with is read from the call itself (CreateDirectoryW's SECURITY_ATTRIBUTES),
// and what an existing folder's security says is decided by a stand-in for
// GetSecurityInfo. Windows refuses to replace or delete the file of a
// running program but renames it; Wine does so too for a program it runs,
// and here a stand-in for MoveFileExW and DeleteFileW keeps that rule for a
// file of the test's choosing. Every process is elevated under Wine: the
// refusal of a run that is not is seen through the seam of
// framework/Elevation.h.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "engine/UpdateEvent.h"
#include "framework/Elevation.h"
#include "tests/events/InstalledProgram.h"
#include "tests/install/ImportHook.h"
#include "tests/install/InstallPlaces.h"
#include "unattended/CommandLine.h"
#include "unattended/ExitCodes.h"
#include "unattended/Install.h"
#include "unattended/InstallDataFolder.h"
#include "unattended/InstallProgram.h"
#include "unattended/RunLog.h"

namespace {

std::string FileBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(missing)";
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

bool SameWithoutCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// --- CreateDirectoryW: the security that each folder is made with ---------

struct MadeFolder {
    std::wstring path;
    bool withSecurity;
    std::wstring sddl;  // the descriptor passed, as SDDL; empty without one
};
std::vector<MadeFolder> g_made;

BOOL WINAPI NotingCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes)
{
    MadeFolder made{path, attributes && attributes->lpSecurityDescriptor, L""};
    if (made.withSecurity) {
        wchar_t* text = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
                attributes->lpSecurityDescriptor, SDDL_REVISION_1,
                OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                    DACL_SECURITY_INFORMATION,
                &text, nullptr)) {
            made.sddl = text;
            LocalFree(text);
        }
    }
    g_made.push_back(made);
    using Function = BOOL(WINAPI*)(LPCWSTR, LPSECURITY_ATTRIBUTES);
    return CImportHook<Function>::Real()(path, attributes);
}
using CreateDirectoryFunction = BOOL(WINAPI*)(LPCWSTR, LPSECURITY_ATTRIBUTES);

// One entry of a DACL, as a test states it.
struct Entry {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    WELL_KNOWN_SID_TYPE who;
};

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(known);
    return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

// --- GetSecurityInfo: what an existing folder's security says ---------------

std::wstring g_existingSddl;

DWORD WINAPI StandInSecurityInfo(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID* owner,
                                 PSID* group, PACL* dacl, PACL* sacl,
                                 PSECURITY_DESCRIPTOR* descriptor)
{
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(g_existingSddl.c_str(),
                                                              SDDL_REVISION_1, &made, nullptr))
        return GetLastError();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (owner)
        GetSecurityDescriptorOwner(made, owner, &defaulted);
    if (group)
        *group = nullptr;
    if (dacl)
        GetSecurityDescriptorDacl(made, &present, dacl, &defaulted);
    if (sacl)
        *sacl = nullptr;
    *descriptor = made;  // LocalFree'd by the caller, as GetSecurityInfo's is
    return ERROR_SUCCESS;
}
using GetSecurityInfoFunction = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION,
                                               PSID*, PSID*, PACL*, PACL*,
                                               PSECURITY_DESCRIPTOR*);

// --- MoveFileExW and DeleteFileW: a running program's file ------------------

std::wstring g_running;  // the file of a "running program"; empty: none
std::vector<std::wstring> g_atRestart;  // scheduled for deletion, in order
struct Move {
    std::wstring from, to;
    DWORD flags;
    std::string fromBytes;  // what the file held at the moment of the move
};
std::vector<Move> g_moves;

BOOL WINAPI RunningRuleMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    using Function = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        g_atRestart.push_back(from);  // not passed on: the prefix keeps no pending deletion
        return TRUE;
    }
    g_moves.push_back({from, to ? to : L"", flags, FileBytes(from)});
    if (!g_running.empty() && to && SameWithoutCase(to, g_running)) {
        SetLastError(ERROR_ACCESS_DENIED);  // a running program's file is not replaced
        return FALSE;
    }
    const BOOL moved = CImportHook<Function>::Real()(from, to, flags);
    if (moved && !g_running.empty() && SameWithoutCase(from, g_running))
        g_running = to;  // the image goes with its file's new name
    return moved;
}
using MoveFileFunction = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);

BOOL WINAPI RunningRuleDelete(LPCWSTR path)
{
    if (!g_running.empty() && SameWithoutCase(path, g_running)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    using Function = BOOL(WINAPI*)(LPCWSTR);
    return CImportHook<Function>::Real()(path);
}
using DeleteFileFunction = BOOL(WINAPI*)(LPCWSTR);

// --- GetFileInformationByHandle: a handle that is a link's own -------------

// What Windows says of a handle opened with FILE_FLAG_OPEN_REPARSE_POINT on
// a link, which Wine can neither make nor open so.
BOOL WINAPI ReparsePointInformation(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information)
{
    using Function = BOOL(WINAPI*)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);
    if (!CImportHook<Function>::Real()(handle, information))
        return FALSE;
    information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return TRUE;
}
using FileInformationFunction = BOOL(WINAPI*)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);

class InstallSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveInstall();
        RemoveTree(Scratch());
        ASSERT_TRUE(CreateDirectoryW(Scratch().c_str(), nullptr));
        g_made.clear();
        g_moves.clear();
        g_atRestart.clear();
        g_running.clear();
    }
    void TearDown() override
    {
        SetProcessElevatedForTests(-1);
        RemoveInstall();
        RemoveTree(Scratch());
    }

    // A folder of the test's own, for a program folder that is no one's.
    static std::wstring Scratch() { return Environment(L"TEMP") + L"\\kdx-install-steps"; }
};

TEST_F(InstallSteps, TheDataFolderIsMadeWithItsSecurityGivenAtCreation)
{
    CImportHook<CreateDirectoryFunction> hook("kernel32.dll", "CreateDirectoryW",
                                              &NotingCreateDirectory);
    ASSERT_TRUE(hook.Installed());
    DataFolderResult result;
    ASSERT_TRUE(PrepareDataFolder(TestDataFolder().c_str(), result)) << result.error;
    EXPECT_EQ(DATA_FOLDER_NOTHING, result.found);
    ASSERT_EQ(1u, g_made.size());
    EXPECT_EQ(TestDataFolder(), g_made[0].path);
    ASSERT_TRUE(g_made[0].withSecurity) << "made with ProgramData's inherited rights";

    PSECURITY_DESCRIPTOR given = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        g_made[0].sddl.c_str(), SDDL_REVISION_1, &given, nullptr));
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(given, &owner, &defaulted));
    ASSERT_NE(nullptr, owner) << "no owner: the creator would own it";
    EXPECT_TRUE(IsWellKnown(owner, WinBuiltinAdministratorsSid));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(given, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "ProgramData's entries would be inherited";
    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(given, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);

    constexpr BYTE INHERITED_BELOW = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const Entry expected[] = {
        {ACCESS_ALLOWED_ACE_TYPE, INHERITED_BELOW, FILE_ALL_ACCESS, WinLocalSystemSid},
        {ACCESS_ALLOWED_ACE_TYPE, INHERITED_BELOW, FILE_ALL_ACCESS, WinBuiltinAdministratorsSid},
        {ACCESS_ALLOWED_ACE_TYPE, INHERITED_BELOW, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
         WinBuiltinUsersSid},
    };
    ASSERT_EQ(3u, dacl->AceCount) << "the DACL given: " << std::string(g_made[0].sddl.begin(), g_made[0].sddl.end());
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        SCOPED_TRACE(i);
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(expected[i].type, allowed->Header.AceType);
        EXPECT_EQ(expected[i].flags, allowed->Header.AceFlags);
        EXPECT_EQ(expected[i].mask, allowed->Mask);
        EXPECT_TRUE(IsWellKnown(const_cast<DWORD*>(&allowed->SidStart), expected[i].who));
    }
    LocalFree(given);
    EXPECT_TRUE(IsRealFolder(TestDataFolder()));
}

// A folder under the data folder's name with a log planted in it, and the
// security that the folder reads back with: kept only when it is ours.
TEST_F(InstallSteps, AnExistingFolderIsKeptOnlyWithOurOwnerAndExactlyOurDacl)
{
    const std::wstring ours = L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    const struct {
        const char* what;
        std::wstring sddl;
        bool kept;
    } cases[] = {
        {"as /install makes it", L"O:BAD:P" + ours, true},
        {"owned by SYSTEM", L"O:SYD:P" + ours, true},
        {"owned by a user", L"O:S-1-5-21-1-2-3-1001D:P" + ours, false},
        {"owned by Users", L"O:BUD:P" + ours, false},
        {"an entry more, Everyone full control", L"O:BAD:P" + ours + L"(A;OICI;FA;;;WD)", false},
        {"Users may modify", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)",
         false},
        {"an entry fewer", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
        {"not protected: ProgramData's entries come in", L"O:BAD:" + ours, false},
        {"Users' entry not inherited below", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)",
         false},
    };
    CImportHook<GetSecurityInfoFunction> hook("advapi32.dll", "GetSecurityInfo",
                                              &StandInSecurityInfo);
    ASSERT_TRUE(hook.Installed());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveInstall();
        ASSERT_TRUE(CreateDirectoryW(TestDataFolder().c_str(), nullptr));
        const std::wstring planted = TestDataFolder() + L"\\update.log";
        WriteFileText(planted, "planted\r\n");
        // The copy of the program that earlier installs kept there.
        const std::wstring earlier = TestDataFolder() + L"\\kdx-update.exe";
        WriteFileText(earlier, "MZ earlier\r\n");
        g_existingSddl = c.sddl;

        DataFolderResult result;
        ASSERT_TRUE(PrepareDataFolder(TestDataFolder().c_str(), result)) << result.error;
        const std::vector<std::wstring> aside = AsideOf(TestDataFolder(), L"set-aside");
        if (c.kept) {
            EXPECT_EQ(DATA_FOLDER_OURS, result.found);
            EXPECT_TRUE(aside.empty());
            EXPECT_TRUE(Exists(planted));
            EXPECT_FALSE(Exists(earlier)) << "an earlier install's program is still there";
            continue;
        }
        EXPECT_EQ(DATA_FOLDER_FOREIGN_FOLDER, result.found);
        ASSERT_EQ(1u, aside.size());
        EXPECT_EQ(aside[0], std::wstring(result.setAsideAs.GetString()));
        EXPECT_EQ("planted\r\n", FileBytes(aside[0] + L"\\update.log")) << "not set aside whole";
        EXPECT_TRUE(IsRealFolder(TestDataFolder()));
        EXPECT_FALSE(Exists(planted)) << "the planted log is in the new folder";
    }
}

// Through the handle that looked, whatever bears the name by then.
TEST_F(InstallSteps, ALinkUnderTheDataFolderNameIsSetAsideThroughItsOwnHandle)
{
    ASSERT_TRUE(CreateDirectoryW(TestDataFolder().c_str(), nullptr));
    WriteFileText(TestDataFolder() + L"\\update.log", "planted\r\n");
    DataFolderResult result;
    {
        CImportHook<FileInformationFunction> hook("kernel32.dll", "GetFileInformationByHandle",
                                                  &ReparsePointInformation);
        ASSERT_TRUE(hook.Installed());
        ASSERT_TRUE(PrepareDataFolder(TestDataFolder().c_str(), result)) << result.error;
    }
    EXPECT_EQ(DATA_FOLDER_LINK, result.found);
    const std::vector<std::wstring> aside = AsideOf(TestDataFolder(), L"set-aside");
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ("planted\r\n", FileBytes(aside[0] + L"\\update.log"));
    EXPECT_TRUE(IsRealFolder(TestDataFolder()));
    EXPECT_FALSE(Exists(TestDataFolder() + L"\\update.log"));
}

// The log of /log: a link at its name is opened as itself and refused.
TEST_F(InstallSteps, ALogThatIsALinkIsNotOpened)
{
    const std::wstring log = Scratch() + L"\\update.log";
    WriteFileText(log, "someone else's\r\n");
    CImportHook<FileInformationFunction> hook("kernel32.dll", "GetFileInformationByHandle",
                                              &ReparsePointInformation);
    ASSERT_TRUE(hook.Installed());
    CRunLog opened;
    EXPECT_FALSE(opened.Open(log.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANT_ACCESS_FILE), GetLastError());
    EXPECT_FALSE(opened.IsOpen());
}

// No run makes a folder in ProgramData for its log, however the path is
// spelt; elsewhere the log's folders are made as before.
TEST_F(InstallSteps, ALogMakesNoFolderInProgramData)
{
    const std::wstring programData = Environment(L"ProgramData");
    wchar_t shortName[MAX_PATH] = L"";
    GetShortPathNameW(programData.c_str(), shortName, MAX_PATH);
    const std::wstring spellings[] = {
        programData + L"\\KDX-T36 Firmware Update\\update.log",
        programData + L"\\Other\\Deeper\\update.log",
        programData + L"/KDX-T36 Firmware Update/update.log",
        std::wstring(shortName) + L"\\KDX-T36 Firmware Update\\update.log",
        Scratch() + L"\\..\\..\\..\\..\\..\\..\\ProgramData\\KDX-T36 Firmware Update\\update.log",
    };
    for (const std::wstring& path : spellings) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        CRunLog log;
        EXPECT_FALSE(log.Open(path.c_str()));
        EXPECT_FALSE(Exists(TestDataFolder()));
        EXPECT_FALSE(Exists(programData + L"\\Other"));
    }
    CRunLog elsewhere;
    EXPECT_TRUE(elsewhere.Open((Scratch() + L"\\a\\b\\update.log").c_str()));
}

TEST_F(InstallSteps, NotElevatedNothingIsTouched)
{
    SetProcessElevatedForTests(0);
    UnattendedCommand install;
    install.action = ACTION_INSTALL;
    EXPECT_EQ(EXITCODE_NOT_ELEVATED, RunInstall(install, L"1.0.1.0"));
    EXPECT_FALSE(Exists(InstalledProgramFolder()));
    EXPECT_FALSE(Exists(TestDataFolder()));
    EXPECT_FALSE(RecordKeyExists());
    EXPECT_EQ(L"(missing)", SourceMessageFile());

    // An install that is there stays whole.
    SetProcessElevatedForTests(1);
    ASSERT_EQ(EXITCODE_DONE, RunInstall(install, L"1.0.1.0"));
    SetProcessElevatedForTests(0);
    UnattendedCommand uninstall;
    uninstall.action = ACTION_UNINSTALL;
    EXPECT_EQ(EXITCODE_NOT_ELEVATED, RunInstall(uninstall, L"1.0.1.0"));
    EXPECT_TRUE(Exists(InstalledProgramPath()));
    EXPECT_TRUE(SameWithoutCase(InstalledProgramPath(), SourceMessageFile()));
}

TEST_F(InstallSteps, TheProgramIsWrittenWholeUnderANewNameAndThenPutInPlace)
{
    const std::wstring source = Scratch() + L"\\source.exe";
    WriteFileText(source, std::string(300000, 'n'));
    const std::wstring folder = Scratch() + L"\\program";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring installed = folder + L"\\kdx-update.exe";
    WriteFileText(installed, "earlier program");

    CImportHook<MoveFileFunction> moves("kernel32.dll", "MoveFileExW", &RunningRuleMove);
    ASSERT_TRUE(moves.Installed());
    ProgramPlacement placed;
    ASSERT_TRUE(PutProgramInPlace(source.c_str(), folder.c_str(), placed)) << placed.error;
    EXPECT_EQ(installed, std::wstring(placed.path.GetString()));
    EXPECT_TRUE(placed.movedAsideAs.IsEmpty());
    EXPECT_EQ(std::string(300000, 'n'), FileBytes(installed));

    ASSERT_EQ(1u, g_moves.size()) << "the program was written in place";
    EXPECT_EQ(installed, g_moves[0].to);
    EXPECT_EQ(folder + L"\\kdx-update.exe.new-", g_moves[0].from.substr(0, folder.size() + 20));
    EXPECT_EQ(static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH),
              g_moves[0].flags);
    EXPECT_EQ(std::string(300000, 'n'), g_moves[0].fromBytes) << "put in place before it was whole";
    EXPECT_TRUE(AsideOf(installed, L"new").empty()) << "the new name stays behind";
}

TEST_F(InstallSteps, ARunningProgramIsMovedAsideForTheNewOneAndDeletedAtTheRestart)
{
    const std::wstring source = Scratch() + L"\\source.exe";
    WriteFileText(source, "new program");
    const std::wstring folder = Scratch() + L"\\program";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring installed = folder + L"\\kdx-update.exe";
    WriteFileText(installed, "running program");
    g_running = installed;

    CImportHook<MoveFileFunction> moves("kernel32.dll", "MoveFileExW", &RunningRuleMove);
    CImportHook<DeleteFileFunction> deletes("kernel32.dll", "DeleteFileW", &RunningRuleDelete);
    ASSERT_TRUE(moves.Installed() && deletes.Installed());
    ProgramPlacement placed;
    ASSERT_TRUE(PutProgramInPlace(source.c_str(), folder.c_str(), placed)) << placed.error;
    EXPECT_EQ("new program", FileBytes(installed));
    const std::vector<std::wstring> aside = AsideOf(installed, L"running-replaced");
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ(aside[0], std::wstring(placed.movedAsideAs.GetString()));
    EXPECT_EQ("running program", FileBytes(aside[0]));
    EXPECT_EQ(std::vector<std::wstring>{aside[0]}, g_atRestart);
    EXPECT_TRUE(AsideOf(installed, L"new").empty());

    // The uninstall: the running one cannot go now; kdx-update.exe's name
    // is free at once, and the file and then the folder go at the restart.
    g_running = installed;
    g_atRestart.clear();
    ProgramRemoved removed = PROGRAM_REMOVED;
    DWORD error = 0;
    ASSERT_TRUE(RemoveProgramFolder(folder.c_str(), removed, error)) << error;
    EXPECT_EQ(PROGRAM_REMOVED_AT_REBOOT, removed);
    EXPECT_FALSE(Exists(installed));
    const std::vector<std::wstring> removing = AsideOf(installed, L"running-removed");
    ASSERT_EQ(1u, removing.size());
    EXPECT_EQ("new program", FileBytes(removing[0]));
    EXPECT_EQ((std::vector<std::wstring>{removing[0], folder}), g_atRestart);
}

}  // namespace
