#pragma once
// The running program's own path, as GetModuleFileNameW gives it.
#include "framework/CString.h"

// Empty when it cannot be read whole (a path longer than the buffer of
// 4 * MAX_PATH characters, which a long-path-aware system may give).
CString OwnProgramPath();
