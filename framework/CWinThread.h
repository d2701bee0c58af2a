#pragma once
// Worker threads. AfxBeginThread starts `proc(param)` on a new thread and
// returns its thread object, which deletes itself (closing its handle) when
// the procedure has returned. Because of that, a pointer to a thread object
// may dangle by the time it is used; AfxWaitForThread is the safe way to wait
// on one.
#include <windows.h>

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread {
public:
    HANDLE m_hThread;
    DWORD m_nThreadID;

    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD,
                                      LPSECURITY_ATTRIBUTES);
    template <typename> friend class LiveObjects;
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    ~CWinThread();
    static unsigned __stdcall Entry(void* self);

    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
    CWinThread* m_pNextLive;  // the registry of live thread objects
};

// Starts a worker at `priority`; null when the thread cannot be created.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param,
                           int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0,
                           LPSECURITY_ATTRIBUTES security = nullptr);

// The thread object of the calling thread, or null on a thread that
// AfxBeginThread did not start.
CWinThread* AfxGetThread();

// Whether `thread` is still running its procedure (its object not yet
// deleted). Never dereferences the pointer.
bool AfxIsThreadRunning(const CWinThread* thread);

// Waits up to `milliseconds` for the thread of `thread`, which may have ended
// and been deleted already (then it returns at once). The pointer is only
// dereferenced while the thread object is known to be alive. Messages sent
// to this thread's windows by other threads are handled during the wait;
// posted and input messages wait for the caller's message loop.
void AfxWaitForThread(CWinThread* thread, DWORD milliseconds);
