// /update on a printer that another copy updates between the run's check
// and the update's own reading: nothing is sent after that reading's
// version query, and the run ends as one that found nothing to do.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/unattended/UnattendedFixture.h"

namespace {

// How late the update's own ESC I is answered: time for the test to change
// the printer's version before the update's ESC v.
constexpr DWORD LATE_ANSWER_MS = 1500;

TEST_F(Unattended, AnUpdateWhoseOwnReadingFindsThePrinterUpdatedSendsNothingMoreAndEnds2)
{
    PrinterBehaviour behaviour = PrinterAt(0x2520);
    behaviour.fault.command = 'I';
    behaviour.fault.step = 0;
    behaviour.fault.occurrence = 2;  // the check's is the first
    behaviour.fault.kind = FaultKind::None;
    behaviour.fault.delayMs = LATE_ANSWER_MS;
    ASSERT_NO_FATAL_FAILURE(Plug(behaviour));
    ASSERT_NO_FATAL_FAILURE(Start(L"/update"));
    ASSERT_TRUE(printer.WaitForCommands(3, RUN_MS)) << Commands();
    printer.SetFirmwareVersion(0x2521);

    ASSERT_TRUE(tool->Ended(RUN_MS));
    EXPECT_EQ(tool->ExitCode(), 2u);
    const std::vector<std::string> expected = {PrinterLine(0x2520), "updating 1104 carried=0x2521",
                                               "up-to-date 1106", "exit 2"};
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(Commands(), "IvIv");
    EXPECT_EQ(printer.Received().blocks, 0u);
}

}  // namespace
