#pragma once
// Dialog data exchange: DoDataExchange lists the bindings between a
// dialog's members and its controls; UpdateData runs them in one direction.
#include <windows.h>

#include "framework/CString.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog)
    {
    }

    HWND GetControl(int id) const;

    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CWnd* m_pDlgWnd;
};

// The text of control `id` and `value`.
void DDX_Text(CDataExchange* pDX, int id, CString& value);

// Binds a control wrapper (anything with an HWND m_hWnd) to control `id`.
template <class Control>
void DDX_Control(CDataExchange* pDX, int id, Control& control)
{
    control.m_hWnd = pDX->GetControl(id);
}
