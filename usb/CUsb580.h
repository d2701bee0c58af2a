#pragma once
// The printer channel for a printer attached by USB: finds the one present
// USB device interface whose path starts with the printer's vendor and
// product identifiers and opens the two pipe files its driver publishes.
// With two or more such interfaces present it opens neither: the printers
// cannot be told apart, and an update meant for one could reach the other.
// Given a serial, it looks only at the printer of that serial, as if that one
// were the only one attached: the others are neither counted nor opened.
#include "usb/USBCommunication.h"

extern const wchar_t USB_DEVICE_FAMILY_NAME[];  // "TQ-58x"
extern const wchar_t USB_READ_PIPE_SUFFIX[];    // "\PIPE01", bytes from the printer
extern const wchar_t USB_WRITE_PIPE_SUFFIX[];   // "\PIPE00", bytes to the printer

class CUsb580 : public USBCommunication {
public:
    CUsb580() = default;
    // Only the printer whose serial (SerialOfDevicePath, usb/DevicePath.h)
    // equals `serial` without regard to case (SerialsMatch) counts; every
    // other one is passed over unopened. None of that serial: nothing found;
    // two: several, and neither is opened. `serial` may also be the printer's
    // whole device instance id as Device Manager shows it
    // ("USB\VID_1F3C&PID_0D28\SIM0001"; SerialOfInstanceId): the serial in it
    // is compared.
    explicit CUsb580(const CString& serial);
    ~CUsb580() override = default;

    int Open() override;
    void Close() override;

    // 1 when exactly one present interface matches (the printer's prefix,
    // and the serial if one was given) and its pipes opened.
    // Looks at every interface of the list, so that a second printer listed
    // after the first one is seen; any error of the enumeration ends the
    // search with 0, since it could hide a second printer.
    int FindDevice();
    int OpenPipes();

    // How many present interfaces matched in the last search (0 before the
    // first): 2 or more when Open failed because several printers are
    // attached. Counted up to the end of the list, or up to an error.
    int PrintersFound() const { return m_nPrintersFound; }

private:
    // Whether the interface at `path` is one this channel may open.
    bool IsChosen(const wchar_t* path) const;

    int m_nPrintersFound = 0;
    bool m_bBySerial = false;
    CString m_strSerial;
};
