#pragma once
// Guards for what device discovery allocates: the SetupAPI device list and
// the interface detail record, which lives on the process heap.
#include <windows.h>
#include <setupapi.h>

#include "framework/ScopedHandle.h"

inline void DestroyDeviceList(HDEVINFO list) { SetupDiDestroyDeviceInfoList(list); }

inline void FreeDetailRecord(PSP_DEVICE_INTERFACE_DETAIL_DATA_W record)
{
    HeapFree(GetProcessHeap(), 0, record);
}

using CDeviceList = CScopedHandle<HDEVINFO, DestroyDeviceList>;
using CDetailRecord = CScopedHandle<PSP_DEVICE_INTERFACE_DETAIL_DATA_W, FreeDetailRecord>;
