#pragma once
// One simulated printer as the command line of kdx-try-printers.exe names
// it: "0x2520" (a version alone) or "key=value,key=value..." (the first
// item may be a version alone), with the item "power-cycle" anywhere:
//
//   version=N        the firmware version ESC v reports (0x2520)
//   model=N          the model id (0x0580; another one is another model)
//   serial=SIMnnnn   the serial, which is the instance name (SIM0001, ... by
//                    the printer's place on the command line)
//   after=N          the version it runs once power-cycled after a complete
//                    transfer (none: the old one, a flash that did not
//                    take); until its power cycle it reports the old one,
//                    as a real printer does
//   info=N           the third byte of the version reply (0x5A)
//   reply-delay=MS   waited before every reply
//   fault=F          one deliberate misbehaviour, see below
//   power-cycle      a printer that stays attached from the run before is
//                    power-cycled before this run (a new arrival, and after
//                    a transfer its `after` version); one plugged in anew
//                    arrives anyway
//
// A fault is "silent" (never answers anything), or COMMAND:STEP:KIND[:MS]
// as PrinterBehaviour's Fault has it (the first time that command arrives):
// COMMAND is I, v, i or b; STEP as tools/printer-sim/PrinterBehaviour.h
// counts them (b:500 is the ACK to block 500); KIND is wrong-byte,
// short-reply, no-answer or late (the right answer, MS late).
#include <string>

#include "tools/printer-sim/PrinterBehaviour.h"

struct PrinterChoice {
    std::wstring serial;
    // Its versionAfterUpdate stays 0: the printer reports its old version
    // after a transfer, until its power cycle brings `after`.
    PrinterBehaviour behaviour;
    uint16_t after = 0;
    bool powerCycle = false;
};

// Reads `text` into `choice` (whose serial is the default for its place).
// False with `problem` saying what is wrong.
bool ReadPrinterChoice(const std::wstring& text, PrinterChoice& choice, std::string& problem);

// One line that says what the printer is, running `firmware` now, for the
// launcher's output.
std::string DescribePrinter(const PrinterChoice& choice, uint16_t firmware);
// "0x2520"
std::string Hex4(unsigned value);
