#pragma once
// What a printer has left in its read pipe from a conversation that ended
// before it read everything: an acknowledgement that a killed process never
// took, say. Left there, it would be read as the answer to the next
// conversation's first command, and every exchange after it one byte behind.
#include <windows.h>

#include "usb/USBCommunication.h"

// How long the read pipe must stay empty before the discard ends: a byte
// that the printer has queued arrives within a USB frame or two.
constexpr DWORD LEFTOVER_QUIET_MS = 20;
// The most the discard waits in all, so that a printer that keeps sending
// cannot hold the conversation: what it still sends is then read as the
// answer to the first command, which fails as it would have.
constexpr DWORD LEFTOVER_LIMIT_MS = 100;

// Reads and throws away whatever waits in the open channel's read pipe,
// until the pipe has stayed empty for LEFTOVER_QUIET_MS or LEFTOVER_LIMIT_MS
// have passed. Returns the number of bytes discarded. Sends nothing, throws
// nothing and leaves the channel open: a pipe that cannot be read fails the
// first command of the conversation instead, with the channel's own text.
// Every read it starts has ended before it returns.
DWORD DiscardLeftoverBytes(USBCommunication& channel);
