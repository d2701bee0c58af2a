// kdx-printer-sim.exe: one simulated KDX-T36 for trying the tool by hand.
//
//   kdx-printer-sim.exe [--model 0x0580] [--version 0x2000] [--info 0x5A]
//                       [--version-after-update 0x2521] [--instance SIM0001]
//                       [--reply-delay MS] [--restart-delay MS]
//   kdx-printer-sim.exe --quit
//
// Serves until the named event "KdxPrinterSimQuit" is set, which is what
// `--quit` does (from any process of the same Wine prefix), then unplugs
// itself. Killed instead, it leaves its device behind for the next Plug or
// RemoveAll to clear. After a complete transfer it behaves like a printer
// that restarts: it drops off, waits, comes back with the new version and
// broadcasts the device change. One line per conversation goes to stdout.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tools/printer-sim/SimulatedPrinter.h"

namespace {

const wchar_t QUIT_EVENT_NAME[] = L"KdxPrinterSimQuit";
constexpr DWORD POLL_MS = 100;

struct Options {
    PrinterBehaviour behaviour;
    std::wstring instance = L"SIM0001";
    DWORD restartDelayMs = 2000;
    bool quit = false;
};

void Say(const std::string& line)
{
    std::printf("printer-sim: %s\n", line.c_str());
    std::fflush(stdout);
}

std::string Hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}

bool ParseNumber(const wchar_t* text, unsigned long limit, unsigned long& value)
{
    wchar_t* end = nullptr;
    value = std::wcstoul(text, &end, 0);
    return end != text && *end == L'\0' && value <= limit;
}

bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring name = argv[i];
        if (name == L"--quit") {
            options.quit = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const wchar_t* text = argv[++i];
        unsigned long value = 0;
        if (name == L"--instance") {
            options.instance = text;
        } else if (name == L"--model" && ParseNumber(text, 0xFFFF, value)) {
            options.behaviour.modelId = static_cast<uint16_t>(value);
        } else if (name == L"--version" && ParseNumber(text, 0xFFFF, value)) {
            options.behaviour.firmwareVersion = static_cast<uint16_t>(value);
        } else if (name == L"--info" && ParseNumber(text, 0xFF, value)) {
            options.behaviour.infoByte = static_cast<uint8_t>(value);
        } else if (name == L"--version-after-update" && ParseNumber(text, 0xFFFF, value)) {
            options.behaviour.versionAfterUpdate = static_cast<uint16_t>(value);
        } else if (name == L"--reply-delay" && ParseNumber(text, 60000, value)) {
            options.behaviour.replyDelayMs = value;
        } else if (name == L"--restart-delay" && ParseNumber(text, 600000, value)) {
            options.restartDelayMs = value;
        } else {
            return false;
        }
    }
    return true;
}

int SignalQuit()
{
    HANDLE quit = OpenEventW(EVENT_MODIFY_STATE, FALSE, QUIT_EVENT_NAME);
    if (!quit) {
        Say("no simulated printer is running");
        return 1;
    }
    SetEvent(quit);
    CloseHandle(quit);
    return 0;
}

bool PlugIn(SimulatedPrinter& printer, const Options& options)
{
    if (!printer.Plug(options.instance.c_str())) {
        Say("could not plug in the simulated printer");
        return false;
    }
    Say("plugged in " + std::string(options.instance.begin(), options.instance.end()) +
        ": model " + Hex4(options.behaviour.modelId) + ", firmware " +
        Hex4(printer.FirmwareVersion()));
    SimulatedPrinter::BroadcastDeviceChange();
    return true;
}

// Serves until the quit event; true when it came, false when a replug failed.
bool Serve(SimulatedPrinter& printer, Options& options, HANDLE quit)
{
    for (;;) {
        if (WaitForSingleObject(quit, POLL_MS) != WAIT_TIMEOUT)
            return true;
        if (!printer.WaitForTransferComplete(0))
            continue;
        printer.Unplug();
        Say("transfer complete: restarting");
        if (WaitForSingleObject(quit, options.restartDelayMs) != WAIT_TIMEOUT)
            return true;
        if (options.behaviour.versionAfterUpdate)
            options.behaviour.firmwareVersion = options.behaviour.versionAfterUpdate;
        printer.Configure(options.behaviour);
        if (!PlugIn(printer, options))
            return false;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    options.behaviour.firmwareVersion = 0x2000;
    options.behaviour.versionAfterUpdate = 0x2521;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: kdx-printer-sim.exe [--model N] [--version N] [--info N]\n"
                     "       [--version-after-update N] [--instance SIMnnnn]\n"
                     "       [--reply-delay MS] [--restart-delay MS]\n"
                     "       kdx-printer-sim.exe --quit\n");
        return 2;
    }
    if (options.quit)
        return SignalQuit();

    HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, QUIT_EVENT_NAME);
    if (!quit)
        return 1;
    ResetEvent(quit);  // a set one of an earlier run that was not collected

    SimulatedPrinter printer;
    printer.SetLog(Say);
    printer.Configure(options.behaviour);
    bool served = PlugIn(printer, options) && Serve(printer, options, quit);
    printer.Unplug();
    Say("unplugged, stopping");
    CloseHandle(quit);
    return served ? 0 : 1;
}
