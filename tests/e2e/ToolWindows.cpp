#include "tests/e2e/ToolWindows.h"

#include <commctrl.h>

#include <cwchar>

#include "tests/e2e/ToolProcess.h"
#include "ui/resource.h"

const wchar_t TOOL_PROPERTY[] = L"Firmware Update Tool For TQ-580";
const wchar_t TOOL_BOX_CAPTION[] = L"ファームウェア・バージョンアップソフト";

namespace {

// Long enough for a busy machine, short enough that a hung tool shows.
constexpr DWORD ANSWER_LIMIT_MS = 5000;
constexpr int TEXT_CAPACITY = 4096;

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

// A sent message with a time limit; false if it was not answered in time.
bool SendWithLimit(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result)
{
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, ANSWER_LIMIT_MS,
                               &result) != 0;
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
    // WM_GETTEXT is marshalled between processes: the buffer is our own.
    std::wstring text(TEXT_CAPACITY, L'\0');
    DWORD_PTR length = 0;
    if (!window || !SendWithLimit(window, WM_GETTEXT, TEXT_CAPACITY,
                                  reinterpret_cast<LPARAM>(&text[0]), length))
        return std::wstring();
    text.resize(length);
    return text;
}

bool Answers(HWND window, DWORD limitMs)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, limitMs, &result) != 0;
}

Screen ReadDisplay(HWND dialog)
{
    Screen screen;
    screen.startEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_START_BUTTON)) != FALSE;

    DWORD_PTR position = 0;
    const bool positionRead =
        SendWithLimit(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0, position);
    screen.position = positionRead ? static_cast<int>(position) : -1;

    // Answered even when the text is empty, as it is before the first display.
    screen.answered = positionRead && Answers(dialog, ANSWER_LIMIT_MS);
    screen.message = WindowText(GetDlgItem(dialog, IDC_MESSAGE));
    return screen;
}

Screen ReadScreen(ToolProcess& tool, HWND dialog)
{
    const UINT close = tool.CloseItemState(dialog);
    Screen screen = ReadDisplay(dialog);
    screen.closeRead = close != static_cast<UINT>(-1);
    screen.closeEnabled = screen.closeRead && !(close & (MF_GRAYED | MF_DISABLED));
    return screen;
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
