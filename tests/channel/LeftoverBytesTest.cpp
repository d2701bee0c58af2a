// The discard before a conversation's first command, against a printer
// double: what a conversation left in the read pipe goes, nothing is sent,
// a later byte is not taken by a read the discard gave up, and a printer that
// keeps sending holds it no longer than its limit.
#include "tests/channel/PipeChannel.h"
#include "tests/channel/PrinterDouble.h"
#include "usb/LeftoverBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

constexpr DWORD SHORT_TIMEOUT_MS = 2000;  // the channel's, so no case hangs

class LeftoverBytes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(channel.Open(), 1);
        channel.m_dwReadTimeout = SHORT_TIMEOUT_MS;
        channel.m_dwWriteTimeout = SHORT_TIMEOUT_MS;
    }

    std::string ReadFromPrinter(DWORD n)
    {
        std::string bytes(n, '\0');
        channel.Read(&bytes[0], n);
        return bytes;
    }

    PrinterDouble printer;
    PipeChannel channel{printer};
};

TEST_F(LeftoverBytes, WhatWaitsIsDiscardedAndTheNextAnswerReadsRight)
{
    // An acknowledgement that a killed process never took, and more.
    printer.Send(std::string("\x06", 1) + "T36 reply");
    EXPECT_EQ(DiscardLeftoverBytes(channel), 10u);
    EXPECT_EQ(printer.BytesWaiting(), 0u) << "the discard sent something";
    printer.Send("\x15");
    EXPECT_EQ(ReadFromPrinter(1), "\x15");
    EXPECT_TRUE(HeldResources::Of(channel).readPipe != nullptr);
}

TEST_F(LeftoverBytes, AnEmptyPipeTakesNothingThatComesAfter)
{
    EXPECT_EQ(DiscardLeftoverBytes(channel), 0u);
    // A read the discard started and gave up would take this byte first.
    printer.Send("A");
    EXPECT_EQ(ReadFromPrinter(1), "A");
}

TEST_F(LeftoverBytes, APrinterThatKeepsSendingHoldsItOnlyUpToItsLimit)
{
    // Sending already when the discard starts: a thread just started may
    // not have sent its first byte within the discard's quiet time.
    printer.Send("z");
    std::atomic<bool> stop(false);
    std::thread chatter([&] {
        while (!stop) {
            printer.Send("z");
            Sleep(2);
        }
    });
    const DWORD start = GetTickCount();
    const DWORD discarded = DiscardLeftoverBytes(channel);
    const DWORD spent = GetTickCount() - start;
    stop = true;
    chatter.join();
    EXPECT_GT(discarded, 0u);
    // A bound against hanging, well above the limit: the limit is what it
    // stops at, and timers have their grain.
    EXPECT_LT(spent, LEFTOVER_LIMIT_MS * 5);
}

TEST(LeftoverBytesClosed, AChannelWithoutPipesIsLeftAlone)
{
    PrinterDouble printer;
    PipeChannel channel(printer);
    EXPECT_EQ(DiscardLeftoverBytes(channel), 0u);
    EXPECT_TRUE(HeldResources::Of(channel).IsEmpty());
}

}  // namespace
