#pragma once
// The application object: one global instance per program, whose
// InitInstance runs on the main thread. The program's whole work happens
// inside InitInstance (a dialog-based tool has no application message loop),
// after which the entry point (AppMain.cpp) ends the process with the code
// that ExitInstance returns.
#include <windows.h>

#include <atomic>

#include "framework/CString.h"
#include "framework/CWnd.h"

class CWinApp {
public:
    // With no name, the program file's name without its extension stands.
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Nothing to prepare in this framework; returns TRUE.
    virtual BOOL InitInstance();
    // The process's exit code, asked for by the entry point once
    // InitInstance has returned. This one returns 0.
    virtual DWORD ExitInstance();
    // Every message box of the program goes through here. This one shows the
    // box with the application's name as its caption.
    virtual int DoMessageBox(const wchar_t* prompt, UINT type, UINT helpId);

    // Records the key under which settings would be kept. The programs built
    // on this framework keep no settings, so nothing is read or written.
    void SetRegistryKey(const wchar_t* key);

    // The main window; worker threads read it, so each access is atomic.
    std::atomic<CWnd*> m_pMainWnd;
    const wchar_t* m_pszAppName;
    const wchar_t* m_pszRegistryKey;  // null until SetRegistryKey

protected:
    // The framework's message box: `caption` as given, owned by the main
    // window, with the exclamation icon added to an OK or OK/Cancel box and
    // the question icon to a Yes/No(/Cancel) box that asks for no icon. The
    // help id is accepted for the caller's sake; no help file exists.
    int ShowMessageBox(const wchar_t* caption, const wchar_t* prompt, UINT type, UINT helpId);

private:
    CString m_strAppName;
    CString m_strRegistryKey;
};

// The application object, or null when none exists.
CWinApp* AfxGetApp();

// A message box through the application's DoMessageBox; the second form
// loads its text from the string table and, with the default help id, uses
// the string id as the help id.
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
