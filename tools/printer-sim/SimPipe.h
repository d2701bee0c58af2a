#pragma once
// The simulator's end of one FIFO: opened read+write (so opening never
// blocks, whatever the other side does) and overlapped, so that every wait
// can also end on a stop event.
#include <windows.h>

#include <string>

enum class PipeResult { Done, Stopped, Silent, Failed };

class SimPipe {
public:
    SimPipe() = default;
    ~SimPipe() { Close(); }
    SimPipe(const SimPipe&) = delete;
    SimPipe& operator=(const SimPipe&) = delete;

    bool Open(const std::wstring& dosPath);
    void Close();
    bool IsOpen() const { return m_hFile != nullptr; }

    // Fills exactly `n` bytes, over as many reads as the bytes take to
    // arrive. Silent when no byte came for `silenceMs` (INFINITE: wait).
    PipeResult ReadExact(void* buffer, DWORD n, HANDLE stop, DWORD silenceMs);
    // One read of at most `n` bytes: what the tool wrote in one piece, if it
    // was all there, as one USB packet is. `count` says how many came.
    PipeResult ReadSome(void* buffer, DWORD n, HANDLE stop, DWORD silenceMs, DWORD& count);
    // Sends `n` bytes in one write, so that the reader sees them together.
    PipeResult Write(const void* data, DWORD n, HANDLE stop);
    // Throws away whatever is waiting in the FIFO.
    void Drain();

private:
    PipeResult Finish(OVERLAPPED& overlapped, HANDLE stop, DWORD timeoutMs, DWORD& count);

    HANDLE m_hFile = nullptr;
    HANDLE m_hEvent = nullptr;  // manual-reset, for the one transfer in flight
};
