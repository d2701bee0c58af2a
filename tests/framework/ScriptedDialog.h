#pragma once
// A dialog on the tests' template that runs a test's script from inside its
// own modal loop, once the dialog is up.
#include <functional>

#include "framework/CDialog.h"
#include "tests/framework/TestDialogIds.h"

class ScriptedDialog : public CDialog {
public:
    explicit ScriptedDialog(CWnd* parent = nullptr) : CDialog(IDD_TEST_DIALOG, parent) {}
    ScriptedDialog(UINT idTemplate, CWnd* parent) : CDialog(idTemplate, parent) {}

    // DoModal with `script` run as the first message of the loop.
    INT_PTR Run(std::function<void()> script)
    {
        m_script = std::move(script);
        return DoModal();
    }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        PostMessageW(m_hWnd, WM_RUN_SCRIPT, 0, 0);
        return TRUE;
    }
    LRESULT OnRunScript(WPARAM, LPARAM)
    {
        if (m_script)
            m_script();
        return 0;
    }

    static constexpr UINT WM_RUN_SCRIPT = WM_APP + 100;
    DECLARE_MESSAGE_MAP()

private:
    std::function<void()> m_script;
};
