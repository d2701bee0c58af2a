#include "tools/printer-sim/UnixHost.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace {

constexpr DWORD COMMAND_WAIT_MS = 30000;
constexpr DWORD COMMAND_POLL_MS = 2;

// Under Wine the process handle of a Unix program can neither be waited on
// nor asked for an exit code, so the program runs inside a shell that writes
// its status into a marker file once it has ended; the file appears by a
// rename, so it is never seen half written.
const char STATUS_SCRIPT[] = "\"$@\"; echo $? > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"";

std::wstring Widen(const std::string& text)
{
    // Unix paths of the prefix are UTF-8.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(length - 1);
    return wide;
}

// One argument of a Windows command line, as Wine splits it into the Unix
// argv: quoted, with embedded quotes escaped.
std::wstring Quoted(const std::string& argument)
{
    std::wstring quoted = L"\"";
    for (wchar_t c : Widen(argument)) {
        if (c == L'"')
            quoted += L'\\';
        quoted += c;
    }
    return quoted + L"\"";
}

// Wine's CreateProcessW, starting a Unix program, resumes and closes a
// thread handle that it never set: whatever value an earlier call left in
// that stack slot. That can be a live handle of this process (seen: the
// registry's root key, after which no device could be registered). Zeroing
// the stack below the caller first leaves it a null handle, which is
// harmless.
__attribute__((noinline)) void ScrubStackBelow()
{
    volatile char scratch[64 * 1024];
    for (size_t i = 0; i < sizeof(scratch); ++i)
        scratch[i] = 0;
}

std::string NewMarkerPath()
{
    static std::atomic<unsigned> counter{0};
    return WinePrefixUnixPath() + "/.printer-sim-status-" +
           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

// Reads the exit status from the marker and deletes it; -1 when unreadable.
int TakeStatus(const std::wstring& marker)
{
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    char text[16] = {};
    DWORD count = 0;
    BOOL read = ReadFile(file, text, sizeof(text) - 1, &count, nullptr);
    CloseHandle(file);
    DeleteFileW(marker.c_str());
    return read && count > 0 ? std::atoi(text) : -1;
}

}  // namespace

std::string WinePrefixUnixPath()
{
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return prefix;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.wine";
    return std::string();
}

std::wstring DosPathOfUnixPath(const std::string& unixPath)
{
    using DosFileName = WCHAR*(CDECL*)(const char*);
    auto convert = reinterpret_cast<DosFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!convert)
        return std::wstring();
    WCHAR* dos = convert(unixPath.c_str());
    if (!dos)
        return std::wstring();
    std::wstring path(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return path;
}

bool UnixPathExists(const std::string& unixPath)
{
    std::wstring dos = DosPathOfUnixPath(unixPath);
    return !dos.empty() && GetFileAttributesW(dos.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int RunHostCommand(const std::vector<std::string>& arguments)
{
    const std::string marker = NewMarkerPath();
    const std::wstring markerDos = DosPathOfUnixPath(marker);
    if (arguments.empty() || markerDos.empty())
        return -1;

    std::wstring commandLine = L"sh -c " + Quoted(STATUS_SCRIPT) + L" " + Quoted(marker);
    for (const std::string& argument : arguments)
        commandLine += L" " + Quoted(argument);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ScrubStackBelow();
    if (!CreateProcessW(L"Z:\\bin\\sh", &commandLine[0], nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    for (DWORD waited = 0; waited < COMMAND_WAIT_MS; waited += COMMAND_POLL_MS) {
        if (GetFileAttributesW(markerDos.c_str()) != INVALID_FILE_ATTRIBUTES)
            return TakeStatus(markerDos);
        Sleep(COMMAND_POLL_MS);
    }
    return -1;
}

bool MakeFifo(const std::string& unixPath)
{
    return RunHostCommand({"/usr/bin/mkfifo", "-m", "600", unixPath}) == 0;
}

bool MakeFolder(const std::string& unixPath)
{
    return RunHostCommand({"/bin/mkdir", "-p", unixPath}) == 0;
}

bool MakeSymbolicLink(const std::string& target, const std::string& linkPath)
{
    return RunHostCommand({"/bin/ln", "-s", "-n", target, linkPath}) == 0;
}

bool RemoveUnixPath(const std::string& unixPath)
{
    return RunHostCommand({"/bin/rm", "-rf", unixPath}) == 0;
}
