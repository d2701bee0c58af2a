#include "engine/UpdateHistory.h"

// Placeholder until the history is written.
void ConfigureUpdateHistory(const wchar_t*, const wchar_t*) {}

bool UpdateHistoryWriteFailed() { return false; }
