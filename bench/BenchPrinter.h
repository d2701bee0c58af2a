#pragma once
// A printer that answers at once, over real pipes: two named pipes whose
// server ends belong to a thread that takes every message the tool writes
// and answers it with one ACK byte. The tool's ends are opened for
// overlapped I/O, like the printer's pipe files.
#include <windows.h>

class BenchPrinter {
public:
    BenchPrinter();
    ~BenchPrinter();

    // False when a pipe or the thread could not be made.
    bool Ready() const;
    HANDLE ToPrinter() const { return m_hToPrinter; }      // the tool writes here
    HANDLE FromPrinter() const { return m_hFromPrinter; }  // and reads here

    BenchPrinter(const BenchPrinter&) = delete;
    BenchPrinter& operator=(const BenchPrinter&) = delete;

private:
    static DWORD WINAPI AnswerEveryMessage(void* self);

    // Null when not held.
    HANDLE m_hToPrinterServer;
    HANDLE m_hFromPrinterServer;
    HANDLE m_hToPrinter;
    HANDLE m_hFromPrinter;
    HANDLE m_hThread;
};
