// Where a modal dialog opens: a template at 0,0 without DS_ABSALIGN is
// centred over its owner, or without one on screen on the work area of the
// monitor under the cursor, and kept inside that work area; any other
// template keeps the place the system gives it. (One monitor here: which
// monitor is taken cannot be shown, only that its work area is used.)
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/framework/ScriptedDialog.h"
#include "tests/support/WindowTestHelpers.h"

namespace {

RECT WorkAreaAt(POINT point)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// Where the dialog on `idTemplate` opens with `owner` (may be null).
RECT OpenedAt(UINT idTemplate, CWnd* owner)
{
    RECT window = {};
    ScriptedDialog dlg(idTemplate, owner);
    dlg.Run([&] {
        GetWindowRect(dlg.m_hWnd, &window);
        dlg.EndDialog(IDOK);
    });
    return window;
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Where the system itself puts a dialog on `idTemplate`, without the framework.
RECT SystemPlace(UINT idTemplate)
{
    RECT window = {};
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(idTemplate),
                                     nullptr, QuietDialogProc, 0);
    GetWindowRect(dialog, &window);
    DestroyWindow(dialog);
    return window;
}

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A visible owner at `place`.
void ShowOwnerAt(CPlainWnd& owner, const RECT& place)
{
    SetWindowPos(owner.m_hWnd, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace

TEST(DialogPlacement, AtTheOriginWithoutAnOwnerItIsCentredOnTheWorkAreaUnderTheCursor)
{
    const POINT cursor = {700, 500};
    SetCursorPos(cursor.x, cursor.y);
    const RECT work = WorkAreaAt(cursor);
    const RECT window = OpenedAt(IDD_TEST_DIALOG, nullptr);
    EXPECT_NEAR(Centre(work).x, Centre(window).x, 1);
    EXPECT_NEAR(Centre(work).y, Centre(window).y, 1);
}

TEST(DialogPlacement, AtTheOriginWithAnOwnerItIsCentredOverTheOwnerInsideTheWorkArea)
{
    CPlainWnd owner;
    ASSERT_TRUE(owner.m_hWnd);
    const RECT work = WorkAreaAt({0, 0});

    ShowOwnerAt(owner, {60, 40, 660, 540});
    RECT window = OpenedAt(IDD_TEST_DIALOG, &owner);
    EXPECT_NEAR(360, Centre(window).x, 1);
    EXPECT_NEAR(290, Centre(window).y, 1);

    // An owner in the corner: centred over it, the dialog would stick out.
    ShowOwnerAt(owner, {work.right - 100, work.bottom - 80, work.right + 100, work.bottom + 80});
    window = OpenedAt(IDD_TEST_DIALOG, &owner);
    EXPECT_TRUE(Inside(window, work));
    EXPECT_EQ(work.right, window.right);
    EXPECT_EQ(work.bottom, window.bottom);

    // A hidden owner is no place to look at: the work area is.
    ShowWindow(owner.m_hWnd, SW_HIDE);
    SetCursorPos(10, 10);
    window = OpenedAt(IDD_TEST_DIALOG, &owner);
    EXPECT_NEAR(Centre(WorkAreaAt({10, 10})).x, Centre(window).x, 1);
}

TEST(DialogPlacement, ATemplateThatPlacesTheDialogItselfIsFollowed)
{
    for (UINT id : {IDD_PLACED_DIALOG, IDD_ABSALIGN_DIALOG}) {
        SCOPED_TRACE(id);
        const RECT system = SystemPlace(id);
        const RECT window = OpenedAt(id, nullptr);
        EXPECT_EQ(system.left, window.left);
        EXPECT_EQ(system.top, window.top);
    }
    EXPECT_EQ(0, OpenedAt(IDD_ABSALIGN_DIALOG, nullptr).left);
}
