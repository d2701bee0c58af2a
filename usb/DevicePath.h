#pragma once
// What a printer's USB device interface path says of it.
#include "framework/CString.h"

// The serial number in a USB device interface path (the part after the
// vendor and product ids, "\\?\usb#vid_1f3c&pid_0d28#SERIAL#{...}"); for a
// device without one, the instance id that Windows made up in its place.
// Empty when the path has no such part.
CString SerialOfDevicePath(const CString& path);

// Whether two serials name the same printer: equal without regard to case,
// since Windows writes a serial in capitals in the device instance id
// ("USB\VID_1F3C&PID_0D28\SIM0001") and may write it in small letters in
// the interface path.
bool SerialsMatch(const CString& a, const CString& b);

// The serial that a serial asked for names: the serial itself, or, for the
// whole device instance id of a printer as Device Manager shows it
// ("USB\VID_1F3C&PID_0D28\SIM0001": the printer's vendor and product ids,
// compared without case, and the serial after the last backslash), that
// serial. The instance id of another device stays as it is, and so names no
// printer: a serial has no backslash in it.
CString SerialOfInstanceId(const CString& asked);
