#include "usb/PrinterInterfaces.h"

#include "usb/UsbDeviceKeys.h"

const wchar_t USB_DEVICE_PATH_PREFIX[] = L"\\\\?\\usb#vid_1f3c&pid_0d28#";
static_assert(sizeof(USB_DEVICE_PATH_PREFIX) / sizeof(wchar_t) - 1 ==
                  USB_DEVICE_PATH_PREFIX_LENGTH, "prefix length");

namespace {

// The size field of the detail record holds the size of its fixed part.
constexpr DWORD DETAIL_FIXED_SIZE = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
static_assert(DETAIL_FIXED_SIZE == (sizeof(void*) == 4 ? 6 : 8), "layout of the detail record");

bool HasPrinterPrefix(const wchar_t* path)
{
    for (int i = 0; i < USB_DEVICE_PATH_PREFIX_LENGTH; ++i) {
        if (path[i] != USB_DEVICE_PATH_PREFIX[i])  // a shorter path ends in 0 here
            return false;
    }
    return true;
}

}  // namespace

HDEVINFO ListPresentUsbInterfaces()
{
    return NullIfInvalid(SetupDiGetClassDevsW(&USB_DEVICE_INTERFACE_CLASS, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
}

int ForEachPrinterInterface(HDEVINFO list, const std::function<void(CDetailRecord&)>& visit)
{
    SP_DEVICE_INTERFACE_DATA deviceInterface = {};
    deviceInterface.cbSize = sizeof(deviceInterface);
    for (DWORD index = 0;; ++index) {
        if (!SetupDiEnumDeviceInterfaces(list, nullptr, &USB_DEVICE_INTERFACE_CLASS, index,
                                         &deviceInterface))
            return GetLastError() == ERROR_NO_MORE_ITEMS ? 1 : 0;

        DWORD size = 0;
        if (!SetupDiGetDeviceInterfaceDetailW(list, &deviceInterface, nullptr, 0, &size,
                                              nullptr) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return 0;
        // A reported size that cannot even hold the fixed part would have the
        // size field written outside the block.
        if (size < DETAIL_FIXED_SIZE)
            return 0;

        CDetailRecord detail(static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(
            HeapAlloc(GetProcessHeap(), 0, size)));
        if (!detail.Get())
            return 0;
        detail.Get()->cbSize = DETAIL_FIXED_SIZE;
        if (!SetupDiGetDeviceInterfaceDetailW(list, &deviceInterface, detail.Get(), size, nullptr,
                                              nullptr))
            return 0;

        if (HasPrinterPrefix(detail.Get()->DevicePath))
            visit(detail);
    }
}
