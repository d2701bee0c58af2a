#pragma once
// Publishes a device in Wine's registry the way a USB driver's installation
// would: a device node under the USB enumerator with one interface of the
// standard USB device interface class, marked as linked so that enumeration
// of present devices lists it.
#include <string>
#include <vector>

// "USB\VID_1F3C&PID_0D28" + "\" + instance name
std::wstring UsbInstanceId(const std::wstring& hardwareId, const std::wstring& instance);

// The interface path that the platform gives the USB device interface of
// `instanceId`: \\?\, the id in lower case with '#' for '\', '#', the class.
std::wstring PlatformInterfacePath(const std::wstring& instanceId);

// Registers `instanceId` and its interface, if `dated` dated as arrived now
// (DEVPKEY_Device_LastArrivalDate, as Windows 8 and later date every
// arrival; Windows 7 keeps none), and gives the interface path that
// enumeration will report. A device of the same id (left over from an
// earlier run, or the same printer coming back) is removed first. (Wine's enumeration derives the path from the id
// every time: a SymbolicLink value written into the registry is not used.)
bool RegisterUsbDevice(const std::wstring& instanceId, bool dated, std::wstring& interfacePath);

// Whether a device of `instanceId` is registered (by this process or an
// earlier one of the prefix).
bool UsbDeviceRegistered(const std::wstring& instanceId);

// Removes the device node, its interfaces and their registry keys. True when
// the device is gone (also when it was never there).
bool RemoveUsbDevice(const std::wstring& instanceId);

// Instance ids of every device, under any enumerator, whose instance name
// (the part after the last backslash) starts with `namePrefix`, compared
// without regard to case.
std::vector<std::wstring> UsbDevicesNamed(const std::wstring& namePrefix);
