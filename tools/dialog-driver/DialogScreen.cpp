/*
 * Takes a snapshot of a dialog's controls by sending them messages with a time limit, and compares
 * and prints such snapshots. ReadDialogScreen asks for the button, the bar and the message in that
 * order, and folds the success of the two sent messages into `answered`. Printing passes the
 * message through Utf8 and WriteQuoted, so that a screen stays on one line whatever its text
 * holds.
 */
#include "tools/dialog-driver/DialogScreen.h"

#include <commctrl.h>

#include <cstdio>
#include <ostream>

#include "ui/resource.h"

namespace {

// Long enough for a busy machine, short enough that a hung dialog shows.
constexpr DWORD ANSWER_LIMIT_MS = 5000;
constexpr int TEXT_CAPACITY = 4096;

// The return value says whether an answer came; the answer itself is in `result`. A null `window`,
// as GetDlgItem gives for a missing control, fails without a send.
bool SendWithLimit(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result)
{
    return window && SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL,
                                         ANSWER_LIMIT_MS, &result) != 0;
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The size is passed explicitly, so no terminator is converted or counted. WideCharToMultiByte
    // rejects a size of 0, hence the early return above.
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &bytes[0], length, nullptr, nullptr);
    return bytes;
}

// The text between quotes, with its control characters escaped.
void WriteQuoted(std::ostream& out, const std::wstring& text)
{
    out << '"';
    // Works on UTF-8 bytes: those of a non-ASCII character are 0x80 or above and match none of the
    // tests. The unsigned cast keeps them from looking negative, and so below 0x20.
    for (char c : Utf8(text)) {
        if (c == '\r') {
            out << "\\r";
        } else if (c == '\n') {
            out << "\\n";
        } else if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            out << escaped;
        } else {
            out << c;
        }
    }
    out << '"';
}

}  // namespace

bool operator==(const DialogScreen& a, const DialogScreen& b)
{
    return a.closeEnabled == b.closeEnabled && a.startEnabled == b.startEnabled &&
           a.message == b.message && a.progress == b.progress && a.closeRead == b.closeRead &&
           a.answered == b.answered;
}

bool operator!=(const DialogScreen& a, const DialogScreen& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& out, const DialogScreen& screen)
{
    const char* close = !screen.closeRead ? "not read" : screen.closeEnabled ? "enabled" : "greyed";
    out << "{Close " << close << ", start " << (screen.startEnabled ? "enabled" : "disabled")
        << ", bar " << screen.progress << (screen.answered ? "" : ", did not answer")
        << ", message ";
    WriteQuoted(out, screen.message);
    return out << '}';
}

DialogScreen ReadDialogScreen(HWND dialog, UINT closeItemState)
{
    DialogScreen screen;
    screen.closeRead = closeItemState != CLOSE_ITEM_NOT_READ;
    // CLOSE_ITEM_NOT_READ has every bit set, the two grey bits included; `closeRead` tells that
    // case from a greyed item.
    screen.closeEnabled = screen.closeRead && !(closeItemState & (MF_GRAYED | MF_DISABLED));
    screen.startEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_START_BUTTON)) != FALSE;

    DWORD_PTR position = 0;
    const bool positionRead =
        SendWithLimit(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0, position);
    screen.progress = positionRead ? static_cast<int>(position) : -1;
    // Tried even when the bar did not answer, so a hung dialog can take two limits, 10 seconds in
    // all.
    const bool messageRead = ReadWindowText(GetDlgItem(dialog, IDC_MESSAGE), screen.message);
    screen.answered = positionRead && messageRead;
    return screen;
}

bool ReadWindowText(HWND window, std::wstring& text)
{
    // WM_GETTEXT is marshalled between processes: the buffer is our own.
    text.assign(TEXT_CAPACITY, L'\0');
    DWORD_PTR length = 0;
    const bool read = SendWithLimit(window, WM_GETTEXT, TEXT_CAPACITY,
                                    reinterpret_cast<LPARAM>(&text[0]), length);
    // WM_GETTEXT answers the characters copied without the terminator, which its capacity
    // includes: of a longer text, 4095 characters remain.
    text.resize(read ? length : 0);
    return read;
}
