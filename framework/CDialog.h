#pragma once
// The modal dialog. DoModal creates the dialog from its template as a
// modeless window with the owner disabled and runs the framework's own
// message loop (IsDialogMessageW gives Tab, Enter and Esc their dialog
// meaning); EndDialog or a WM_QUIT (see HoldsQuitBack) ends that loop,
// after which the virtual DestroyWindow runs while the window still exists.
//
// The dialog object reaches its window procedure as the creation parameter
// of the window and is kept in GWLP_USERDATA from WM_INITDIALOG on.
//
// A template that puts the dialog at 0,0 without DS_ABSALIGN leaves its
// place open: the dialog is then centred over its owner or, without one on
// screen, on the work area of the monitor that holds the cursor, before
// OnInitDialog runs.
#include <windows.h>

#include "framework/CWnd.h"
#include "framework/DataExchange.h"

class CDialog : public CWnd {
public:
    // From dialog template `idTemplate` of the program's resources.
    explicit CDialog(UINT idTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog; returns the value given to EndDialog, or -1 when the
    // window could not be created.
    virtual INT_PTR DoModal();
    // Ends the modal loop with `result`; the window goes once the loop ends.
    void EndDialog(int result);

    // Transfers between the members and the controls through
    // DoDataExchange: from the controls with TRUE, to them with FALSE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

protected:
    // The base transfers to the controls; returns TRUE to let the system
    // set the focus.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    // Enter and the OK button: transfer from the controls, end with IDOK.
    virtual void OnOK();
    // Esc, Cancel and the Close command: end with IDCANCEL.
    virtual void OnCancel();
    // Asked when a WM_QUIT reaches the modal loop, and again after every
    // message that the loop handles from then on. While it answers true
    // the quit is remembered and the dialog goes on; once it answers false
    // the loop ends with -1 and the quit is put back for any outer loop (a
    // second quit meanwhile gives its exit code). The base holds none back.
    virtual bool HoldsQuitBack() const;

    DECLARE_MESSAGE_MAP()

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void RunModalLoop();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    bool m_bEndModal;
    INT_PTR m_nModalResult;
};
