// Loaded into the tool's process by the end-to-end tests. Menus belong to
// the process that made them: another process cannot read a window's system
// menu (under Wine GetSystemMenu returns null there), so the state of the
// Close item is read by this thread procedure, run inside the tool.
#include <windows.h>

// The MF_* state of the SC_CLOSE item of `dialog`'s system menu, or
// 0xFFFFFFFF when the window has no such item.
extern "C" __declspec(dllexport) DWORD WINAPI ReadCloseItemState(LPVOID dialog)
{
    return GetMenuState(GetSystemMenu(static_cast<HWND>(dialog), FALSE), SC_CLOSE, MF_BYCOMMAND);
}
