#pragma once
// A dialog that Enter and Esc never close; the Close command still does.
#include "framework/CDialog.h"

class CBasicDlg : public CDialog {
public:
    CBasicDlg(UINT idTemplate, CWnd* parent) : CDialog(idTemplate, parent) {}

protected:
    // Enter: nothing.
    void OnOK() override;
    // Esc and the Close command both arrive here; only the Close command
    // (the Esc key is not down) ends the dialog.
    void OnCancel() override;
};
