// The tool's message boxes: caption string 1009 whichever thread shows
// them, also two at once, with the application's name left alone.
#include <gtest/gtest.h>

#include <process.h>

#include <string>

#include "tests/support/WindowTestHelpers.h"
#include "ui/CTQ58xKuvellaUpdateApp.h"
#include "ui/resource.h"

namespace {

constexpr DWORD BOUND_MS = 60000;

struct BoxThread {
    const wchar_t* text;  // null: string 1107 as the update worker shows it
    HANDLE thread = nullptr;
    unsigned id = 0;
    int result = 0;

    static unsigned __stdcall Run(void* param)
    {
        auto* self = static_cast<BoxThread*>(param);
        self->result = self->text ? AfxMessageBox(self->text, MB_OK)
                                  : AfxMessageBox(IDS_UPDATE_FAILED, MB_ICONEXCLAMATION | MB_OK);
        return 0;
    }
    void Start()
    {
        thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Run, this, 0, &id));
    }
    bool Finish()
    {
        bool ended = WaitPumping(thread, BOUND_MS);
        CloseHandle(thread);
        return ended;
    }
};

TEST(AppMessageBox, TwoBoxesAtOnceBothCarryCaption1009AndTheNameStaysPut)
{
    const std::wstring caption = LoadResourceString(IDS_MESSAGE_BOX_CAPTION);
    ASSERT_FALSE(caption.empty());
    const wchar_t* const namePointer = theApp.m_pszAppName;
    const std::wstring name = namePointer;

    BoxThread first{L"first box"};
    BoxThread second{nullptr};
    first.Start();
    HWND firstBox = WaitForThreadWindow(first.id, L"#32770", BOUND_MS);
    second.Start();
    HWND secondBox = WaitForThreadWindow(second.id, L"#32770", BOUND_MS);
    ASSERT_TRUE(firstBox && secondBox);

    // Both open now: the application's name is what it was.
    EXPECT_EQ(namePointer, theApp.m_pszAppName);
    EXPECT_EQ(name, theApp.m_pszAppName);

    MessageBoxView firstView = ReadMessageBox(firstBox);
    MessageBoxView secondView = ReadMessageBox(secondBox);
    EXPECT_EQ(caption, firstView.caption);
    EXPECT_EQ(caption, secondView.caption);
    EXPECT_EQ(L"first box", firstView.text);
    EXPECT_EQ(LoadIconW(nullptr, IDI_EXCLAMATION), firstView.icon);
    EXPECT_EQ(LoadIconW(nullptr, IDI_EXCLAMATION), secondView.icon);
    // The box shows the failure text; its closing line breaks may be
    // dropped by the box's layout, so compare the text without them.
    std::wstring failure = LoadResourceString(IDS_UPDATE_FAILED);
    ASSERT_FALSE(failure.empty());
    EXPECT_EQ(0u, failure.find(secondView.text.substr(0, secondView.text.find_last_not_of(L"\r\n") + 1)));

    PostMessageW(secondBox, WM_COMMAND, IDOK, 0);
    PostMessageW(firstBox, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(second.Finish());
    EXPECT_TRUE(first.Finish());
    EXPECT_EQ(IDOK, first.result);
    EXPECT_EQ(IDOK, second.result);
    EXPECT_EQ(name, theApp.m_pszAppName);
}

}  // namespace
