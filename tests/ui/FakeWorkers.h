#pragma once
// Stand-ins for the engine's workers (engine/Workers.h) for tests of the
// dialog: they record how they were started, then run until the test opens
// their gate, and clear g_pWorkerThread at their end as the real ones do.
#include <windows.h>

namespace FakeWorkers {

// Workers started from now on wait for OpenGate; open at first.
void CloseGate();
void OpenGate();
// Opens the gate and waits for every fake worker to end; false when they
// do not end within `milliseconds` (a bound against hanging).
bool OpenGateAndWait(DWORD milliseconds);

// The next StartUpdateThread fails as if no thread could be created.
void FailNextUpdateStart();

// Updates hold the printer from their start, unless told to wait for it:
// the next one started then waits (CallOffWaitingUpdate calls it off, and
// it ends) until GivePrinter.
void NextUpdateWaitsForPrinter();
void GivePrinter();
// Whether the update started last was called off.
bool UpdateCalledOff();

// How many times StartUpdateThread was called.
int UpdateStarts();
// How many connection checks have started running.
int CheckStarts();

struct CheckStart {
    LPVOID param;
    int priority;
};
// Waits for the next connection check to run and tells how it was started.
bool WaitForCheck(CheckStart& start, DWORD milliseconds);
// Forgets a check that ran without being waited for.
void ForgetCheckRuns();

}  // namespace FakeWorkers
