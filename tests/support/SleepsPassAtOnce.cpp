#include "tests/support/SleepsPassAtOnce.h"

CSleepsPassAtOnce::CSleepsPassAtOnce(CSimulatedClock& clock)
    : m_clock(clock), m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    m_hThread.Reset(CreateThread(nullptr, 0, &CSleepsPassAtOnce::Run, this, 0, nullptr));
}

CSleepsPassAtOnce::~CSleepsPassAtOnce()
{
    SetEvent(m_hStop.Get());
    WaitForSingleObject(m_hThread.Get(), INFINITE);
}

DWORD WINAPI CSleepsPassAtOnce::Run(LPVOID self)
{
    auto* passer = static_cast<CSleepsPassAtOnce*>(self);
    while (passer->m_clock.WaitForSleepers(1, INFINITE, passer->m_hStop.Get()))
        passer->m_clock.AdvanceToNextSleeper();
    return 0;
}
