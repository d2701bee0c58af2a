#pragma once
// A fixture for end-to-end cases that start the real tool against simulated
// printers and wait for what its dialog shows: the dialog found, a state's
// text shown, the start button clicked, the failure box found and closed.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "tests/e2e/ToolProcess.h"
#include "tests/e2e/ToolWindows.h"
#include "tests/support/Eventually.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "ui/resource.h"

class ToolUnderTest : public ::testing::Test {
protected:
    // Limits for things that take a fraction of these; never a measure.
    static constexpr DWORD APPEAR_MS = 30000;
    static constexpr DWORD UPDATE_MS = 120000;

    void SetUp() override
    {
        char display[64];
        ASSERT_NE(GetEnvironmentVariableA("DISPLAY", display, sizeof(display)), 0u)
            << "the tool's dialog needs an X display (DISPLAY)";
        ASSERT_TRUE(texts.Loaded()) << "cannot read the texts of the tool";
        SimulatedPrinter::RemoveAll();
    }
    void TearDown() override
    {
        tool.reset();  // ends the process first, so the printers go last
        printer.Unplug();
        second.Unplug();
    }

    void Plug(SimulatedPrinter& which, const PrinterBehaviour& behaviour,
              const wchar_t* instance = L"SIM0001")
    {
        ASSERT_TRUE(which.Plug(instance));
        which.Configure(behaviour);
    }

    void StartTool()
    {
        tool.reset(new ToolProcess);
        ASSERT_TRUE(tool->Started());
        ASSERT_TRUE(Eventually([&] { return (dialog = FindDialog(tool->Id())) != nullptr; },
                               APPEAR_MS))
            << "the tool's dialog did not appear";
    }

    DialogScreen Read() { return ReadScreen(*tool, dialog); }

    ::testing::AssertionResult Shows(UINT messageId, DWORD limitMs = APPEAR_MS)
    {
        DialogScreen screen;
        if (Eventually([&] { return (screen = ReadDialogScreen(dialog)).message == texts(messageId); },
                       limitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "string " << messageId << " not shown; the dialog shows " << screen;
    }

    void Click() { PostMessageW(GetDlgItem(dialog, IDC_START_BUTTON), BM_CLICK, 0, 0); }

    // The failure box of a failed update, with string 1107; null if none came.
    HWND FailureBox()
    {
        HWND box = nullptr;
        if (!Eventually([&] { return (box = FindMessageBox(tool->Id())) != nullptr; }, APPEAR_MS))
            return nullptr;
        std::wstring text;
        const bool read = Eventually(
            [&] { return !(text = WindowText(GetDlgItem(box, 0xFFFF))).empty(); }, APPEAR_MS);
        EXPECT_TRUE(read && text == texts(IDS_UPDATE_FAILED)) << "the box does not show 1107";
        return box;
    }
    void CloseBox(HWND box)
    {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }, APPEAR_MS));
    }

    ToolTexts texts;
    SimulatedPrinter printer;
    SimulatedPrinter second;
    std::unique_ptr<ToolProcess> tool;  // after the printers: ended before they are unplugged
    HWND dialog = nullptr;
};
