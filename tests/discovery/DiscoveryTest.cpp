// CUsb580's search and pipes against the real SetupAPI and CreateFileW, with
// simulated printers published in the test prefix.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "printer/PrinterProtocol.h"
#include "tests/discovery/CleanPrefix.h"
#include "tests/discovery/OpenedFiles.h"
#include "tests/discovery/RespelledPaths.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "usb/AttachedPrinters.h"
#include "usb/CUsb580.h"

namespace {

constexpr DWORD WAIT_MS = 10000;
// The detail record's size as SetupAPI checks it: its fixed part, packed to
// 6 bytes in a 32-bit program (the one users get) and padded to 8 in a
// 64-bit one. Another value fails the call on Windows.
constexpr DWORD DETAIL_RECORD_SIZE = sizeof(void*) == 4 ? 6 : 8;
const uint8_t ESC_I[] = {ESC, CMD_INFO};

void ExpectHoldsNothing(const CUsb580& channel)
{
    EXPECT_EQ(channel.m_pDetailData, nullptr);
    EXPECT_EQ(channel.m_hDevInfo, nullptr);
    EXPECT_EQ(channel.m_hReadPipe, nullptr);
    EXPECT_EQ(channel.m_hWritePipe, nullptr);
}

void ExpectHoldsPrinter(const CUsb580& channel, const SimulatedPrinter& printer)
{
    EXPECT_STREQ(channel.m_strDeviceName, L"TQ-58x");
    EXPECT_NE(channel.m_hDevInfo, nullptr);
    EXPECT_NE(channel.m_hReadPipe, nullptr);
    EXPECT_NE(channel.m_hWritePipe, nullptr);
    ASSERT_NE(channel.m_pDetailData, nullptr);
    EXPECT_EQ(channel.m_pDetailData->cbSize, DETAIL_RECORD_SIZE);
    EXPECT_EQ(std::wstring(channel.m_pDetailData->DevicePath), printer.InterfacePath());
}

// Sends ESC I and takes the printer's ACK: bytes went both ways.
void ExpectConversation(CUsb580& channel, const SimulatedPrinter& printer)
{
    channel.Write(ESC_I, sizeof(ESC_I));
    uint8_t answer = 0;
    channel.Read(&answer, 1);
    EXPECT_EQ(answer, ACK);
    ASSERT_TRUE(printer.WaitForCommands(1, WAIT_MS));
    EXPECT_EQ(printer.Received().commands, "I");
}

struct PluggedPrinter {
    SimulatedPrinter printer;
    explicit PluggedPrinter(const wchar_t* instance, const DeviceShape& shape = DeviceShape())
    {
        EXPECT_TRUE(printer.Plug(instance, shape)) << "could not plug a simulated printer";
    }
};

TEST(Discovery, WithoutAnyDeviceOpenFindsNothingAndHoldsNothing)
{
    const int handlesBefore = CountOpenHandles();
    CUsb580 channel;
    EXPECT_EQ(channel.Open(), 0);
    ExpectHoldsNothing(channel);
    EXPECT_TRUE(channel.m_strDeviceName.IsEmpty());
    EXPECT_EQ(CountOpenHandles(), handlesBefore);
}

TEST(Discovery, OpensTheOnePrinterAndItsPipesCarryBytesBothWays)
{
    PluggedPrinter plugged(L"SIM0001");
    const int handlesBefore = CountOpenHandles();

    CUsb580 channel;
    ASSERT_EQ(channel.Open(), 1);
    ExpectHoldsPrinter(channel, plugged.printer);
    ExpectConversation(channel, plugged.printer);

    channel.Close();
    ExpectHoldsNothing(channel);
    EXPECT_EQ(CountOpenHandles(), handlesBefore);
    channel.Close();  // again: nothing more to give back
    EXPECT_EQ(CountOpenHandles(), handlesBefore);
}

// Two printers cannot be told apart: an update meant for one could reach
// the other. Neither is opened, whichever comes first in the enumeration,
// and the channel says that it saw several; unplugging one leaves the other
// to be opened as the one printer.
TEST(Discovery, WithTwoPrintersNeitherIsOpenedAndTheOneLeftOpensAgain)
{
    for (const bool unplugFirstListed : {true, false}) {
        SCOPED_TRACE(unplugFirstListed ? "the first listed goes" : "the second listed goes");
        // Enumeration follows the instance names, not the order of plugging in.
        auto second = std::make_unique<PluggedPrinter>(L"SIM0002");
        auto first = std::make_unique<PluggedPrinter>(L"SIM0001");
        const int handlesBefore = CountOpenHandles();

        CUsb580 channel;
        EXPECT_EQ(channel.Open(), 0);
        EXPECT_EQ(channel.PrintersFound(), 2);
        ExpectHoldsNothing(channel);
        EXPECT_EQ(CountOpenHandles(), handlesBefore);
        EXPECT_EQ(first->printer.Received().commands, "");
        EXPECT_EQ(second->printer.Received().commands, "");

        (unplugFirstListed ? first : second).reset();
        const SimulatedPrinter& left = (unplugFirstListed ? second : first)->printer;
        ASSERT_EQ(channel.Open(), 1);
        EXPECT_EQ(channel.PrintersFound(), 1);
        ExpectHoldsPrinter(channel, left);
        ExpectConversation(channel, left);
    }
}

// A device that only looks like the printer is not a second printer.
TEST(Discovery, ALookalikeBesideThePrinterIsNoSecondPrinter)
{
    DeviceShape shape;
    shape.hardwareId = L"USB\\VID_1F3C&PID_0D281";
    PluggedPrinter lookalike(L"SIM0002", shape);
    PluggedPrinter printer(L"SIM0001");

    CUsb580 channel;
    ASSERT_EQ(channel.Open(), 1);
    EXPECT_EQ(channel.PrintersFound(), 1);
    ExpectHoldsPrinter(channel, printer.printer);
}

HANDLE OpenPipeFile(const std::wstring& path)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// A device that must not be taken for the printer. Wine derives interface
// paths from the instance id in lower case, so these differ in their ids.
struct Lookalike {
    const char* what;
    const wchar_t* hardwareId;
};

const Lookalike LOOKALIKES[] = {
    {"product id followed by a digit", L"USB\\VID_1F3C&PID_0D281"},
    {"product id followed by an interface number", L"USB\\VID_1F3C&PID_0D28&MI_00"},
    {"product id cut short", L"USB\\VID_1F3C&PID_0D2"},
    {"another product", L"USB\\VID_1F3C&PID_0D29"},
    {"another vendor", L"USB\\VID_1F3B&PID_0D28"},
    {"another enumerator", L"USBPRINT\\VID_1F3C&PID_0D28"},
};

class LookalikeDiscovery : public ::testing::TestWithParam<Lookalike> {};

// The lookalike's pipes do open by its path: only the comparison with the
// prefix keeps the channel away from it.
TEST_P(LookalikeDiscovery, IsNotTakenForThePrinter)
{
    DeviceShape shape;
    shape.hardwareId = GetParam().hardwareId;
    PluggedPrinter lookalike(L"SIM0001", shape);
    HANDLE opened = OpenPipeFile(lookalike.printer.InterfacePath() + L"\\PIPE01");
    ASSERT_NE(opened, INVALID_HANDLE_VALUE) << "the lookalike's pipe should open";
    CloseHandle(opened);
    const int handlesBefore = CountOpenHandles();

    CUsb580 channel;
    EXPECT_EQ(channel.Open(), 0);
    ExpectHoldsNothing(channel);
    EXPECT_EQ(CountOpenHandles(), handlesBefore);
}

INSTANTIATE_TEST_SUITE_P(Ids, LookalikeDiscovery, ::testing::ValuesIn(LOOKALIKES),
                         [](const ::testing::TestParamInfo<Lookalike>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A path that differs from the prefix only in letter case. Wine cannot
// publish one, so the real SetupAPI's answer is respelled on its way to the
// channel (see RespelledPaths).
TEST(Discovery, APathThatDiffersOnlyInLetterCaseIsPassedOver)
{
    PluggedPrinter lookalike(L"SIM0001");
    PluggedPrinter printer(L"SIM0002");
    const RespelledPaths capitals(L"#sim0001#", L"\\\\?\\usb#", L"\\\\?\\USB#");
    ASSERT_TRUE(capitals.IsActive());
    HANDLE opened = OpenPipeFile(L"\\\\?\\USB#vid_1f3c&pid_0d28#sim0001#"
                                 L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\PIPE01");
    ASSERT_NE(opened, INVALID_HANDLE_VALUE) << "the capitalised path should still open";
    CloseHandle(opened);

    CUsb580 channel;
    ASSERT_EQ(channel.Open(), 1);
    ExpectHoldsPrinter(channel, printer.printer);
    ExpectConversation(channel, printer.printer);
    EXPECT_EQ(lookalike.printer.Received().commands, "");

    printer.printer.Unplug();
    EXPECT_EQ(channel.Open(), 0);
    ExpectHoldsNothing(channel);
}

TEST(Discovery, ALookalikeListedBeforeThePrinterIsPassedOver)
{
    DeviceShape shape;
    shape.hardwareId = L"USB\\VID_1F3B&PID_0D28";  // sorts before vid_1f3c
    PluggedPrinter lookalike(L"SIM0001", shape);
    PluggedPrinter printer(L"SIM0002");

    CUsb580 channel;
    ASSERT_EQ(channel.Open(), 1);
    ExpectHoldsPrinter(channel, printer.printer);
    ExpectConversation(channel, printer.printer);
    EXPECT_EQ(lookalike.printer.Received().commands, "");
}

TEST(Discovery, AWritePipeThatWillNotOpenGivesNothingAndClosesTheReadPipeAgain)
{
    DeviceShape shape;
    shape.withWritePipe = false;
    PluggedPrinter halfPrinter(L"SIM0001", shape);
    HANDLE opened = OpenPipeFile(halfPrinter.printer.InterfacePath() + L"\\PIPE01");
    ASSERT_NE(opened, INVALID_HANDLE_VALUE) << "the read pipe should open";
    CloseHandle(opened);
    const int handlesBefore = CountOpenHandles();

    CUsb580 channel;
    EXPECT_EQ(channel.Open(), 0);
    ExpectHoldsNothing(channel);
    EXPECT_EQ(CountOpenHandles(), handlesBefore) << "a pipe or the device list leaked";
}

TEST(Discovery, OpenOnAnOpenChannelGivesEverythingBackAndSearchesAgain)
{
    auto firstPrinter = std::make_unique<PluggedPrinter>(L"SIM0001");
    CUsb580 channel;
    ASSERT_EQ(channel.Open(), 1);

    // The same printer again: nothing of the first opening is kept besides.
    int handlesBefore = CountOpenHandles();
    ASSERT_EQ(channel.Open(), 1);
    ExpectHoldsPrinter(channel, firstPrinter->printer);
    EXPECT_EQ(CountOpenHandles(), handlesBefore);

    // Another printer in its place: the new search finds it.
    firstPrinter.reset();
    PluggedPrinter otherPrinter(L"SIM0002");
    handlesBefore = CountOpenHandles();
    ASSERT_EQ(channel.Open(), 1);
    ExpectHoldsPrinter(channel, otherPrinter.printer);
    ExpectConversation(channel, otherPrinter.printer);
    EXPECT_EQ(CountOpenHandles(), handlesBefore);

    // No printer at all: the open channel is given up and nothing is found.
    otherPrinter.printer.Unplug();
    handlesBefore = CountOpenHandles();
    EXPECT_EQ(channel.Open(), 0);
    ExpectHoldsNothing(channel);
    EXPECT_LT(CountOpenHandles(), handlesBefore);
}

TEST(Discovery, CloseGivesEverythingBackAndTheChannelOpensAgain)
{
    PluggedPrinter plugged(L"SIM0001");
    const int handlesBefore = CountOpenHandles();
    CUsb580 channel;
    ASSERT_EQ(channel.Open(), 1);
    EXPECT_GT(CountOpenHandles(), handlesBefore);

    channel.Close();
    ExpectHoldsNothing(channel);
    EXPECT_EQ(CountOpenHandles(), handlesBefore);

    ASSERT_EQ(channel.Open(), 1);
    ExpectConversation(channel, plugged.printer);
}

TEST(Discovery, DestroyingAnOpenChannelGivesEverythingBack)
{
    PluggedPrinter plugged(L"SIM0001");
    const int handlesBefore = CountOpenHandles();
    {
        CUsb580 channel;
        ASSERT_EQ(channel.Open(), 1);
    }
    EXPECT_EQ(CountOpenHandles(), handlesBefore);
}

// Every printer's interface path begins with this; so do the names of
// their pipes.
const wchar_t ANY_PRINTER[] = L"\\\\?\\usb#vid_1f3c&pid_0d28#";

// A channel given `serial` finds `found` printers of it, opens none and
// keeps nothing: no printer's pipe is opened at all.
void ExpectOpensNoPrinter(const wchar_t* serial, int found)
{
    const OpenedFiles opened;
    ASSERT_TRUE(opened.IsActive());
    const int handlesBefore = CountOpenHandles();
    CUsb580 channel{CString(serial)};
    EXPECT_EQ(channel.Open(), 0);
    EXPECT_EQ(channel.PrintersFound(), found);
    ExpectHoldsNothing(channel);
    EXPECT_EQ(CountOpenHandles(), handlesBefore);
    EXPECT_EQ(opened.Beginning(ANY_PRINTER), std::vector<std::wstring>());
}

// A printer chosen by its serial is opened as if it were the only one
// attached, however the serial is written (in any case, or as the whole
// device instance id that Device Manager shows): the others' pipes are never
// opened, and they hear nothing.
TEST(Discovery, AChosenSerialOpensThatPrinterAloneWhateverItsCase)
{
    PluggedPrinter printers[] = {PluggedPrinter(L"SIM0001"), PluggedPrinter(L"SIM0002"),
                                 PluggedPrinter(L"SIM0003")};
    struct Choice {
        const wchar_t* serial;
        int printer;
    };
    const Choice choices[] = {
        {L"sim0001", 0}, {L"SIM0002", 1}, {L"Sim0003", 2}, {L"sIM0002", 1},
        {L"USB\\VID_1F3C&PID_0D28\\SIM0002", 1}, {L"usb\\vid_1f3c&pid_0d28\\sim0003", 2}};
    for (const Choice& choice : choices) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(choice.serial)));
        for (PluggedPrinter& plugged : printers)
            plugged.printer.Reset();  // forget the rounds before
        SimulatedPrinter& chosen = printers[choice.printer].printer;
        const OpenedFiles opened;
        ASSERT_TRUE(opened.IsActive());
        const int handlesBefore = CountOpenHandles();
        {
            CUsb580 channel(choice.serial);
            ASSERT_EQ(channel.Open(), 1);
            EXPECT_EQ(channel.PrintersFound(), 1);
            ExpectHoldsPrinter(channel, chosen);
            ExpectConversation(channel, chosen);
        }
        EXPECT_EQ(CountOpenHandles(), handlesBefore);
        EXPECT_EQ(opened.Beginning(ANY_PRINTER),
                  (std::vector<std::wstring>{chosen.InterfacePath() + L"\\PIPE01",
                                             chosen.InterfacePath() + L"\\PIPE00"}));
        for (const PluggedPrinter& other : printers) {
            if (&other.printer != &chosen) {
                EXPECT_EQ(other.printer.Received().commands, "");
            }
        }
    }
}

// A serial that no attached printer has finds nothing, not the one printer
// there is: a part of a serial, a longer one, none at all; the instance id of
// a printer not attached, of another device (another product id, a part of a
// composite device), one without a serial, or one after something else.
TEST(Discovery, ASerialThatNoPrinterHasFindsNothingAndOpensNothing)
{
    PluggedPrinter first(L"SIM0001");
    PluggedPrinter second(L"SIM0002");
    for (const wchar_t* serial :
         {L"SIM0004", L"sim000", L"sim00011", L"#sim0001", L"", L"USB\\VID_1F3C&PID_0D28\\SIM0004",
          L"USB\\VID_1F3C&PID_0D29\\SIM0001", L"USB\\VID_1F3C&PID_0D28&MI_00\\SIM0001",
          L"USB\\VID_1F3C&PID_0D28\\", L"X\\USB\\VID_1F3C&PID_0D28\\SIM0001",
          L"USB\\VID_1F3C&PID_0D28SIM0001"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(serial)));
        ExpectOpensNoPrinter(serial, 0);
    }
    EXPECT_EQ(first.printer.Received().commands, "");
    EXPECT_EQ(second.printer.Received().commands, "");
}

