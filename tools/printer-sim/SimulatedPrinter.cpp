#include "tools/printer-sim/SimulatedPrinter.h"

#include <dbt.h>

#include "tools/printer-sim/PrinterServer.h"
#include "tools/printer-sim/PrinterState.h"
#include "tools/printer-sim/SimPipe.h"
#include "tools/printer-sim/UnixHost.h"
#include "tools/printer-sim/UsbDeviceRegistry.h"

namespace {

// PlugLocked refuses an instance without this prefix, because RemoveAll finds leftover devices by
// it.
const wchar_t INSTANCE_NAME_PREFIX[] = L"SIM";
const wchar_t INTERFACE_PATH_START[] = L"\\\\?\\";
const char PIPE_FOLDERS[] = "/printer-sim";

// Non-ASCII characters become '_', one for each wchar_t, so the result is plain ASCII and as long
// as the input.
std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += static_cast<char>(c < 0x80 ? c : '_');
    return narrow;
}

// Wine looks the name after \\?\ up in dosdevices/.
std::string LinkNameOf(const std::wstring& interfacePath)
{
    std::wstring name = interfacePath;
    if (name.compare(0, 4, INTERFACE_PATH_START) == 0)
        name.erase(0, 4);
    return Narrow(name);
}

// Posted rather than sent, so a hung window cannot hold the enumeration up; TRUE asks for the next
// window.
BOOL CALLBACK PostDeviceChange(HWND window, LPARAM)
{
    PostMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    return TRUE;
}

}  // namespace

// The stop event is manual-reset: once set it ends every further wait of the serving thread, not
// just one. If it could not be created, PlugLocked refuses to plug.
SimulatedPrinter::SimulatedPrinter()
    : m_state(new PrinterState),
      m_fromTool(new SimPipe),
      m_toTool(new SimPipe),
      m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

SimulatedPrinter::~SimulatedPrinter()
{
    // Joins the serving thread, which waits on m_hStop, before that handle is closed.
    Unplug();
    if (m_hStop)
        CloseHandle(m_hStop);
}

bool SimulatedPrinter::Plug(const wchar_t* instance)
{
    return Plug(instance, DeviceShape());
}

bool SimulatedPrinter::Plug(const wchar_t* instance, const DeviceShape& shape)
{
    std::lock_guard<std::mutex> hold(m_control);
    UnplugLocked();
    if (PlugLocked(instance ? instance : L"", shape, true))
        return true;
    UnplugLocked();
    return false;
}

bool SimulatedPrinter::Reattach(const wchar_t* instance)
{
    std::lock_guard<std::mutex> hold(m_control);
    UnplugLocked();
    if (PlugLocked(instance ? instance : L"", DeviceShape(), false))
        return true;
    // The registration that was there stays as it was.
    m_instanceId.clear();
    m_interfacePath.clear();
    UnplugLocked();
    return false;
}

void SimulatedPrinter::Detach()
{
    std::lock_guard<std::mutex> hold(m_control);
    m_instanceId.clear();  // so the device is not removed
    m_interfacePath.clear();
    UnplugLocked();
}

// Each step records what it made at once, so that UnplugLocked can take
// back exactly that when a later step fails. The device is registered last:
// the tool never sees it before its pipes are there.
bool SimulatedPrinter::PlugLocked(const std::wstring& instance, const DeviceShape& shape,
                                  bool anew)
{
    const std::string prefix = WinePrefixUnixPath();
    if (instance.compare(0, 3, INSTANCE_NAME_PREFIX) != 0 || prefix.empty() || !m_hStop)
        return false;

    const std::wstring instanceId = UsbInstanceId(shape.hardwareId, instance);
    const std::wstring path = PlatformInterfacePath(instanceId);
    const std::string linkName = LinkNameOf(path);
    if (!anew && !UsbDeviceRegistered(instanceId))
        return false;

    m_folder = prefix + PIPE_FOLDERS + "/" + linkName;
    m_link = prefix + "/dosdevices/" + linkName;
    RemoveUnixPath(m_link);
    RemoveUnixPath(m_folder);
    if (!MakeFolder(m_folder) || !MakeFifo(m_folder + "/PIPE01") ||
        (shape.withWritePipe && !MakeFifo(m_folder + "/PIPE00")))
        return false;
    if (!m_toTool->Open(DosPathOfUnixPath(m_folder + "/PIPE01")) ||
        (shape.withWritePipe && !m_fromTool->Open(DosPathOfUnixPath(m_folder + "/PIPE00"))))
        return false;
    if (!MakeSymbolicLink(m_folder, m_link))
        return false;

    m_instanceId = instanceId;
    m_bDated = shape.dated;
    // Registered anew, the device arrives (dated now); kept, it stays the
    // device that it was, arrival date included.
    std::wstring published = path;
    if (anew && (!RegisterUsbDevice(instanceId, m_bDated, published) ||
                 published != path))  // the link would name another path
        return false;
    m_interfacePath = published;
    if (m_fromTool->IsOpen())
        StartServing();
    return true;
}

void SimulatedPrinter::Unplug()
{
    std::lock_guard<std::mutex> hold(m_control);
    UnplugLocked();
}

