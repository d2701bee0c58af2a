#pragma once
// Whether this process runs with an administrator's full rights: elevated
// (an administrator's token after consent, or with UAC off) or as
// LocalSystem, as deployment systems run the tool. Only such a run may make
// what every other account then relies on (the program's folder, the data
// folder, the record's key in HKLM).
#include <windows.h>

bool ProcessIsElevated();

// For tests, since Wine runs every program elevated: 1 or 0 is what
// ProcessIsElevated says from now on; -1 asks the token again.
void SetProcessElevatedForTests(int elevated);
