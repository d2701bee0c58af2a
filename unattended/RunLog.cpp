#include "unattended/RunLog.h"

#include <shlobj.h>

#include "framework/CString.h"
#include "framework/UtcTimeText.h"
#include "framework/Utf8.h"

namespace {

bool (*g_pAppend)(const std::string& line) = nullptr;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

void FreeTaskMemory(wchar_t* memory) { CoTaskMemFree(memory); }
using CTaskMemoryText = CScopedHandle<wchar_t*, FreeTaskMemory>;

// FOLDERID_ProgramData, defined here as the history defines its own.
const GUID PROGRAM_DATA = {0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};

// The path of the folder at `path` as the file system resolves it (links,
// short names and other spellings undone); empty when it cannot be opened.
CString FinalPathOf(const wchar_t* path)
{
    CKernelHandle folder(NullIfInvalid(CreateFileW(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    wchar_t final[MAX_PATH * 4];
    const DWORD length = folder.Get() ? GetFinalPathNameByHandleW(folder.Get(), final,
                                                                  MAX_PATH * 4, VOLUME_NAME_DOS)
                                      : 0;
    if (length == 0 || length >= MAX_PATH * 4)
        return CString();
    return CString(final, static_cast<int>(length));
}

// Whether the existing folder `parent` is ProgramData or lies below it, or
// cannot be told apart from it: only /install makes a folder there, with
// its security given at creation.
bool IsInProgramData(const wchar_t* parent)
{
    wchar_t* known = nullptr;
    const HRESULT found = SHGetKnownFolderPath(PROGRAM_DATA, 0, nullptr, &known);
    CTaskMemoryText text(known);  // freed on failure too, as the call requires
    if (FAILED(found) || !known)
        return true;
    const CString programData = FinalPathOf(known);
    const CString folder = FinalPathOf(parent);
    if (programData.IsEmpty() || folder.IsEmpty())
        return true;
    const int length = programData.GetLength();
    return folder.GetLength() >= length &&
           CompareStringOrdinal(folder, length, programData, length, TRUE) == CSTR_EQUAL &&
           (folder.GetLength() == length || IsSeparator(folder[length]));
}

// Makes every folder on `path` before its last part, but none in
// ProgramData (where a folder made here would inherit "Users may add files
// and folders"). A part that cannot be made (a drive, a server, a share, a
// folder without the right to add to it, a folder in ProgramData) is left
// to the file's own open, which then says why.
void CreateFoldersOf(const wchar_t* path)
{
    // Whole, so that every folder's parent is named, the first a drive or
    // a share.
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(path, MAX_PATH * 4, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 4)
        return;
    const CString whole(full, static_cast<int>(length));
    int previous = -1;  // where the separator before this folder's name is
    for (int i = 1; i < whole.GetLength(); ++i) {
        if (!IsSeparator(whole[i]) || IsSeparator(whole[i - 1]))
            continue;
        const CString folder(whole.GetString(), i);
        // With its separator: "C:\" is the root of a drive, "C:" the current folder there.
        const CString parent(whole.GetString(), previous + 1);
        previous = i;
        // A drive, a server, a share: there, or not to be made.
        if (GetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES || parent.IsEmpty() ||
            GetFileAttributesW(parent) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (IsInProgramData(parent) || !CreateDirectoryW(folder, nullptr))
            return;
    }
}

// Whether the file open in `file` may be appended to: a plain file with one
// name. A reparse point (a link put in its place) or a hard link may make a
// run as SYSTEM write into a file of another account's choosing.
bool IsPlainFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    if (information.nNumberOfLinks != 1) {
        SetLastError(ERROR_TOO_MANY_LINKS);
        return false;
    }
    return true;
}

// `path` made whole ("C:\..." or "\\server\share\..."), its short names
// spelt out where it exists; empty when it cannot be.
CString WholePath(const wchar_t* path)
{
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(path, MAX_PATH * 4, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 4)
        return CString();
    wchar_t spelt[MAX_PATH * 4];
    const DWORD spelled = GetLongPathNameW(full, spelt, MAX_PATH * 4);
    if (spelled == 0 || spelled >= MAX_PATH * 4)
        return CString(full, static_cast<int>(length));
    return CString(spelt, static_cast<int>(spelled));
}

// A final path as GetFinalPathNameByHandleW gives it, without "\\?\"
// ("\\?\UNC\server\..." as "\\server\...").
CString WithoutLongPrefix(const CString& final)
{
    const wchar_t* text = final.GetString();
    if (wcsncmp(text, L"\\\\?\\UNC\\", 8) == 0) {
        CString share(L"\\");  // before the backslash that "UNC" ends with
        share += CString(text + 7);
        return share;
    }
    if (wcsncmp(text, L"\\\\?\\", 4) == 0)
        return CString(text + 4);
    return final;
}

bool StartsWithFolder(const CString& path, const CString& folder)
{
    const int length = folder.GetLength();
    return length > 0 && path.GetLength() > length &&
           CompareStringOrdinal(path, length, folder, length, TRUE) == CSTR_EQUAL &&
           IsSeparator(path[length]);
}

bool SameWithoutCase(const CString& a, const CString& b)
{
    return CompareStringOrdinal(a, a.GetLength(), b, b.GetLength(), TRUE) == CSTR_EQUAL;
}

// For a log in ProgramData, by its name or where it ended up: whether the
// file open in `file` is the one its path names, every folder on the way a
// real one. A folder on the way that is a link (a junction that a user made
// under the data folder's name before /install ran) leads the file
// elsewhere, and its final path says so.
bool LiesWhereNamed(HANDLE file, const wchar_t* path)
{
    wchar_t* known = nullptr;
    const HRESULT found = SHGetKnownFolderPath(PROGRAM_DATA, 0, nullptr, &known);
    CTaskMemoryText text(known);  // freed on failure too, as the call requires
    if (FAILED(found) || !known)
        return false;
    const CString programData = WithoutLongPrefix(FinalPathOf(known));
    wchar_t final[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleW(file, final, MAX_PATH * 4, VOLUME_NAME_DOS);
    if (length == 0 || length >= MAX_PATH * 4)
        return false;
    const CString opened = WithoutLongPrefix(CString(final, static_cast<int>(length)));
    const CString named = WholePath(path);
    if (!StartsWithFolder(named, CString(known)) && !StartsWithFolder(opened, programData))
        return true;  // not a log in ProgramData
    return SameWithoutCase(opened, named);
}

}  // namespace

bool CRunLog::Open(const wchar_t* path)
{
    CreateFoldersOf(path);
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end,
    // also when another run appends to the same file meanwhile.
    // FILE_FLAG_OPEN_REPARSE_POINT: a link at the file's name is opened as
    // itself, and refused, never followed (FILE_READ_ATTRIBUTES for that
    // look).
    // DELETE: a file made through a link on the way is taken back.
    CKernelHandle file(NullIfInvalid(CreateFileW(
        path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    const bool made = file.Get() && GetLastError() != ERROR_ALREADY_EXISTS;
    if (!file.Get() || !IsPlainFile(file.Get()))
        return false;
    if (!LiesWhereNamed(file.Get(), path)) {
        if (made) {
            FILE_DISPOSITION_INFO gone = {TRUE};
            SetFileInformationByHandle(file.Get(), FileDispositionInfo, &gone, sizeof(gone));
        }
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    m_file.Reset(file.Release());
    return true;
}

bool CRunLog::Append(const std::string& line)
{
    if (!m_file.Get())
        return true;
    if (g_pAppend)
        return g_pAppend(line);
    DWORD written = 0;
    return WriteFile(m_file.Get(), line.data(), static_cast<DWORD>(line.size()), &written,
                     nullptr) &&
           written == line.size() && FlushFileBuffers(m_file.Get());
}

void SetLogAppend(bool (*append)(const std::string& line)) { g_pAppend = append; }

std::string CRunLog::Stamped(const wchar_t* line)
{
    CString stamped;
    stamped.Format(L"%ls %ls\r\n", UtcNowText().GetString(), line);
    return Utf8Of(stamped);
}
