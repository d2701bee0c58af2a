#pragma once
// What the update tool's dialog shows: the Close item of its system menu,
// the start button, the message and the bar. One reader serves the dialog's
// tests (the dialog on a thread of the test program), the end-to-end tests
// and this driver (the tool as a process of its own), so that all of them
// read, compare and print the dialog alike.
#include <windows.h>

#include <iosfwd>
#include <string>

struct DialogScreen {
    bool closeEnabled = false;
    bool startEnabled = false;
    std::wstring message;
    int progress = -1;  // the bar's position; -1 when it was not read
    // What could not be read: only the dialog's own process can read its
    // system menu, and a dialog that does not answer in time leaves the
    // rest at the defaults above.
    bool closeRead = true;
    bool answered = true;
};

bool operator==(const DialogScreen& a, const DialogScreen& b);
bool operator!=(const DialogScreen& a, const DialogScreen& b);
// The whole state on one line, the message in UTF-8 with its line breaks
// written as \r\n: what a failed expectation prints.
std::ostream& operator<<(std::ostream& out, const DialogScreen& screen);

// GetMenuState()'s answer when the Close item could not be read.
constexpr UINT CLOSE_ITEM_NOT_READ = 0xFFFFFFFF;

// Reads `dialog`, a window of any thread or process. Every control is read
// by a message sent with a time limit, so that a hung dialog shows as not
// answered instead of hanging the reader. The start button is read before
// the message: a message that still belongs to a state proves that the
// button did as well (the dialog changes both in the same handler).
// `closeItemState` is the Close item's GetMenuState() flags, read by the
// caller beforehand for the same reason.
DialogScreen ReadDialogScreen(HWND dialog, UINT closeItemState = CLOSE_ITEM_NOT_READ);

// The text of `window` of any thread or process, by WM_GETTEXT sent with the
// same time limit; false when it did not answer in time (the text is then
// empty).
bool ReadWindowText(HWND window, std::wstring& text);
