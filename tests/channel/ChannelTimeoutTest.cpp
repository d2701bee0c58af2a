// A transfer that outlives its time limit: the channel gives everything back
// before it throws, and the transfer that it abandoned has been taken back,
// so it can no longer move bytes into or out of the caller's memory. Each
// test keeps a duplicate of the pipe handle as a witness: with the file still
// alive, a transfer that was not cancelled would stay queued on it.
#include "tests/channel/PipeChannel.h"
#include "tests/channel/PrinterDouble.h"
#include "tests/channel/ThrownText.h"
#include "tests/support/SimulatedClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr DWORD BOUND_MS = 30000;  // real time, against hanging only

// Runs `transfer` on a thread of its own and gives it exactly `limitMs` on
// the clock: the text that it threw. The printer double never answers, so
// the transfer can only end at its time limit.
std::wstring ThrownAtTheLimit(CSimulatedClock& clock, DWORD limitMs,
                              const std::function<void()>& transfer)
{
    std::wstring thrown;
    std::thread transferring([&] { thrown = ThrownText(transfer); });
    EXPECT_TRUE(clock.WaitForWaiters(1, BOUND_MS));
    clock.Advance(limitMs - 1);
    EXPECT_TRUE(clock.WaitForWaiters(1, 0)) << "the transfer gave up before its time";
    clock.Advance(1);
    transferring.join();
    return thrown;
}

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
    CSimulatedClock clock;
    PrinterDouble printer;
    PipeChannel channel(printer);
    ASSERT_EQ(channel.Open(), 1);
    ASSERT_EQ(channel.m_dwReadTimeout, USB_READ_TIMEOUT_MS);
    channel.m_dwWriteTimeout = INFINITE;
    const HeldResources held = HeldResources::Of(channel);
    const HANDLE witness = DuplicateForWitness(channel.m_hReadPipe);

    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ThrownAtTheLimit(clock, USB_READ_TIMEOUT_MS,
                               [&] { channel.Read(buffer, sizeof buffer); }),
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
    CSimulatedClock clock;
    PrinterDouble printer(1);  // the block cannot fit: the write pends
    PipeChannel channel(printer);
    ASSERT_EQ(channel.Open(), 1);
    ASSERT_EQ(channel.m_dwWriteTimeout, USB_WRITE_TIMEOUT_MS);
    channel.m_dwReadTimeout = INFINITE;
    const HeldResources held = HeldResources::Of(channel);
    const HANDLE witness = DuplicateForWitness(channel.m_hWritePipe);

    const std::string block(64, 'B');
    EXPECT_EQ(ThrownAtTheLimit(clock, USB_WRITE_TIMEOUT_MS,
                               [&] { channel.Write(block.data(), static_cast<DWORD>(block.size())); }),
              L"USB write time out Error !!");
    ExpectReleased(channel, held);

    // A write still queued on the file would keep its bytes in the pipe.
    EXPECT_EQ(printer.BytesWaiting(), 0u);

    ExpectRefusedAfterwards(channel);
    CloseHandle(witness);
}

}  // namespace
