#pragma once
// Writes an unattended run's lines, the output's and the log's, on a thread
// of its own and in the order given. The run holds the machine-wide printer
// lock while it says what it found, and a write can take as long as the
// other side makes it: a parent that reads its pipe only once the tool has
// ended fills the pipe, a log on a network share that hangs holds its
// write. Here that holds up only this thread, never the printer
// conversation, the block loop or the rewrite wait, nor another copy of the
// tool waiting for the lock.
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
    // CRunLog::Stamped); either may be empty. Returns at once.
    void Write(std::string output, std::string logLine = std::string());

    // Waits up to `limitMs` for every line queued so far to be written, then
    // ends the thread; false when the output or the log still holds it up
    // (those lines are lost when the process ends). Nothing may be written
    // after it.
    bool Finish(DWORD limitMs);

    // How long the run's end waits for its last lines: a reader that has not
    // taken them by then is not reading.
    static constexpr DWORD FINISH_WAIT_MS = 10000;

private:
    struct State;
    static unsigned __stdcall WriterThread(void* state);

    State* m_pState;  // left to the thread when it does not end in time
    CKernelHandle m_thread;
};
