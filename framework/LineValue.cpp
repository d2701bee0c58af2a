#include "framework/LineValue.h"

namespace {

// `c` as \xNN (below U+0100) or \uNNNN.
CString HexForm(wchar_t c)
{
    static const wchar_t DIGITS[] = L"0123456789ABCDEF";
    const unsigned code = c;
    const int digits = code < 0x100 ? 2 : 4;
    wchar_t form[7] = {L'\\', code < 0x100 ? L'x' : L'u'};
    for (int i = 0; i < digits; ++i)
        form[2 + i] = DIGITS[(code >> (4 * (digits - 1 - i))) & 0xF];
    return CString(form, 2 + digits);
}

// `value` as a C string literal, its quotes included.
CString Escaped(const CString& value)
{
    CString escaped(L"\"");
    for (int i = 0; i < value.GetLength(); ++i) {
        const wchar_t c = value.GetString()[i];
        if (c == L'\r')
            escaped += CString(L"\\r");
        else if (c == L'\n')
            escaped += CString(L"\\n");
        else if (c == L'\t')
            escaped += CString(L"\\t");
        else if (c == L'\\' || c == L'"')
            escaped += CString(c == L'"' ? L"\\\"" : L"\\\\");
        else if (IsLineControl(c))
            escaped += HexForm(c);
        else
            escaped += CString(&c, 1);
    }
    escaped += CString(L"\"");
    return escaped;
}

}  // namespace

bool IsLineControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool HasLineControl(const CString& value)
{
    for (int i = 0; i < value.GetLength(); ++i)
        if (IsLineControl(value.GetString()[i]))
            return true;
    return false;
}

CString LineValue(const CString& value)
{
    const bool quoteFirst = !value.IsEmpty() && value.GetString()[0] == L'"';
    return HasLineControl(value) || quoteFirst ? Escaped(value) : value;
}

CString QuotedLineValue(const CString& value)
{
    if (HasLineControl(value))
        return Escaped(value);
    CString quoted(L"\"");
    quoted += value;
    quoted += CString(L"\"");
    return quoted;
}
