// A transfer that outlives its time limit: the channel gives everything back
// before it throws, and the transfer that it abandoned has been taken back,
// so it can no longer move bytes into or out of the caller's memory. Each
// test keeps a duplicate of the pipe handle as a witness: with the file still
// alive, a transfer that was not cancelled would stay queued on it.
#include "tests/channel/PipeChannel.h"
#include "tests/channel/PrinterDouble.h"
#include "tests/channel/ThrownText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Short enough to keep the run quick; the printer double never answers, so
// no length can make these cases pass by accident.
constexpr DWORD kShortTimeoutMs = 50;

void ExpectReleased(const USBCommunication& channel, const HeldResources& held)
{
    EXPECT_TRUE(HeldResources::Of(channel).IsEmpty());
    EXPECT_FALSE(IsOpenPipe(held.readPipe));
    EXPECT_FALSE(IsOpenPipe(held.writePipe));
}

// After a time-out the channel holds nothing, and both directions are
// refused at their start.
void ExpectRefusedAfterwards(USBCommunication& channel)
{
    char byte = 'x';
    EXPECT_EQ(ThrownText([&] { channel.Write(&byte, 1); }), L"Usb Write Failed\r\n");
    EXPECT_EQ(ThrownText([&] { channel.Read(&byte, 1); }), L"Usb Read Failed\r\n");
    EXPECT_EQ(byte, 'x');
    EXPECT_TRUE(HeldResources::Of(channel).IsEmpty());
}

// Reads `n` bytes that must already be waiting in the pipe.
std::string ReadWaitingBytes(HANDLE pipe, DWORD n)
{
    std::string bytes(n, '\0');
    OVERLAPPED overlapped = {};
    DWORD count = 0;
    if (!ReadFile(pipe, &bytes[0], n, &count, &overlapped)) {
        ADD_FAILURE() << "no bytes were waiting, error " << GetLastError();
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &count, TRUE);
        return std::string();
    }
    bytes.resize(count);
    return bytes;
}

TEST(ChannelTimeout, ReadReleasesTheChannelAndItsReadTakesNoLaterBytes)
{
    PrinterDouble printer;
    PipeChannel channel(printer);
    ASSERT_EQ(channel.Open(), 1);
    channel.m_dwReadTimeout = kShortTimeoutMs;
    channel.m_dwWriteTimeout = INFINITE;
    const HeldResources held = HeldResources::Of(channel);
    const HANDLE witness = DuplicateForWitness(channel.m_hReadPipe);

    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ThrownText([&] { channel.Read(buffer, sizeof buffer); }),
              L"USB read time out Error !!");
    ExpectReleased(channel, held);

    // An abandoned read still queued on the file would be served first.
    printer.Send("LATE");
    EXPECT_EQ(ReadWaitingBytes(witness, 4), "LATE");
    EXPECT_EQ(std::string(buffer, sizeof buffer), "########");

    ExpectRefusedAfterwards(channel);
    CloseHandle(witness);
}

TEST(ChannelTimeout, WriteReleasesTheChannelAndItsWriteIsTakenBack)
{
    PrinterDouble printer(1);  // the block cannot fit: the write pends
    PipeChannel channel(printer);
    ASSERT_EQ(channel.Open(), 1);
    channel.m_dwWriteTimeout = kShortTimeoutMs;
    channel.m_dwReadTimeout = INFINITE;
    const HeldResources held = HeldResources::Of(channel);
    const HANDLE witness = DuplicateForWitness(channel.m_hWritePipe);

    const std::string block(64, 'B');
    EXPECT_EQ(ThrownText([&] { channel.Write(block.data(), static_cast<DWORD>(block.size())); }),
              L"USB write time out Error !!");
    ExpectReleased(channel, held);

    // A write still queued on the file would keep its bytes in the pipe.
    EXPECT_EQ(printer.BytesWaiting(), 0u);

    ExpectRefusedAfterwards(channel);
    CloseHandle(witness);
}

}  // namespace
