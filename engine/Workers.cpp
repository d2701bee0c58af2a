#include "engine/Workers.h"

#include "engine/Observers.h"
#include "engine/PrinterTasks.h"
#include "engine/StringIds.h"
#include "engine/UpdateEvent.h"
#include "engine/UpdateMessages.h"
#include "framework/CWinApp.h"

std::atomic<CWinThread*> g_pWorkerThread{nullptr};

namespace {

std::atomic<LPARAM> g_nUpdatesStarted{0};

// Anything but a failed exchange leaving a task (memory exhausted in the
// channel, say) would otherwise end the process, possibly in the middle of
// an update. The channel has already been released on the way out; the
// worker reports a failure like any other.
template <typename Task>
int RunGuarded(Task task, int failure)
{
    try {
        return task();
    } catch (...) {
        return failure;
    }
}

// A worker's last act: it empties the slot if the slot still names it, and
// leaves a newer worker there.
void LeaveWorkerSlot()
{
    CWinThread* self = AfxGetThread();
    if (self)
        g_pWorkerThread.compare_exchange_strong(self, nullptr);
}

}  // namespace

LPARAM UpdatesStarted() { return g_nUpdatesStarted.load(); }

UINT ConnectionCheckThread(LPVOID dialog)
{
    CConnectionObserver observer(static_cast<CWnd*>(dialog), UpdatesStarted());
    int result = RunGuarded(
        [&] {
            if (ProbePrinter() != 1)
                return CHECK_NO_PRINTER;
            observer.OnBegin();
            return CheckFirmwareVersion();
        },
        CHECK_NO_PRINTER);
    observer.OnEnd(result);
    LeaveWorkerSlot();
    return 0;
}

UINT UpdateThread(LPVOID)
{
    CWnd* mainWnd = AfxGetApp()->m_pMainWnd;
    CUpdateObserver updateObserver(mainWnd);
    CReplaceObserver replaceObserver(mainWnd);

    // The printer conversation is left before the failure box opens.
    UpdateReport report;
    const int result = RunUpdateAndRewrite(&updateObserver, &replaceObserver, &report);
    WriteDialogUpdateEvent(result, report);  // outside the conversation, before the box
    if (result != 1)
        AfxMessageBox(IDS_UPDATE_FAILED, MB_ICONEXCLAMATION | MB_OK);

    LeaveWorkerSlot();
    return 0;
}

CWinThread* StartUpdateThread()
{
    // Counted before the worker can post: every check begun before this
    // carries a smaller number.
    ++g_nUpdatesStarted;
    // Stored before it runs: a worker that ended before the store would
    // leave the slot naming a deleted object, since its own clearing came
    // first.
    CWinThread* thread =
        AfxBeginThread(UpdateThread, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    g_pWorkerThread.store(thread);
    if (thread)
        ResumeThread(thread->m_hThread);
    return thread;
}
