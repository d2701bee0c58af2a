#include "tests/ui/FakeWorkers.h"

#include <atomic>

#include "engine/Workers.h"

std::atomic<CWinThread*> g_pWorkerThread{nullptr};

namespace {

HANDLE Gate()
{
    static HANDLE gate = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // lives with the process
    return gate;
}

HANDLE CheckRan()
{
    static HANDLE ran = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return ran;
}

std::atomic<int> g_running{0};
std::atomic<int> g_updateStarts{0};
std::atomic<int> g_checkStarts{0};
std::atomic<bool> g_failNextStart{false};
std::atomic<LPARAM> g_updatesStarted{0};
FakeWorkers::CheckStart g_lastCheck = {nullptr, 0};  // written before CheckRan is set

// As the real workers do: empty the slot only while it names this worker.
void LeaveSlot()
{
    CWinThread* self = AfxGetThread();
    g_pWorkerThread.compare_exchange_strong(self, nullptr);
}

}  // namespace

UINT ConnectionCheckThread(LPVOID dialog)
{
    ++g_running;
    g_lastCheck = {dialog, GetThreadPriority(GetCurrentThread())};
    ++g_checkStarts;
    SetEvent(CheckRan());
    WaitForSingleObject(Gate(), INFINITE);
    LeaveSlot();
    --g_running;
    return 0;
}

UINT UpdateThread(LPVOID)
{
    ++g_running;
    WaitForSingleObject(Gate(), INFINITE);
    LeaveSlot();
    --g_running;
    return 0;
}

LPARAM UpdatesStarted() { return g_updatesStarted.load(); }

CWinThread* StartUpdateThread()
{
    ++g_updateStarts;
    ++g_updatesStarted;
    CWinThread* thread = g_failNextStart.exchange(false)
                             ? nullptr
                             : AfxBeginThread(UpdateThread, nullptr, THREAD_PRIORITY_NORMAL, 0, 0,
                                              nullptr);
    g_pWorkerThread.store(thread);
    return thread;
}

namespace FakeWorkers {

void CloseGate() { ResetEvent(Gate()); }
void FailNextUpdateStart() { g_failNextStart = true; }
void OpenGate() { SetEvent(Gate()); }

bool OpenGateAndWait(DWORD milliseconds)
{
    OpenGate();
    const ULONGLONG start = GetTickCount64();
    while (g_running.load() != 0) {
        if (GetTickCount64() - start > milliseconds)
            return false;
        Sleep(5);
    }
    return true;
}

void ForgetCheckRuns() { ResetEvent(CheckRan()); }

int UpdateStarts() { return g_updateStarts.load(); }
int CheckStarts() { return g_checkStarts.load(); }

bool WaitForCheck(CheckStart& start, DWORD milliseconds)
{
    if (WaitForSingleObject(CheckRan(), milliseconds) != WAIT_OBJECT_0)
        return false;
    start = g_lastCheck;
    return true;
}

}  // namespace FakeWorkers
