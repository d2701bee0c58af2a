// The application object's message boxes: caption, added icons, owner, and
// the text from the string table.
#include <gtest/gtest.h>

#include <process.h>

#include <string>

#include "framework/CWinApp.h"
#include "tests/framework/TestDialogIds.h"
#include "tests/support/WindowTestHelpers.h"

namespace {

// One request, filled in by the test; the box's thread writes result. A non-null text takes
// precedence over promptId.
struct BoxCall {
    const wchar_t* text = nullptr;  // null: by string id
    UINT promptId = 0;
    UINT type = 0;
    int result = 0;
};

// AfxMessageBox blocks until the box is answered, so it needs a thread other than the one that
// reads and answers it.
unsigned __stdcall ShowBox(void* param)
{
    auto* call = static_cast<BoxCall*>(param);
    call->result = call->text ? AfxMessageBox(call->text, call->type)
                              : AfxMessageBox(call->promptId, call->type);
    return 0;
}

// Shows the box on a thread of its own, reads it back, then presses
// `button` and returns what the call gave back.
struct ShownBox {
    MessageBoxView view;
    int result;
};

// The thread works on this function's copy of call, and its result is read after the wait for that
// thread.
ShownBox ShowAndAnswer(BoxCall call, int button)
{
    unsigned id = 0;
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ShowBox, &call, 0, &id));
    ShownBox shown = {};
    // "#32770" is the system's window class for dialogs, message boxes included.
    HWND box = WaitForThreadWindow(id, L"#32770", 60000);
    EXPECT_NE(nullptr, box);
    if (box) {
        shown.view = ReadMessageBox(box);
        // A WM_COMMAND with the button's id acts as a click on it.
        PostMessageW(box, WM_COMMAND, button, 0);
    }
    // The owner window may belong to this thread, and the box's thread sends it messages; a wait
    // that did not serve them could block both.
    WaitPumping(thread, 60000);
    CloseHandle(thread);
    shown.result = call.result;
    return shown;
}

struct IconCase {
    UINT type;
    int button;
    LPCWSTR expectedIcon;  // null: no icon
};

TEST(AppMessageBox, TheFrameworkAddsTheIconThatTheTypeCallsFor)
{
    CWinApp app(L"Framework Test");
    // One-button and OK/Cancel boxes get the exclamation mark, yes/no boxes the question mark. An
    // icon already in the type is kept, and MB_RETRYCANCEL gets none.
    const IconCase cases[] = {
        {MB_OK, IDOK, IDI_EXCLAMATION},
        {MB_OKCANCEL, IDCANCEL, IDI_EXCLAMATION},
        {MB_YESNO, IDNO, IDI_QUESTION},
        {MB_YESNOCANCEL, IDYES, IDI_QUESTION},
        {MB_OK | MB_ICONINFORMATION, IDOK, IDI_INFORMATION},
        {MB_RETRYCANCEL, IDRETRY, nullptr},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.type);
        BoxCall call;
        call.text = L"the prompt";
        call.type = c.type;
        ShownBox shown = ShowAndAnswer(call, c.button);
        EXPECT_EQ(L"Framework Test", shown.view.caption);
        EXPECT_EQ(L"the prompt", shown.view.text);
        // System icons are shared, so loading one again gives the same handle and comparing
        // handles is enough.
        EXPECT_EQ(c.expectedIcon ? LoadIconW(nullptr, c.expectedIcon) : nullptr, shown.view.icon);
        EXPECT_EQ(c.button, shown.result);
    }
}

TEST(AppMessageBox, TheBoxBelongsToTheMainWindowAndTakesTextFromTheTable)
{
    CWinApp app(L"Framework Test");
    CPlainWnd mainWnd;
    app.m_pMainWnd = &mainWnd;
    BoxCall call;
    // text stays null, which makes ShowBox take the string id.
    call.promptId = IDS_TEST_PROMPT;
    ShownBox shown = ShowAndAnswer(call, IDOK);
    EXPECT_EQ(mainWnd.m_hWnd, shown.view.owner);
    EXPECT_EQ(L"A prompt from the string table", shown.view.text);
    // mainWnd is destroyed before app, so the pointer is cleared while both still exist.
    app.m_pMainWnd = nullptr;
}

TEST(AppMessageBox, WithoutANameTheProgramFileNameIsTheApplicationName)
{
    CWinApp app;
    // This is the executable's name without its extension; renaming the test program means
    // changing it here.
    EXPECT_STREQ(L"framework_tests", app.m_pszAppName);
    EXPECT_EQ(&app, AfxGetApp());
    app.SetRegistryKey(L"TARVO");
    EXPECT_STREQ(L"TARVO", app.m_pszRegistryKey);
}

}  // namespace
