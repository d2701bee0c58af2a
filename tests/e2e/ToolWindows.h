#pragma once
// The tool's windows read from another process, as a person (or another
// program) sees them: the dialog found by its instance property, what its
// controls show, and the message box that a failed update raises.
// Everything sent to the tool's windows carries a time limit, so that a
// hung tool fails a test instead of hanging it.
#include <windows.h>

#include <string>
#include <vector>

#include "tools/dialog-driver/DialogScreen.h"

class ToolProcess;

// The property by which a second copy finds the running copy's dialog.
extern const wchar_t TOOL_PROPERTY[];
// The caption of every message box of the tool.
extern const wchar_t TOOL_BOX_CAPTION[];

// Every top-level window, of any process, that carries the property.
std::vector<HWND> WindowsWithProperty();
// The dialog of the tool process `processId`, or null.
HWND FindDialog(DWORD processId);
// A dialog-class (#32770) top-level window of the process that is not the
// tool's dialog: the message box of a failed update. Null if none.
HWND FindMessageBox(DWORD processId);

// The window's text through a sent WM_GETTEXT; empty if it did not answer.
std::wstring WindowText(HWND window);
// Whether the window's thread handles a sent WM_NULL within `limitMs`.
bool Answers(HWND window, DWORD limitMs);

// What the dialog shows, the Close item included (read first, through a
// hook in the tool).
DialogScreen ReadScreen(ToolProcess& tool, HWND dialog);

// The string table of the tool's executable, to tell its states apart.
class ToolTexts {
public:
    ToolTexts();
    ~ToolTexts();
    ToolTexts(const ToolTexts&) = delete;
    ToolTexts& operator=(const ToolTexts&) = delete;

    bool Loaded() const { return m_hModule != nullptr; }
    std::wstring operator()(UINT id) const;  // empty when not found

private:
    HMODULE m_hModule;
};
