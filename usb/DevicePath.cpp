#include "usb/DevicePath.h"

#include <wchar.h>

namespace {

// How a printer's device instance id begins: the printer's vendor and
// product ids as in its interface paths (USB_DEVICE_PATH_PREFIX,
// usb/PrinterInterfaces.h), as the instance id writes them.
const wchar_t USB_INSTANCE_ID_PREFIX[] = L"USB\\VID_1F3C&PID_0D28\\";
constexpr int USB_INSTANCE_ID_PREFIX_LENGTH = 22;
static_assert(sizeof(USB_INSTANCE_ID_PREFIX) / sizeof(wchar_t) - 1 ==
                  USB_INSTANCE_ID_PREFIX_LENGTH,
              "prefix length");

}  // namespace

CString SerialOfDevicePath(const CString& path)
{
    // "\\?\usb#vid_1f3c&pid_0d28#SERIAL#{guid}": the third part of four.
    const wchar_t* text = path.GetString();
    const wchar_t* first = wcschr(text, L'#');
    const wchar_t* second = first ? wcschr(first + 1, L'#') : nullptr;
    const wchar_t* third = second ? wcschr(second + 1, L'#') : nullptr;
    if (!third)
        return CString();
    return CString(second + 1, static_cast<int>(third - second - 1));
}

bool SerialsMatch(const CString& a, const CString& b)
{
    return CompareStringOrdinal(a, a.GetLength(), b, b.GetLength(), TRUE) == CSTR_EQUAL;
}

CString SerialOfInstanceId(const CString& asked)
{
    const wchar_t* text = asked.GetString();
    const wchar_t* last = wcsrchr(text, L'\\');
    const int prefixLength = last ? static_cast<int>(last + 1 - text) : 0;
    if (prefixLength != USB_INSTANCE_ID_PREFIX_LENGTH || !last[1] ||
        CompareStringOrdinal(text, prefixLength, USB_INSTANCE_ID_PREFIX,
                             USB_INSTANCE_ID_PREFIX_LENGTH, TRUE) != CSTR_EQUAL)
        return asked;
    return CString(last + 1);
}
