#include "unattended/LineWriter.h"

#include <process.h>

#include <deque>
#include <utility>

#include "framework/LockGuard.h"

namespace {

enum ItemKind { LINES, CLOSE_CONSOLE, REOPEN_CONSOLE };

struct Item {
    int kind;
    std::string output;
    std::string log;
};

}  // namespace

struct CLineWriter::State {
    CRunOutput output;
    CRunLog log;
    std::string logWarning;
    bool logWarned = false;
    // The writer's own: past a CLOSE_CONSOLE item (lines a shut console
    // refuses are kept back, not dropped), and what it keeps back.
    bool consoleClosed = false;
    std::string keptBack;

    CRITICAL_SECTION lock;
    std::deque<Item> queue;    // under `lock`
    bool finishing = false;    // under `lock`: the thread ends once the queue is empty
    bool outputDue = false;    // under `lock`: the item being written has output not out yet
    ULONGLONG queuedItems = 0;  // under `lock`: ever queued
    ULONGLONG doneItems = 0;    // under `lock`: of those, written
    // Under `lock`: how many CLOSE_CONSOLE items the writer has reached. A
    // count, not an event, since every printer of /all closes the console
    // in turn: each close waits for its own mark, not for one reached
    // before.
    ULONGLONG closesReached = 0;
    CONDITION_VARIABLE itemDone = CONDITION_VARIABLE_INIT;
    CKernelHandle queued{CreateEventW(nullptr, FALSE, FALSE, nullptr)};

    State() { InitializeCriticalSection(&lock); }
    ~State() { DeleteCriticalSection(&lock); }

    // `text` to the output; refused by a shut console it is kept back past
    // the console's close, and when `keep`, and dropped otherwise (a line
    // queued before the close that did not get out in time).
    void Output(const std::string& text, bool keep)
    {
        if (!output.Write(text) && (consoleClosed || keep))
            keptBack += text;
    }

    void Put(const Item& item)
    {
        switch (item.kind) {
        case CLOSE_CONSOLE: {
            CLockGuard held(lock);
            output.ShutConsole();
            consoleClosed = true;
            ++closesReached;
            return;
        }
        case REOPEN_CONSOLE:
            output.ReopenConsole();
            consoleClosed = false;
            Output(keptBack, true);
            keptBack.clear();
            return;
        default:
            break;
        }
        // The log first: its warning, said once, then comes before the line.
        if (!item.log.empty() && !log.Append(item.log) && !logWarned) {
            logWarned = true;
            Output(logWarning, true);
        }
        if (!item.output.empty())
            Output(item.output, false);
    }

    // Under `lock`: output queued before the console's close, or being
    // written, that is not out yet.
    bool ConsoleLinesDue() const
    {
        if (outputDue)
            return true;
        for (const Item& item : queue) {
            if (item.kind == CLOSE_CONSOLE)
                return false;
            if (!item.output.empty())
                return true;
        }
        return false;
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
    Queue(LINES, std::move(output), std::move(logLine));
}

void CLineWriter::Queue(int kind, std::string output, std::string logLine)
{
    Item item{kind, std::move(output), std::move(logLine)};
    if (!m_thread.Get()) {
        // No thread (none could be made, or finished): written here.
        m_pState->Put(item);
        return;
    }
    {
        CLockGuard held(m_pState->lock);
        m_pState->queue.push_back(std::move(item));
        ++m_pState->queuedItems;
    }
    SetEvent(m_pState->queued.Get());
}

template <typename Done>
bool CLineWriter::WaitUnderLock(DWORD limitMs, Done done)
{
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    while (!done()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        // Woken by a written item, or timed out: looked at again either way.
        SleepConditionVariableCS(&m_pState->itemDone, &m_pState->lock,
                                 static_cast<DWORD>(deadline - now));
    }
    return true;
}

bool CLineWriter::CloseConsole(DWORD limitMs)
{
    if (!OutputIsConsole())
        return true;
    const ULONGLONG mark = ++m_nClosesQueued;
    Queue(CLOSE_CONSOLE, std::string(), std::string());
    if (!m_thread.Get())
        return true;  // put in place at once
    CLockGuard held(m_pState->lock);
    if (WaitUnderLock(limitMs, [&] { return m_pState->closesReached >= mark; }))
        return true;
    const bool due = m_pState->ConsoleLinesDue();
    // The thread may sit in a console write for as long as the console's
    // selection lasts: the process lets go of that console now, and the
    // thread's later console writes find it shut.
    m_pState->output.LetGoOfConsole(m_thread.Get());
    return !due;
}

bool CLineWriter::Flush(DWORD limitMs)
{
    if (!m_thread.Get())
        return true;
    CLockGuard held(m_pState->lock);
    const ULONGLONG target = m_pState->queuedItems;
    return WaitUnderLock(limitMs, [&] { return m_pState->doneItems >= target; });
}

void CLineWriter::ReopenConsole()
{
    if (OutputIsConsole())
        Queue(REOPEN_CONSOLE, std::string(), std::string());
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
        Item item;
        bool got = false;
        bool finishing = false;
        {
            CLockGuard held(state.lock);
            if (!state.queue.empty()) {
                item = std::move(state.queue.front());
                state.queue.pop_front();
                state.outputDue = !item.output.empty();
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
        state.Put(item);
        CLockGuard held(state.lock);
        state.outputDue = false;
        ++state.doneItems;
        WakeAllConditionVariable(&state.itemDone);
    }
}
