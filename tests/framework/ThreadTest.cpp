// Worker threads: start, priority, self-deletion, and waiting on a thread
// object that may end and be deleted meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/CWinThread.h"
#include "framework/ScopedHandle.h"
#include "tests/support/SimulatedClock.h"
#include "tests/support/WindowTestHelpers.h"

namespace {

// A manual-reset event that the test owns; closed on every path.
struct CEvent : CKernelHandle {
    CEvent() : CKernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
};

struct StartRecord {
    LPVOID param = nullptr;
    int priority = 0;
    HANDLE release = nullptr;  // the worker waits for it, when set
    HANDLE ran = nullptr;      // set once the worker has recorded
};

UINT RecordStart(LPVOID param)
{
    auto* record = static_cast<StartRecord*>(param);
    record->param = param;
    record->priority = GetThreadPriority(GetCurrentThread());
    SetEvent(record->ran);
    if (record->release)
        WaitForSingleObject(record->release, INFINITE);
    return 0;
}

TEST(Thread, StartsTheProcedureWithItsParameterAtThePriorityAsked)
{
    CEvent ran, release;
    StartRecord record;
    record.ran = ran.Get();
    record.release = release.Get();
    CWinThread* thread = AfxBeginThread(RecordStart, &record, THREAD_PRIORITY_ABOVE_NORMAL);
    ASSERT_NE(nullptr, thread);
    EXPECT_NE(nullptr, thread->m_hThread);
    EXPECT_NE(0u, thread->m_nThreadID);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ran.Get(), 60000));
    EXPECT_EQ(&record, record.param);
    EXPECT_EQ(THREAD_PRIORITY_ABOVE_NORMAL, record.priority);

    // Not yet ended: a wait that may not wait returns while it still runs.
    AfxWaitForThread(thread, 0);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread->m_hThread, 0));
    SetEvent(release.Get());
    AfxWaitForThread(thread, INFINITE);
}

TEST(Thread, ASuspendedStartRunsOnlyWhenResumed)
{
    CEvent ran;
    StartRecord record;
    record.ran = ran.Get();
    CWinThread* thread = AfxBeginThread(RecordStart, &record, THREAD_PRIORITY_NORMAL, 0,
                                        CREATE_SUSPENDED);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ran.Get(), 0));
    ResumeThread(thread->m_hThread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ran.Get(), 60000));
    AfxWaitForThread(thread, INFINITE);
}

TEST(Thread, AWaitWithATimeLimitEndsWhenThatTimeHasPassedOnTheClock)
{
    CSimulatedClock clock;
    CEvent ran, release;
    StartRecord record;
    record.ran = ran.Get();
    record.release = release.Get();
    CWinThread* thread = AfxBeginThread(RecordStart, &record);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ran.Get(), 60000));

    std::thread closing([&] { AfxWaitForThread(thread, 30000); });
    EXPECT_TRUE(clock.WaitForWaiters(1, 60000));
    clock.Advance(29999);
    EXPECT_TRUE(clock.WaitForWaiters(1, 0)) << "the wait ended before its time";
    clock.Advance(1);
    closing.join();
    // It gave up; the worker still runs.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread->m_hThread, 0));
    SetEvent(release.Get());
    AfxWaitForThread(thread, INFINITE);
}

// A worker that first sends a message to a window of the waiting thread
// (as a message box owned by that window does), then ends; its thread
// object deletes itself while the other thread waits on it.
struct SendThenEnd {
    HWND target = nullptr;
    std::atomic<bool> sent{false};
};

UINT SendThenEndProc(LPVOID param)
{
    auto* job = static_cast<SendThenEnd*>(param);
    SendMessageW(job->target, WM_NULL, 0, 0);
    job->sent = true;
    return 0;
}

TEST(Thread, WaitingServesSentMessagesAndSurvivesTheObjectsDeletion)
{
    CPlainWnd window;
    SendThenEnd job;
    job.target = window.m_hWnd;
    CWinThread* thread = AfxBeginThread(SendThenEndProc, &job);
    ASSERT_NE(nullptr, thread);

    // Without serving the sent message this would wait the full minute
    // with the worker stuck; with it, the worker ends and the wait returns.
    AfxWaitForThread(thread, INFINITE);
    EXPECT_TRUE(job.sent);

    // The object is gone now: waiting on the stale pointer again must not
    // touch it and returns at once.
    AfxWaitForThread(thread, INFINITE);
    AfxWaitForThread(nullptr, INFINITE);
}

}  // namespace
