#pragma once
// The printer channel for a printer attached by USB: finds the first present
// USB device interface whose path starts with the printer's vendor and
// product identifiers and opens the two pipe files its driver publishes.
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

    int FindDevice();
    int OpenPipes();
};
