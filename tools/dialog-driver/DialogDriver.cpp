// Watches the update tool's dialog from outside, as a person would, and
// prints a line whenever what it shows changes state. With --update it also
// clicks the start button once the tool offers the update, and closes the
// tool once the printer is reported up to date again. Used by the main-job
// script to run an update through and take a screenshot of each state.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "ui/resource.h"

namespace {

const wchar_t DIALOG_PROPERTY[] = L"Firmware Update Tool For TQ-580";

struct Screen {
    std::wstring message;
    int position = -1;
    bool startEnabled = false;
};

BOOL CALLBACK TakeIfDialog(HWND w, LPARAM out)
{
    if (!GetPropW(w, DIALOG_PROPERTY))
        return TRUE;
    *reinterpret_cast<HWND*>(out) = w;
    return FALSE;
}

// The window that carries the tool's property, as a second copy finds it.
HWND FindDialog()
{
    HWND found = nullptr;
    EnumWindows(TakeIfDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

Screen Read(HWND dialog)
{
    Screen s;
    wchar_t text[2048] = L"";
    SendDlgItemMessageW(dialog, IDC_MESSAGE, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text));
    s.message = text;
    s.position = static_cast<int>(SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_GETPOS, 0, 0));
    s.startEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_START_BUTTON)) != FALSE;
    return s;
}

std::wstring LoadText(HMODULE tool, UINT id)
{
    const wchar_t* text = nullptr;
    int length = LoadStringW(tool, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

// The state name of what is on the screen.
const char* StateOf(const Screen& s, HMODULE tool)
{
    if (s.message == LoadText(tool, IDS_NO_PRINTER)) return "no-printer";
    if (s.message == LoadText(tool, IDS_CHECKING)) return "checking";
    if (s.message == LoadText(tool, IDS_UPDATE_READY)) return "update-ready";
    if (s.message == LoadText(tool, IDS_UP_TO_DATE)) return "up-to-date";
    if (s.message == LoadText(tool, IDS_COMPLETED)) return "completed";
    if (s.message == LoadText(tool, IDS_UPDATING)) {
        if (s.position < 60) return "updating";
        if (s.position < 70) return "transferred";
        return "replacing";
    }
    return s.message.empty() ? "starting" : "unknown";
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    bool drive = false;
    const wchar_t* toolPath = L"kdx-update.exe";
    DWORD limitMs = 180000;
    for (int i = 1; i < argc; ++i) {
        if (!wcscmp(argv[i], L"--update")) drive = true;
        else if (!wcscmp(argv[i], L"--tool") && i + 1 < argc) toolPath = argv[++i];
        else if (!wcscmp(argv[i], L"--limit") && i + 1 < argc) limitMs = wcstoul(argv[++i], nullptr, 10) * 1000;
    }
    HMODULE tool = LoadLibraryExW(toolPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!tool) {
        std::fprintf(stderr, "cannot read the texts of %ls\n", toolPath);
        return 2;
    }

    const DWORD start = GetTickCount();
    std::string last;
    bool clicked = false, updated = false;
    while (GetTickCount() - start < limitMs) {
        HWND dialog = FindDialog();
        if (!dialog) {
            if (updated) {
                std::printf("closed\n");
                std::fflush(stdout);
                return 0;
            }
            Sleep(100);
            continue;
        }
        const char* state = StateOf(Read(dialog), tool);
        if (last != state) {
            last = state;
            std::printf("%s\n", state);
            std::fflush(stdout);
        }
        if (drive && !clicked && last == "update-ready") {
            Sleep(1500);  // long enough for a person to read it, and for a screenshot
            PostMessageW(GetDlgItem(dialog, IDC_START_BUTTON), BM_CLICK, 0, 0);
            clicked = true;
        }
        if (drive && !updated && last == "completed") {
            // The person now power-cycles the printer, and Windows tells
            // every window that the devices changed.
            Sleep(2000);
            PostMessageW(dialog, WM_DEVICECHANGE, 7 /* DBT_DEVNODES_CHANGED */, 0);
        }
        if (last == "completed")
            updated = true;
        if (drive && updated && last == "up-to-date") {
            Sleep(1500);
            PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            drive = false;  // now only wait for the window to go
        }
        Sleep(50);
    }
    std::fprintf(stderr, "the dialog did not reach the end within the limit\n");
    return 1;
}
