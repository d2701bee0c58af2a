#include "framework/CWinThread.h"

#include <process.h>

#include "framework/Clock.h"
#include "framework/LiveObjects.h"

namespace {

// Thread objects that have not been deleted yet.
LiveObjects<CWinThread>& LiveThreads()
{
    static LiveObjects<CWinThread>* threads = new LiveObjects<CWinThread>;  // never destroyed
    return *threads;
}

thread_local CWinThread* t_pCurrentThread = nullptr;

// Waits for `handle` while handling the messages that other threads send to
// this thread's windows (but none of its posted or input messages). A
// worker's message box owned by a window of this thread sends to it when
// the box opens and closes; a plain wait would hold that worker, and with
// it the wait, until the time-out.
void WaitServingSentMessages(HANDLE handle, DWORD milliseconds)
{
    IClock& clock = AfxGetClock();
    const ULONGLONG start = clock.NowMs();
    for (;;) {
        DWORD remaining = INFINITE;
        if (milliseconds != INFINITE) {
            ULONGLONG elapsed = clock.NowMs() - start;
            if (elapsed >= milliseconds)
                return;
            remaining = static_cast<DWORD>(milliseconds - elapsed);
        }
        DWORD woke = clock.WaitForMessage(1, &handle, remaining, QS_SENDMESSAGE);
        if (woke != WAIT_OBJECT_0 + 1)
            return;  // the thread ended, the time ran out, or the wait failed
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param)
    : m_hThread(nullptr),
      m_nThreadID(0),
      m_pfnThreadProc(proc),
      m_pThreadParams(param),
      m_pNextLive(nullptr)
{
}

CWinThread::~CWinThread()
{
    if (m_hThread)
        CloseHandle(m_hThread);
}

unsigned __stdcall CWinThread::Entry(void* self)
{
    CWinThread* thread = static_cast<CWinThread*>(self);
    t_pCurrentThread = thread;
    thread->m_pfnThreadProc(thread->m_pThreadParams);
    t_pCurrentThread = nullptr;
    // Unlinked and deleted under the lock, so that a waiter that found it
    // alive has finished duplicating its handle.
    LiveObjects<CWinThread>& live = LiveThreads();
    CLockGuard guard(live.lock);
    live.Remove(thread);
    delete thread;
    return 0;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize,
                           DWORD createFlags, LPSECURITY_ATTRIBUTES security)
{
    CWinThread* thread = new CWinThread(proc, param);
    unsigned id = 0;
    // Created suspended so that the object is complete and registered before
    // the procedure can run and delete it.
    HANDLE handle = reinterpret_cast<HANDLE>(
        _beginthreadex(security, stackSize, &CWinThread::Entry, thread, CREATE_SUSPENDED, &id));
    if (!handle) {
        delete thread;
        return nullptr;
    }
    thread->m_hThread = handle;
    thread->m_nThreadID = id;
    {
        LiveObjects<CWinThread>& live = LiveThreads();
        CLockGuard guard(live.lock);
        live.Add(thread);
    }
    SetThreadPriority(handle, priority);
    if (!(createFlags & CREATE_SUSPENDED))
        ResumeThread(handle);
    return thread;
}

CWinThread* AfxGetThread() { return t_pCurrentThread; }

bool AfxIsThreadRunning(const CWinThread* thread)
{
    if (!thread)
        return false;
    LiveObjects<CWinThread>& live = LiveThreads();
    CLockGuard guard(live.lock);
    return live.Contains(thread);
}

void AfxWaitForThread(CWinThread* thread, DWORD milliseconds)
{
    if (!thread)
        return;
    HANDLE handle = nullptr;
    {
        LiveObjects<CWinThread>& live = LiveThreads();
        CLockGuard guard(live.lock);
        if (live.Contains(thread))
            DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle,
                            SYNCHRONIZE, FALSE, 0);
    }
    if (!handle)
        return;
    WaitServingSentMessages(handle, milliseconds);
    CloseHandle(handle);
}
