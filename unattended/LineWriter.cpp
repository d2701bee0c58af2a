#include "unattended/LineWriter.h"

#include <process.h>

#include <deque>
#include <utility>

#include "framework/LockGuard.h"

namespace {

struct Lines {
    std::string output;
    std::string log;
};

}  // namespace

struct CLineWriter::State {
    CRunOutput output;
    CRunLog log;
    std::string logWarning;
    bool logWarned = false;

    CRITICAL_SECTION lock;
    std::deque<Lines> queue;  // under `lock`
    bool finishing = false;   // under `lock`: the thread ends once the queue is empty
    CKernelHandle queued{CreateEventW(nullptr, FALSE, FALSE, nullptr)};

    State() { InitializeCriticalSection(&lock); }
    ~State() { DeleteCriticalSection(&lock); }

    // The writes themselves; a log that fails is said on the output once.
    void Put(const Lines& lines)
    {
        if (!lines.output.empty())
            output.Write(lines.output);
        if (!lines.log.empty() && !log.Append(lines.log) && !logWarned) {
            logWarned = true;
            output.Write(logWarning);
        }
    }
};

CLineWriter::CLineWriter(std::string logWarning) : m_pState(new State)
{
    m_pState->logWarning = std::move(logWarning);
    if (m_pState->queued.Get())
        m_thread.Reset(reinterpret_cast<HANDLE>(
            _beginthreadex(nullptr, 0, &CLineWriter::WriterThread, m_pState, 0, nullptr)));
}

CLineWriter::~CLineWriter()
{
    Finish(FINISH_WAIT_MS);
    // A thread still in a write keeps its state: the process ends it soon,
    // and with it the write (ExitProcess, framework/AppMain.cpp).
    if (!m_thread.Get())
        delete m_pState;
}

bool CLineWriter::OpenLog(const wchar_t* path) { return m_pState->log.Open(path); }

bool CLineWriter::OutputIsConsole() const { return m_pState->output.ToConsole(); }

void CLineWriter::Write(std::string output, std::string logLine)
{
    if (!m_thread.Get()) {
        // No thread (none could be made, or finished): written here.
        m_pState->Put({std::move(output), std::move(logLine)});
        return;
    }
    {
        CLockGuard held(m_pState->lock);
        m_pState->queue.push_back({std::move(output), std::move(logLine)});
    }
    SetEvent(m_pState->queued.Get());
}

bool CLineWriter::Finish(DWORD limitMs)
{
    if (!m_thread.Get())
        return true;
    {
        CLockGuard held(m_pState->lock);
        m_pState->finishing = true;
    }
    SetEvent(m_pState->queued.Get());
    if (WaitForSingleObject(m_thread.Get(), limitMs) != WAIT_OBJECT_0)
        return false;
    m_thread.Reset();
    return true;
}

unsigned __stdcall CLineWriter::WriterThread(void* param)
{
    State& state = *static_cast<State*>(param);
    for (;;) {
        Lines lines;
        bool got = false;
        bool finishing = false;
        {
            CLockGuard held(state.lock);
            if (!state.queue.empty()) {
                lines = std::move(state.queue.front());
                state.queue.pop_front();
                got = true;
            }
            finishing = state.finishing;
        }
        if (!got) {
            if (finishing)
                return 0;
            WaitForSingleObject(state.queued.Get(), INFINITE);
            continue;
        }
        state.Put(lines);
    }
}
