// Dialog 102 made into a real window: the controls exist, and the message
// box lays the state texts out line by line. Needs an X display, and the
// test prefix's font replacement of "MS UI Gothic".
#include "ResourceModule.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

INT_PTR CALLBACK quietDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The text as the executable carries it: what the dialog will show.
std::wstring storedText(unsigned id)
{
    std::wstring text;
    ResourceModule::instance().loadString(id, text);
    return text;
}

// One window for the whole suite: without a window manager Wine spends two
// seconds on every visible window that goes away.
class DialogWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        s_template = ResourceModule::instance().bytes(RT_DIALOG, MAKEINTRESOURCEW(102), kJapanese);
        if (s_template.empty()) return;
        s_hWnd = CreateDialogIndirectParamW(
            GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(s_template.data()),
            nullptr, quietDialogProc, 0);
        s_error = GetLastError();
    }

    static void TearDownTestSuite()
    {
        if (s_hWnd) DestroyWindow(s_hWnd);
        s_hWnd = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_template.empty()) << "no Japanese dialog 102";
        ASSERT_NE(s_hWnd, nullptr) << "dialog not created, error " << s_error;
    }

    static std::wstring className(int id)
    {
        wchar_t name[64] = L"";
        GetClassNameW(GetDlgItem(s_hWnd, id), name, 64);
        return name;
    }

    // Shows a text in the message box and returns the box.
    static HWND showMessage(const std::wstring& text)
    {
        HWND box = GetDlgItem(s_hWnd, 1007);
        SetWindowTextW(box, text.c_str());
        return box;
    }

    static inline std::vector<uint8_t> s_template;
    static inline HWND s_hWnd = nullptr;
    static inline DWORD s_error = 0;
};

TEST_F(DialogWindowTest, ControlsAreCreatedWithTheirClasses)
{
    EXPECT_EQ(className(1002), L"Button");
    EXPECT_EQ(className(1005), L"Edit");
    EXPECT_EQ(className(1007), L"Edit");
    EXPECT_EQ(className(1004), L"Static");
    EXPECT_EQ(className(1006), L"msctls_progress32");
}

TEST_F(DialogWindowTest, WarningBlockStaysOnTheFourthLineFromReadyToUpdating)
{
    for (unsigned id : {1103u, 1104u}) {
        SCOPED_TRACE("string " + std::to_string(id));
        std::wstring text = storedText(id);
        size_t warning = text.find(L"【注意】");
        ASSERT_NE(warning, std::wstring::npos);
        HWND box = showMessage(text);
        EXPECT_EQ(SendMessageW(box, EM_LINEFROMCHAR, warning, 0), 3);
    }
}

TEST_F(DialogWindowTest, StateTextsBreakAtEveryLineBreakAndKeepBlankLines)
{
    for (unsigned id = 1101; id <= 1106; ++id) {
        SCOPED_TRACE("string " + std::to_string(id));
        std::wstring text = storedText(id);
        HWND box = showMessage(text);
        LRESULT previousLine = -1;
        for (size_t start = 0; start <= text.size();) {
            size_t end = std::min(text.find(L"\r\n", start), text.size());
            LRESULT line = SendMessageW(box, EM_LINEFROMCHAR, start, 0);
            EXPECT_GT(line, previousLine) << "at character " << start;
            if (end == start) {
                EXPECT_EQ(SendMessageW(box, EM_LINELENGTH, start, 0), 0) << "blank line at " << start;
            }
            previousLine = line;
            start = end + 2;
        }
    }
}

TEST_F(DialogWindowTest, ProportionalFontHoldsTheVersionOnOneLineOfItsLabel)
{
    // MS UI Gothic, or its stand-in, is proportional: a fixed pitch would
    // wrap "Version 1.01" to "Version" in the 40 x 8 unit label.
    HWND label = GetDlgItem(s_hWnd, 1004);
    const wchar_t text[] = L"Version 1.01";
    HDC dc = GetDC(label);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &extent);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    RECT client{};
    GetClientRect(label, &client);

    EXPECT_TRUE(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) << "the font has a fixed pitch";  // set: variable
    EXPECT_LE(extent.cx, client.right) << "\"Version 1.01\" is wider than its label";
}

} // namespace
