// The workers and tasks end to end against the simulated printer on the
// real platform: what they post to the dialog, what the printer receives,
// and the failure box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>

#include "engine/PrinterTasks.h"
#include "engine/StringIds.h"
#include "engine/UpdateMessages.h"
#include "engine/Workers.h"
#include "framework/ScopedHandle.h"
#include "tests/engine/TestApp.h"
#include "tests/support/PostRecorder.h"
#include "tools/printer-sim/SimulatedPrinter.h"

namespace {

using Posts = std::vector<Post>;

Post P(UINT message, WPARAM wParam = 0) { return {message, wParam, 0}; }

void Append(Posts& to, std::initializer_list<Post> posts) { to.insert(to.end(), posts); }

// A worker's thread handle that waits for the worker before it closes: a
// case that ends early, at a failed assertion, must not leave its worker
// talking to the printer and posting into the cases after it.
void WaitForWorkerAndClose(HANDLE thread)
{
    if (WaitForSingleObject(thread, 120000) != WAIT_OBJECT_0)
        ADD_FAILURE() << "a worker outlived its case";
    CloseHandle(thread);
}
using CWorkerHandle = CScopedHandle<HANDLE, WaitForWorkerAndClose>;

const Posts TRANSFER_BEGIN = {P(UM_SET_STATE, STATE_UPDATING), P(UM_SET_PROGRESS, 10),
                              P(UM_REFRESH)};
const Posts FAILED = {P(UM_SET_STATE, STATE_FAILED), P(UM_REFRESH)};

// The position posted after data block k of the transfer.
WPARAM TransferPosition(uint32_t k)
{
    int percent = static_cast<int>(k * 64u * 100u / 786432u);
    return static_cast<WPARAM>(percent * 50 / 100 + 10);
}

class Workers : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedPrinter::RemoveAll();
        testApp.ClearBoxes();
        testApp.ReleaseBoxes();
        testApp.m_pMainWnd = &recorder.Wnd();
        g_pWorkerThread.store(nullptr);
    }
    void TearDown() override
    {
        testApp.ReleaseBoxes();
        workers.clear();
        testApp.m_pMainWnd = nullptr;
        printer.Unplug();
    }

    void Plug(const PrinterBehaviour& behaviour)
    {
        ASSERT_TRUE(printer.Plug());
        printer.Configure(behaviour);
    }

    // Starts `proc` the way the dialog does and returns a handle of its
    // thread, which the fixture closes once the worker has ended.
    HANDLE Start(AFX_THREADPROC proc, LPVOID param, int priority)
    {
        CWinThread* thread = AfxBeginThread(proc, param, priority, 0, CREATE_SUSPENDED);
        EXPECT_NE(thread, nullptr);
        HANDLE handle = nullptr;
        DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle,
                        SYNCHRONIZE, FALSE, 0);
        g_pWorkerThread.store(thread);
        started = thread;
        ResumeThread(thread->m_hThread);
        workers.emplace_back(handle);
        return handle;
    }

    // Runs a worker to its end and returns what it posted.
    Posts Run(AFX_THREADPROC proc, LPVOID param, int priority, DWORD timeoutMs = 60000)
    {
        HANDLE handle = Start(proc, param, priority);
        EXPECT_TRUE(recorder.PumpUntilEnded(handle, timeoutMs));
        return recorder.Pump();
    }

    Posts RunCheck()
    {
        return Run(ConnectionCheckThread, &recorder.Wnd(), THREAD_PRIORITY_ABOVE_NORMAL);
    }
    Posts RunUpdate(DWORD timeoutMs = 60000)
    {
        return Run(UpdateThread, nullptr, THREAD_PRIORITY_NORMAL, timeoutMs);
    }

    PostRecorder recorder;
    SimulatedPrinter printer;
    CWinThread* started = nullptr;
    std::list<CWorkerHandle> workers;
};

PrinterBehaviour WithVersion(uint16_t version, uint16_t model = PRINTER_MODEL_ID)
{
    PrinterBehaviour b;
    b.firmwareVersion = version;
    b.modelId = model;
    return b;
}

PrinterBehaviour WithFault(char command, int step, FaultKind kind, int occurrence = 1)
{
    PrinterBehaviour b = WithVersion(0x2000);
    b.fault.command = command;
    b.fault.step = step;
    b.fault.kind = kind;
    b.fault.occurrence = occurrence;
    return b;
}

