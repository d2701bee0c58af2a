/*
 * Makes two one-way pipes with both ends in this process and a thread that serves the server ends.
 * The constructor goes step by step, server ends, tool ends, then thread, and returns at the first
 * step that fails, so the thread handle, made last, tells whether everything is there. The
 * destructor must see the thread end before it closes the server ends, because the thread uses
 * them.
 */
#include "bench/BenchPrinter.h"

#include <cwchar>

namespace {

// Both create calls report failure as INVALID_HANDLE_VALUE; turning it into null lets one null
// test serve everywhere.
HANDLE OrNull(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? nullptr : handle; }

// The printer's end: synchronous, since its thread does nothing else.
// Messages keep every write of the tool apart, so each gets its own ACK.
HANDLE CreateServerEnd(const wchar_t* name, DWORD direction)
{
    return OrNull(CreateNamedPipeW(name, direction,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr));
}

HANDLE OpenToolEnd(const wchar_t* name, DWORD access)
{
    return OrNull(CreateFileW(name, access, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                              nullptr));
}

void CloseAndEmpty(HANDLE& handle)
{
    if (handle) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

}  // namespace

BenchPrinter::BenchPrinter()
    : m_hToPrinterServer(nullptr),
      m_hFromPrinterServer(nullptr),
      m_hToPrinter(nullptr),
      m_hFromPrinter(nullptr),
      m_hThread(nullptr)
{
    static LONG serial = 0;
    wchar_t toName[80], fromName[80];
    // The process id and this number keep pipe names apart: the second printer of process 300 gets
    // "300_2".
    const LONG n = InterlockedIncrement(&serial);
    std::swprintf(toName, 80, L"\\\\.\\pipe\\kdx_bench_%lu_%ld_to", GetCurrentProcessId(), n);
    std::swprintf(fromName, 80, L"\\\\.\\pipe\\kdx_bench_%lu_%ld_from", GetCurrentProcessId(), n);

    // Directions are the server's view: inbound carries what the tool writes.
    m_hToPrinterServer = CreateServerEnd(toName, PIPE_ACCESS_INBOUND);
    m_hFromPrinterServer = CreateServerEnd(fromName, PIPE_ACCESS_OUTBOUND);
    if (!m_hToPrinterServer || !m_hFromPrinterServer)
        return;
    // Opening a client end needs an existing pipe instance, hence the order; it also connects the
    // pipe.
    m_hToPrinter = OpenToolEnd(toName, GENERIC_WRITE);
    m_hFromPrinter = OpenToolEnd(fromName, GENERIC_READ);
    if (!m_hToPrinter || !m_hFromPrinter)
        return;
    m_hThread = CreateThread(nullptr, 0, &BenchPrinter::AnswerEveryMessage, this, 0, nullptr);
}

BenchPrinter::~BenchPrinter()
{
    // The tool's ends first: the thread's read then fails and it ends.
    CloseAndEmpty(m_hToPrinter);
    CloseAndEmpty(m_hFromPrinter);
    if (m_hThread)
        WaitForSingleObject(m_hThread, INFINITE);
    CloseAndEmpty(m_hThread);
    CloseAndEmpty(m_hToPrinterServer);
    CloseAndEmpty(m_hFromPrinterServer);
}

bool BenchPrinter::Ready() const
{
    return m_hThread != nullptr;
}

DWORD WINAPI BenchPrinter::AnswerEveryMessage(void* self)
{
    BenchPrinter& printer = *static_cast<BenchPrinter*>(self);
    const BYTE ack = 0x06;
    // A message longer than 64 bytes would make ReadFile return FALSE and end the loop.
    BYTE message[64];
    DWORD count = 0;
    while (ReadFile(printer.m_hToPrinterServer, message, sizeof(message), &count, nullptr)) {
        if (!WriteFile(printer.m_hFromPrinterServer, &ack, 1, &count, nullptr))
            break;
    }
    return 0;
}
