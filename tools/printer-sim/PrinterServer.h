#pragma once
// The printer's side of the command protocol, run on the serving thread: it
// reads the tool's bytes from one FIFO and writes each answer in one piece to
// the other, recording everything in the shared PrinterState.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tools/printer-sim/PrinterState.h"
#include "tools/printer-sim/SimPipe.h"

class PrinterServer {
public:
    PrinterServer(SimPipe& fromTool, SimPipe& toTool, HANDLE stop, PrinterState& state);

    // Serves until the stop event is set or a pipe fails.
    void Run();

private:
    struct Stopped {};  // thrown when the stop event ends a wait or a pipe fails

    void Serve(uint8_t first);
    void Query(char command, int occurrence);
    void Header(int occurrence);
    void Blocks(int occurrence);

    void PaceBlock(ULONGLONG begun, int k);
    bool NextByte(uint8_t& byte, DWORD silenceMs);
    bool ReadExact(uint8_t* buffer, DWORD n);
    bool ReadBlock(uint8_t* block);
    bool Expect(uint8_t wanted);
    bool Answer(char command, int occurrence, int step, std::vector<uint8_t> bytes);
    bool Send(const Fault& fault, std::vector<uint8_t> bytes);

    SimPipe& m_fromTool;
    SimPipe& m_toTool;
    HANDLE m_hStop;
    PrinterState& m_state;
    PrinterBehaviour m_behaviour;  // as configured when serving began
    std::deque<uint8_t> m_pending; // bytes read ahead that begin the next command
    std::string m_why;             // why the last conversation was given up, for the log
    ULONGLONG m_silentUntil = 0;   // the rewrite after a transfer: no answers before this tick
};
