// Window objects as other threads see them: a post or a handle read through
// a window object that has gone reaches nothing; and the sockets start-up.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include "framework/AfxInit.h"
#include "framework/CWnd.h"
#include "tests/support/WindowTestHelpers.h"

namespace {

constexpr UINT WM_PROBE = WM_APP + 7;

TEST(WindowObject, PostsReachTheWindowOnlyWhileItsObjectExists)
{
    CWnd* gone = nullptr;
    HWND handle = nullptr;
    {
        CPlainWnd wnd;
        handle = wnd.m_hWnd;
        EXPECT_EQ(handle, AfxGetSafeHwnd(&wnd));
        EXPECT_TRUE(AfxPostMessage(&wnd, WM_PROBE, 5, 6));
        MSG msg;
        ASSERT_TRUE(PeekMessageW(&msg, handle, WM_PROBE, WM_PROBE, PM_REMOVE));
        EXPECT_EQ(5u, msg.wParam);
        EXPECT_EQ(6, msg.lParam);
        gone = &wnd;
    }
    // The object (and its window) are gone: the pointer is only compared,
    // never read.
    EXPECT_FALSE(AfxPostMessage(gone, WM_PROBE, 0, 0));
    EXPECT_EQ(nullptr, AfxGetSafeHwnd(gone));
    EXPECT_FALSE(AfxPostMessage(nullptr, WM_PROBE, 0, 0));
    EXPECT_EQ(nullptr, AfxGetSafeHwnd(nullptr));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PROBE, WM_PROBE, PM_REMOVE));
}

TEST(WindowObject, SocketsStartAtVersionOneOne)
{
    WSADATA data = {};
    ASSERT_TRUE(AfxSocketInit(&data));
    EXPECT_EQ(MAKEWORD(1, 1), data.wVersion);
    AfxEnableControlContainer();  // nothing to host; must simply return
}

}  // namespace
