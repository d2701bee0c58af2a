#include "framework/CDialog.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps the owner of a modal dialog disabled from construction until
// Release or destruction, whichever comes first.
class COwnerDisabled {
public:
    explicit COwnerDisabled(HWND owner) : m_hOwner(nullptr)
    {
        if (owner && IsWindowEnabled(owner)) {
            EnableWindow(owner, FALSE);
            m_hOwner = owner;
        }
    }
    ~COwnerDisabled() { Release(); }
    void Release()
    {
        if (m_hOwner)
            EnableWindow(m_hOwner, TRUE);
        m_hOwner = nullptr;
    }
    COwnerDisabled(const COwnerDisabled&) = delete;
    COwnerDisabled& operator=(const COwnerDisabled&) = delete;

private:
    HWND m_hOwner;
};

// The messages whose result a dialog procedure returns itself instead of
// through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message)
{
    switch (message) {
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
        return true;
    default:
        return false;
    }
}

// Whether dialog template `id` of `module` leaves the dialog's place to the
// program: it puts the dialog at 0,0 without DS_ABSALIGN (which would mean
// the screen's corner), and neither the system centres it (DS_CENTER,
// DS_CENTERMOUSE) nor is it a child. Both template forms are read.
bool TemplateLeavesPlaceOpen(HINSTANCE module, UINT id)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;  // part of the image
    const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    // DLGTEMPLATEEX: version 1, signature 0xFFFF, help id, extended style,
    // style, item count, x, y. DLGTEMPLATE: style, extended style, item
    // count, x, y.
    constexpr DWORD EX_STYLE = 12, EX_X = 18, STYLE = 0, X = 10;
    if (!bytes || size < EX_X + 4)
        return false;
    WORD head[2];
    std::memcpy(head, bytes, sizeof(head));
    const bool extended = head[0] == 1 && head[1] == 0xFFFF;
    DWORD style;
    short place[2];
    std::memcpy(&style, bytes + (extended ? EX_STYLE : STYLE), sizeof(style));
    std::memcpy(place, bytes + (extended ? EX_X : X), sizeof(place));
    return place[0] == 0 && place[1] == 0 &&
           !(style & (DS_ABSALIGN | DS_CENTER | DS_CENTERMOUSE | WS_CHILD));
}

// Centres `dialog` over its owner when that is on screen, else on the work
// area of the monitor that holds the cursor (where the user is looking),
// and keeps it inside that monitor's work area.
void CentreDialog(HWND dialog)
{
    HWND owner = GetWindow(dialog, GW_OWNER);
    const bool overOwner = owner && IsWindowVisible(owner) && !IsIconic(owner);
    HMONITOR monitor;
    if (overOwner) {
        monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
    } else {
        POINT cursor = {0, 0};
        GetCursorPos(&cursor);
        monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    }
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info))
        return;
    const RECT& work = info.rcWork;
    RECT around = work;
    if (overOwner)
        GetWindowRect(owner, &around);

    RECT window;
    GetWindowRect(dialog, &window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    int x = around.left + (around.right - around.left - width) / 2;
    int y = around.top + (around.bottom - around.top - height) / 2;
    // Inside the work area; a dialog larger than it keeps its top-left corner visible.
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT idTemplate, CWnd* parent)
    : m_nIDTemplate(idTemplate), m_pParentWnd(parent), m_bEndModal(false), m_nModalResult(-1)
{
}

CDialog::~CDialog()
{
    // Only when the object goes before its window (DoModal never leaves one).
    if (m_hWnd) {
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        HWND hwnd = m_hWnd;
        Detach();
        ::DestroyWindow(hwnd);
    }
}

INT_PTR CDialog::DoModal()
{
    HWND owner = AfxGetSafeHwnd(m_pParentWnd);
    m_bEndModal = false;
    m_nModalResult = -1;

    COwnerDisabled ownerDisabled(owner);
    HWND hwnd = CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), owner,
                                   &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd)
        return -1;
    if (!m_bEndModal && !IsWindowVisible(hwnd))
        ShowWindow(hwnd, SW_SHOWNORMAL);

    RunModalLoop();

    // Out of sight and with the owner active again before the window goes;
    // DestroyWindow may take a while (it may wait for a worker thread).
    if (m_hWnd)
        SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ownerDisabled.Release();
    if (m_hWnd)
        DestroyWindow();
    return m_nModalResult;
}

void CDialog::RunModalLoop()
{
    // A WM_QUIT ends the dialog and is put back for any outer loop; one
    // that the dialog holds back waits until it lets go.
    bool quitHeld = false;
    WPARAM quitCode = 0;
    MSG msg;
    while (!m_bEndModal && m_hWnd) {
        if (quitHeld && !HoldsQuitBack())
            break;
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            break;
        if (got == 0) {
            quitHeld = true;
            quitCode = msg.wParam;
            continue;
        }
        if (!IsDialogMessageW(m_hWnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (quitHeld)
        PostQuitMessage(static_cast<int>(quitCode));
}

bool CDialog::HoldsQuitBack() const { return false; }

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_bEndModal = true;
    // Wakes the loop when this was called from a message sent by another
    // thread, which GetMessageW handles without returning.
    if (m_hWnd)
        PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
        dialog->Attach(hwnd);
        // Before OnInitDialog, which may still place the dialog itself.
        if (TemplateLeavesPlaceOpen(AfxGetResourceHandle(), dialog->m_nIDTemplate))
            CentreDialog(hwnd);
        return dialog->OnInitDialog();
    }

    // Null before WM_INITDIALOG (WM_SETFONT and the like) and after the
    // object has let go of the window.
    CDialog* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!dialog)
        return FALSE;

    LRESULT result = 0;
    BOOL handled = dialog->OnWndMsg(message, wParam, lParam, &result);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        dialog->Detach();
    }
    if (!handled)
        return FALSE;
    if (ReturnsResultDirectly(message))
        return static_cast<INT_PTR>(result);
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}
