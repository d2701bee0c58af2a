// Loaded into the tool's process by the end-to-end tests, as a hook on the
// tool's interface thread. Menus belong to the process that made them:
// another process cannot read a window's system menu (under Wine
// GetSystemMenu returns null there), so the state of the Close item is read
// here, on the thread that owns the dialog, between two of its messages.
#include <windows.h>

#include "tests/e2e/CloseItemQuery.h"

// A WH_CALLWNDPROC hook: answers the query message, sent to the dialog,
// with the state of its Close item. The dialog itself never sees an answer
// that matters (the sender has its reply by then).
extern "C" __declspec(dllexport) LRESULT CALLBACK CloseItemHook(int code, WPARAM wParam,
                                                               LPARAM lParam)
{
    static const UINT query = RegisterWindowMessageW(CLOSE_ITEM_QUERY);
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == query && InSendMessage()) {
        const UINT state = GetMenuState(GetSystemMenu(call->hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND);
        ReplyMessage(CLOSE_ITEM_ANSWERED | (state & CLOSE_ITEM_STATE_MASK));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
