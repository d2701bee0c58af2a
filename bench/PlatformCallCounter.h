#pragma once
// Counts the calls that this program's own thread makes to the platform
// functions a transfer may use, by pointing their entries in the program's
// import table at counting stubs. Only calls from the thread that started
// counting are counted, so the printer double's thread does not show.
#include <windows.h>

enum CountedFunction {
    COUNT_WRITE_FILE,
    COUNT_READ_FILE,
    COUNT_GET_LAST_ERROR,
    COUNT_WAIT_FOR_SINGLE_OBJECT,
    COUNT_GET_OVERLAPPED_RESULT,
    COUNT_CANCEL_IO_EX,
    COUNT_SLEEP,
    COUNTED_FUNCTIONS
};

struct PlatformCalls {
    LONG calls[COUNTED_FUNCTIONS];
};

const char* CountedFunctionName(int function);
// True when the function is imported by this program (otherwise no call to
// it can be made from here, and none is counted).
bool CountedFunctionImported(int function);

// Installs the stubs and counts this thread's calls until StopCounting,
// which restores the import table and returns the counts.
void StartCounting();
PlatformCalls StopCounting();
