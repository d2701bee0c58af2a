#include "usb/LeftoverBytes.h"

namespace {

// One read of what waits, or of what comes within `waitMs`; the number of
// bytes it took, 0 when nothing came. `failed` is set when the pipe cannot
// be read at all. Like the channel's transfers, it waits on the pipe's own
// handle, and a read that it gives up is cancelled and has ended before it
// returns.
DWORD ReadWhatComes(HANDLE pipe, BYTE* scrap, DWORD size, DWORD waitMs, bool& failed)
{
    OVERLAPPED overlapped = {};
    DWORD count = 0;
    if (ReadFile(pipe, scrap, size, &count, &overlapped))
        return count;
    if (GetLastError() != ERROR_IO_PENDING) {
        failed = true;
        return 0;
    }
    if (WaitForSingleObject(pipe, waitMs) == WAIT_TIMEOUT)
        CancelIoEx(pipe, &overlapped);  // fails only when the read ended meanwhile
    count = 0;
    // A read cancelled just as bytes came reports them: they are discarded too.
    GetOverlappedResult(pipe, &overlapped, &count, TRUE);
    return count;
}

}  // namespace

DWORD DiscardLeftoverBytes(USBCommunication& channel)
{
    const HANDLE pipe = channel.m_hReadPipe;
    if (!pipe)
        return 0;
    // A read takes at most one packet's worth; at high speed a bulk packet
    // may hold 512 bytes, and a smaller buffer would refuse it whole.
    BYTE scrap[512];
    DWORD discarded = 0;
    bool failed = false;
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= LEFTOVER_LIMIT_MS)
            break;
        const DWORD left = LEFTOVER_LIMIT_MS - spent;
        const DWORD got = ReadWhatComes(pipe, scrap, sizeof(scrap),
                                        left < LEFTOVER_QUIET_MS ? left : LEFTOVER_QUIET_MS,
                                        failed);
        if (got == 0 || failed)
            break;
        discarded += got;
    }
    return discarded;
}
