// The real tool showing "update needed" while another copy updates the
// printer behind its back: the click's own reading finds the new version,
// nothing more is sent, and the dialog ends on "up to date" without a
// failure box.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/e2e/ToolUnderTest.h"

namespace {

// Long enough for a failure box to have come, had the update failed.
constexpr DWORD BOX_WOULD_SHOW_MS = 1500;

using UpdatedBehindTheDialog = ToolUnderTest;

TEST_F(UpdatedBehindTheDialog, AClickSendsNothingAfterTheVersionQueryAndShowsUpToDate)
{
    ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2520)));
    ASSERT_NO_FATAL_FAILURE(StartTool());
    ASSERT_TRUE(Shows(IDS_UPDATE_READY));
    ASSERT_TRUE(WaitUntil([&] { return ReadDialogScreen(dialog).startEnabled; }, APPEAR_MS));
    const std::string checked = printer.Received().commands;

    printer.SetFirmwareVersion(0x2521);  // no device change: the dialog cannot know
    Click();
    ASSERT_TRUE(Shows(IDS_UP_TO_DATE));
    EXPECT_EQ(Read(), (DialogScreen{true, false, texts(IDS_UP_TO_DATE), 0}));
    EXPECT_FALSE(WaitUntil([&] { return FindMessageBox(tool->Id()) != nullptr; },
                           BOX_WOULD_SHOW_MS))
        << "a failure box came";
    EXPECT_EQ(printer.Received().commands, checked + "Iv");
    EXPECT_EQ(printer.Received().blocks, 0u);

    // It closes as after a check that found it up to date.
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(tool->Ended(END_MS));
}

}  // namespace
