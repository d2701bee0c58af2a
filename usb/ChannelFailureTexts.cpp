// The texts a channel throws when a transfer fails, apart from the channel
// code so that a test channel can throw exactly the same ones.
#include "usb/USBCommunication.h"

const wchar_t USB_WRITE_FAILED[] = L"Usb Write Failed\r\n";
const wchar_t USB_READ_FAILED[] = L"Usb Read Failed\r\n";
const wchar_t USB_WRITE_TIMEOUT_ERROR[] = L"USB write time out Error !!";
const wchar_t USB_READ_TIMEOUT_ERROR[] = L"USB read time out Error !!";
const wchar_t USB_WRITE_SIZE_ERROR[] = L"Usb Write Size Error\r\n";
const wchar_t USB_READ_SIZE_ERROR[] = L"Usb Read Size Error\r\n";
