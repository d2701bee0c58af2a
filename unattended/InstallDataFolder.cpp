#include "unattended/InstallDataFolder.h"

#include <sddl.h>
#include <aclapi.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

#include "framework/ScopedHandle.h"
#include "history/HistoryFile.h"
#include "unattended/InstallAside.h"

const wchar_t DATA_FOLDER_SDDL[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

namespace {

// FOLDERID_ProgramData, defined here as the history defines its own.
const GUID PROGRAM_DATA = {0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};

// How often the look is taken again when a user makes the name anew
// between the rename and the creation.
constexpr int ATTEMPTS = 3;

void FreeLocalMemory(PSECURITY_DESCRIPTOR memory) { LocalFree(memory); }
using CSecurityDescriptor = CScopedHandle<PSECURITY_DESCRIPTOR, FreeLocalMemory>;

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(known);
    return sid && CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

// The same entries in the same order, byte for byte.
bool SameAcl(const ACL* a, const ACL* b)
{
    if (!a || !b || a->AceCount != b->AceCount)
        return false;
    for (WORD i = 0; i < a->AceCount; ++i) {
        void* aceA = nullptr;
        void* aceB = nullptr;
        if (!GetAce(const_cast<ACL*>(a), i, &aceA) || !GetAce(const_cast<ACL*>(b), i, &aceB))
            return false;
        const WORD size = static_cast<const ACE_HEADER*>(aceA)->AceSize;
        if (size != static_cast<const ACE_HEADER*>(aceB)->AceSize ||
            std::memcmp(aceA, aceB, size) != 0)
            return false;
    }
    return true;
}

// Whether the folder open in `handle` has our owner and exactly our DACL,
// protected; read from the handle, never from the name again.
bool HasOurSecurity(HANDLE handle, PSECURITY_DESCRIPTOR ours)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR read = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &read) != ERROR_SUCCESS)
        return false;
    CSecurityDescriptor held(read);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(read, &control, &revision) ||
        !(control & SE_DACL_PROTECTED))
        return false;
    if (!IsWellKnown(owner, WinLocalSystemSid) && !IsWellKnown(owner, WinBuiltinAdministratorsSid))
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL ourDacl = nullptr;
    return GetSecurityDescriptorDacl(ours, &present, &ourDacl, &defaulted) && present &&
           SameAcl(dacl, ourDacl);
}

// Not a finding: the handle opened what a link at the name leads to, although
// it was asked not to follow one (Wine, whose handles follow a host's
// symbolic link whatever the flag says). Nothing is done through it, since a
// rename would move what the link leads to.
constexpr DataFolderFound LINK_FOLLOWED = static_cast<DataFolderFound>(-1);

// What the name `path`, opened in `handle`, is. `securityReadable`: the
// handle was given READ_CONTROL (a folder whose DACL refuses it to
// administrators is not ours).
DataFolderFound Judge(const CString& path, HANDLE handle, bool securityReadable,
                      PSECURITY_DESCRIPTOR ours)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return DATA_FOLDER_FOREIGN_FOLDER;  // unknown: not to be trusted, so set aside
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return DATA_FOLDER_LINK;
    const DWORD named = GetFileAttributesW(path);
    if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT))
        return LINK_FOLLOWED;
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return DATA_FOLDER_FILE;
    return securityReadable && HasOurSecurity(handle, ours) ? DATA_FOLDER_OURS
                                                            : DATA_FOLDER_FOREIGN_FOLDER;
}

// Installs before /install copied the program into the data folder as well
// and ran it from there; nothing runs from there any more. The folder was
// just found to be ours, so only SYSTEM and administrators can have put
// anything under this name.
bool RemoveEarlierProgram(const CString& folder, DataFolderResult& result)
{
    CString program;
    program.Format(L"%ls\\kdx-update.exe", folder.GetString());
    if (DeleteFileW(program) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    result.error = GetLastError();
    return false;
}

// Renames what `handle` holds to `newPath`, whatever now bears its old name.
bool RenameThroughHandle(HANDLE handle, const CString& newPath)
{
    const size_t nameBytes = static_cast<size_t>(newPath.GetLength()) * sizeof(wchar_t);
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, newPath.GetString(), nameBytes + sizeof(wchar_t));
    return SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != FALSE;
}

// The name itself (a link is not followed), with DELETE for the rename;
// READ_CONTROL too where it may be had. Null when nothing bears the name or
// it cannot be opened (GetLastError says which).
HANDLE OpenName(const CString& path, bool& securityReadable)
{
    constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    constexpr DWORD NO_FOLLOW = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
    securityReadable = true;
    HANDLE opened = NullIfInvalid(CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                              SHARE_ALL, nullptr, OPEN_EXISTING, NO_FOLLOW,
                                              nullptr));
    if (opened || GetLastError() != ERROR_ACCESS_DENIED)
        return opened;
    securityReadable = false;
    return NullIfInvalid(CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                     OPEN_EXISTING, NO_FOLLOW, nullptr));
}

}  // namespace

CString DataFolderPath() { return ToolFolderIn(PROGRAM_DATA, 0); }

const wchar_t* DataFolderFoundWord(DataFolderFound found)
{
    switch (found) {
    case DATA_FOLDER_FILE:
        return L"file";
    case DATA_FOLDER_LINK:
        return L"link";
    default:
        return L"folder";
    }
}

bool PrepareDataFolder(const CString& path, DataFolderResult& result)
{
    result = DataFolderResult();
    PSECURITY_DESCRIPTOR converted = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(DATA_FOLDER_SDDL, SDDL_REVISION_1,
                                                              &converted, nullptr)) {
        result.error = GetLastError();
        return false;
    }
    CSecurityDescriptor ours(converted);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), ours.Get(), FALSE};
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        bool securityReadable = true;
        CKernelHandle existing(OpenName(path, securityReadable));
        if (existing.Get()) {
            const DataFolderFound found =
                Judge(path, existing.Get(), securityReadable, ours.Get());
            if (found == LINK_FOLLOWED) {
                result.error = ERROR_CANT_ACCESS_FILE;
                return false;
            }
            if (found == DATA_FOLDER_OURS) {
                if (result.found == DATA_FOLDER_NOTHING)
                    result.found = DATA_FOLDER_OURS;
                return RemoveEarlierProgram(path, result);
            }
            const CString aside = AsideName(path, L"set-aside");
            if (!RenameThroughHandle(existing.Get(), aside)) {
                result.error = GetLastError();
                return false;
            }
            result.found = found;
            result.setAsideAs = aside;
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            result.error = GetLastError();
            return false;
        }
        existing.Reset();
        if (CreateDirectoryW(path, &attributes))
            return true;
        result.error = GetLastError();
        if (result.error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}
