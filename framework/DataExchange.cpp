#include "framework/DataExchange.h"

#include <cwchar>
#include <vector>

#include "framework/CWnd.h"

HWND CDataExchange::GetControl(int id) const { return m_pDlgWnd->GetDlgItem(id); }

namespace {

CString WindowText(HWND hwnd)
{
    int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return CString();
    std::vector<wchar_t> text(length + 1);
    int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    return CString(text.data(), copied);
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    HWND control = pDX->GetControl(id);
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = WindowText(control);
        return;
    }
    // Setting an unchanged text would make the control redraw (and an edit
    // box lose its scroll position) at every transfer.
    if (WindowText(control) != value)
        SetWindowTextW(control, value.GetString());
}
