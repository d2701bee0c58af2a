#pragma once
// A value taken from outside the tool (a serial, a device path, a file
// name, a failure text) as a line of the output, the log or an event
// writes it: so that nothing in it can end that line or begin one of its
// own, whatever a command line, a device or a failure put into it.
//
// A value without a line control character (IsLineControl) is written as it
// is, backslashes and all, so that every line without one stays as it always
// was (serial=SIM0001, path=\\?\usb#vid_1f3c&pid_0d28#sim0001#{...},
// text="ESC b Return Code Error"). A value with one is written between
// quotes as a C string literal: \r, \n and \t, every other control character
// as \xNN (below U+0100) or \uNNNN, and a backslash or a quote in it as a
// doubled backslash and \", so that the escaped form reads back to exactly
// one value. The
// exact value is the JSON line's (/json), which escapes on its own.
#include "framework/CString.h"

// Whether some reader of a line may take `c` for a line's end or a line's
// content that is not text: the C0 controls (below U+0020), DEL (U+007F),
// the C1 controls (U+0080 to U+009F, NEL U+0085 among them) and the Unicode
// line and paragraph separators (U+2028, U+2029). NEL, LS and PS are line
// ends to Unicode's newline guidelines and so to some editors, log viewers
// and script languages (JavaScript, Python's splitlines); no serial, path or
// file name needs one.
bool IsLineControl(wchar_t c);
bool HasLineControl(const CString& value);

// `value` for a field written bare (name=value): as it is unless it has a
// line control character or begins with a quote (which would read as the
// escaped form); then the escaped form, between quotes.
CString LineValue(const CString& value);

// `value` for a field always written between quotes (text="..."): the value
// between quotes as it is unless it has a line control character; then the
// escaped form, between quotes.
CString QuotedLineValue(const CString& value);