struct CheckCase {
    const char* name;
    bool plugged;
    PrinterBehaviour behaviour;
    std::vector<WPARAM> results;  // the UM_CHECK_RESULT values, in order
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class ConnectionCheck : public Workers, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ConnectionCheck, PostsItsVerdictAndClearsTheWorkerSlot)
{
    const CheckCase& c = GetParam();
    if (c.plugged)
        Plug(c.behaviour);

    Posts expected;
    for (WPARAM r : c.results)
        expected.push_back(P(UM_CHECK_RESULT, r));
    EXPECT_EQ(RunCheck(), expected);
    EXPECT_EQ(g_pWorkerThread.load(), nullptr);
}

const CheckCase CHECK_CASES[] = {
    {"below_latest", true, WithVersion(0x2520), {1, 2}},
    {"zero_version", true, WithVersion(0x0000), {1, 2}},
    {"at_latest", true, WithVersion(0x2521), {1, 3}},
    {"high_bit_is_compared_unsigned", true, WithVersion(0x8000), {1, 3}},
    {"highest_version", true, WithVersion(0xFFFF), {1, 3}},
    {"another_model", true, WithVersion(0x2000, 0x0581), {4}},
    {"second_reading_fails", true, WithFault('I', 0, FaultKind::WrongByte, 2), {1, 4}},
    {"short_reply_on_probe", true, WithFault('v', 1, FaultKind::ShortReply), {4}},
    {"no_printer", false, {}, {4}},
};

