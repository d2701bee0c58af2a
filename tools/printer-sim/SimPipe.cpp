/*
 * Reads and writes one FIFO through overlapped transfers, so that a wait can end on a stop event
 * or a time limit. ReadSome, Write and Drain each start a transfer and, if it is still pending,
 * leave the waiting to Finish; ReadExact repeats ReadSome. They share the one event, so a SimPipe
 * serves one transfer, and thus one thread, at a time.
 */
#include "tools/printer-sim/SimPipe.h"

#include "framework/ScopedHandle.h"

namespace {
constexpr DWORD DRAIN_WAIT_MS = 20;
}

bool SimPipe::Open(const std::wstring& dosPath)
{
    Close();
    m_hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hFile = NullIfInvalid(CreateFileW(dosPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    // Either handle may exist without the other; Close drops both, so that IsOpen is false after a
    // failure.
    if (!m_hEvent || !m_hFile) {
        Close();
        return false;
    }
    return true;
}

void SimPipe::Close()
{
    CloseAndEmpty<CloseKernelHandle>(m_hFile);
    CloseAndEmpty<CloseKernelHandle>(m_hEvent);
}

// Waits for the transfer started with `overlapped`; when the stop event or
// the time comes first, cancels it and waits for its end, so `overlapped`
// may leave the caller's stack.
PipeResult SimPipe::Finish(OVERLAPPED& overlapped, HANDLE stop, DWORD timeoutMs,
                           DWORD& count)
{
    HANDLE waits[2] = {m_hEvent, stop};
    // The lowest signalled index wins, so a transfer that has finished counts as such even when
    // the stop event is set too. Drain passes no stop event, and the count of 1 leaves the null
    // handle out.
    const DWORD woken = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeoutMs);
    if (woken == WAIT_OBJECT_0) {
        return GetOverlappedResult(m_hFile, &overlapped, &count, TRUE) ? PipeResult::Done
                                                                      : PipeResult::Failed;
    }
    CancelIoEx(m_hFile, &overlapped);
    // Bytes that arrived in the meantime are lost; the caller gives the
    // conversation up or stops anyway.
    GetOverlappedResult(m_hFile, &overlapped, &count, TRUE);
    if (woken == WAIT_OBJECT_0 + 1)
        return PipeResult::Stopped;
    return woken == WAIT_TIMEOUT ? PipeResult::Silent : PipeResult::Failed;
}

PipeResult SimPipe::ReadExact(void* buffer, DWORD n, HANDLE stop, DWORD silenceMs)
{
    auto* bytes = static_cast<BYTE*>(buffer);
    // With `n` 0 this is Done without a read, as PrinterServer needs when its pending bytes
    // already filled the buffer. The silence limit starts again with every piece: 14 bytes coming
    // singly may take nearly 14 limits.
    for (DWORD got = 0; got < n;) {
        DWORD count = 0;
        const PipeResult result = ReadSome(bytes + got, n - got, stop, silenceMs, count);
        if (result != PipeResult::Done)
            return result;
        got += count;
    }
    return PipeResult::Done;
}

PipeResult SimPipe::ReadSome(void* buffer, DWORD n, HANDLE stop, DWORD silenceMs, DWORD& count)
{
    OVERLAPPED overlapped = {};
    overlapped.hEvent = m_hEvent;
    count = 0;
    // A read that completes at once has filled `count` already and never looks at the stop event.
    if (!ReadFile(m_hFile, buffer, n, &count, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING)
            return PipeResult::Failed;
        return Finish(overlapped, stop, silenceMs, count);
    }
    return PipeResult::Done;
}

PipeResult SimPipe::Write(const void* data, DWORD n, HANDLE stop)
{
    OVERLAPPED overlapped = {};
    overlapped.hEvent = m_hEvent;
    DWORD count = 0;
    if (!WriteFile(m_hFile, data, n, &count, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING)
            return PipeResult::Failed;
        // No time limit: when the FIFO is full, the write waits until the reader makes room or the
        // stop event is set.
        const PipeResult result = Finish(overlapped, stop, INFINITE, count);
        if (result != PipeResult::Done)
            return result;
    }
    return count == n ? PipeResult::Done : PipeResult::Failed;
}

// Reads until nothing comes for DRAIN_WAIT_MS or a read fails. No other thread may be using the
// pipe meanwhile, so SimulatedPrinter stops its server first.
void SimPipe::Drain()
{
    BYTE scrap[4096];
    for (;;) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = m_hEvent;
        DWORD count = 0;
        if (!ReadFile(m_hFile, scrap, sizeof(scrap), &count, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING ||
                Finish(overlapped, nullptr, DRAIN_WAIT_MS, count) != PipeResult::Done)
                return;
        }
        if (count == 0)
            return;
    }
}
