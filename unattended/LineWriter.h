#pragma once
// Writes an unattended run's lines, the output's and the log's, on a thread
// of its own and in the order given. The run holds the machine-wide printer
// lock while it says what it found, and a write can take as long as the
// other side makes it: a parent that reads its pipe only once the tool has
// ended fills the pipe, a log on a network share that hangs holds its
// write, a console whose output is paused by a selection holds its write.
// Here that holds up only this thread, never the printer conversation, the
// block loop or the rewrite wait, nor another copy of the tool waiting for
// the lock.
#include <windows.h>

#include <string>

#include "framework/ScopedHandle.h"
#include "unattended/RunLog.h"
#include "unattended/RunOutput.h"

class CLineWriter {
public:
    // `logWarning`: the output's line (with its line end) that says, once,
    // that the log could not be written.
    explicit CLineWriter(std::string logWarning);
    // Finish(FINISH_WAIT_MS) if not finished yet.
    ~CLineWriter();
    CLineWriter(const CLineWriter&) = delete;
    CLineWriter& operator=(const CLineWriter&) = delete;

    // Before the first line: opens the log (CRunLog::Open).
    bool OpenLog(const wchar_t* path);
    bool OutputIsConsole() const;

    // Queues `output` (whole lines, UTF-8) and `logLine` (from
    // CRunLog::Stamped); either may be empty. Returns at once. The log line
    // is written first, so that the warning of a log that fails comes before
    // the output's line and never after the run's last one.
    void Write(std::string output, std::string logLine = std::string());

    // Before an update sends anything, when the output is a console: waits
    // up to `limitMs` for every line queued so far to be written (the
    // console attached and freed for each), then keeps every line meant for
    // the console back until ReopenConsole, the log's warning included; the
    // log goes on. Past the limit the console lines still queued are
    // dropped, and a console write still under way is let go of
    // (CRunOutput::LetGoOfConsole): false then, when lines were dropped.
    // True at once for an output that is no console, which nothing holds.
    // Every call waits for its own mark: with /all each printer's update
    // closes the console in turn, after the previous one's ReopenConsole.
    bool CloseConsole(DWORD limitMs);
    // After the update: the lines kept back go out, and later ones with them.
    void ReopenConsole();

    // Waits up to `limitMs` for every line queued so far to be written (or
    // kept back for a closed console); false when they are not out by then.
    // May be called from any thread.
    bool Flush(DWORD limitMs);

    // Waits up to `limitMs` for every line queued so far to be written, then
    // ends the thread; false when the output or the log still holds it up
    // (those lines are lost when the process ends). Nothing may be written
    // after it.
    bool Finish(DWORD limitMs);

    // How long the run's end waits for its last lines: a reader that has not
    // taken them by then is not reading.
    static constexpr DWORD FINISH_WAIT_MS = 10000;
    // How long an update waits for its lines to reach a console before it
    // sends anything: a console that takes longer has its output paused.
    static constexpr DWORD CONSOLE_CLOSE_WAIT_MS = 2000;

private:
    struct State;
    static unsigned __stdcall WriterThread(void* state);
    void Queue(int kind, std::string output, std::string logLine);
    // Under the state's lock, which it leaves while it sleeps: waits up to
    // `limitMs` for `done()` to become true, looked at whenever an item has
    // been written. Whether it did.
    template <typename Done>
    bool WaitUnderLock(DWORD limitMs, Done done);

    State* m_pState;  // left to the thread when it does not end in time
    CKernelHandle m_thread;
    ULONGLONG m_nClosesQueued = 0;  // CloseConsole's caller's alone
};
