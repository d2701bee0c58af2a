#pragma once
// A clock for tests that never moves by itself. While it lives it is the
// process's clock (AfxSetClock): every sleep and timed wait of the product
// is measured on it, and the test moves the time on with Advance, which
// wakes the sleepers and times out the waiters that are due. A handle that
// is signalled first ends its wait at once, as on the real clock. A wait
// without a time limit is counted as blocked but never times out; one with
// no time at all (0) is the real call.
//
//   CSimulatedClock clock;
//   ... start a worker that sleeps 1000 ms ...
//   ASSERT_TRUE(clock.WaitForSleepers(1, BOUND_MS));  // it has got there
//   clock.Advance(1000);                              // and now it wakes
#include <windows.h>

#include <list>
#include <vector>

#include "framework/Clock.h"
#include "framework/ScopedHandle.h"

class CSimulatedClock : public IClock {
public:
    CSimulatedClock();   // installs itself as the process's clock
    ~CSimulatedClock();  // puts the real clock back; nothing may wait on it then

    CSimulatedClock(const CSimulatedClock&) = delete;
    CSimulatedClock& operator=(const CSimulatedClock&) = delete;

    ULONGLONG NowMs() override;
    void Sleep(DWORD milliseconds) override;
    DWORD Wait(DWORD count, const HANDLE* handles, DWORD milliseconds) override;
    DWORD WaitForMessage(DWORD count, const HANDLE* handles, DWORD milliseconds,
                         DWORD wakeMask) override;

    // Moves the time on by `milliseconds`; every sleeper and waiter whose
    // time has come wakes.
    void Advance(DWORD milliseconds);
    // Moves the time on to the moment the earliest sleeper wakes (and wakes
    // it); returns how far, 0 when nobody sleeps.
    DWORD AdvanceToNextSleeper();

    // Blocks, at most `realLimitMs` of real time, until at least `n` threads
    // are asleep in Sleep (or, for WaitForWaiters, blocked in a wait on
    // handles, with a time limit or without). False when the limit passed or `unless`, when given, was
    // signalled first (a worker that ended instead of getting there).
    bool WaitForSleepers(int n, DWORD realLimitMs, HANDLE unless = nullptr);
    bool WaitForWaiters(int n, DWORD realLimitMs, HANDLE unless = nullptr);

private:
    struct Blocked {
        ULONGLONG dueMs;
        bool sleeper;  // in Sleep, not in a wait on handles
        HANDLE wake;   // one of the clock's: set when the time has come
        bool woken;    // whether it was set
    };
    struct Watcher {
        HANDLE blockedMore;  // set whenever a thread of the kind watched blocks
        bool sleepers;
    };
    // The wait of Wait and WaitForMessage: `wait(n, all)` is the real wait,
    // without a time limit, on the caller's handles and then the wake event.
    template <typename RealWait>
    DWORD WaitUntilDue(DWORD count, const HANDLE* handles, DWORD milliseconds, RealWait wait);
    Blocked* Enter(DWORD milliseconds, bool sleeper);
    bool Due(const Blocked* blocked);  // true once due; then it is no longer blocked
    void Leave(Blocked* blocked);
    bool WaitForBlocked(int n, bool sleepers, DWORD realLimitMs, HANDLE unless);

    CRITICAL_SECTION m_lock;
    ULONGLONG m_nowMs;
    std::list<Blocked*> m_blocked;
    std::list<Watcher> m_watchers;    // the callers of WaitForBlocked
    std::vector<HANDLE> m_spareWakes;  // closed with the clock
};
