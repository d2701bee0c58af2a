#include "ui/CTQ58xKuvellaUpdateApp.h"

#include <commctrl.h>

#include "engine/UpdateHistory.h"
#include "framework/AfxInit.h"
#include "ui/CTQ58xKuvellaUpdateDlg.h"
#include "ui/OwnVersion.h"
#include "ui/resource.h"

CTQ58xKuvellaUpdateApp theApp;

bool ActivateRunningCopy()
{
    HWND found = GetWindow(GetDesktopWindow(), GW_CHILD);
    while (found && !GetPropW(found, INSTANCE_NAME))
        found = GetWindow(found, GW_HWNDNEXT);
    if (!found)
        return false;
    if (IsIconic(found))
        ShowWindow(found, SW_RESTORE);
    // The running copy's message box, when one is open.
    SetForegroundWindow(GetLastActivePopup(found));
    return true;
}

BOOL CTQ58xKuvellaUpdateApp::InitInstance()
{
    // Never closed: the mutex marks this copy until the process ends. A
    // copy that may not open the mark (the running one is elevated and this
    // one is not) is refused it: another copy runs all the same.
    CreateMutexW(nullptr, TRUE, INSTANCE_NAME);
    const DWORD marked = GetLastError();
    if (marked == ERROR_ALREADY_EXISTS || marked == ERROR_ACCESS_DENIED) {
        ActivateRunningCopy();
        return FALSE;
    }
    ConfigureUpdateHistory(L"dialog", OwnFileVersionText(AfxGetResourceHandle()));

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    if (!AfxSocketInit()) {
        AfxMessageBox(L"Windowsソケットの初期化に失敗しました", 0, 0);
        return FALSE;
    }
    SetRegistryKey(L"TARVO");

    CTQ58xKuvellaUpdateDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // A worker that outlives the dialog finds no main window.
    m_pMainWnd = nullptr;
    return FALSE;
}

int CTQ58xKuvellaUpdateApp::DoMessageBox(const wchar_t* prompt, UINT type, UINT helpId)
{
    CString caption;
    caption.LoadString(IDS_MESSAGE_BOX_CAPTION);
    return ShowMessageBox(caption.GetString(), prompt, type, helpId);
}
