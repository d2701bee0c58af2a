// The modal dialog: its own loop, how it ends, what happens to the window
// and the owner, dialog keys, and data exchange with the controls.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "framework/CButton.h"
#include "framework/CProgressCtrl.h"
#include "tests/framework/ScriptedDialog.h"
#include "tests/support/WindowTestHelpers.h"

namespace {

using Events = std::vector<std::string>;

// The dialog manager cannot create a control whose window class is unregistered, so the progress
// bar class has to exist before a test opens the template.
class InitCommonControls : public ::testing::Environment {
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
    }
};
// GoogleTest owns the environment from here on and deletes it itself. Registration happens during
// static initialisation, so SetUp runs before the first test.
const auto* const g_controls = ::testing::AddGlobalTestEnvironment(new InitCommonControls);

// Records the order in which the end of a modal run happens.
class EndRecordingDialog : public ScriptedDialog {
public:
    using ScriptedDialog::ScriptedDialog;
    Events events;
    // Copied while the handle is still valid: m_hWnd is expected to be null after the run, yet the
    // test still has to ask about the old window.
    HWND windowSeen = nullptr;

    // The window's state is queried before the base call, because afterwards there is no window to
    // ask. The entries on both sides of that call bracket the one that OnDestroy adds.
    BOOL DestroyWindow() override
    {
        windowSeen = m_hWnd;
        events.push_back(std::string("DestroyWindow:") + (IsWindow(m_hWnd) ? " exists" : " gone") +
                         (IsWindowVisible(m_hWnd) ? " visible" : " hidden"));
        BOOL result = ScriptedDialog::DestroyWindow();
        events.push_back("DestroyWindow returned");
        return result;
    }

protected:
    LRESULT OnDestroy(WPARAM, LPARAM)
    {
        events.push_back("WM_DESTROY");
        Default();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EndRecordingDialog, ScriptedDialog)
    ON_MESSAGE(WM_DESTROY, OnDestroy)
END_MESSAGE_MAP()

TEST(Dialog, EndDialogEndsTheLoopThenDestroyWindowRunsWhileTheWindowExists)
{
    EndRecordingDialog dlg;
    // EndDialog only asks for the end: its return is recorded before DestroyWindow starts. By then
    // the window must be hidden but still exist, and 42 has to outlive it as the result.
    INT_PTR result = dlg.Run([&] {
        dlg.events.push_back("script");
        dlg.EndDialog(42);
        dlg.events.push_back("EndDialog returned");
    });
    dlg.events.push_back("DoModal returned");

    EXPECT_EQ(42, result);
    EXPECT_EQ((Events{"script", "EndDialog returned", "DestroyWindow: exists hidden", "WM_DESTROY",
                      "DestroyWindow returned", "DoModal returned"}),
              dlg.events);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    EXPECT_FALSE(IsWindow(dlg.windowSeen));
}

TEST(Dialog, TheOwnerIsDisabledWhileTheDialogRuns)
{
    CPlainWnd owner;
    ASSERT_TRUE(owner.m_hWnd);
    ScriptedDialog dlg(&owner);
    dlg.Run([&] {
        // An ASSERT in a script would return from the lambda before EndDialog, leaving the modal
        // loop running; EXPECT carries on to it.
        EXPECT_EQ(owner.m_hWnd, GetWindow(dlg.m_hWnd, GW_OWNER));
        EXPECT_FALSE(IsWindowEnabled(owner.m_hWnd));
        dlg.EndDialog(IDOK);
    });
    EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
}

TEST(Dialog, AQuitMessageEndsTheLoopAndIsPutBack)
{
    ScriptedDialog dlg;
    // The script never calls EndDialog, so the quit alone has to end the run, with -1 as the
    // result.
    EXPECT_EQ(-1, dlg.Run([] { PostQuitMessage(3); }));
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    MSG msg;
    // Finding the quit again with its exit code 3 lets an outer loop end too. PM_REMOVE also
    // matters to later tests: a quit left on this thread would end their dialogs.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
}

// Holds a quit back until its timer has come once.
class QuitHoldingDialog : public ScriptedDialog {
public:
    bool hold = true;
    Events events;

protected:
    // While this is true a pending quit must not end the run; OnTimer turns it false.
    bool HoldsQuitBack() const override { return hold; }
    // Killing the timer first keeps the record to a single entry. Visibility is noted before the
    // hold is dropped, so it describes the dialog while the quit was still held.
    LRESULT OnTimer(WPARAM, LPARAM)
    {
        KillTimer(m_hWnd, 1);
        events.push_back(IsWindowVisible(m_hWnd) ? "timer: shown" : "timer: hidden");
        hold = false;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(QuitHoldingDialog, ScriptedDialog)
    ON_MESSAGE(WM_TIMER, OnTimer)
END_MESSAGE_MAP()

TEST(Dialog, AQuitHeldBackLetsTheDialogGoOnAndEndsItOnceLetGo)
{
    QuitHoldingDialog dlg;
    // The quit is pending before the timer is set, so the dialog has to stay up for about 50 ms in
    // spite of it. The entry "timer: shown" proves that it did.
    EXPECT_EQ(-1, dlg.Run([&] {
        PostQuitMessage(3);
        SetTimer(dlg.m_hWnd, 1, 50, nullptr);
    }));
    EXPECT_EQ((Events{"timer: shown"}), dlg.events);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
}

TEST(Dialog, AMissingTemplateGivesMinusOne)
{
    // No template has the id 4321, so no window is created and DoModal has to return instead of
    // entering its loop.
    CDialog dlg(4321);
    EXPECT_EQ(-1, dlg.DoModal());
}

// Binds every control of the test template.
class ExchangeDialog : public ScriptedDialog {
public:
    CString m_strEdit;
    CString m_strLabel;
    CButton m_button;
    CProgressCtrl m_progress;

protected:
    // One routine serves both directions, which pDX carries: the texts are copied to or from the
    // controls, while DDX_Control ties a wrapper to its control's handle.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_TEST_EDIT, m_strEdit);
        DDX_Text(pDX, IDC_TEST_LABEL, m_strLabel);
        DDX_Control(pDX, IDC_TEST_BUTTON, m_button);
        DDX_Control(pDX, IDC_TEST_PROGRESS, m_progress);
    }
};

TEST(Dialog, TabEnterAndEscGoThroughTheDialogManager)
{
    ExchangeDialog dlg;
    INT_PTR result = dlg.Run([&] {
        HWND edit = GetDlgItem(dlg.m_hWnd, IDC_TEST_EDIT);
        SetFocus(edit);
        // Posted, not sent: the dialog manager sees keys as they are taken from the queue, while a
        // sent one would go straight to the edit control.
        PostMessageW(edit, WM_KEYDOWN, VK_TAB, 0);
        PumpPending();
        EXPECT_EQ(GetDlgItem(dlg.m_hWnd, IDC_TEST_BUTTON), GetFocus());
        // This key stays queued when the script returns, so it is the modal loop that must turn
        // Esc into IDCANCEL.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(IDCANCEL, result);

    // Enter presses the default button; CDialog::OnOK reads the controls.
    ExchangeDialog typed;
    result = typed.Run([&] {
        HWND edit = GetDlgItem(typed.m_hWnd, IDC_TEST_EDIT);
        SetFocus(edit);
        // The text goes into the control only. The member starts empty, so finding "typed" there
        // after the run proves the transfer on Enter.
        SetWindowTextW(edit, L"typed");
        PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(CString(L"typed"), typed.m_strEdit);
}

TEST(Dialog, UpdateDataMovesTextsBothWaysAndBindsControls)
{
    ExchangeDialog dlg;
    dlg.m_strEdit = L"edit text";
    dlg.m_strLabel = L"label text";
    dlg.Run([&] {
        HWND h = dlg.m_hWnd;
        // The base OnInitDialog has transferred to the controls.
        EXPECT_EQ(L"edit text", WindowText(GetDlgItem(h, IDC_TEST_EDIT)));
        EXPECT_EQ(L"label text", WindowText(GetDlgItem(h, IDC_TEST_LABEL)));
        EXPECT_EQ(GetDlgItem(h, IDC_TEST_BUTTON), dlg.m_button.m_hWnd);
        EXPECT_EQ(GetDlgItem(h, IDC_TEST_PROGRESS), dlg.m_progress.m_hWnd);

        dlg.m_strLabel = L"second";
        // FALSE copies members to controls, TRUE further down copies controls to members.
        dlg.UpdateData(FALSE);
        EXPECT_EQ(L"second", WindowText(GetDlgItem(h, IDC_TEST_LABEL)));

        SetWindowTextW(GetDlgItem(h, IDC_TEST_EDIT), L"from the control");
        dlg.UpdateData(TRUE);
        EXPECT_EQ(CString(L"from the control"), dlg.m_strEdit);

        // An unchanged text is not set again: the edit box keeps its
        // selection.
        SendMessageW(GetDlgItem(h, IDC_TEST_EDIT), EM_SETSEL, 2, 6);
        // The call before this one made m_strEdit equal to the control's text. Setting the text
        // anyway would reset the selection, so 2 and 6 surviving shows that it was skipped.
        dlg.UpdateData(FALSE);
        DWORD from = 0, to = 0;
        SendMessageW(GetDlgItem(h, IDC_TEST_EDIT), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                     reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(2u, from);
        EXPECT_EQ(6u, to);
        dlg.EndDialog(0);
    });
}

// A virtual function or a data member added to either wrapper would make it larger than a handle
// and stop the build here.
static_assert(sizeof(CButton) == sizeof(HWND), "a button wrapper is its handle");
static_assert(sizeof(CProgressCtrl) == sizeof(HWND), "a progress wrapper is its handle");

TEST(Dialog, ControlWrappersActOnTheirControl)
{
    ExchangeDialog dlg;
    dlg.Run([&] {
        dlg.m_button.EnableWindow(FALSE);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg.m_hWnd, IDC_TEST_BUTTON)));
        EXPECT_FALSE(dlg.m_button.IsWindowEnabled());
        dlg.m_button.EnableWindow(TRUE);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg.m_hWnd, IDC_TEST_BUTTON)));

        // Starting at -1, which neither expected bound equals, exposes a GetRange that writes
        // nothing. The first range read, 0 to 100, is the control's default.
        int lower = -1, upper = -1;
        dlg.m_progress.GetRange(lower, upper);
        EXPECT_EQ(0, lower);
        EXPECT_EQ(100, upper);
        dlg.m_progress.SetRange32(5, 50);
        dlg.m_progress.GetRange(lower, upper);
        EXPECT_EQ(5, lower);
        EXPECT_EQ(50, upper);
        dlg.m_progress.SetPos(20);
        // SetPos gives back the position it replaces: setting 30 returns the 20 set just before,
        // and PBM_GETPOS then reads 30.
        EXPECT_EQ(20, dlg.m_progress.SetPos(30));
        EXPECT_EQ(30, static_cast<int>(SendMessageW(dlg.m_progress.m_hWnd, PBM_GETPOS, 0, 0)));
        dlg.EndDialog(0);
    });
}

}  // namespace
