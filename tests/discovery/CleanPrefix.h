#pragma once
// Shared by the discovery tests: a prefix without simulated devices around
// the whole program, and a count of the handles the process holds.
#include <windows.h>

// Every handle value the process has open: a channel that leaks a pipe or a
// device list shows as a higher count.
int CountOpenHandles();