// Two printers that give the same serial (in another case, as Windows may
// write it) cannot be told apart by it: several, and neither is opened. Wine
// cannot publish two devices of one instance id, so the second one's path
// is respelled on its way to the channel.
TEST(Discovery, TwoPrintersOfTheChosenSerialAreSeveralAndNeitherIsOpened)
{
    PluggedPrinter first(L"SIM0001");
    PluggedPrinter second(L"SIM0002");
    const RespelledPaths sameSerial(L"#sim0002#", L"sim0002", L"SIM0001");
    ASSERT_TRUE(sameSerial.IsActive());
    ExpectOpensNoPrinter(L"sim0001", 2);
    EXPECT_EQ(first.printer.Received().commands, "");
    EXPECT_EQ(second.printer.Received().commands, "");
}

// The listing names every printer by its path and serial, sorted by serial
// without regard to case (a sort as written would put "ZIM0001" first),
// leaves lookalikes out and opens nothing.
TEST(Discovery, TheListingNamesEveryPrinterSortedBySerialAndOpensNothing)
{
    std::vector<AttachedPrinter> listed(1);
    EXPECT_EQ(ListAttachedPrinters(listed), 1);
    EXPECT_TRUE(listed.empty()) << "nothing is plugged in yet";

    PluggedPrinter first(L"SIM0001");  // listed as ZIM0001, below
    PluggedPrinter second(L"SIM0002");
    PluggedPrinter third(L"SIM0003");
    DeviceShape shape;
    shape.hardwareId = L"USB\\VID_1F3C&PID_0D281";
    PluggedPrinter lookalike(L"SIM0004", shape);
    const RespelledPaths respelled(L"#sim0001#", L"sim0001", L"ZIM0001");
    ASSERT_TRUE(respelled.IsActive());
    const OpenedFiles opened;
    ASSERT_TRUE(opened.IsActive());

    ASSERT_EQ(ListAttachedPrinters(listed), 1);
    std::wstring renamed = first.printer.InterfacePath();
    renamed.replace(renamed.find(L"sim0001"), 7, L"ZIM0001");
    const std::wstring paths[] = {second.printer.InterfacePath(), third.printer.InterfacePath(),
                                  renamed};
    const wchar_t* serials[] = {L"sim0002", L"sim0003", L"ZIM0001"};
    ASSERT_EQ(listed.size(), 3u);
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(std::wstring(listed[i].devicePath), paths[i]) << i;
        EXPECT_EQ(std::wstring(listed[i].serial), serials[i]) << i;
    }
    EXPECT_EQ(opened.Beginning(ANY_PRINTER), std::vector<std::wstring>());
    for (const PluggedPrinter* plugged : {&first, &second, &third})
        EXPECT_EQ(plugged->printer.Received().commands, "");
}

}  // namespace
