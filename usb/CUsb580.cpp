#include "usb/CUsb580.h"

#include "usb/DevicePath.h"
#include "usb/PrinterInterfaces.h"

const wchar_t USB_DEVICE_FAMILY_NAME[] = L"TQ-58x";
const wchar_t USB_READ_PIPE_SUFFIX[] = L"\\PIPE01";
const wchar_t USB_WRITE_PIPE_SUFFIX[] = L"\\PIPE00";

namespace {

constexpr int USB_DISCOVERY_ATTEMPTS = 1;
constexpr DWORD PIPE_ACCESS = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD PIPE_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD PIPE_FLAGS = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED;

// Opens `path` + `suffix` as a pipe file; null when it will not open.
HANDLE OpenPipe(const wchar_t* path, const wchar_t* suffix)
{
    CString name(path);
    name += CString(suffix);
    return NullIfInvalid(CreateFileW(name, PIPE_ACCESS, PIPE_SHARING, nullptr, OPEN_EXISTING,
                                     PIPE_FLAGS, nullptr));
}

}  // namespace

CUsb580::CUsb580(const CString& serial)
    : m_bBySerial(true), m_strSerial(SerialOfInstanceId(serial))
{
}

bool CUsb580::IsChosen(const wchar_t* path) const
{
    return !m_bBySerial || SerialsMatch(SerialOfDevicePath(path), m_strSerial);
}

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
    CDeviceList list(ListPresentUsbInterfaces());
    if (!list.Get())
        return 0;

    CDetailRecord printer;  // the first match, kept while the rest is looked at
    const int listed = ForEachPrinterInterface(list.Get(), [&](CDetailRecord& detail) {
        // A printer of another serial is not even counted: with a serial
        // given, only the chosen one can make the search find several.
        if (!IsChosen(detail.Get()->DevicePath))
            return;
        ++m_nPrintersFound;
        if (!printer.Get())
            printer.Reset(detail.Release());
    });
    if (listed != 1 || m_nPrintersFound != 1)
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
