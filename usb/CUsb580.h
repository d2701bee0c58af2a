#pragma once
// The printer channel for a printer attached by USB: finds the one present
// USB device interface whose path starts with the printer's vendor and
// product identifiers and opens the two pipe files its driver publishes.
// With two or more such interfaces present it opens neither: the printers
// cannot be told apart, and an update meant for one could reach the other.
#include "usb/USBCommunication.h"

extern const wchar_t USB_DEVICE_PATH_PREFIX[];  // "\\?\usb#vid_1f3c&pid_0d28#"
extern const wchar_t USB_DEVICE_FAMILY_NAME[];  // "TQ-58x"
extern const wchar_t USB_READ_PIPE_SUFFIX[];    // "\PIPE01", bytes from the printer
extern const wchar_t USB_WRITE_PIPE_SUFFIX[];   // "\PIPE00", bytes to the printer

class CUsb580 : public USBCommunication {
public:
    CUsb580() = default;
    ~CUsb580() override = default;

    int Open() override;
    void Close() override;

    // 1 when exactly one present interface matches and its pipes opened.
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
    int m_nPrintersFound = 0;
};
