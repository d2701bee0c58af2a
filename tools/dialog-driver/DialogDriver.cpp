// Watches the update tool's dialog from outside, as a person would, and
// prints a line whenever what it shows changes state, once the dialog has
// painted it. With --update it also clicks the start button once the tool
// offers the update, and closes the tool once the printer is reported up to
// date again. With --confirm it waits after each state line for a line on
// its input (the caller has taken a screenshot, say) before it acts on that
// state, and then prints "held" if the dialog still shows that state or
// "moved" if it went on meanwhile. Used by the main-job script to run an
// update through and take a screenshot of each state.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tools/dialog-driver/DialogScreen.h"
#include "ui/resource.h"

namespace {

const wchar_t DIALOG_PROPERTY[] = L"Firmware Update Tool For TQ-580";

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

// Returns once the dialog has drawn what its controls hold: it paints at
// once, then answers two messages, the second only once it is back in its
// message loop, by when what it drew has been handed on to the screen.
void WaitUntilPainted(HWND dialog)
{
    RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    for (int i = 0; i < 2; ++i) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    }
}

// Waits for one line on the input; false at its end.
bool WaitForGoAhead()
{
    char line[64];
    return std::fgets(line, sizeof line, stdin) != nullptr;
}

std::wstring LoadText(HMODULE tool, UINT id)
{
    const wchar_t* text = nullptr;
    int length = LoadStringW(tool, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

// The state name of what is on the screen.
const char* StateOf(const DialogScreen& s, HMODULE tool)
{
    if (s.message == LoadText(tool, IDS_NO_PRINTER)) return "no-printer";
    if (s.message == LoadText(tool, IDS_CHECKING)) return "checking";
    if (s.message == LoadText(tool, IDS_UPDATE_READY)) return "update-ready";
    if (s.message == LoadText(tool, IDS_UP_TO_DATE)) return "up-to-date";
    if (s.message == LoadText(tool, IDS_COMPLETED)) return "completed";
    if (s.message == LoadText(tool, IDS_UPDATING)) {
        if (s.progress < 60) return "updating";
        if (s.progress < 70) return "transferred";
        return "replacing";
    }
    return s.message.empty() ? "starting" : "unknown";
}

// Whether two screens show the same state with the start button alike.
bool SameState(const DialogScreen& a, const DialogScreen& b, HMODULE tool)
{
    return std::string(StateOf(a, tool)) == StateOf(b, tool) && a.startEnabled == b.startEnabled;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    bool drive = false, confirm = false;
    const wchar_t* toolPath = L"kdx-update.exe";
    DWORD limitMs = 180000;
    for (int i = 1; i < argc; ++i) {
        if (!wcscmp(argv[i], L"--update")) drive = true;
        else if (!wcscmp(argv[i], L"--confirm")) confirm = true;
        else if (!wcscmp(argv[i], L"--tool") && i + 1 < argc) toolPath = argv[++i];
        else if (!wcscmp(argv[i], L"--limit") && i + 1 < argc) limitMs = wcstoul(argv[++i], nullptr, 10) * 1000;
    }
    HMODULE tool = LoadLibraryExW(toolPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!tool) {
        std::fprintf(stderr, "cannot read the texts of %ls\n", toolPath);
        return 2;
    }

    const DWORD start = GetTickCount();
    std::string last;       // the state last announced
    DialogScreen shown, previous;
    bool announced = false, read = false;
    bool clicked = false, updated = false;
    while (GetTickCount() - start < limitMs) {
        HWND dialog = FindDialog();
        if (!dialog) {
            if (updated) {
                std::printf("closed\n");
                std::fflush(stdout);
                return 0;
            }
            read = false;
            Sleep(100);
            continue;
        }
        // A state is announced once two reads agree, not half-way through
        // the dialog changing its text and its button.
        const DialogScreen screen = ReadDialogScreen(dialog);
        if (!screen.answered) {
            read = false;  // it did not answer in time: as if it had not been read
            Sleep(50);
            continue;
        }
        const bool settled = read && SameState(screen, previous, tool);
        previous = screen;
        read = true;
        if (settled && !(announced && SameState(screen, shown, tool))) {
            shown = screen;
            announced = true;
            last = StateOf(screen, tool);
            WaitUntilPainted(dialog);
            std::printf("%s\n", last.c_str());
            std::fflush(stdout);
            if (confirm) {
                if (!WaitForGoAhead())
                    return 1;
                const bool held = SameState(ReadDialogScreen(dialog), shown, tool);
                std::printf("%s\n", held ? "held" : "moved");
                std::fflush(stdout);
            }
        }
        if (drive && !clicked && last == "update-ready" && shown.startEnabled) {
            if (!confirm)
                Sleep(1500);  // long enough for a person to read it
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
            if (!confirm)
                Sleep(1500);
            PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            drive = false;  // now only wait for the window to go
        }
        Sleep(50);
    }
    std::fprintf(stderr, "the dialog did not reach the end within the limit\n");
    return 1;
}
