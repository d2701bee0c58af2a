#pragma once
// A copy of this build's kdx-update.exe, whole or with its carried image
// altered in the file, for the tests of the tool's image check.
#include <string>

// Writes the copy to `unixPath` with one byte in the middle of its image
// inverted when `alter`, and returns its DOS path; empty, with `problem`
// saying why, when the image is not found once in the executable or the
// copy cannot be written.
std::wstring WriteToolCopy(const std::string& unixPath, bool alter, std::string& problem);
