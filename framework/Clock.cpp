/*
 * Supplies the process's time source, forwarding to the Win32 timing and wait calls unless a
 * replacement has been installed.
 */
#include "framework/Clock.h"

#include <atomic>

namespace {

class CRealClock : public IClock {
public:
    ULONGLONG NowMs() override { return GetTickCount64(); }
    // The :: is needed: an unqualified Sleep would call this method again without end.
    void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
    DWORD Wait(DWORD count, const HANDLE* handles, DWORD milliseconds) override
    {
        return WaitForMultipleObjects(count, handles, FALSE, milliseconds);
    }
    DWORD WaitForMessage(DWORD count, const HANDLE* handles, DWORD milliseconds,
                         DWORD wakeMask) override
    {
        return MsgWaitForMultipleObjects(count, handles, FALSE, milliseconds, wakeMask);
    }
};

// Never destroyed: workers may still wait while the process exits.
IClock& RealClock()
{
    static IClock* clock = new CRealClock;
    return *clock;
}

std::atomic<IClock*> g_pClock{nullptr};  // null: the real clock

}  // namespace

IClock& AfxGetClock()
{
    // Loaded once, so the null test and the dereference use the same pointer.
    IClock* clock = g_pClock.load();
    return clock ? *clock : RealClock();
}

void AfxSetClock(IClock* clock) { g_pClock.store(clock); }
