// kdx-try-printers.exe: plugs in simulated printers, runs the tool once
// with the arguments given, passes its output on, says its whole exit code
// and what each printer received, and leaves the printers attached for a
// next run with --keep. What tools/try-printers.sh runs; the README's
// "Trying a switch" says how.
//
//   kdx-try-printers.exe [--tool PATH] [--keep] [--printer CHOICE]... [-- ARGUMENT...]
//
// CHOICE as tools/try-printers/PrinterChoice.h reads it. Without --printer, no
// printer is attached. PATH is a DOS path; the default is this build's tool.
//
// Without --keep the run starts, as far as the registry goes, as on a PC
// where the tool never ran: the keys of the record of pending power cycles
// are removed (tools/try-printers/PowerCycleRecordKeys.h) and every printer
// is plugged in anew (a new arrival). With --keep the record stays, and the
// run goes on with the printers that the run before left attached: one
// named again with the serial, model, version and after that it was
// plugged in with is still the same device (no new arrival, its arrival
// date kept), running what it ran at the end of the run before (after a
// transfer its old version, until a power-cycle choice power-cycles it
// before a run); any other is plugged in anew, and one not named again is
// unplugged. After every run its printers stay attached, their devices
// registered but served by no one, and are listed for the next run
// (tools/try-printers/KeptPrinters.h).
//
// Exit status: 0 when the tool ran (its code is in the output), 1 when a
// printer could not be plugged in, kept or power-cycled, or the tool not
// started, 2 for a bad command line.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/printer-sim/SimulatedPrinter.h"
#include "tools/printer-sim/UnixHost.h"
#include "tools/try-printers/KeptPrinters.h"
#include "tools/try-printers/PowerCycleRecordKeys.h"
#include "tools/try-printers/PrinterChoice.h"
#include "tools/try-printers/ToolRun.h"

