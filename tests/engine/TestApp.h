#pragma once
// The application object of the engine tests: message boxes are recorded
// and answered at once, or held until the test lets them go.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "framework/CString.h"
#include "framework/CWinApp.h"

struct ShownBox {
    std::wstring prompt;
    UINT type;
    DWORD threadId;
};

class TestApp : public CWinApp {
public:
    TestApp();
    ~TestApp() override;
    int DoMessageBox(const wchar_t* prompt, UINT type, UINT helpId) override;

    std::vector<ShownBox> Boxes();
    void ClearBoxes();
    // While held, a box blocks its thread until Release().
    void HoldBoxes();
    void ReleaseBoxes();
    // Waits until a box is being shown.
    bool WaitForBox(DWORD timeoutMs);

private:
    CRITICAL_SECTION m_lock;
    HANDLE m_released;  // manual-reset: set while boxes are not held
    HANDLE m_shown;     // manual-reset: set once a box is shown
    std::vector<ShownBox> m_boxes;
};

extern TestApp testApp;
