#pragma once
// A simulated KDX-T36 for tests and development: a USB device published in
// Wine's registry, whose two pipe files are FIFOs in a folder of the prefix
// that a link in dosdevices/ names, so that CUsb580 finds and opens it with
// the real platform calls. A thread of this object serves the printer's end
// of the pipes.
//
// Instance names start with "SIM" (RemoveAll finds the leftovers by it).
// Everything here may be called from any thread.
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/printer-sim/PrinterBehaviour.h"

// Shape of the published device, for the discovery tests that need a device
// that the tool must not take. Wine derives the interface path from the
// instance id, in lower case: "\\?\usb#vid_1f3c&pid_0d28#sim0001#{guid}".
struct DeviceShape {
    // The instance id is this, a backslash and the instance name.
    const wchar_t* hardwareId = L"USB\\VID_1F3C&PID_0D28";
    // False: the pipe folder has only PIPE01, so the write pipe will not
    // open; nothing is served then.
    bool withWritePipe = true;
    // False: Windows keeps no arrival date for it, as Windows 7 keeps none.
    bool dated = true;
};

class SimulatedPrinter {
public:
    SimulatedPrinter();                 // nothing registered yet
    ~SimulatedPrinter();                // Unplug()
    SimulatedPrinter(const SimulatedPrinter&) = delete;
    SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

    // Registers the device, dated as arrived now (its
    // DEVPKEY_Device_LastArrivalDate, as Windows dates every arrival) unless
    // its shape says otherwise, makes its FIFOs and link and starts serving. A printer that is plugged in is
    // unplugged first. False (with nothing left behind) when any step fails.
    bool Plug(const wchar_t* instance = L"SIM0001");
    bool Plug(const wchar_t* instance, const DeviceShape& shape);
    // Stops serving and removes the device, its link and its FIFOs.
    void Unplug();
    // Serves, as the same device, the printer `instance` that Detach left
    // registered (in this process or an earlier one of the prefix): its
    // registration and arrival date stay as they are (no new arrival), its
    // FIFOs and link are made anew. False (the device as it was, nothing of
    // this object's left behind) when no such device is registered or a
    // step fails. A printer that is plugged in is unplugged first.
    bool Reattach(const wchar_t* instance);
    // Stops serving and removes the link and FIFOs, but leaves the device
    // registered with its arrival date, for a later Reattach.
    void Detach();
    bool IsPlugged() const;
    // The interface path that enumeration reports, "" when unplugged.
    std::wstring InterfacePath() const;

    // New behaviour; also forgets what was received and the command counts,
    // and the firmware version starts again from the behaviour's.
    void Configure(const PrinterBehaviour& behaviour);
    // Forgets what was received and the command counts, throws away bytes
    // waiting in the pipes and restarts the parser. The firmware version is
    // kept (an updated printer stays updated).
    void Reset();
    // The printer's power cycled: its device drops off and comes back on the
    // same path, dated as arrived now (if its shape is); it forgets what Reset forgets and
    // keeps its firmware version (after an update, that of a flash that did
    // not take unless the behaviour's versionAfterUpdate says otherwise).
    // Nothing is broadcast (BroadcastDeviceChange does that). False when it
    // is not plugged in, or could not come back (it is unplugged then).
    bool PowerCycle();
    ReceivedData Received() const;      // a snapshot
    // Until at least `count` command letters have arrived.
    bool WaitForCommands(size_t count, DWORD timeoutMs) const;
    // Until a transfer has completed and its last ACK has been sent.
    bool WaitForTransferComplete(DWORD timeoutMs) const;
    uint16_t FirmwareVersion() const;   // as ESC v reports it now
    // What ESC v reports from its next reply on, as another copy's update
    // leaves the printer; a conversation under way goes on undisturbed.
    void SetFirmwareVersion(uint16_t version);
    // Receives one line per conversation (on the serving thread).
    void SetLog(std::function<void(const std::string&)> log);

    // Removes every simulated device, link and pipe folder of the prefix
    // (stale ones of a crashed run). For the start of a test program. The
    // devices of the instance names in `keep` (of the default hardware id)
    // stay registered, for Reattach; their links and FIFOs go too.
    static void RemoveAll(const std::vector<std::wstring>& keep = {});
    // What Windows does on plug-in: WM_DEVICECHANGE with DBT_DEVNODES_CHANGED
    // posted to every top-level window.
    static void BroadcastDeviceChange();

private:
    // `anew`: registered (again), dated now; otherwise it must be registered.
    bool PlugLocked(const std::wstring& instance, const DeviceShape& shape, bool anew);
    void UnplugLocked();
    void StartServing();
    void StopServing();

    mutable std::mutex m_control;  // Plug, Unplug, Configure, Reset one at a time
    std::unique_ptr<class PrinterState> m_state;
    std::wstring m_instanceId;     // empty when unplugged
    bool m_bDated = true;          // its shape's
    std::wstring m_interfacePath;
    std::string m_folder;          // Unix paths
    std::string m_link;
    std::unique_ptr<class SimPipe> m_fromTool;  // PIPE00
    std::unique_ptr<class SimPipe> m_toTool;    // PIPE01
    HANDLE m_hStop;
    std::thread m_server;
};
