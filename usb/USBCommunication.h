#pragma once
// The printer channel: the two pipe files of one printer, the enumeration
// resources that found it, and a time limit for each direction. Write and
// Read move exactly the requested number of bytes or throw a CString that
// holds one of the fixed failure texts below.
#include <windows.h>
#include <setupapi.h>

#include "framework/CString.h"

// How long one transfer may stay pending before the channel gives up. A
// printer may take several seconds to erase its flash before it answers, so
// the limits are generous; they exist so that a printer that stops answering
// ends the exchange instead of holding its worker thread for ever.
constexpr DWORD USB_WRITE_TIMEOUT_MS = 30000;
constexpr DWORD USB_READ_TIMEOUT_MS = 30000;

extern const wchar_t USB_WRITE_FAILED[];        // "Usb Write Failed\r\n"
extern const wchar_t USB_READ_FAILED[];         // "Usb Read Failed\r\n"
extern const wchar_t USB_WRITE_TIMEOUT_ERROR[]; // "USB write time out Error !!"
extern const wchar_t USB_READ_TIMEOUT_ERROR[];  // "USB read time out Error !!"
extern const wchar_t USB_WRITE_SIZE_ERROR[];    // "Usb Write Size Error\r\n"
extern const wchar_t USB_READ_SIZE_ERROR[];     // "Usb Read Size Error\r\n"

class USBCommunication {
public:
    USBCommunication();
    virtual ~USBCommunication();

    // 1 when a printer was found and both pipes are open, otherwise 0.
    virtual int Open() = 0;
    // Gives up everything the channel holds.
    virtual void Close() = 0;

    void Write(const void* data, DWORD n);
    void Read(void* buffer, DWORD n);
    // Frees the detail record, destroys the device list, closes the read
    // pipe, then the write pipe. Harmless when nothing is held.
    void Release();

    USBCommunication(const USBCommunication&) = delete;
    USBCommunication& operator=(const USBCommunication&) = delete;

    // Empty handles are null.
    CString m_strDeviceName;
    HDEVINFO m_hDevInfo;
    HANDLE m_hReadPipe;
    HANDLE m_hWritePipe;
    PSP_DEVICE_INTERFACE_DETAIL_DATA_W m_pDetailData;
    DWORD m_dwWriteTimeout;
    DWORD m_dwReadTimeout;
};
