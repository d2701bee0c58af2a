// Release and destruction give back everything an open channel holds, once;
// on a channel that holds nothing they make no platform call at all.
#include "tests/channel/PipeChannel.h"
#include "tests/channel/PrinterDouble.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(ChannelRelease, GivesBackEverythingAndRepeatsHarmlessly)
{
    PrinterDouble printer;
    PipeChannel channel(printer);
    ASSERT_EQ(channel.Open(), 1);
    channel.m_dwWriteTimeout = 1234;
    channel.m_dwReadTimeout = 5678;
    const HeldResources held = HeldResources::Of(channel);

    channel.Release();
    EXPECT_TRUE(HeldResources::Of(channel).IsEmpty());
    EXPECT_FALSE(IsOpenPipe(held.readPipe));
    EXPECT_FALSE(IsOpenPipe(held.writePipe));
    EXPECT_TRUE(printer.ChannelHungUp());
    EXPECT_EQ(channel.m_dwWriteTimeout, 1234u);
    EXPECT_EQ(channel.m_dwReadTimeout, 5678u);

    // A second release finds nothing to give back; any platform call it
    // made on an empty field would fail and replace the last error.
    SetLastError(0xC0FFEE);
    channel.Release();
    EXPECT_EQ(GetLastError(), 0xC0FFEEu);
    EXPECT_TRUE(HeldResources::Of(channel).IsEmpty());
}

TEST(ChannelRelease, DestructionGivesBackAnOpenChannel)
{
    PrinterDouble printer;
    {
        PipeChannel channel(printer);
        ASSERT_EQ(channel.Open(), 1);
    }
    EXPECT_TRUE(printer.ChannelHungUp());
}

class UnopenedChannel : public USBCommunication {
public:
    int Open() override { return 0; }
    void Close() override { Release(); }
};

TEST(ChannelRelease, NeverOpenedChannelMakesNoPlatformCall)
{
    // The channel is built over memory in which every word is a live handle.
    // A field that construction left unset would reach Release holding it,
    // and the handle would be closed.
    const HANDLE sentinel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(sentinel, nullptr);
    alignas(UnopenedChannel) HANDLE storage[sizeof(UnopenedChannel) / sizeof(HANDLE) + 1];
    for (HANDLE& word : storage)
        word = sentinel;

    SetLastError(0xC0FFEE);
    UnopenedChannel* channel = new (storage) UnopenedChannel;
    const HeldResources held = HeldResources::Of(*channel);
    const bool nameEmpty = channel->m_strDeviceName.IsEmpty();
    const DWORD writeTimeout = channel->m_dwWriteTimeout;
    const DWORD readTimeout = channel->m_dwReadTimeout;
    channel->Release();
    channel->Release();
    channel->~UnopenedChannel();
    const DWORD lastError = GetLastError();

    EXPECT_TRUE(held.IsEmpty());
    EXPECT_TRUE(nameEmpty);
    EXPECT_EQ(writeTimeout, 30000u);
    EXPECT_EQ(readTimeout, 30000u);
    EXPECT_EQ(lastError, 0xC0FFEEu);
    // Only the event itself can be set and then found signalled.
    EXPECT_TRUE(SetEvent(sentinel) && WaitForSingleObject(sentinel, 0) == WAIT_OBJECT_0);
    CloseHandle(sentinel);
}

}  // namespace