INSTANTIATE_TEST_SUITE_P(Situations, ConnectionCheck, ::testing::ValuesIn(CHECK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Workers, CheckOpensThePrinterTwiceAndSendsOnlyQueries)
{
    Plug(WithVersion(0x2000));
    RunCheck();
    EXPECT_EQ(printer.Received().commands, "IvIv");
}

TEST_F(Workers, SuccessfulUpdatePostsEveryStepAndSendsTheBuiltInImage)
{
    Plug(WithVersion(0x2000));
    const Posts posts = RunUpdate();

    Posts expected = TRANSFER_BEGIN;
    Append(expected, {TRANSFER_BEGIN[0], TRANSFER_BEGIN[1], TRANSFER_BEGIN[2]});
    for (uint32_t k = 1; k <= 12287; ++k)
        expected.push_back(P(UM_SET_PROGRESS, TransferPosition(k)));
    for (int twice = 0; twice < 2; ++twice)
        Append(expected, {P(UM_SET_PROGRESS, 60), P(UM_SET_STATE, STATE_TRANSFERRED), P(UM_REFRESH)});
    Append(expected, {P(UM_SET_STATE, STATE_UPDATING), P(UM_SET_PROGRESS, 70), P(UM_REFRESH)});
    for (WPARAM position : {70, 72, 75, 77, 80, 82, 85, 87, 90, 92})
        expected.push_back(P(UM_SET_PROGRESS, position));
    Append(expected, {P(UM_SET_PROGRESS, 100), P(UM_SET_STATE, STATE_COMPLETED), P(UM_REFRESH)});
    EXPECT_EQ(posts, expected);

    const ReceivedData received = printer.Received();
    EXPECT_EQ(received.commands, "Ivib");
    EXPECT_TRUE(received.transferComplete);
    ASSERT_EQ(received.image.size(), sizeof(theFirmwareImage.data));
    EXPECT_EQ(std::memcmp(received.image.data(), theFirmwareImage.data, received.image.size()), 0);
    EXPECT_TRUE(testApp.Boxes().empty());
    EXPECT_EQ(g_pWorkerThread.load(), nullptr);
}

struct UpdateFailureCase {
    const char* name;
    bool plugged;
    PrinterBehaviour behaviour;
    uint32_t blocksAcknowledged;  // progress posts before the failure
    bool transferReached;         // TransferFirmware ran and reported too
    const char* commands;         // what the printer received
};

void PrintTo(const UpdateFailureCase& c, std::ostream* os) { *os << c.name; }

class UpdateFailure : public Workers,
                      public ::testing::WithParamInterface<UpdateFailureCase> {};

TEST_P(UpdateFailure, EndsFailedAndShowsTheFailureBox)
{
    const UpdateFailureCase& c = GetParam();
    if (c.plugged)
        Plug(c.behaviour);

    Posts expected = TRANSFER_BEGIN;
    if (c.transferReached) {
        Append(expected, {TRANSFER_BEGIN[0], TRANSFER_BEGIN[1], TRANSFER_BEGIN[2]});
        for (uint32_t k = 1; k <= c.blocksAcknowledged; ++k)
            expected.push_back(P(UM_SET_PROGRESS, TransferPosition(k)));
        Append(expected, {FAILED[0], FAILED[1]});
    }
    Append(expected, {FAILED[0], FAILED[1]});
    EXPECT_EQ(RunUpdate(), expected);

    const auto boxes = testApp.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    CString failureText;
    ASSERT_TRUE(failureText.LoadString(IDS_UPDATE_FAILED));
    EXPECT_EQ(boxes[0].prompt, failureText.GetString());
    EXPECT_EQ(boxes[0].type, 0x30u);
    if (c.plugged) {
        EXPECT_EQ(printer.Received().commands, c.commands);
    }
    EXPECT_EQ(g_pWorkerThread.load(), nullptr);
}

const UpdateFailureCase UPDATE_FAILURES[] = {
    {"no_printer", false, {}, 0, false, ""},
    {"another_model_gets_nothing_after_the_query", true, WithVersion(0x2000, 0x0581), 0, false,
     "Iv"},
    {"version_query_refused", true, WithFault('I', 0, FaultKind::WrongByte), 0, false, "I"},
    {"header_refused", true, WithFault('i', 1, FaultKind::WrongByte), 0, true, "Ivi"},
    {"block_500_refused", true, WithFault('b', 500, FaultKind::WrongByte), 499, true, "Ivib"},
    {"last_block_refused", true, WithFault('b', 12288, FaultKind::WrongByte), 12287, true,
     "Ivib"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UpdateFailure, ::testing::ValuesIn(UPDATE_FAILURES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Workers, UpdateRefusedMidwayStopsSendingAtTheRefusedBlock)
{
    Plug(WithFault('b', 500, FaultKind::WrongByte));
    RunUpdate();
    EXPECT_EQ(printer.Received().blocks, 500u);
}

TEST_F(Workers, UpdateClearsTheWorkerSlotOnlyAfterTheBoxIsClosed)
{
    testApp.HoldBoxes();
    HANDLE handle = Start(UpdateThread, nullptr, THREAD_PRIORITY_NORMAL);
    ASSERT_TRUE(testApp.WaitForBox(30000));
    recorder.Pump();
    EXPECT_EQ(g_pWorkerThread.load(), started);
    EXPECT_EQ(WaitForSingleObject(handle, 200), static_cast<DWORD>(WAIT_TIMEOUT));

    testApp.ReleaseBoxes();
    EXPECT_TRUE(recorder.PumpUntilEnded(handle, 30000));
    EXPECT_EQ(g_pWorkerThread.load(), nullptr);
}

TEST_F(Workers, PrinterThatStopsAnsweringMidTransferEndsInFailureAfterTheTimeLimit)
{
    Plug(WithFault('b', 100, FaultKind::NoAnswer));
    const Posts posts = RunUpdate(USB_READ_TIMEOUT_MS + 30000);
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(Posts(posts.end() - 2, posts.end()), FAILED);
    EXPECT_EQ(testApp.Boxes().size(), 1u);
}

TEST_F(Workers, ChecksStartedDuringAnUpdateWaitForItInsteadOfMixingIntoIt)
{
    Plug(WithVersion(0x2000));
    HANDLE update = Start(UpdateThread, nullptr, THREAD_PRIORITY_NORMAL);
    HANDLE checks[3];
    for (HANDLE& check : checks)
        check = Start(ConnectionCheckThread, &recorder.Wnd(), THREAD_PRIORITY_ABOVE_NORMAL);

    for (HANDLE check : checks)
        EXPECT_TRUE(recorder.PumpUntilEnded(check, 60000));
    EXPECT_TRUE(recorder.PumpUntilEnded(update, 60000));

    std::vector<WPARAM> results;
    bool completed = false;
    for (const Post& p : recorder.Pump()) {
        if (p.message == UM_CHECK_RESULT)
            results.push_back(p.wParam);
        if (p.message == UM_SET_STATE && p.wParam == STATE_COMPLETED)
            completed = true;
    }
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<WPARAM>{1, 1, 1, 2, 2, 2}));
    EXPECT_TRUE(completed);

    const ReceivedData received = printer.Received();
    EXPECT_TRUE(received.transferComplete);
    ASSERT_EQ(received.image.size(), sizeof(theFirmwareImage.data));
    EXPECT_EQ(std::memcmp(received.image.data(), theFirmwareImage.data, received.image.size()), 0);
}

}  // namespace
