#include "ui/CTQ58xKuvellaUpdateApp.h"

#include <commctrl.h>

#include "framework/AfxInit.h"
#include "framework/ProgramPath.h"
#include "history/UpdateHistory.h"
#include "ui/CTQ58xKuvellaUpdateDlg.h"
#include "ui/OwnVersion.h"
#include "ui/resource.h"
#include "unattended/Install.h"
#include "unattended/UnattendedRun.h"

CTQ58xKuvellaUpdateApp theApp;

namespace {

// Marks this copy as running in this session, with the mutex that is never
// closed (it marks the copy until the process ends); false when another
// copy holds it. A copy that may not open the mark (the running one is
// elevated and this one is not) is refused it: another copy runs all the
// same.
bool TakeInstanceMark()
{
    CreateMutexW(nullptr, TRUE, INSTANCE_NAME);
    const DWORD marked = GetLastError();
    return marked != ERROR_ALREADY_EXISTS && marked != ERROR_ACCESS_DENIED;
}

}  // namespace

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
    const UnattendedCommand command = ReadCommandLine(GetCommandLineW(), OwnProgramPath());
    if (command.action == ACTION_DIALOG)
        RunDialog();
    else
        m_dwExitCode = RunUnattendedMode(command);
    return FALSE;
}

void CTQ58xKuvellaUpdateApp::RunDialog()
{
    if (!TakeInstanceMark()) {
        ActivateRunningCopy();
        return;
    }
    ConfigureUpdateHistory(L"dialog", OwnFileVersionText(AfxGetResourceHandle()));

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    if (!AfxSocketInit()) {
        AfxMessageBox(L"Windowsソケットの初期化に失敗しました", 0, 0);
        return;
    }
    SetRegistryKey(L"TARVO");

    CTQ58xKuvellaUpdateDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // A worker that outlives the dialog finds no main window.
    m_pMainWnd = nullptr;
}

DWORD CTQ58xKuvellaUpdateApp::RunUnattendedMode(const UnattendedCommand& command)
{
    // No printer and no running copy's mark: an install may run while a
    // copy of the tool runs from the folder it installs into.
    if (InstallsProgram(command.action))
        return RunInstall(command, OwnFileVersionText(AfxGetResourceHandle()));
    // Only a run that talks to the printer marks itself as a running copy;
    // another copy brings no window forward: nobody may be there to see it.
    bool firstCopy = false;
    if (TalksToPrinter(command.action)) {
        firstCopy = TakeInstanceMark();
        // Not before: the history mends the records of a copy that died,
        // and a copy still running is not one.
        if (firstCopy)
            ConfigureUpdateHistory(L"unattended", OwnFileVersionText(AfxGetResourceHandle()));
    }
    return RunUnattended(command, firstCopy, OwnFileVersionText(AfxGetResourceHandle()));
}

int CTQ58xKuvellaUpdateApp::DoMessageBox(const wchar_t* prompt, UINT type, UINT helpId)
{
    CString caption;
    caption.LoadString(IDS_MESSAGE_BOX_CAPTION);
    return ShowMessageBox(caption.GetString(), prompt, type, helpId);
}
