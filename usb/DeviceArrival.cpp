#include "usb/DeviceArrival.h"

#include <setupapi.h>
#include <devpropdef.h>

#include "usb/DiscoveryGuards.h"

namespace {

// DEVPKEY_Device_LastArrivalDate, defined here rather than taken from a
// library of every key.
const DEVPROPKEY LAST_ARRIVAL_DATE = {
    {0x83DA6326, 0x97A6, 0x4088, {0x94, 0x53, 0xA1, 0x92, 0x3F, 0x57, 0x3B, 0x29}}, 102};

}  // namespace

bool DeviceLastArrival(const wchar_t* interfacePath, FILETIME& arrival)
{
    if (!interfacePath || !*interfacePath)
        return false;
    CDeviceList list(NullIfInvalid(SetupDiCreateDeviceInfoList(nullptr, nullptr)));
    if (!list.Get())
        return false;
    SP_DEVICE_INTERFACE_DATA deviceInterface = {};
    deviceInterface.cbSize = sizeof(deviceInterface);
    if (!SetupDiOpenDeviceInterfaceW(list.Get(), interfacePath, 0, &deviceInterface))
        return false;
    // Asked without a buffer for the detail, the call fails but names the
    // device the interface belongs to.
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    DWORD size = 0;
    if (!SetupDiGetDeviceInterfaceDetailW(list.Get(), &deviceInterface, nullptr, 0, &size,
                                          &device) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    FILETIME value = {};
    if (!SetupDiGetDevicePropertyW(list.Get(), &device, &LAST_ARRIVAL_DATE, &type,
                                   reinterpret_cast<BYTE*>(&value), sizeof(value), nullptr, 0) ||
        type != DEVPROP_TYPE_FILETIME)
        return false;
    arrival = value;
    return true;
}
