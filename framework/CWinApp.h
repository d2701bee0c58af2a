#pragma once
// The application object: one global instance per program, whose
// InitInstance runs on the main thread.
#include <windows.h>

#include "framework/CWnd.h"

class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();

    virtual BOOL InitInstance();
    // Every message box of the program goes through here.
    virtual int DoMessageBox(const wchar_t* prompt, UINT type, UINT helpId);

    CWnd* m_pMainWnd;
    const wchar_t* m_pszAppName;
};

CWinApp* AfxGetApp();

int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
