// Message maps: which handler a message reaches, what the sender gets back,
// and how a handler leaves a message to the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/ScriptedDialog.h"
#include "tests/support/WindowTestHelpers.h"

namespace {

// These numbers must stay clear of WM_RUN_SCRIPT at WM_APP + 100: an entry for that value in a
// derived map would win over ScriptedDialog's, and no script would run.
constexpr UINT WM_DERIVED_ONLY = WM_APP + 1;
constexpr UINT WM_IN_BOTH = WM_APP + 2;
constexpr UINT WM_BASE_ONLY = WM_APP + 3;
constexpr UINT WM_UNMAPPED = WM_APP + 9;

class BaseMapDialog : public ScriptedDialog {
public:
    std::vector<std::string> calls;

protected:
    // Returns 1 where the derived handler returns 2, so both the result and the log tell which one
    // ran.
    LRESULT OnInBothBase(WPARAM, LPARAM)
    {
        calls.push_back("base in-both");
        return 1;
    }
    // The sum shows that both parameters arrive: 10 and 20 give 30.
    LRESULT OnBaseOnly(WPARAM wParam, LPARAM lParam)
    {
        calls.push_back("base-only");
        return static_cast<LRESULT>(wParam) + lParam;
    }
    DECLARE_MESSAGE_MAP()
};

// The second name is where the search goes on. WM_RUN_SCRIPT is mapped in ScriptedDialog alone, so
// even starting a test's script depends on this chain.
BEGIN_MESSAGE_MAP(BaseMapDialog, ScriptedDialog)
    ON_MESSAGE(WM_IN_BOTH, OnInBothBase)
    ON_MESSAGE(WM_BASE_ONLY, OnBaseOnly)
END_MESSAGE_MAP()

class DerivedMapDialog : public BaseMapDialog {
public:
    bool passSetText = false;
    int paints = 0;
    // A shared system icon, which must not be destroyed.
    HICON dragIcon = LoadIconW(nullptr, IDI_APPLICATION);

protected:
    LRESULT OnDerivedOnly(WPARAM wParam, LPARAM)
    {
        calls.push_back("derived-only");
        return 100 + static_cast<LRESULT>(wParam);
    }
    LRESULT OnInBoth(WPARAM, LPARAM)
    {
        calls.push_back("derived in-both");
        return 2;
    }
    void OnGo() { calls.push_back("go clicked"); }
    // TRUE goes back to the sender whether or not Default ran, so only the window's title shows
    // the difference.
    LRESULT OnSetText(WPARAM, LPARAM)
    {
        calls.push_back("settext");
        if (passSetText)
            Default();
        return TRUE;
    }
    void OnPaint()
    {
        ++paints;
        CWnd::OnPaint();
    }
    HCURSOR OnQueryDragIcon() { return static_cast<HCURSOR>(dragIcon); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedMapDialog, BaseMapDialog)
    ON_MESSAGE(WM_DERIVED_ONLY, OnDerivedOnly)
    ON_MESSAGE(WM_IN_BOTH, OnInBoth)
    ON_BN_CLICKED(IDC_TEST_BUTTON, OnGo)
    ON_MESSAGE(WM_SETTEXT, OnSetText)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

using Calls = std::vector<std::string>;

TEST(MessageMap, TheMostDerivedEntryWinsAndBasesAreSearchedAfter)
{
    DerivedMapDialog dlg;
    dlg.Run([&] {
        HWND h = dlg.m_hWnd;
        EXPECT_EQ(107, SendMessageW(h, WM_DERIVED_ONLY, 7, 0));
        EXPECT_EQ(2, SendMessageW(h, WM_IN_BOTH, 0, 0));
        EXPECT_EQ(30, SendMessageW(h, WM_BASE_ONLY, 10, 20));
        // With no entry in the maps, the message falls through to the system's default, which
        // answers 0 and logs nothing.
        EXPECT_EQ(0, SendMessageW(h, WM_UNMAPPED, 1, 1));
        dlg.EndDialog(0);
    });
    EXPECT_EQ((Calls{"derived-only", "derived in-both", "base-only"}), dlg.calls);
}

TEST(MessageMap, CommandEntriesMatchTheControlAndTheNotificationCode)
{
    DerivedMapDialog dlg;
    dlg.Run([&] {
        HWND h = dlg.m_hWnd;
        HWND button = GetDlgItem(h, IDC_TEST_BUTTON);
        // BM_CLICK makes the button send its parent BN_CLICKED. The two commands after it each
        // miss the entry by one part: first the right control with another code, then the right
        // code from another control.
        SendMessageW(button, BM_CLICK, 0, 0);
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDC_TEST_BUTTON, BN_DOUBLECLICKED),
                     reinterpret_cast<LPARAM>(button));
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDC_TEST_EDIT, BN_CLICKED), 0);
        dlg.EndDialog(0);
    });
    EXPECT_EQ((Calls{"go clicked"}), dlg.calls);
}

TEST(MessageMap, DefaultHandsTheMessageOnToTheSystemAfterTheHandler)
{
    DerivedMapDialog dlg;
    dlg.Run([&] {
        HWND h = dlg.m_hWnd;
        dlg.passSetText = false;
        SetWindowTextW(h, L"kept by the handler");
        // The handler swallowed WM_SETTEXT, so the earlier title has to remain.
        EXPECT_EQ(L"Framework test", WindowText(h));

        dlg.passSetText = true;
        SetWindowTextW(h, L"set by the system");
        EXPECT_EQ(L"set by the system", WindowText(h));

        // A WM_PAINT handler that only asks for the default still leaves
        // the window validated (no endless WM_PAINT).
        InvalidateRect(h, nullptr, TRUE);
        // UpdateWindow sends WM_PAINT at once if part of the window is invalid, so the count can
        // be checked without returning to the loop. Earlier paints may have counted too, hence "at
        // least 1".
        UpdateWindow(h);
        EXPECT_GE(dlg.paints, 1);
        EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
        dlg.EndDialog(0);
    });
    EXPECT_EQ((Calls{"settext", "settext"}), dlg.calls);
}

TEST(MessageMap, QueryDragIconReturnsTheHandlersImageDirectly)
{
    DerivedMapDialog dlg;
    dlg.Run([&] {
        // WM_QUERYDRAGICON is among the few messages whose answer a dialog procedure returns
        // directly, not through DWLP_MSGRESULT. The sender must get the icon handle itself, not a
        // mere TRUE.
        EXPECT_EQ(reinterpret_cast<LRESULT>(dlg.dragIcon),
                  SendMessageW(dlg.m_hWnd, WM_QUERYDRAGICON, 0, 0));
        dlg.EndDialog(0);
    });
}

}  // namespace
