// Two printers attached: the tool cannot tell which one it would update, so
// it updates neither. The check shows 1101, whose text warns against it,
// and an update that finds a second printer attached since its check ends
// with 1107 without sending anything.
#include "tests/e2e/ToolUnderTest.h"

namespace {

using TwoPrinters = ToolUnderTest;

TEST_F(TwoPrinters, TheCheckShows1101AndTalksToNeither)
{
    ASSERT_NO_FATAL_FAILURE(Plug(printer, PrinterBehaviour()));
    ASSERT_NO_FATAL_FAILURE(StartTool());
    ASSERT_TRUE(Shows(IDS_UPDATE_READY));
    const std::string before = printer.Received().commands;

    ASSERT_NO_FATAL_FAILURE(Plug(second, PrinterBehaviour(), L"SIM0002"));
    SimulatedPrinter::BroadcastDeviceChange();
    ASSERT_TRUE(Shows(IDS_NO_PRINTER));
    EXPECT_EQ(Read(), (DialogScreen{true, false, texts(IDS_NO_PRINTER), 0}));
    EXPECT_EQ(printer.Received().commands, before);
    EXPECT_EQ(second.Received().commands, "");

    // Either one alone is a printer again.
    printer.Unplug();
    SimulatedPrinter::BroadcastDeviceChange();
    ASSERT_TRUE(Shows(IDS_UPDATE_READY));
    EXPECT_NE(second.Received().commands.find("Iv"), std::string::npos);
}

TEST_F(TwoPrinters, AnUpdateThatFindsASecondPrinterEndsWith1107AndSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Plug(printer, PrinterBehaviour()));
    ASSERT_NO_FATAL_FAILURE(StartTool());
    ASSERT_TRUE(Shows(IDS_UPDATE_READY));
    const std::string before = printer.Received().commands;

    // Attached without a device change reaching the tool before the click.
    ASSERT_NO_FATAL_FAILURE(Plug(second, PrinterBehaviour(), L"SIM0002"));
    Click();
    HWND box = FailureBox();
    ASSERT_NE(box, nullptr) << "no failure box; the dialog shows " << Read();
    EXPECT_EQ(printer.Received().commands, before);
    EXPECT_EQ(second.Received().commands, "");
    EXPECT_FALSE(printer.Received().transferComplete);
    CloseBox(box);
}

}  // namespace
