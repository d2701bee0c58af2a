// Write and Read against a printer double: transfers that end at once or
// while pending, short and failed ones. None of these outcomes gives the
// channel back.
#include "tests/channel/PipeChannel.h"
#include "tests/channel/PrinterDouble.h"
#include "tests/channel/ThrownText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

// When the printer double acts, relative to the channel's transfer.
enum class Answer { First, WhilePending, Afterwards };

std::string Block64()
{
    std::string block(64, '\0');
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<char>(i * 7);
    return block;
}

void ExpectStillOpen(const USBCommunication& channel, const HeldResources& held)
{
    EXPECT_TRUE(HeldResources::Of(channel) == held);
    EXPECT_TRUE(IsOpenPipe(channel.m_hReadPipe));
    EXPECT_TRUE(IsOpenPipe(channel.m_hWritePipe));
}

struct ReadCase {
    const char* name;
    Answer when;
    const char* sent;  // null: the printer is unplugged instead
    const wchar_t* thrown;
};

const ReadCase kReadCases[] = {
    {"AtOnce", Answer::First, "ABCDEFGH", L""},
    {"Pending", Answer::WhilePending, "ABCDEFGH", L""},
    {"ShortAtOnce", Answer::First, "ABC", L"Usb Read Size Error\r\n"},
    {"ShortPending", Answer::WhilePending, "ABC", L"Usb Read Size Error\r\n"},
    {"PendingThenPrinterGone", Answer::WhilePending, nullptr, L"Usb Read Size Error\r\n"},
    {"StartFails", Answer::First, nullptr, L"Usb Read Failed\r\n"},
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ChannelRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ChannelRead, ThrowsExactlyItsTextAndKeepsWhatArrived)
{
    const ReadCase& c = GetParam();
    PrinterDouble printer;
    PipeChannel channel(printer);
    ASSERT_EQ(channel.Open(), 1);
    const HeldResources held = HeldResources::Of(channel);
    auto answer = [&] {
        if (c.sent)
            printer.Send(c.sent);
        else
            printer.Unplug();
    };

    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    auto read = [&] { channel.Read(buffer, sizeof buffer); };
    std::wstring thrown;
    if (c.when == Answer::WhilePending) {
        AnswerWhenPending pending(channel.m_hReadPipe, answer);
        thrown = ThrownText(read);
    } else {
        answer();
        thrown = ThrownText(read);
    }

    EXPECT_EQ(thrown, c.thrown);
    std::string expected = c.sent ? c.sent : "";
    expected.resize(sizeof buffer, '#');
    EXPECT_EQ(std::string(buffer, sizeof buffer), expected);
    ExpectStillOpen(channel, held);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             return std::string(info.param.name);
                         });

struct WriteCase {
    const char* name;
    DWORD quota;  // below the block's size the write pends until the printer reads
    Answer when;
    bool unplug;  // the printer goes away instead of reading
    const wchar_t* thrown;
};

const WriteCase kWriteCases[] = {
    {"AtOnce", 4096, Answer::Afterwards, false, L""},
    {"Pending", 1, Answer::WhilePending, false, L""},
    {"PendingThenPrinterGone", 1, Answer::WhilePending, true, L"Usb Write Size Error\r\n"},
    {"StartFails", 4096, Answer::First, true, L"Usb Write Failed\r\n"},
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class ChannelWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ChannelWrite, ThrowsExactlyItsTextAndDeliversTheBlock)
{
    const WriteCase& c = GetParam();
    PrinterDouble printer(c.quota);
    PipeChannel channel(printer);
    ASSERT_EQ(channel.Open(), 1);
    const HeldResources held = HeldResources::Of(channel);
    const std::string block = Block64();
    std::string received;
    auto answer = [&] {
        if (c.unplug)
            printer.Unplug();
        else
            received = printer.Receive(static_cast<DWORD>(block.size()));
    };

    auto write = [&] { channel.Write(block.data(), static_cast<DWORD>(block.size())); };
    std::wstring thrown;
    if (c.when == Answer::WhilePending) {
        AnswerWhenPending pending(channel.m_hWritePipe, answer);
        thrown = ThrownText(write);
    } else {
        if (c.when == Answer::First)
            answer();
        thrown = ThrownText(write);
        if (c.when == Answer::Afterwards)
            answer();
    }

    EXPECT_EQ(thrown, c.thrown);
    if (!c.unplug) {
        EXPECT_EQ(received, block);
    }
    ExpectStillOpen(channel, held);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