void SimulatedPrinter::UnplugLocked()
{
    // The server holds references to both pipes, so its thread must have ended before they close.
    // Each later step checks what was recorded, which lets this run on a half-made or absent
    // printer.
    StopServing();
    m_fromTool->Close();
    m_toTool->Close();
    if (!m_instanceId.empty()) {
        RemoveUsbDevice(m_instanceId);
        m_instanceId.clear();
        m_interfacePath.clear();
    }
    // The link goes before its folder: a dangling link cannot be seen from
    // here, so its removal could not be confirmed.
    if (!m_link.empty()) {
        RemoveUnixPath(m_link);
        m_link.clear();
    }
    if (!m_folder.empty()) {
        RemoveUnixPath(m_folder);
        m_folder.clear();
    }
}

bool SimulatedPrinter::IsPlugged() const
{
    std::lock_guard<std::mutex> hold(m_control);
    return !m_interfacePath.empty();
}

std::wstring SimulatedPrinter::InterfacePath() const
{
    std::lock_guard<std::mutex> hold(m_control);
    return m_interfacePath;
}

void SimulatedPrinter::StartServing()
{
    // The event is still set from the last StopServing; left so, it would end the new thread at
    // its first wait.
    ResetEvent(m_hStop);
    m_server = std::thread([this] {
        // A new server for each start: bytes read ahead and the silence after a transfer do not
        // outlive a restart.
        PrinterServer server(*m_fromTool, *m_toTool, m_hStop, *m_state);
        server.Run();
    });
}

void SimulatedPrinter::StopServing()
{
    // Also the case of a printer without a write pipe, or one not plugged. After the join below
    // the thread is no longer joinable, so a second call does nothing.
    if (!m_server.joinable())
        return;
    SetEvent(m_hStop);
    m_server.join();
}

void SimulatedPrinter::Configure(const PrinterBehaviour& behaviour)
{
    std::lock_guard<std::mutex> hold(m_control);
    const bool serving = m_server.joinable();
    // The server copies the behaviour once, when Run begins, so new settings need a restart. It
    // also keeps the old conversation from writing into the record after Forget.
    StopServing();
    m_state->Configure(behaviour);
    m_state->Forget();
    if (serving) {
        // Bytes left from the old conversation would be served as new commands, and old answers
        // would reach the tool as replies to its next ones.
        m_fromTool->Drain();
        m_toTool->Drain();
        StartServing();
    }
}

// Like Configure but with the settings kept: the arrival counts start again, so a configured fault
// strikes again, while a firmware version changed by a transfer stays.
void SimulatedPrinter::Reset()
{
    std::lock_guard<std::mutex> hold(m_control);
    const bool serving = m_server.joinable();
    StopServing();
    m_state->Forget();
    if (serving) {
        m_fromTool->Drain();
        m_toTool->Drain();
        StartServing();
    }
}

bool SimulatedPrinter::PowerCycle()
{
    std::lock_guard<std::mutex> hold(m_control);
    if (m_instanceId.empty())
        return false;
    const bool serving = m_server.joinable();
    StopServing();
    m_state->Forget();
    // Registering it again removes it first: the device drops off, and comes
    // back with its new date.
    std::wstring published;
    if (!RegisterUsbDevice(m_instanceId, m_bDated, published) ||
        published != m_interfacePath) {
        UnplugLocked();
        return false;
    }
    if (serving) {
        m_fromTool->Drain();
        m_toTool->Drain();
        StartServing();
    }
    return true;
}

ReceivedData SimulatedPrinter::Received() const
{
    return m_state->Snapshot();
}

bool SimulatedPrinter::WaitForCommands(size_t count, DWORD timeoutMs) const
{
    // Counts from the last Configure or Reset, not from this call: with "Iv" received, a count of
    // 3 waits for one more. A command counts on arrival, before it is answered.
    return m_state->WaitFor(
        [count](const ReceivedData& received) { return received.commands.size() >= count; },
        timeoutMs);
}

bool SimulatedPrinter::WaitForTransferComplete(DWORD timeoutMs) const
{
    return m_state->WaitFor(
        [](const ReceivedData& received) {
            // The transfer is marked complete before its last ACK is sent; `busy` falls after it.
            // Without that second test the caller could go on while the ACK is still due.
            return received.transferComplete && !received.busy;
        },
        timeoutMs);
}

uint16_t SimulatedPrinter::FirmwareVersion() const
{
    return m_state->CurrentFirmwareVersion();
}

void SimulatedPrinter::SetFirmwareVersion(uint16_t version)
{
    m_state->SetFirmwareVersion(version);
}

void SimulatedPrinter::SetLog(std::function<void(const std::string&)> log)
{
    m_state->SetLog(std::move(log));
}

void SimulatedPrinter::RemoveAll(const std::vector<std::wstring>& keep)
{
    for (const std::wstring& instanceId : UsbDevicesNamed(INSTANCE_NAME_PREFIX)) {
        bool kept = false;
        for (const std::wstring& instance : keep)
            kept = kept || _wcsicmp(instanceId.c_str(),
                                    UsbInstanceId(DeviceShape().hardwareId, instance).c_str()) == 0;
        if (!kept)
            RemoveUsbDevice(instanceId);
    }
    const std::string prefix = WinePrefixUnixPath();
    if (prefix.empty())
        return;
    // Every link that points into the pipe folders, dangling ones included,
    // which cannot be seen from here.
    const std::string folders = prefix + PIPE_FOLDERS;
    RunHostCommand({"/usr/bin/find", prefix + "/dosdevices", "-maxdepth", "1", "-lname",
                    folders + "/*", "-delete"});
    RemoveUnixPath(folders);
}

void SimulatedPrinter::BroadcastDeviceChange()
{
    EnumWindows(PostDeviceChange, 0);
}
