#pragma once
// The printer's side of a channel under test: the server ends of two
// overlapped byte-mode named pipes, one carrying bytes to the printer and one
// carrying bytes from it. Each test gets pipes with names of its own.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

class PrinterDouble {
public:
    // A write larger than `toPrinterQuota` bytes stays pending until the
    // printer reads, which is how a test makes a write wait for the printer.
    explicit PrinterDouble(DWORD toPrinterQuota = 4096);
    ~PrinterDouble();

    const std::wstring& ToPrinterName() const { return m_toPrinterName; }
    const std::wstring& FromPrinterName() const { return m_fromPrinterName; }

    // Puts bytes on the pipe that the channel reads.
    void Send(const std::string& bytes);
    // Takes exactly `n` bytes that the channel wrote, waiting for them.
    std::string Receive(DWORD n);
    // Bytes that the channel wrote and the printer has not taken.
    DWORD BytesWaiting();
    // True when the channel has closed both of its pipe ends.
    bool ChannelHungUp();
    // The printer goes away: both server ends are closed.
    void Unplug();

    PrinterDouble(const PrinterDouble&) = delete;
    PrinterDouble& operator=(const PrinterDouble&) = delete;

private:
    std::wstring m_toPrinterName;
    std::wstring m_fromPrinterName;
    HANDLE m_hToPrinter;    // null once unplugged
    HANDLE m_hFromPrinter;  // null once unplugged
};

// Runs `answer` on a thread of its own as soon as a transfer is pending on
// `channelPipe`, and joins that thread when it goes out of scope; a case
// whose transfer never went pending fails, as it did not test what it meant
// to. A pending overlapped transfer is visible from outside: starting it
// takes the file handle out of the signalled state that it keeps between
// transfers.
class AnswerWhenPending {
public:
    AnswerWhenPending(HANDLE channelPipe, std::function<void()> answer);
    ~AnswerWhenPending();

    AnswerWhenPending(const AnswerWhenPending&) = delete;
    AnswerWhenPending& operator=(const AnswerWhenPending&) = delete;

private:
    bool m_sawPending;
    std::thread m_thread;
};

// Duplicates `handle`. While the copy is open the file stays alive after the
// channel closes its own handle, so a transfer the channel failed to cancel
// would still be able to move bytes.
HANDLE DuplicateForWitness(HANDLE handle);

// True when `handle` is an open pipe handle. Asking whether a handle is
// merely valid would not do: a closed handle's value is soon reused, for
// instance by the runtime's first thrown exception.
bool IsOpenPipe(HANDLE handle);
