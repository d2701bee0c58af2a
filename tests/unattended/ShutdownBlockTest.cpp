// The hidden window that refuses shutdown during an unattended update, in
// this process: a top-level window that is never shown, refuses
// WM_QUERYENDSESSION and WM_CLOSE, carries the reason, tells its owner when
// the session is to end, and whose thread asks to keep the system from idle
// sleep until the block ends. Wine's
// SetThreadExecutionState does nothing, so its calls are seen at this
// program's import of it (the slot is defined here, as in the dialog's test).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "tests/support/ImportSlotName.h"
#include "unattended/ShutdownBlock.h"

using SetThreadExecutionStateProc = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);

namespace {

constexpr EXECUTION_STATE AWAKE = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
constexpr EXECUTION_STATE RELEASED = ES_CONTINUOUS;
constexpr DWORD ANSWER_MS = 5000;

std::atomic<DWORD> g_thread{0};        // of the last call
std::atomic<EXECUTION_STATE> g_flags{0};

EXECUTION_STATE WINAPI RecordExecutionState(EXECUTION_STATE flags)
{
    g_thread = GetCurrentThreadId();
    g_flags = flags;
    return ES_CONTINUOUS;
}

LRESULT Sent(HWND window, UINT message, LPARAM lParam = 0)
{
    DWORD_PTR answer = 0xDEAD;
    SendMessageTimeoutW(window, message, 0, lParam, SMTO_NORMAL, ANSWER_MS, &answer);
    return static_cast<LRESULT>(answer);
}

}  // namespace

extern "C" SetThreadExecutionStateProc importedSetThreadExecutionState __asm__(
    IMPORT_SLOT_NAME(SetThreadExecutionState, 4));
SetThreadExecutionStateProc importedSetThreadExecutionState = &RecordExecutionState;

TEST(ShutdownBlock, RefusesTheSessionsEndAndKeepsIdleSleepAwayWhileItLives)
{
    HWND window = nullptr;
    DWORD thread = 0;
    {
        CShutdownBlock block(L"reason");
        ASSERT_TRUE(block.Blocking());
        window = block.Window();
        thread = GetWindowThreadProcessId(window, nullptr);
        EXPECT_NE(GetCurrentThreadId(), thread) << "a thread of its own serves the window";
        EXPECT_EQ(GetDesktopWindow(), GetAncestor(window, GA_PARENT)) << "not a top-level window";
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_EQ(FALSE, Sent(window, WM_QUERYENDSESSION, ENDSESSION_LOGOFF));
        EXPECT_EQ(FALSE, Sent(window, WM_QUERYENDSESSION, 0));
        Sent(window, WM_CLOSE);
        EXPECT_TRUE(IsWindow(window)) << "a WM_CLOSE ended the block";
        wchar_t text[32] = L"";
        GetWindowTextW(window, text, 32);
        EXPECT_STREQ(L"reason", text);
        EXPECT_EQ(thread, g_thread.load());
        EXPECT_EQ(AWAKE, g_flags.load());
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(thread, g_thread.load());
    EXPECT_EQ(RELEASED, g_flags.load());
}

// Windows ends a program without a visible window at the session's end
// whatever its window answers: the block's owner hears of each question on
// the window's thread, and the window refuses all the same.
TEST(ShutdownBlock, TellsItsOwnerWhenWindowsAsksToEndTheSession)
{
    struct Heard {
        std::atomic<int> times{0};
        std::atomic<DWORD> thread{0};
    } heard;
    const auto onSessionEnding = [](void* context) {
        Heard& heard = *static_cast<Heard*>(context);
        heard.thread = GetCurrentThreadId();
        ++heard.times;
    };
    CShutdownBlock block(L"reason", onSessionEnding, &heard);
    ASSERT_TRUE(block.Blocking());
    Sent(block.Window(), WM_CLOSE);
    EXPECT_EQ(0, heard.times.load()) << "told of a close";
    EXPECT_EQ(FALSE, Sent(block.Window(), WM_QUERYENDSESSION, 0));
    EXPECT_EQ(FALSE, Sent(block.Window(), WM_QUERYENDSESSION, ENDSESSION_LOGOFF));
    EXPECT_EQ(2, heard.times.load());
    EXPECT_EQ(GetWindowThreadProcessId(block.Window(), nullptr), heard.thread.load());
}