namespace {

constexpr size_t MOST_PRINTERS = 9;

void Say(const std::string& line)
{
    std::printf("try-printers: %s\n", line.c_str());
    std::fflush(stdout);
}

int Usage(const std::string& problem)
{
    std::fprintf(stderr,
                 "kdx-try-printers: %s\n"
                 "usage: kdx-try-printers.exe [--tool PATH] [--keep] [--printer CHOICE]...\n"
                 "                            [-- ARGUMENT...]\n"
                 "  CHOICE: a version (0x2520) or key=value,... with version, model, serial\n"
                 "        (SIMnnnn), after, info, reply-delay and fault (silent, or\n"
                 "        COMMAND:STEP:KIND[:MS], e.g. b:500:wrong-byte, I:0:no-answer),\n"
                 "        and power-cycle (with --keep: power-cycled before the run)\n",
                 problem.c_str());
    return 2;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring DefaultSerial(size_t index)
{
    wchar_t serial[16];
    std::swprintf(serial, 16, L"SIM%04u", static_cast<unsigned>(index + 1));
    return serial;
}

// What the printer received, in a few words.
std::string Heard(const SimulatedPrinter& printer)
{
    const ReceivedData got = printer.Received();
    if (got.commands.empty())
        return "nothing";
    std::string text = "commands " + got.commands;
    if (got.blocks)
        text += ", " + std::to_string(got.blocks) + " blocks" +
                (got.transferComplete ? ", the whole image" : "");
    return text;
}

// One printer of this run, and whether a complete transfer reached it since
// it arrived or was last power-cycled (what a power cycle then brings).
struct Attached {
    PrinterChoice choice;
    std::unique_ptr<SimulatedPrinter> printer;
    bool flashed = false;
};

// The printer that the run before left attached as `choice` names it again.
const KeptPrinter* FindKept(const std::vector<KeptPrinter>& kept, const PrinterChoice& choice)
{
    for (const KeptPrinter& printer : kept) {
        if (_wcsicmp(printer.serial.c_str(), choice.serial.c_str()) == 0 &&
            printer.modelId == choice.behaviour.modelId &&
            printer.version == choice.behaviour.firmwareVersion && printer.after == choice.after)
            return &printer;
    }
    return nullptr;
}

// Keeps attached the printer `kept` (power-cycled if `choice` says so), or
// plugs it in anew when there is none (or it is gone); says which.
bool Attach(const PrinterChoice& choice, const KeptPrinter* kept, Attached& attached)
{
    attached.choice = choice;
    attached.printer = std::make_unique<SimulatedPrinter>();
    SimulatedPrinter& printer = *attached.printer;
    printer.Configure(choice.behaviour);
    const std::string serial = Narrow(choice.serial);
    if (kept)
        printer.SetFirmwareVersion(kept->firmware);
    if (kept && printer.Reattach(kept->serial.c_str())) {
        attached.flashed = kept->flashed;
        if (!choice.powerCycle) {
            Say("still attached " + DescribePrinter(choice, printer.FirmwareVersion()));
            return true;
        }
        if (!printer.PowerCycle()) {
            Say("could not power-cycle " + serial);
            return false;
        }
        if (attached.flashed && choice.after)
            printer.SetFirmwareVersion(choice.after);  // the flash took
        attached.flashed = false;
        Say("power-cycled " + DescribePrinter(choice, printer.FirmwareVersion()));
        return true;
    }
    printer.SetFirmwareVersion(choice.behaviour.firmwareVersion);
    if (!printer.Plug(choice.serial.c_str())) {
        Say("could not plug in " + serial);
        return false;
    }
    Say("plugged in " + DescribePrinter(choice, printer.FirmwareVersion()));
    return true;
}

// Leaves the printers attached for a next run with --keep, and says what
// each runs and what a power cycle would bring.
bool KeepAttached(std::vector<Attached>& attached)
{
    std::vector<KeptPrinter> kept;
    for (Attached& one : attached) {
        KeptPrinter printer;
        printer.serial = one.choice.serial;
        printer.modelId = one.choice.behaviour.modelId;
        printer.version = one.choice.behaviour.firmwareVersion;
        printer.after = one.choice.after;
        printer.firmware = one.printer->FirmwareVersion();
        printer.flashed = one.flashed || one.printer->Received().transferComplete;
        one.printer->Detach();
        kept.push_back(printer);
        std::string line = Narrow(printer.serial) + " stays attached: firmware " +
                           Hex4(printer.firmware);
        if (printer.flashed)
            line += ", flashed: " + Hex4(printer.after ? printer.after : printer.firmware) +
                    " once power-cycled";
        Say(line);
    }
    std::string problem;
    if (!WriteKeptPrinters(kept, problem)) {
        Say(problem);
        return false;
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Lines end in "\n" alone, for the Unix side that reads them; the C
    // runtime's text mode would write "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    std::wstring tool = DosPathOfUnixPath(KDX_UPDATE_EXE);
    bool keep = false;
    std::vector<PrinterChoice> choices;
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--") {
            arguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (option == L"--keep") {
            keep = true;
            continue;
        }
        if (i + 1 >= argc || (option != L"--printer" && option != L"--tool"))
            return Usage("unknown option or one without its value: " + Narrow(option));
        const std::wstring value = argv[++i];
        if (option == L"--tool") {
            tool = value;
            continue;
        }
        PrinterChoice choice;
        choice.serial = DefaultSerial(choices.size());
        std::string problem;
        if (!ReadPrinterChoice(value, choice, problem))
            return Usage(problem);
        for (const PrinterChoice& earlier : choices) {
            if (_wcsicmp(earlier.serial.c_str(), choice.serial.c_str()) == 0)
                return Usage("two printers with the serial " + Narrow(choice.serial));
        }
        choices.push_back(choice);
    }
    if (choices.size() > MOST_PRINTERS)
        return Usage("at most " + std::to_string(MOST_PRINTERS) + " printers");

    std::vector<KeptPrinter> kept;
    std::string problem;
    if (keep) {
        kept = ReadKeptPrinters();
    } else if (!ForgetPowerCycleRecordKeys(problem)) {
        Say(problem);
        return 1;
    }
    // The devices of the run before, and those that a killed run of this
    // program or of a test left behind, go; the kept printers named again
    // stay.
    std::vector<std::wstring> staying;
    for (const PrinterChoice& choice : choices) {
        if (const KeptPrinter* printer = FindKept(kept, choice))
            staying.push_back(printer->serial);
    }
    SimulatedPrinter::RemoveAll(staying);
    std::vector<Attached> attached(choices.size());
    for (size_t i = 0; i < choices.size(); ++i) {
        if (!Attach(choices[i], FindKept(kept, choices[i]), attached[i]))
            return 1;
    }
    if (choices.empty())
        Say("no printer attached");

    std::string line = "running kdx-update.exe";
    for (const std::wstring& argument : arguments)
        line += " " + Narrow(argument);
    Say(line);
    DWORD exitCode = 0;
    if (!RunAndRelay(tool, arguments, exitCode, problem)) {
        Say("could not run " + Narrow(tool) + ": " + problem);
        return 1;
    }
    Say("exit code " + std::to_string(exitCode));
    for (const Attached& one : attached)
        Say(Narrow(one.choice.serial) + " received " + Heard(*one.printer));
    return KeepAttached(attached) ? 0 : 1;
}
