#pragma once
// Runs a channel call and gives back the text that it threw, or an empty
// string when it returned. Anything thrown that is not the channel's string
// type propagates and fails the test.
#include "framework/CString.h"

#include <string>

template <typename Call>
std::wstring ThrownText(Call call)
{
    try {
        call();
    } catch (const CString& text) {
        return std::wstring(text.GetString(), text.GetLength());
    }
    return std::wstring();
}
