#pragma once
// For a test that is not about sleeps (the rewrite wait of a whole update):
// while it lives, a thread of its own moves `clock` on to each sleeper's
// waking as soon as one sleeps, so every sleep ends at once. Only sleepers
// bring the time on: the channel's and the lock's waits are never cut
// short by it, since nothing sleeps while a conversation waits on them.
#include <windows.h>

#include "framework/ScopedHandle.h"
#include "tests/support/SimulatedClock.h"

class CSleepsPassAtOnce {
public:
    explicit CSleepsPassAtOnce(CSimulatedClock& clock);
    ~CSleepsPassAtOnce();  // stops the thread and waits for it

    CSleepsPassAtOnce(const CSleepsPassAtOnce&) = delete;
    CSleepsPassAtOnce& operator=(const CSleepsPassAtOnce&) = delete;

private:
    static DWORD WINAPI Run(LPVOID self);
    CSimulatedClock& m_clock;
    CKernelHandle m_hStop;
    CKernelHandle m_hThread;
};
