// What each observer posts, read back from a real window's queue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/Observers.h"
#include "engine/UpdateMessages.h"
#include "tests/support/PostRecorder.h"

namespace {

using Posts = std::vector<Post>;

Post P(UINT message, WPARAM wParam = 0) { return {message, wParam, 0}; }

struct ObserverCase {
    const char* name;
    std::function<void(CWnd*)> act;
    Posts expected;
};

void PrintTo(const ObserverCase& c, std::ostream* os) { *os << c.name; }

class ObserverPosts : public ::testing::TestWithParam<ObserverCase> {};

TEST_P(ObserverPosts, PostsExactlyThisInOrder)
{
    PostRecorder recorder;
    GetParam().act(&recorder.Wnd());
    EXPECT_EQ(recorder.Pump(), GetParam().expected);
}

template <typename Observer>
std::function<void(CWnd*)> Progress(int percent)
{
    return [percent](CWnd* w) { Observer(w).OnProgress(percent); };
}
template <typename Observer>
std::function<void(CWnd*)> End(int result)
{
    return [result](CWnd* w) { Observer(w).OnEnd(result); };
}
template <typename Observer>
std::function<void(CWnd*)> Begin()
{
    return [](CWnd* w) { Observer(w).OnBegin(); };
}

const ObserverCase OBSERVER_CASES[] = {
    {"connection_begin", Begin<CConnectionObserver>(), {P(UM_CHECK_RESULT, 1)}},
    {"connection_progress_posts_nothing", Progress<CConnectionObserver>(50), {}},
    {"connection_end_3", End<CConnectionObserver>(3), {P(UM_CHECK_RESULT, 3)}},
    {"connection_end_passes_any_value", End<CConnectionObserver>(9), {P(UM_CHECK_RESULT, 9)}},

    {"update_begin", Begin<CUpdateObserver>(),
     {P(UM_SET_STATE, STATE_UPDATING), P(UM_SET_PROGRESS, 10), P(UM_REFRESH)}},
    {"update_progress_0", Progress<CUpdateObserver>(0), {P(UM_SET_PROGRESS, 10)}},
    {"update_progress_1", Progress<CUpdateObserver>(1), {P(UM_SET_PROGRESS, 10)}},
    {"update_progress_2", Progress<CUpdateObserver>(2), {P(UM_SET_PROGRESS, 11)}},
    {"update_progress_99", Progress<CUpdateObserver>(99), {P(UM_SET_PROGRESS, 59)}},
    {"update_progress_100", Progress<CUpdateObserver>(100), {P(UM_SET_PROGRESS, 60)}},
    {"update_end_success", End<CUpdateObserver>(1),
     {P(UM_SET_PROGRESS, 60), P(UM_SET_STATE, STATE_TRANSFERRED), P(UM_REFRESH)}},
    {"update_end_0", End<CUpdateObserver>(0), {P(UM_SET_STATE, STATE_FAILED), P(UM_REFRESH)}},
    {"update_end_2", End<CUpdateObserver>(2), {P(UM_SET_STATE, STATE_FAILED), P(UM_REFRESH)}},
    {"update_end_minus_1", End<CUpdateObserver>(-1),
     {P(UM_SET_STATE, STATE_FAILED), P(UM_REFRESH)}},

    {"replace_begin", Begin<CReplaceObserver>(),
     {P(UM_SET_STATE, STATE_UPDATING), P(UM_SET_PROGRESS, 70), P(UM_REFRESH)}},
    {"replace_progress_0", Progress<CReplaceObserver>(0), {P(UM_SET_PROGRESS, 70)}},
    {"replace_progress_10", Progress<CReplaceObserver>(10), {P(UM_SET_PROGRESS, 72)}},
    {"replace_progress_30", Progress<CReplaceObserver>(30), {P(UM_SET_PROGRESS, 77)}},
    {"replace_progress_90", Progress<CReplaceObserver>(90), {P(UM_SET_PROGRESS, 92)}},
    {"replace_progress_100", Progress<CReplaceObserver>(100), {P(UM_SET_PROGRESS, 95)}},
    {"replace_end_success", End<CReplaceObserver>(1),
     {P(UM_SET_PROGRESS, 100), P(UM_SET_STATE, STATE_COMPLETED), P(UM_REFRESH)}},
    {"replace_end_0", End<CReplaceObserver>(0), {P(UM_SET_STATE, STATE_FAILED), P(UM_REFRESH)}},
};

INSTANTIATE_TEST_SUITE_P(AllObservers, ObserverPosts, ::testing::ValuesIn(OBSERVER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ObserverTarget, EachPostGoesToTheHandleHeldAtThatMoment)
{
    PostRecorder first, second;
    CWnd target;
    CUpdateObserver observer(&target);

    target.m_hWnd = first.Handle();
    observer.OnProgress(0);
    target.m_hWnd = second.Handle();
    observer.OnProgress(100);
    target.m_hWnd = nullptr;

    EXPECT_EQ(first.Pump(), Posts{P(UM_SET_PROGRESS, 10)});
    EXPECT_EQ(second.Pump(), Posts{P(UM_SET_PROGRESS, 60)});
}

TEST(ObserverTarget, AWindowObjectThatIsGoneReceivesNothingAndNothingBreaks)
{
    PostRecorder recorder;
    alignas(CWnd) unsigned char storage[sizeof(CWnd)];
    CWnd* wnd = new (storage) CWnd;
    wnd->m_hWnd = recorder.Handle();
    CReplaceObserver observer(wnd);
    wnd->~CWnd();
    // The storage still holds the old handle: an observer that read it
    // would post to the recorder.
    observer.OnBegin();
    observer.OnEnd(1);
    EXPECT_TRUE(recorder.Pump().empty());
}

// A phase posts its bar position only when it moved: 12,287 transfer blocks
// and ten replace waits show the same positions in a few dozen posts.
TEST(ObserverPositions, OnlyAMovedPositionIsPostedAndTheSequenceShownStaysTheSame)
{
    PostRecorder recorder;
    CUpdateObserver update(&recorder.Wnd());
    CReplaceObserver replace(&recorder.Wnd());
    update.OnBegin();
    for (uint32_t k = 1; k <= 12287; ++k)
        update.OnProgress(static_cast<int>(k * 64u * 100u / 786432u));
    update.OnEnd(1);
    replace.OnBegin();
    for (int i = 0; i < 10; ++i)
        replace.OnProgress(i * 10);
    replace.OnEnd(1);

    std::vector<WPARAM> positions;
    for (const Post& p : recorder.Pump())
        if (p.message == UM_SET_PROGRESS)
            positions.push_back(p.wParam);
    std::vector<WPARAM> expected;
    for (WPARAM position = 10; position <= 60; ++position)
        expected.push_back(position);
    for (WPARAM position : {70, 72, 75, 77, 80, 82, 85, 87, 90, 92, 100})
        expected.push_back(position);
    EXPECT_EQ(positions, expected);
}

// Stands in for a queue that refuses posts, as Windows' does past 10,000:
// with `g_takeEvery` n, only every n-th attempt is taken; 0 takes none.
std::atomic<int> g_takeEvery{1};
std::atomic<int> g_attempts{0};
BOOL WINAPI RefusingPost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int every = g_takeEvery.load();
    const int attempt = ++g_attempts;
    if (every == 0 || attempt % every != 0) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return PostMessageW(hwnd, message, wParam, lParam);
}

// The refusing post for the fixture's lifetime.
class RefusedPosts : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_attempts = 0;
        g_takeEvery = 3;
        AfxSetPostFunction(&RefusingPost);
    }
    void TearDown() override { AfxSetPostFunction(nullptr); }
};

TEST_F(RefusedPosts, PhaseEdgesAndCheckResultsAreTriedUntilTheyAreTaken)
{
    for (const char* name : {"connection_begin", "connection_end_3", "update_begin",
                             "update_end_success", "update_end_0", "replace_begin",
                             "replace_end_success", "replace_end_0"}) {
        SCOPED_TRACE(name);
        const ObserverCase* c = nullptr;
        for (const ObserverCase& each : OBSERVER_CASES)
            if (std::string(each.name) == name)
                c = &each;
        ASSERT_NE(c, nullptr);
        PostRecorder recorder;
        c->act(&recorder.Wnd());
        EXPECT_EQ(recorder.Pump(), c->expected);
    }
    EXPECT_GT(g_attempts.load(), 0);
}

TEST_F(RefusedPosts, RetryingEndsWhenTheWindowIsGone)
{
    g_takeEvery = 0;
    PostRecorder recorder;
    std::thread worker([&] { CUpdateObserver(&recorder.Wnd()).OnEnd(1); });
    while (g_attempts.load() < 3)
        Sleep(1);
    DestroyWindow(recorder.Handle());
    worker.join();  // hangs here if the observer never gives up
    EXPECT_TRUE(recorder.Pump().empty());
}

}  // namespace
