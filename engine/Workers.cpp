#include "engine/Workers.h"

#include "engine/Observers.h"
#include "engine/PrinterTasks.h"
#include "engine/StringIds.h"
#include "engine/UpdateMessages.h"
#include "framework/CWinApp.h"

std::atomic<CWinThread*> g_pWorkerThread{nullptr};

namespace {

constexpr int REPLACE_WAITS = 10;
constexpr DWORD REPLACE_WAIT_MS = 1000;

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

}  // namespace

UINT ConnectionCheckThread(LPVOID dialog)
{
    CConnectionObserver observer(static_cast<CWnd*>(dialog));
    int result = RunGuarded(
        [&] {
            if (ProbePrinter() != 1)
                return CHECK_NO_PRINTER;
            observer.OnBegin();
            return CheckFirmwareVersion();
        },
        CHECK_NO_PRINTER);
    observer.OnEnd(result);
    g_pWorkerThread.store(nullptr);
    return 0;
}

UINT UpdateThread(LPVOID)
{
    CWnd* mainWnd = AfxGetApp()->m_pMainWnd;
    CUpdateObserver updateObserver(mainWnd);
    CReplaceObserver replaceObserver(mainWnd);

    updateObserver.OnBegin();
    int result = RunGuarded([&] { return RunFirmwareUpdate(&updateObserver); }, 0);
    updateObserver.OnEnd(result);

    if (result == 1) {
        // The printer rewrites its flash now; nothing is said to it meanwhile.
        replaceObserver.OnBegin();
        for (int i = 0; i < REPLACE_WAITS; ++i) {
            Sleep(REPLACE_WAIT_MS);
            replaceObserver.OnProgress(i * 100 / REPLACE_WAITS);
        }
        replaceObserver.OnEnd(1);
    } else {
        AfxMessageBox(IDS_UPDATE_FAILED, MB_ICONEXCLAMATION | MB_OK);
    }

    g_pWorkerThread.store(nullptr);
    return 0;
}

CWinThread* StartUpdateThread()
{
    CWinThread* thread =
        AfxBeginThread(UpdateThread, nullptr, THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
    g_pWorkerThread.store(thread);
    return thread;
}
