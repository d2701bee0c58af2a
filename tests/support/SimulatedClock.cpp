#include "tests/support/SimulatedClock.h"

#include <algorithm>

#include "framework/LockGuard.h"
#include "framework/ScopedHandle.h"

namespace {

// The moment a wait without a time limit is due: no Advance reaches it.
constexpr ULONGLONG NEVER = ~0ULL;

}  // namespace

// Starts far from zero, so that a difference of two readings never wraps
// in a test that subtracts the other way round.
CSimulatedClock::CSimulatedClock() : m_nowMs(1000000)
{
    InitializeCriticalSection(&m_lock);
    AfxSetClock(this);
}

CSimulatedClock::~CSimulatedClock()
{
    AfxSetClock(nullptr);
    for (HANDLE wake : m_spareWakes)
        CloseHandle(wake);
    DeleteCriticalSection(&m_lock);
}

ULONGLONG CSimulatedClock::NowMs()
{
    CLockGuard guard(m_lock);
    return m_nowMs;
}

// The wake events are kept for the next wait: the channel waits once or
// twice a block, and an event made and closed each time would slow the
// transfer down under Wine.
CSimulatedClock::Blocked* CSimulatedClock::Enter(DWORD milliseconds, bool sleeper)
{
    CLockGuard guard(m_lock);
    HANDLE wake = nullptr;
    if (m_spareWakes.empty()) {
        wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    } else {
        wake = m_spareWakes.back();
        m_spareWakes.pop_back();
    }
    const ULONGLONG due = milliseconds == INFINITE ? NEVER : m_nowMs + milliseconds;
    Blocked* blocked = new Blocked{due, sleeper, wake, false};
    m_blocked.push_back(blocked);
    for (const Watcher& watcher : m_watchers) {
        if (watcher.sleepers == sleeper)
            SetEvent(watcher.blockedMore);
    }
    return blocked;
}

bool CSimulatedClock::Due(const Blocked* blocked)
{
    CLockGuard guard(m_lock);
    return m_nowMs >= blocked->dueMs;
}

void CSimulatedClock::Leave(Blocked* blocked)
{
    CLockGuard guard(m_lock);
    m_blocked.remove(blocked);
    if (blocked->woken)
        ResetEvent(blocked->wake);
    m_spareWakes.push_back(blocked->wake);
    delete blocked;
}

void CSimulatedClock::Sleep(DWORD milliseconds)
{
    if (milliseconds == 0 || milliseconds == INFINITE) {
        ::Sleep(milliseconds);
        return;
    }
    Blocked* blocked = Enter(milliseconds, true);
    while (!Due(blocked)) {
        WaitForSingleObject(blocked->wake, INFINITE);
        ResetEvent(blocked->wake);
    }
    Leave(blocked);
}

template <typename RealWait>
DWORD CSimulatedClock::WaitUntilDue(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                    RealWait wait)
{
    if (count >= MAXIMUM_WAIT_OBJECTS)
        return WAIT_FAILED;  // no room for the wake event
    Blocked* blocked = Enter(milliseconds, false);
    HANDLE all[MAXIMUM_WAIT_OBJECTS];
    std::copy(handles, handles + count, all);
    all[count] = blocked->wake;
    DWORD woke;
    for (;;) {
        // A handle signalled already answers at once: it comes before the
        // wake event.
        woke = wait(count + 1, all);
        if (woke != WAIT_OBJECT_0 + count)
            break;  // a handle, a message or a failure: the clock's part is over
        // Reset before the look at the time, so that an Advance meanwhile
        // sets it again.
        ResetEvent(blocked->wake);
        if (Due(blocked)) {
            woke = WAIT_TIMEOUT;
            break;
        }
    }
    Leave(blocked);
    return woke;
}

DWORD CSimulatedClock::Wait(DWORD count, const HANDLE* handles, DWORD milliseconds)
{
    if (milliseconds == 0)
        return WaitForMultipleObjects(count, handles, FALSE, 0);
    return WaitUntilDue(count, handles, milliseconds, [](DWORD n, const HANDLE* all) {
        return WaitForMultipleObjects(n, all, FALSE, INFINITE);
    });
}

DWORD CSimulatedClock::WaitForMessage(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                      DWORD wakeMask)
{
    if (milliseconds == 0)
        return MsgWaitForMultipleObjects(count, handles, FALSE, 0, wakeMask);
    const DWORD woke = WaitUntilDue(count, handles, milliseconds, [&](DWORD n, const HANDLE* all) {
        return MsgWaitForMultipleObjects(n, all, FALSE, INFINITE, wakeMask);
    });
    // The wake event took the message's place in the answers.
    return woke == WAIT_OBJECT_0 + count + 1 ? WAIT_OBJECT_0 + count : woke;
}

void CSimulatedClock::Advance(DWORD milliseconds)
{
    CLockGuard guard(m_lock);
    m_nowMs += milliseconds;
    for (Blocked* blocked : m_blocked) {
        if (m_nowMs >= blocked->dueMs) {
            SetEvent(blocked->wake);
            blocked->woken = true;
        }
    }
}

DWORD CSimulatedClock::AdvanceToNextSleeper()
{
    CLockGuard guard(m_lock);
    ULONGLONG next = 0;
    for (const Blocked* blocked : m_blocked) {
        if (blocked->sleeper && blocked->dueMs > m_nowMs && (next == 0 || blocked->dueMs < next))
            next = blocked->dueMs;
    }
    if (next == 0)
        return 0;
    const DWORD step = static_cast<DWORD>(next - m_nowMs);
    Advance(step);  // the critical section may be entered again
    return step;
}

bool CSimulatedClock::WaitForBlocked(int n, bool sleepers, DWORD realLimitMs, HANDLE unless)
{
    // Every watcher has an event of its own: the helper that lets sleeps
    // pass and the test itself may watch at the same time.
    CKernelHandle blockedMore(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    {
        CLockGuard guard(m_lock);
        m_watchers.push_back({blockedMore.Get(), sleepers});
    }
    const ULONGLONG start = GetTickCount64();
    bool reached = false;
    for (;;) {
        int blocked = 0;
        {
            CLockGuard guard(m_lock);
            for (const Blocked* b : m_blocked)
                blocked += b->sleeper == sleepers && b->dueMs > m_nowMs;
        }
        if (blocked >= n) {
            reached = true;
            break;
        }
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= realLimitMs)
            break;
        const HANDLE either[] = {blockedMore.Get(), unless};
        const DWORD woke = WaitForMultipleObjects(unless ? 2 : 1, either, FALSE,
                                                  static_cast<DWORD>(realLimitMs - waited));
        if (woke != WAIT_OBJECT_0 && woke != WAIT_TIMEOUT)
            break;  // `unless` was signalled, or the wait failed
    }
    CLockGuard guard(m_lock);
    m_watchers.remove_if([&](const Watcher& w) { return w.blockedMore == blockedMore.Get(); });
    return reached;
}

bool CSimulatedClock::WaitForSleepers(int n, DWORD realLimitMs, HANDLE unless)
{
    return WaitForBlocked(n, true, realLimitMs, unless);
}

bool CSimulatedClock::WaitForWaiters(int n, DWORD realLimitMs, HANDLE unless)
{
    return WaitForBlocked(n, false, realLimitMs, unless);
}
