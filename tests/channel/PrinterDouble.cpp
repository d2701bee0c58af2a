#include "tests/channel/PrinterDouble.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>

#include "framework/ScopedHandle.h"

namespace {

std::wstring UniquePipeName(const wchar_t* role)
{
    static std::atomic<int> serial{0};
    wchar_t name[96];
    std::swprintf(name, 96, L"\\\\.\\pipe\\kdx_channel_test_%lu_%d_%ls",
                  GetCurrentProcessId(), ++serial, role);
    return name;
}

HANDLE CreateServerEnd(const std::wstring& name, DWORD direction, DWORD quota)
{
    HANDLE pipe = CreateNamedPipeW(name.c_str(), direction | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   1, quota, quota, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "CreateNamedPipeW failed, error " << GetLastError();
        return nullptr;
    }
    return pipe;
}

// Finishes an overlapped server-side transfer; the double always waits for
// its own transfers. Returns false with the error left in GetLastError.
bool Finish(HANDLE pipe, BOOL started, OVERLAPPED& overlapped, DWORD& count)
{
    if (started)
        return true;
    if (GetLastError() != ERROR_IO_PENDING)
        return false;
    return GetOverlappedResult(pipe, &overlapped, &count, TRUE) != FALSE;
}

}  // namespace

PrinterDouble::PrinterDouble(DWORD toPrinterQuota)
    : m_toPrinterName(UniquePipeName(L"to_printer")),
      m_fromPrinterName(UniquePipeName(L"from_printer")),
      m_hToPrinter(CreateServerEnd(m_toPrinterName, PIPE_ACCESS_INBOUND, toPrinterQuota)),
      m_hFromPrinter(CreateServerEnd(m_fromPrinterName, PIPE_ACCESS_OUTBOUND, 4096))
{
}

PrinterDouble::~PrinterDouble()
{
    Unplug();
}

void PrinterDouble::Send(const std::string& bytes)
{
    OVERLAPPED overlapped = {};
    DWORD count = 0;
    const BOOL started = WriteFile(m_hFromPrinter, bytes.data(), static_cast<DWORD>(bytes.size()),
                                   &count, &overlapped);
    if (!Finish(m_hFromPrinter, started, overlapped, count) || count != bytes.size())
        ADD_FAILURE() << "the printer could not send, error " << GetLastError();
}

std::string PrinterDouble::Receive(DWORD n)
{
    std::string received(n, '\0');
    DWORD total = 0;
    while (total < n) {
        OVERLAPPED overlapped = {};
        DWORD count = 0;
        const BOOL started = ReadFile(m_hToPrinter, &received[total], n - total, &count, &overlapped);
        if (!Finish(m_hToPrinter, started, overlapped, count)) {
            ADD_FAILURE() << "the printer could not receive, error " << GetLastError();
            break;
        }
        total += count;
    }
    received.resize(total);
    return received;
}

DWORD PrinterDouble::BytesWaiting()
{
    DWORD available = 0;
    if (!PeekNamedPipe(m_hToPrinter, nullptr, 0, nullptr, &available, nullptr))
        ADD_FAILURE() << "PeekNamedPipe failed, error " << GetLastError();
    return available;
}

bool PrinterDouble::ChannelHungUp()
{
    // A read from a pipe whose other end is closed fails at once; a write
    // to it as well. Either would otherwise succeed or stay pending.
    char byte = 0;
    OVERLAPPED readOverlapped = {};
    DWORD count = 0;
    const bool readRefused = !ReadFile(m_hToPrinter, &byte, 1, &count, &readOverlapped)
                             && GetLastError() == ERROR_BROKEN_PIPE;
    if (!readRefused && GetLastError() == ERROR_IO_PENDING) {
        CancelIoEx(m_hToPrinter, &readOverlapped);
        GetOverlappedResult(m_hToPrinter, &readOverlapped, &count, TRUE);
    }
    OVERLAPPED writeOverlapped = {};
    const bool writeRefused = !WriteFile(m_hFromPrinter, &byte, 1, &count, &writeOverlapped)
                              && GetLastError() == ERROR_NO_DATA;
    return readRefused && writeRefused;
}

void PrinterDouble::Unplug()
{
    CloseAndEmpty<CloseKernelHandle>(m_hToPrinter);
    CloseAndEmpty<CloseKernelHandle>(m_hFromPrinter);
}

AnswerWhenPending::AnswerWhenPending(HANDLE channelPipe, std::function<void()> answer)
    : m_sawPending(false)
{
    if (WaitForSingleObject(channelPipe, 0) != WAIT_OBJECT_0)
        ADD_FAILURE() << "the channel's pipe is not signalled, so a pending transfer cannot be seen";
    m_thread = std::thread([this, channelPipe, answer] {
        // Bounded only so that a channel that never starts its transfer
        // fails the case instead of hanging it.
        for (int poll = 0; poll < 20000 && !m_sawPending; ++poll) {
            if (WaitForSingleObject(channelPipe, 0) == WAIT_TIMEOUT)
                m_sawPending = true;
            else
                Sleep(1);
        }
        answer();
    });
}

AnswerWhenPending::~AnswerWhenPending()
{
    m_thread.join();
    EXPECT_TRUE(m_sawPending) << "the transfer did not go pending";
}

HANDLE DuplicateForWitness(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        ADD_FAILURE() << "DuplicateHandle failed, error " << GetLastError();
    return copy;
}

bool IsOpenPipe(HANDLE handle)
{
    DWORD flags = 0;
    return GetNamedPipeInfo(handle, &flags, nullptr, nullptr, nullptr) != FALSE;
}
