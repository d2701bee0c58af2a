#include "usb/CUsb580.h"

#include "usb/DiscoveryGuards.h"

const wchar_t USB_DEVICE_PATH_PREFIX[] = L"\\\\?\\usb#vid_1f3c&pid_0d28#";
const wchar_t USB_DEVICE_FAMILY_NAME[] = L"TQ-58x";
const wchar_t USB_READ_PIPE_SUFFIX[] = L"\\PIPE01";
const wchar_t USB_WRITE_PIPE_SUFFIX[] = L"\\PIPE00";

namespace {

// GUID_DEVINTERFACE_USB_DEVICE, the class every USB device interface is in.
const GUID USB_DEVICE_INTERFACE_CLASS = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

constexpr int USB_DEVICE_PATH_PREFIX_LENGTH = 26;
constexpr int USB_DISCOVERY_ATTEMPTS = 1;
constexpr DWORD PIPE_ACCESS = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD PIPE_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD PIPE_FLAGS = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED;

// The size field of the detail record holds the size of its fixed part.
constexpr DWORD DETAIL_FIXED_SIZE = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
static_assert(DETAIL_FIXED_SIZE == 6, "32-bit layout of the detail record");
static_assert(sizeof(USB_DEVICE_PATH_PREFIX) / sizeof(wchar_t) - 1 ==
                  USB_DEVICE_PATH_PREFIX_LENGTH, "prefix length");

bool HasPrinterPrefix(const wchar_t* path)
{
    for (int i = 0; i < USB_DEVICE_PATH_PREFIX_LENGTH; ++i) {
        if (path[i] != USB_DEVICE_PATH_PREFIX[i])  // a shorter path ends in 0 here
            return false;
    }
    return true;
}

// Opens `path` + `suffix` as a pipe file; null when it will not open.
HANDLE OpenPipe(const wchar_t* path, const wchar_t* suffix)
{
    CString name(path);
    name += CString(suffix);
    return NullIfInvalid(CreateFileW(name, PIPE_ACCESS, PIPE_SHARING, nullptr, OPEN_EXISTING,
                                     PIPE_FLAGS, nullptr));
}

}  // namespace

int CUsb580::Open()
{
    Release();
    int result = 0;
    for (int attempt = 0; attempt < USB_DISCOVERY_ATTEMPTS && result != 1; ++attempt)
        result = FindDevice();
    return result;
}

void CUsb580::Close()
{
    Release();
}

int CUsb580::FindDevice()
{
    m_nPrintersFound = 0;
    // The list and the records stay in guards until the printer's pipes are
    // to be opened, so that every failure before that gives them back on
    // its own: the record first, then the list, as Release does.
    CDeviceList list(NullIfInvalid(SetupDiGetClassDevsW(
        &USB_DEVICE_INTERFACE_CLASS, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)));
    if (!list.Get())
        return 0;

    CDetailRecord printer;  // the first match, kept while the rest is looked at
    SP_DEVICE_INTERFACE_DATA deviceInterface = {};
    deviceInterface.cbSize = sizeof(deviceInterface);
    for (DWORD index = 0;; ++index) {
        if (!SetupDiEnumDeviceInterfaces(list.Get(), nullptr, &USB_DEVICE_INTERFACE_CLASS,
                                         index, &deviceInterface)) {
            if (GetLastError() != ERROR_NO_MORE_ITEMS)
                return 0;
            break;
        }

        DWORD size = 0;
        if (!SetupDiGetDeviceInterfaceDetailW(list.Get(), &deviceInterface, nullptr, 0,
                                              &size, nullptr) &&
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
        if (!SetupDiGetDeviceInterfaceDetailW(list.Get(), &deviceInterface, detail.Get(), size,
                                              nullptr, nullptr))
            return 0;

        if (HasPrinterPrefix(detail.Get()->DevicePath)) {
            ++m_nPrintersFound;
            if (!printer.Get())
                printer.Reset(detail.Release());
        }
    }
    if (m_nPrintersFound != 1)
        return 0;

    m_strDeviceName = USB_DEVICE_FAMILY_NAME;
    // OpenPipes reads the path from the channel's own record; from here on
    // the channel holds everything, pipes included, and Release is the one
    // way back.
    m_pDetailData = printer.Release();
    m_hDevInfo = list.Release();
    if (OpenPipes() == 1)
        return 1;
    Release();
    return 0;
}

int CUsb580::OpenPipes()
{
    if (!m_pDetailData)
        return 0;
    const wchar_t* path = m_pDetailData->DevicePath;
    if (!m_hReadPipe) {
        m_hReadPipe = OpenPipe(path, USB_READ_PIPE_SUFFIX);
        if (!m_hReadPipe)
            return 0;
    }
    if (!m_hWritePipe) {
        m_hWritePipe = OpenPipe(path, USB_WRITE_PIPE_SUFFIX);
        if (!m_hWritePipe)
            return 0;
    }
    return 1;
}
