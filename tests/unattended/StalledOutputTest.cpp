// Where the run's lines go when the other side does not take them: a parent
// that reads the tool's output only once it has ended, through a pipe that
// holds almost nothing. The tool's writes then wait; the printer lock must
// not wait with them. And the log's folders, made as the run opens it.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/unattended/UnattendedFixture.h"
#include "tools/printer-sim/UnixHost.h"
#include "unattended/LineWriter.h"

namespace {

// Room for a few bytes only: the tool's first line fills it.
constexpr DWORD SMALL_PIPE = 16;
// Far less than a run that waits for its reader would ever take, far more
// than the check itself takes.
constexpr DWORD LOCK_FREE_WITHIN_MS = 10000;

// The tool started with `arguments`, its standard output a small pipe that
// nobody reads until asked to; terminated on every path out.
class CUnreadTool {
public:
    explicit CUnreadTool(const std::wstring& arguments)
    {
        SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
        HANDLE write = nullptr;
        if (!CreatePipe(&m_hRead, &write, &inherited, SMALL_PIPE))
            return;
        SetHandleInformation(m_hRead, HANDLE_FLAG_INHERIT, 0);
        const std::wstring program = ToolExecutablePath();
        std::wstring commandLine = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = write;
        PROCESS_INFORMATION process = {};
        if (CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                           nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            m_hProcess = process.hProcess;
        }
        CloseHandle(write);
    }
    ~CUnreadTool()
    {
        if (m_hProcess) {
            TerminateProcess(m_hProcess, 1);
            WaitForSingleObject(m_hProcess, RUN_MS);
            CloseHandle(m_hProcess);
        }
        if (m_hRead)
            CloseHandle(m_hRead);
    }
    CUnreadTool(const CUnreadTool&) = delete;
    CUnreadTool& operator=(const CUnreadTool&) = delete;

    bool Started() const { return m_hProcess != nullptr; }
    bool Ended(DWORD limitMs) const { return WaitForSingleObject(m_hProcess, limitMs) == 0; }
    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_hProcess, &code);
        return code;
    }
    // What is in the pipe now.
    std::string Read()
    {
        std::string text;
        DWORD available = 0;
        while (PeekNamedPipe(m_hRead, nullptr, 0, nullptr, &available, nullptr) && available) {
            char chunk[256];
            DWORD got = 0;
            if (!ReadFile(m_hRead, chunk, available < sizeof(chunk) ? available : sizeof(chunk),
                          &got, nullptr) ||
                !got)
                break;
            text.append(chunk, got);
        }
        return text;
    }

private:
    HANDLE m_hRead = nullptr;
    HANDLE m_hProcess = nullptr;
};

// A check and an update that fails early (a NAK to block 3), each with a
// parent that does not read: the printer lock is free again once the
// printer has been talked to, though the output is still waiting, and the
// run ends with its own exit code a bounded time later.
TEST_F(Unattended, AnUnreadOutputPipeNeverHoldsThePrinterLock)
{
    struct Case {
        const wchar_t* arguments;
        const char* commands;
        DWORD exitCode;
    };
    PrinterBehaviour behaviour = PrinterAt(0x2520);
    behaviour.fault = {'b', 3, 1, FaultKind::WrongByte};
    ASSERT_NO_FATAL_FAILURE(Plug(behaviour));
    const Case cases[] = {{L"/check", "Iv", 6}, {L"/update", "IvIvib", 1}};
    std::string sent;
    for (const Case& run : cases) {
        SCOPED_TRACE(Narrow(run.arguments));
        sent += run.commands;
        CUnreadTool unread(run.arguments);
        ASSERT_TRUE(unread.Started());
        ASSERT_TRUE(printer.WaitForCommands(sent.size(), RUN_MS)) << Commands();
        EXPECT_TRUE(Eventually([] { return PrinterLockIsFree(); }, LOCK_FREE_WITHIN_MS))
            << "the printer lock is held while the output waits for its reader";
        EXPECT_FALSE(unread.Ended(0)) << "the run ended without waiting for its reader";
        ASSERT_TRUE(unread.Ended(CLineWriter::FINISH_WAIT_MS + RUN_MS));
        EXPECT_EQ(run.exitCode, unread.ExitCode());
    }
    EXPECT_EQ(sent, Commands());
}

// /log in folders that do not exist yet: they are made, and the log gets
// every line, the exit 8 of a printer that answers outside the protocol
// with its failure text, and the progress of an update that fails at block 2,500.
TEST_F(Unattended, TheLogsFoldersAreMadeAndItHoldsTheFailureTextAndTheProgress)
{
    const std::string folder = std::string(KDX_LOG_FOLDER) + "/made-by-the-run";
    const std::string logPath = folder + "/of 2 levels/run.log";
    DeleteFileW(DosPathOfUnixPath(logPath).c_str());
    RemoveDirectoryW(DosPathOfUnixPath(folder + "/of 2 levels").c_str());
    RemoveDirectoryW(DosPathOfUnixPath(folder).c_str());
    const std::wstring log = L" /log \"" + DosPathOfUnixPath(logPath) + L"\"";

    PrinterBehaviour unanswering = PrinterAt(0x2520);
    unanswering.fault = {'v', 0, 1, FaultKind::WrongByte};  // NAK to ESC v
    ASSERT_NO_FATAL_FAILURE(Plug(unanswering));
    EXPECT_EQ(8u, Run(L"/check" + log));
    const std::string noAnswer = "printer no-answer path=" + Narrow(printer.InterfacePath()) +
                                 " text=\"ESC v Return Code Error\"";
    EXPECT_EQ((std::vector<std::string>{noAnswer, "not-answering 1101", "exit 8"}), Lines());

    PrinterBehaviour failing = PrinterAt(0x2520);
    failing.fault = {'b', 2500, 1, FaultKind::WrongByte};
    printer.Configure(failing);
    EXPECT_EQ(1u, Run(L"/update" + log));
    const std::vector<std::string> update = {
        PrinterLine(0x2520), "updating 1104 carried=0x2521", "progress 10", "progress 20",
        "failed 1107 step=block block=2500 acknowledged=2499 text=\"ESC b Return Code Error\"",
        "exit 1"};
    EXPECT_EQ(update, Lines());

    std::vector<std::string> expected = {"start check tool=1.0.1.0", noAnswer,
                                         "not-answering 1101", "exit 8",
                                         "start update tool=1.0.1.0"};
    expected.insert(expected.end(), update.begin(), update.end());
    EXPECT_EQ(expected, LogSteps(FileText(DosPathOfUnixPath(logPath))));
}

}  // namespace
