#include "framework/CWinThread.h"

#include <process.h>

// Thread objects that have not been deleted yet. A plain critical section
// that is never torn down: workers may still run while the process exits.
struct ThreadRegistry {
    CRITICAL_SECTION lock;
    CWinThread* live = nullptr;

    ThreadRegistry() { InitializeCriticalSection(&lock); }

    static ThreadRegistry& Get()
    {
        static ThreadRegistry* registry = new ThreadRegistry;  // never destroyed
        return *registry;
    }

    void Add(CWinThread* thread)
    {
        EnterCriticalSection(&lock);
        thread->m_pNextLive = live;
        live = thread;
        LeaveCriticalSection(&lock);
    }

    // Unlinks `thread` and deletes it, under the lock, so that a waiter that
    // found it alive has finished duplicating its handle.
    void Delete(CWinThread* thread)
    {
        EnterCriticalSection(&lock);
        for (CWinThread** link = &live; *link; link = &(*link)->m_pNextLive) {
            if (*link == thread) {
                *link = thread->m_pNextLive;
                break;
            }
        }
        delete thread;
        LeaveCriticalSection(&lock);
    }

    // A handle of `thread`'s thread that the caller closes, or null when
    // the object is not alive.
    HANDLE DuplicateIfAlive(CWinThread* thread)
    {
        HANDLE copy = nullptr;
        EnterCriticalSection(&lock);
        for (CWinThread* t = live; t; t = t->m_pNextLive) {
            if (t == thread) {
                DuplicateHandle(GetCurrentProcess(), t->m_hThread, GetCurrentProcess(),
                                &copy, SYNCHRONIZE, FALSE, 0);
                break;
            }
        }
        LeaveCriticalSection(&lock);
        return copy;
    }
};

namespace {

// Waits for `handle` while handling the messages that other threads send to
// this thread's windows (but none of its posted or input messages). A
// worker's message box owned by a window of this thread sends to it when
// the box opens and closes; a plain wait would hold that worker, and with
// it the wait, until the time-out.
void WaitServingSentMessages(HANDLE handle, DWORD milliseconds)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD remaining = INFINITE;
        if (milliseconds != INFINITE) {
            ULONGLONG elapsed = GetTickCount64() - start;
            if (elapsed >= milliseconds)
                return;
            remaining = static_cast<DWORD>(milliseconds - elapsed);
        }
        DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, remaining, QS_SENDMESSAGE);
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
    thread->m_pfnThreadProc(thread->m_pThreadParams);
    ThreadRegistry::Get().Delete(thread);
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
    ThreadRegistry::Get().Add(thread);
    SetThreadPriority(handle, priority);
    if (!(createFlags & CREATE_SUSPENDED))
        ResumeThread(handle);
    return thread;
}

void AfxWaitForThread(CWinThread* thread, DWORD milliseconds)
{
    if (!thread)
        return;
    HANDLE handle = ThreadRegistry::Get().DuplicateIfAlive(thread);
    if (!handle)
        return;
    WaitServingSentMessages(handle, milliseconds);
    CloseHandle(handle);
}
