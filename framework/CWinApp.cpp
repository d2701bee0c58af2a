#include "framework/CWinApp.h"

namespace {

// Set by the constructor and read by any thread later (the update worker
// shows its failure box through it); the object outlives every window.
CWinApp* g_pApp = nullptr;

CString ProgramFileTitle()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return CString(L"");
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    }
    int nameLength = static_cast<int>(wcslen(name));
    for (int i = nameLength - 1; i >= 0; --i) {
        if (name[i] == L'.') {
            nameLength = i;
            break;
        }
    }
    return CString(name, nameLength);
}

UINT WithDefaultIcon(UINT type)
{
    if (type & MB_ICONMASK)
        return type;
    switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
        return type | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return type | MB_ICONQUESTION;
    default:
        return type;
    }
}

}  // namespace

CWinApp::CWinApp(const wchar_t* appName)
    : m_pMainWnd(nullptr), m_pszAppName(nullptr), m_pszRegistryKey(nullptr)
{
    m_strAppName = appName ? CString(appName) : ProgramFileTitle();
    m_pszAppName = m_strAppName.GetString();
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

DWORD CWinApp::ExitInstance() { return 0; }

int CWinApp::DoMessageBox(const wchar_t* prompt, UINT type, UINT helpId)
{
    return ShowMessageBox(m_pszAppName, prompt, type, helpId);
}

void CWinApp::SetRegistryKey(const wchar_t* key)
{
    m_strRegistryKey = key;
    m_pszRegistryKey = m_strRegistryKey.GetString();
}

int CWinApp::ShowMessageBox(const wchar_t* caption, const wchar_t* prompt, UINT type,
                            UINT /*helpId*/)
{
    // The main window may be going away on the interface thread while a
    // worker shows its box: its handle is read only while it is known alive.
    HWND owner = AfxGetSafeHwnd(m_pMainWnd.load());
    return MessageBoxW(owner, prompt, caption, WithDefaultIcon(type));
}

CWinApp* AfxGetApp() { return g_pApp; }

int AfxMessageBox(const wchar_t* text, UINT type, UINT helpId)
{
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(text, type, helpId);
    return MessageBoxW(nullptr, text, nullptr, WithDefaultIcon(type));
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId)
{
    CString prompt;
    prompt.LoadString(promptId);
    if (helpId == static_cast<UINT>(-1))
        helpId = promptId;
    return AfxMessageBox(prompt.GetString(), type, helpId);
}
