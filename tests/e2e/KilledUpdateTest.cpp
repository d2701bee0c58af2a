// An /update killed between a block and its acknowledgement, as a
// deployment agent's time-out, taskkill or a closed remote session ends it:
// the printer's answer to that block is left in its pipe, and the printer
// itself is still in the middle of the transfer. The next conversation, a
// /check or the dialog's check, reads the printer as it is: an update
// needed. Nothing empties the pipes in between; the printer is the one the
// killed run talked to.
#include "tests/e2e/ToolUnderTest.h"
#include "tests/history/HistoryFiles.h"

namespace {

// The block whose acknowledgement the printer holds back, long enough for
// the kill to land before it goes out, and short enough that it has gone out
// before the next conversation starts.
constexpr int HELD_BLOCK = 5;
constexpr DWORD ACK_HELD_MS = 600;
// The next conversation starts this long after the kill: within a second,
// while the printer still waits for the next block...
constexpr DWORD AT_ONCE_MS = 900;
// ...or once its idle window has given that transfer up.
constexpr DWORD IDLE_WINDOW_MS = 2000;
constexpr DWORD AFTER_IDLE_WINDOW_MS = IDLE_WINDOW_MS + 1000;

constexpr DWORD EXITCODE_UPDATE_NEEDED = 6;

struct NextConversation {
    const char* name;
    DWORD afterKillMs;
    bool dialog;  // the dialog's check; otherwise a /check
};

void PrintTo(const NextConversation& c, std::ostream* out) { *out << c.name; }

class KilledUpdate : public ToolUnderTest,
                     public ::testing::WithParamInterface<NextConversation> {
protected:
    // Starts /update and kills it once the printer has the held block and
    // before its acknowledgement goes out.
    void KillBetweenBlockAndAcknowledgement()
    {
        // An update completed earlier in this prefix would leave the
        // printer's lower version waiting for its power cycle (exit 7).
        ASSERT_TRUE(RemoveTestHistory());
        PrinterBehaviour behaviour = PrinterAt(0x2520);
        behaviour.fault = {'b', HELD_BLOCK, 1, FaultKind::None, ACK_HELD_MS};
        behaviour.silenceLimitMs = IDLE_WINDOW_MS;
        ASSERT_NO_FATAL_FAILURE(Plug(behaviour));
        std::unique_ptr<ToolProcess> update(new ToolProcess(ToolExecutablePath(), L"/update"));
        ASSERT_TRUE(update->Started());
        ASSERT_TRUE(Eventually([&] { return printer.Received().blocks >= HELD_BLOCK; }, APPEAR_MS,
                               1));
        const DWORD arrived = GetTickCount();
        update.reset();  // terminated, and waited for
        ASSERT_LT(GetTickCount() - arrived, ACK_HELD_MS)
            << "the kill came after the acknowledgement had gone out";
        EXPECT_EQ(printer.Received().blocks, static_cast<uint32_t>(HELD_BLOCK));
    }
};

TEST_P(KilledUpdate, TheNextConversationReadsThePrinterAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(KillBetweenBlockAndAcknowledgement());
    Sleep(GetParam().afterKillMs);
    if (GetParam().dialog) {
        ASSERT_NO_FATAL_FAILURE(StartTool());
        EXPECT_TRUE(Shows(IDS_UPDATE_READY));
        return;
    }
    ToolProcess check(ToolExecutablePath(), L"/check");
    ASSERT_TRUE(check.Started());
    ASSERT_TRUE(check.Ended(APPEAR_MS));
    EXPECT_EQ(check.ExitCode(), EXITCODE_UPDATE_NEEDED) << check.Output();
}

const NextConversation NEXT[] = {
    {"CheckAtOnce", AT_ONCE_MS, false},
    {"DialogAtOnce", AT_ONCE_MS, true},
    {"CheckAfterTheIdleWindow", AFTER_IDLE_WINDOW_MS, false},
    {"DialogAfterTheIdleWindow", AFTER_IDLE_WINDOW_MS, true},
};
INSTANTIATE_TEST_SUITE_P(Killed, KilledUpdate, ::testing::ValuesIn(NEXT),
                         [](const ::testing::TestParamInfo<NextConversation>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
