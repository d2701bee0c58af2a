#include "unattended/InstallProgram.h"

#include <vector>

#include "framework/ScopedHandle.h"
#include "unattended/InstallAside.h"

const wchar_t INSTALLED_PROGRAM_NAME[] = L"kdx-update.exe";

namespace {

constexpr DWORD COPY_CHUNK = 64 * 1024;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

CString PathIn(const CString& folder, const wchar_t* name)
{
    CString path;
    path.Format(L"%ls\\%ls", folder.GetString(), name);
    return path;
}

// Whether `a` and `b` name one file (the same volume and file index).
bool SameFile(const wchar_t* a, const wchar_t* b)
{
    CKernelHandle fileA(NullIfInvalid(
        CreateFileW(a, FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr)));
    CKernelHandle fileB(NullIfInvalid(
        CreateFileW(b, FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr)));
    BY_HANDLE_FILE_INFORMATION infoA;
    BY_HANDLE_FILE_INFORMATION infoB;
    return fileA.Get() && fileB.Get() && GetFileInformationByHandle(fileA.Get(), &infoA) &&
           GetFileInformationByHandle(fileB.Get(), &infoB) &&
           infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
           infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
           infoA.nFileIndexLow == infoB.nFileIndexLow;
}

// Writes the whole of `source` into the new file `copy` (CREATE_NEW: never
// into a file that is there) and flushes it; false, with GetLastError, and
// no copy left behind when any step fails.
bool WriteCopy(const wchar_t* source, const CString& copy)
{
    CKernelHandle from(NullIfInvalid(CreateFileW(source, GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                                 nullptr)));
    if (!from.Get())
        return false;
    bool written = false;
    {
        CKernelHandle to(NullIfInvalid(CreateFileW(copy, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr)));
        if (!to.Get())
            return false;
        std::vector<BYTE> chunk(COPY_CHUNK);
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(from.Get(), chunk.data(), COPY_CHUNK, &read, nullptr))
                break;
            if (read == 0) {
                written = FlushFileBuffers(to.Get()) != FALSE;
                break;
            }
            DWORD put = 0;
            if (!WriteFile(to.Get(), chunk.data(), read, &put, nullptr) || put != read)
                break;
        }
    }
    if (!written) {
        const DWORD error = GetLastError();
        DeleteFileW(copy);
        SetLastError(error);
    }
    return written;
}

constexpr DWORD REPLACE = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// Windows refuses to replace or delete the file of a running program with
// one of these (the image section holds it), but renames it.
bool InUse(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

}  // namespace

bool PutProgramInPlace(const wchar_t* source, const CString& folder, ProgramPlacement& placed)
{
    placed = ProgramPlacement();
    placed.path = PathIn(folder, INSTALLED_PROGRAM_NAME);
    if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        placed.error = GetLastError();
        return false;
    }
    if (SameFile(source, placed.path)) {
        placed.unchanged = true;
        return true;
    }
    const CString copy = AsideName(placed.path, L"new");
    if (!WriteCopy(source, copy)) {
        placed.error = GetLastError();
        return false;
    }
    if (MoveFileExW(copy, placed.path, REPLACE))
        return true;
    placed.error = GetLastError();
    if (InUse(placed.error)) {
        const CString aside = AsideName(placed.path, L"running-replaced");
        if (MoveFileExW(placed.path, aside, MOVEFILE_WRITE_THROUGH)) {
            if (MoveFileExW(copy, placed.path, REPLACE)) {
                placed.error = 0;
                placed.movedAsideAs = aside;
                // Not deleted before the restart: a running copy's file.
                MoveFileExW(aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
                return true;
            }
            placed.error = GetLastError();
            MoveFileExW(aside, placed.path, MOVEFILE_WRITE_THROUGH);  // the old one back
        } else {
            placed.error = GetLastError();
        }
    }
    DeleteFileW(copy);
    return false;
}

bool RemoveProgramFolder(const CString& folder, ProgramRemoved& removed, DWORD& error)
{
    removed = PROGRAM_REMOVED;
    error = 0;
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES &&
        (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)) {
        removed = PROGRAM_ABSENT;
        return true;
    }
    std::vector<CString> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(PathIn(folder, L"*"), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(CString(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    bool atReboot = false;
    for (const CString& name : names) {
        const CString path = PathIn(folder, name);
        if (DeleteFileW(path))
            continue;
        error = GetLastError();
        if (!InUse(error))
            return false;
        const CString aside = AsideName(path, L"running-removed");
        if (!MoveFileExW(path, aside, MOVEFILE_WRITE_THROUGH) ||
            !MoveFileExW(aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            error = GetLastError();
            return false;
        }
        atReboot = true;
    }
    if (atReboot) {
        // After the files scheduled before it: the restart deletes in order.
        if (!MoveFileExW(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            error = GetLastError();
            return false;
        }
        removed = PROGRAM_REMOVED_AT_REBOOT;
        error = 0;
        return true;
    }
    if (!RemoveDirectoryW(folder)) {
        error = GetLastError();
        return false;
    }
    error = 0;
    return true;
}
