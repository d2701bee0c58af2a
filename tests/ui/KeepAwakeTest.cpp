// The system is kept from idle sleep (all that ES_SYSTEM_REQUIRED can do)
// from the start click until the update has ended, and released on every
// way out. The dialog's calls of SetThreadExecutionState are seen at the
// program's import of it: this program defines the import slot itself, so
// the code under test calls the recorder below, which notes the flags per
// thread and passes them on.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <mutex>
#include <string>

#include "engine/UpdateMessages.h"
#include "tests/support/ImportSlotName.h"
#include "tests/ui/DialogDriver.h"
#include "tests/ui/FakeWorkers.h"

using SetThreadExecutionStateProc = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);

namespace {

constexpr DWORD BOUND_MS = 60000;  // against hanging only
constexpr EXECUTION_STATE NOT_CALLED = 0;
constexpr EXECUTION_STATE AWAKE = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
constexpr EXECUTION_STATE RELEASED = ES_CONTINUOUS;

std::mutex g_lock;
std::map<DWORD, EXECUTION_STATE> g_lastFlags;  // by thread

EXECUTION_STATE WINAPI RecordExecutionState(EXECUTION_STATE flags)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_lastFlags[GetCurrentThreadId()] = flags;
    }
    static const auto system = reinterpret_cast<SetThreadExecutionStateProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                               "SetThreadExecutionState")));
    return system ? system(flags) : 0;
}

// What the thread asked for last; NOT_CALLED if it never asked.
EXECUTION_STATE LastFlags(DWORD thread)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_lastFlags.find(thread);
    return found == g_lastFlags.end() ? NOT_CALLED : found->second;
}

bool Awake(DWORD thread) { return LastFlags(thread) == AWAKE; }

// For a new dialog thread, whose id may be that of an earlier one.
void Forget(DWORD thread)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lastFlags.erase(thread);
}

}  // namespace

// Found by the linker before kernel32's import library provides the slot.
extern "C" SetThreadExecutionStateProc importedSetThreadExecutionState __asm__(
    IMPORT_SLOT_NAME(SetThreadExecutionState, 4));
SetThreadExecutionStateProc importedSetThreadExecutionState = &RecordExecutionState;

class KeepAwake : public ::testing::Test {
protected:
    void SetUp() override { FakeWorkers::CloseGate(); }
    void TearDown() override { FakeWorkers::OpenGate(); }
};

TEST_F(KeepAwake, FromTheClickUntilTheUpdateHasCompletedOrFailed)
{
    DialogDriver driver;
    const DWORD ui = driver.ThreadId();
    Forget(ui);
    driver.Show(STATE_UPDATE_READY);
    EXPECT_FALSE(Awake(ui)) << "before the click";

    for (int end : {STATE_COMPLETED, STATE_FAILED}) {
        SCOPED_TRACE("ending in state " + std::to_string(end));
        driver.Show(STATE_UPDATE_READY);
        driver.ClickStart();
        EXPECT_TRUE(Awake(ui)) << "at the click, before the worker's first post";
        for (int state : {STATE_UPDATING, STATE_TRANSFERRED, STATE_UPDATING}) {
            driver.Show(state);
            EXPECT_TRUE(Awake(ui)) << "in state " << state;
        }
        driver.Post(WM_DEVICECHANGE, 7);
        driver.Sync();
        EXPECT_TRUE(Awake(ui)) << "after a device change";
        driver.Show(end);
        EXPECT_EQ(RELEASED, LastFlags(ui));
        FakeWorkers::OpenGateAndWait(BOUND_MS);
        FakeWorkers::CloseGate();
    }
}

TEST_F(KeepAwake, ReleasedWhenTheWorkerCannotStartAndWhenAQuitHeldBackEndsTheDialog)
{
    {
        DialogDriver driver;
        Forget(driver.ThreadId());
        driver.Show(STATE_UPDATE_READY);
        FakeWorkers::FailNextUpdateStart();
        driver.ClickStart();
        EXPECT_EQ(RELEASED, LastFlags(driver.ThreadId()));
    }
    {
        // A WM_QUIT from the click on (before the worker's first post, in
        // the transfer, in the rewrite) is held back: the window stays and
        // the system awake until the update has shown its end.
        DialogDriver driver;
        Forget(driver.ThreadId());
        driver.Show(STATE_UPDATE_READY);
        driver.ClickStart();
        PostThreadMessageW(driver.ThreadId(), WM_QUIT, 1, 0);
        for (int state : {STATE_UPDATING, STATE_TRANSFERRED, STATE_UPDATING}) {
            driver.Show(state);
            PostThreadMessageW(driver.ThreadId(), WM_QUIT, 2, 0);
            driver.Sync();
            ASSERT_FALSE(driver.Ended(0)) << "the window went in state " << state;
            EXPECT_TRUE(IsWindowVisible(driver.Dialog()));
            EXPECT_TRUE(Awake(driver.ThreadId())) << "in state " << state;
        }
        FakeWorkers::OpenGate();  // the worker ends once it has posted the end
        driver.Show(STATE_COMPLETED);
        ASSERT_TRUE(driver.Ended(BOUND_MS));
        EXPECT_EQ(-1, driver.Result());
        EXPECT_EQ(RELEASED, LastFlags(driver.ThreadId()));
    }
}
