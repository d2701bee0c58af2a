#pragma once
// The update's Application events as the seam hands them over, captured
// instead of written, for as long as the guard lives.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/UpdateEvent.h"

struct CapturedEvent {
    WORD type;
    DWORD id;
    std::vector<std::wstring> strings;  // always UPDATE_EVENT_STRINGS
};

class CCapturedEvents {
public:
    CCapturedEvents();   // captures from now on, having forgotten older ones
    ~CCapturedEvents();  // the real writer again
    CCapturedEvents(const CCapturedEvents&) = delete;
    CCapturedEvents& operator=(const CCapturedEvents&) = delete;

    std::vector<CapturedEvent> Events() const;
};

// The strings up to the first empty one.
std::vector<std::wstring> LinesOf(const CapturedEvent& event);
