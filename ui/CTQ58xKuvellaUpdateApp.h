#pragma once
// The application object: chooses the mode from the command line (the
// dialog without arguments, the unattended mode of unattended/ with /check
// or /update), lets one copy run at a time, and gives every message box one
// caption (string 1009). It is the one file of ui/ that reaches into
// unattended/: the two modes never include each other.
#include "framework/CWinApp.h"
#include "unattended/CommandLine.h"

class CTQ58xKuvellaUpdateApp : public CWinApp {
public:
    CTQ58xKuvellaUpdateApp() : CWinApp(nullptr), m_dwExitCode(0) {}

    // Always FALSE: the process ends once the dialog has closed (or once a
    // second copy has given way, or the unattended run has ended).
    BOOL InitInstance() override;
    // 0 after the dialog; the unattended run's code after it.
    DWORD ExitInstance() override { return m_dwExitCode; }
    // Caption string 1009; the application's name is left untouched, so
    // boxes on two threads at once each get the right caption.
    int DoMessageBox(const wchar_t* prompt, UINT type, UINT helpId) override;

private:
    void RunDialog();
    DWORD RunUnattendedMode(const UnattendedCommand& command);

    DWORD m_dwExitCode;
};

extern CTQ58xKuvellaUpdateApp theApp;

// Brings the window of the copy that is already running to the front;
// false when no such window exists.
bool ActivateRunningCopy();
