#pragma once
// UTF-16 to UTF-8 and back, for text that leaves the program as bytes (the
// history's files, the unattended run's output and log).
#include <string>

#include "framework/CString.h"

// Empty for a null or empty text.
std::string Utf8Of(const wchar_t* text);
CString WideOfUtf8(const std::string& text);
