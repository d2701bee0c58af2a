#pragma once
// The time as the tool writes it into files: ISO 8601 in UTC with
// milliseconds, "2026-12-19T00:41:18.123Z".
#include "framework/CString.h"

CString UtcNowText();
