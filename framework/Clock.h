#pragma once
// The clock that the product's waits are measured with: the rewrite wait,
// the channel's time limits, the printer lock's limit and the closing wait.
// The product runs on the real one, which is only the calls it wraps; a
// test puts a clock of its own in its place (AfxSetClock), so that a wait
// that it is not about takes no real time.
#include <windows.h>

class IClock {
public:
    virtual ~IClock() = default;

    // Milliseconds since some fixed moment, as GetTickCount64.
    virtual ULONGLONG NowMs() = 0;
    // Returns once `milliseconds` have passed, as Sleep.
    virtual void Sleep(DWORD milliseconds) = 0;
    // Waits until one of the `count` handles is signalled or `milliseconds`
    // have passed (INFINITE: no limit), as WaitForMultipleObjects with
    // bWaitAll FALSE, and answers as it does: WAIT_OBJECT_0 + i for the
    // lowest signalled handle i (a mutex or semaphore is then taken),
    // WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD Wait(DWORD count, const HANDLE* handles, DWORD milliseconds) = 0;
    // The same wait, ended also by a message of `wakeMask` arriving in the
    // calling thread's queue, as MsgWaitForMultipleObjects: then it answers
    // WAIT_OBJECT_0 + count, and the caller handles the message.
    virtual DWORD WaitForMessage(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                 DWORD wakeMask) = 0;
};

// The clock of the process: the real one unless a test has set another.
IClock& AfxGetClock();

// For tests only: routes every wait above through `clock` from now on; null
// puts the real clock back. Set it while no thread waits through the clock.
void AfxSetClock(IClock* clock);
