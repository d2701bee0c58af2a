// The tool started from a console (this program's own), with no output
// handle of its own, as from a command prompt: its lines reach that
// console, but while an update runs they wait until it has ended, so that
// the tool is not attached to the console (whose close or Ctrl+C would end
// it) while it sends or the printer rewrites. Wine attaches a windows
// program to its parent's console from the start (Windows never does): a
// Ctrl+C sent to that console in the middle of the update reaches the tool
// there, which ignores it and ends as it would. (Wine refuses to send
// Ctrl+Break to every process of a console; it takes the same handler.)
#include <windows.h>

#include <string>

#include "tests/support/Eventually.h"
#include "tests/unattended/UnattendedFixture.h"

namespace {

constexpr DWORD TRANSFER_MS = 6000;       // the whole image's ACKs spread over it
constexpr uint32_t FAILING_BLOCK = 6000;  // about half-way: progress 10 to 40 before it
constexpr uint32_t PAST_TWENTY_PERCENT = 2600;
// Far longer than a line takes from the run to the console.
constexpr DWORD SETTLE_MS = 500;

// What the console's screen buffer shows, its rows one after the other.
std::string ConsoleText()
{
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    std::wstring text;
    if (GetConsoleScreenBufferInfo(console, &info)) {
        text.resize(static_cast<size_t>(info.dwSize.X) * info.dwSize.Y);
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, &text[0], static_cast<DWORD>(text.size()), {0, 0},
                                    &read);
        text.resize(read);
    }
    CloseHandle(console);
    // Its rows without the blanks that fill them, one a line.
    std::string rows;
    const size_t width = info.dwSize.X > 0 ? info.dwSize.X : 1;
    for (size_t at = 0; at < text.size(); at += width) {
        std::wstring row = text.substr(at, width);
        row.erase(row.find_last_not_of(L' ') + 1);
        if (!row.empty())
            rows += Narrow(row) + "\n";
    }
    return rows;
}

// This program takes the console's signals that it sends to the tool.
BOOL WINAPI IgnoreSignal(DWORD) { return TRUE; }

TEST_F(Unattended, AnUpdatesLinesWaitForItsEndOnTheConsoleItWasStartedFrom)
{
    // A console of its own, whose screen this program can read back.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << "no console for the tool to attach to";
    PrinterBehaviour behaviour = PrinterAt(0x2520);
    behaviour.transferAtLeastMs = TRANSFER_MS;
    behaviour.fault = {'b', static_cast<int>(FAILING_BLOCK), 1, FaultKind::WrongByte};
    ASSERT_NO_FATAL_FAILURE(Plug(behaviour));

    const std::wstring program = ToolExecutablePath();
    std::wstring commandLine = L"\"" + program + L"\" /update";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);

    ASSERT_TRUE(Eventually([&] { return printer.Received().blocks >= PAST_TWENTY_PERCENT; },
                           RUN_MS));
    ASSERT_TRUE(SetConsoleCtrlHandler(IgnoreSignal, TRUE));
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    Sleep(SETTLE_MS);
    const std::string during = ConsoleText();
    EXPECT_NE(std::string::npos, during.find("updating 1104 carried=0x2521")) << during;
    EXPECT_EQ(std::string::npos, during.find("progress")) << "written in the update: " << during;

    const bool ended = WaitForSingleObject(process.hProcess, RUN_MS) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(ended);
    EXPECT_EQ(1u, code);
    const std::string after = ConsoleText();
    for (const char* line : {"progress 10", "progress 40", "failed 1107 step=block block=6000",
                             "exit 1"})
        EXPECT_NE(std::string::npos, after.find(line)) << line << " in " << after;
    SetConsoleCtrlHandler(IgnoreSignal, FALSE);
    FreeConsole();
}

}  // namespace
