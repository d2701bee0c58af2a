#include "tools/printer-sim/UsbDeviceRegistry.h"

#include <windows.h>
#include <setupapi.h>

#include <cwctype>

#include "usb/UsbDeviceKeys.h"

// SetupAPI has it since Windows Vista (and Wine keeps what it sets in the
// device's registry key); MinGW-w64's setupapi.h declares only its reading
// counterpart.
extern "C" DECLSPEC_IMPORT BOOL WINAPI SetupDiSetDevicePropertyW(
    HDEVINFO list, PSP_DEVINFO_DATA device, const DEVPROPKEY* key, DEVPROPTYPE type,
    PBYTE value, DWORD size, DWORD flags);

namespace {

// GUID_DEVCLASS_USB, the setup class of USB devices
const GUID USB_SETUP_CLASS = {
    0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Longest device instance id, MAX_DEVICE_ID_LEN of the configuration manager.
constexpr DWORD INSTANCE_ID_CAPACITY = 200;

const wchar_t DEVICE_CLASSES_KEY[] =
    L"System\\CurrentControlSet\\Control\\DeviceClasses\\"
    L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\";

class DeviceList {
public:
    DeviceList() : m_hList(SetupDiCreateDeviceInfoList(&USB_SETUP_CLASS, nullptr)) {}
    explicit DeviceList(HDEVINFO list) : m_hList(list) {}
    ~DeviceList()
    {
        if (m_hList != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(m_hList);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    bool IsValid() const { return m_hList != INVALID_HANDLE_VALUE; }
    operator HDEVINFO() const { return m_hList; }

private:
    HDEVINFO m_hList;
};

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey()
    {
        if (m_hKey)
            RegCloseKey(m_hKey);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY* Receive() { return &m_hKey; }
    operator HKEY() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

std::wstring InterfacePathOf(HDEVINFO list, SP_DEVICE_INTERFACE_DATA& deviceInterface)
{
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(list, &deviceInterface, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return std::wstring();
    std::vector<BYTE> block(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(list, &deviceInterface, detail, size, nullptr,
                                          nullptr))
        return std::wstring();
    return detail->DevicePath;
}

// The key of an interface under DeviceClasses is named by its path with every
// backslash turned into '#'; the "#" below it is the key of the interface
// without a reference string.
std::wstring InterfaceKeyOf(const std::wstring& registeredPath)
{
    std::wstring name = registeredPath;
    for (wchar_t& c : name) {
        if (c == L'\\')
            c = L'#';
    }
    return DEVICE_CLASSES_KEY + name + L"\\#";
}

bool SetDword(const std::wstring& keyPath, const wchar_t* name, DWORD value)
{
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

// Dates the device's arrival now, as Windows does when a device arrives.
bool DateArrival(HDEVINFO list, SP_DEVINFO_DATA& device)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return SetupDiSetDevicePropertyW(list, &device, &LAST_ARRIVAL_DATE, DEVPROP_TYPE_FILETIME,
                                     reinterpret_cast<BYTE*>(&now), sizeof(now),
                                     0) != FALSE;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    }
    return true;
}

}  // namespace

std::wstring UsbInstanceId(const std::wstring& hardwareId, const std::wstring& instance)
{
    return hardwareId + L"\\" + instance;
}

std::wstring PlatformInterfacePath(const std::wstring& instanceId)
{
    std::wstring path = L"\\\\?\\";
    for (wchar_t c : instanceId)
        path += c == L'\\' ? L'#' : static_cast<wchar_t>(std::towlower(c));
    return path + L"#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}

bool RegisterUsbDevice(const std::wstring& instanceId, bool dated, std::wstring& interfacePath)
{
    if (!RemoveUsbDevice(instanceId))
        return false;
    DeviceList list;
    if (!list.IsValid())
        return false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    if (!SetupDiCreateDeviceInfoW(list, instanceId.c_str(), &USB_SETUP_CLASS, nullptr,
                                  nullptr, 0, &device) ||
        !SetupDiRegisterDeviceInfo(list, &device, 0, nullptr, nullptr, nullptr))
        return false;
    // Before its interface is linked: the tool never finds it undated.
    if (dated && !DateArrival(list, device)) {
        SetupDiRemoveDevice(list, &device);
        return false;
    }

    SP_DEVICE_INTERFACE_DATA deviceInterface = {};
    deviceInterface.cbSize = sizeof(deviceInterface);
    bool published =
        SetupDiCreateDeviceInterfaceW(list, &device, &USB_DEVICE_INTERFACE_CLASS, nullptr,
                                      0, &deviceInterface) != FALSE;
    const std::wstring registeredPath =
        published ? InterfacePathOf(list, deviceInterface) : std::wstring();
    // Only a linked interface counts as present; a driver's start sets it.
    published = !registeredPath.empty() &&
                SetDword(InterfaceKeyOf(registeredPath) + L"\\Control", L"Linked", 1);
    if (!published) {
        SetupDiRemoveDevice(list, &device);
        return false;
    }
    interfacePath = registeredPath;
    return true;
}

bool UsbDeviceRegistered(const std::wstring& instanceId)
{
    DeviceList list;
    if (!list.IsValid())
        return false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    return SetupDiOpenDeviceInfoW(list, instanceId.c_str(), nullptr, 0, &device) != FALSE;
}

bool RemoveUsbDevice(const std::wstring& instanceId)
{
    DeviceList list;
    if (!list.IsValid())
        return false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    if (!SetupDiOpenDeviceInfoW(list, instanceId.c_str(), nullptr, 0, &device))
        return GetLastError() == ERROR_NO_SUCH_DEVINST;
    return SetupDiRemoveDevice(list, &device) != FALSE;
}

std::vector<std::wstring> UsbDevicesNamed(const std::wstring& namePrefix)
{
    std::vector<std::wstring> found;
    DeviceList list(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES));
    if (!list.IsValid())
        return found;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(list, index, &device); ++index) {
        wchar_t id[INSTANCE_ID_CAPACITY] = {};
        if (!SetupDiGetDeviceInstanceIdW(list, &device, id, INSTANCE_ID_CAPACITY, nullptr))
            continue;
        std::wstring instanceId(id);
        const size_t slash = instanceId.rfind(L'\\');
        if (slash != std::wstring::npos &&
            StartsWithNoCase(instanceId.substr(slash + 1), namePrefix))
            found.push_back(instanceId);
    }
    return found;
}
