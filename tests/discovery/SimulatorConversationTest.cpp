// The simulated printer's end of the version query, over a real channel: the
// protocol's own tests live elsewhere; this only shows that the simulator
// answers as a printer does.
#include <gtest/gtest.h>

#include "engine/PrinterProtocol.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "usb/CUsb580.h"

namespace {

TEST(SimulatedPrinter, AnswersTheVersionQueryOverAChannel)
{
    SimulatedPrinter printer;
    PrinterBehaviour behaviour;
    behaviour.modelId = 0x1580;  // both bytes differ, so their order shows
    behaviour.firmwareVersion = 0x2413;
    behaviour.infoByte = 0xA7;
    printer.Configure(behaviour);
    ASSERT_TRUE(printer.Plug());

    CUsb580 channel;
    ASSERT_EQ(channel.Open(), 1);
    PrinterVersionInfo info = {};
    ASSERT_EQ(ReadPrinterVersion(channel, info), 1);
    EXPECT_EQ(info.modelId, 0x1580);
    EXPECT_EQ(info.firmwareVersion, 0x2413);
    EXPECT_EQ(info.infoByte, 0xA7);
    EXPECT_EQ(printer.Received().commands, "Iv");
    EXPECT_TRUE(printer.Received().ignored.empty());
}

}  // namespace
