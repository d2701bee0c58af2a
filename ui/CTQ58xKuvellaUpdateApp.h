#pragma once
// The application object: one copy of the tool at a time, the main dialog
// run modally, and one caption (string 1009) for every message box.
#include "framework/CWinApp.h"

class CTQ58xKuvellaUpdateApp : public CWinApp {
public:
    CTQ58xKuvellaUpdateApp() : CWinApp(nullptr) {}

    // Always FALSE: the process ends once the dialog has closed (or once a
    // second copy has given way).
    BOOL InitInstance() override;
    // Caption string 1009; the application's name is left untouched, so
    // boxes on two threads at once each get the right caption.
    int DoMessageBox(const wchar_t* prompt, UINT type, UINT helpId) override;
};

extern CTQ58xKuvellaUpdateApp theApp;

// Brings the window of the copy that is already running to the front;
// false when no such window exists.
bool ActivateRunningCopy();
