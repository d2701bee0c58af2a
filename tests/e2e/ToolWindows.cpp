#include "tests/e2e/ToolWindows.h"

#include <cwchar>

#include "tests/e2e/ToolProcess.h"

const wchar_t TOOL_PROPERTY[] = L"Firmware Update Tool For TQ-580";
const wchar_t TOOL_BOX_CAPTION[] = L"ファームウェア・バージョンアップソフト";

namespace {

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

bool OfProcess(HWND window, DWORD processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner == processId;
}

bool HasProperty(HWND window) { return GetPropW(window, TOOL_PROPERTY) != nullptr; }

bool IsDialogClass(HWND window)
{
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    return wcscmp(name, L"#32770") == 0;
}

BOOL CALLBACK CollectWithProperty(HWND window, LPARAM search)
{
    if (HasProperty(window))
        reinterpret_cast<WindowSearch*>(search)->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectDialogOfProcess(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    if (OfProcess(window, search->processId) && HasProperty(window))
        search->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectBoxOfProcess(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    if (OfProcess(window, search->processId) && IsDialogClass(window) &&
        !HasProperty(window) && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

HWND First(WNDENUMPROC collect, DWORD processId)
{
    WindowSearch search{processId, {}};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    return search.found.empty() ? nullptr : search.found.front();
}

}  // namespace

std::vector<HWND> WindowsWithProperty()
{
    WindowSearch search{0, {}};
    EnumWindows(CollectWithProperty, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindDialog(DWORD processId) { return First(CollectDialogOfProcess, processId); }

HWND FindMessageBox(DWORD processId) { return First(CollectBoxOfProcess, processId); }

std::wstring WindowText(HWND window)
{
    std::wstring text;
    ReadWindowText(window, text);
    return text;
}

bool Answers(HWND window, DWORD limitMs)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, limitMs, &result) != 0;
}

DialogScreen ReadScreen(ToolProcess& tool, HWND dialog)
{
    return ReadDialogScreen(dialog, tool.CloseItemState(dialog));
}

ToolTexts::ToolTexts()
    : m_hModule(LoadLibraryExW(ToolExecutablePath().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
{
}

ToolTexts::~ToolTexts()
{
    if (m_hModule)
        FreeLibrary(m_hModule);
}

std::wstring ToolTexts::operator()(UINT id) const
{
    const wchar_t* text = nullptr;
    const int length = LoadStringW(m_hModule, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}
