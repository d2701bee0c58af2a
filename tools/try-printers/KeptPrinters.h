#pragma once
// The printers that a run of kdx-try-printers.exe leaves attached for a
// next run with --keep: their devices stay registered with their arrival
// dates (SimulatedPrinter::Detach), and this list says what each one is and
// what it runs now, since the process that served it has ended. It lives in
// HKCU\Software\kdx-try-printers\Attached, one key per serial; every run
// replaces it with its own printers.
#include <cstdint>
#include <string>
#include <vector>

struct KeptPrinter {
    std::wstring serial;
    uint16_t modelId = 0;   // as its --printer gave them when it was plugged in
    uint16_t version = 0;
    uint16_t after = 0;
    uint16_t firmware = 0;  // what it reports now
    bool flashed = false;   // a complete transfer since it arrived or was power-cycled
};

// The list; empty when there is none (or it cannot be read).
std::vector<KeptPrinter> ReadKeptPrinters();
// Replaces the list with `printers` (none: empties it). False, with
// `problem` set, when it could not be written whole.
bool WriteKeptPrinters(const std::vector<KeptPrinter>& printers, std::string& problem);
