#pragma once
// When Windows last saw a device arrive: its DEVPKEY_Device_LastArrivalDate,
// which Windows 8 and later keep for every device and set again each time
// it is plugged in or powered on. Windows 7 and Wine keep none.
#include <windows.h>

// True with `arrival` (UTC) set when Windows keeps the last arrival of the
// device that has the interface `interfacePath`; false when it keeps none
// or the device cannot be found.
bool DeviceLastArrival(const wchar_t* interfacePath, FILETIME& arrival);
