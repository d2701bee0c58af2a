#pragma once
// Counts every call of the global operator new in this program, which
// replaces it, so that a run can show how many allocations it made.
#include <cstddef>

size_t AllocationCount();
