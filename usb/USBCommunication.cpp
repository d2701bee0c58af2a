#include "usb/USBCommunication.h"

#include "framework/Clock.h"
#include "usb/DiscoveryGuards.h"

namespace {

// What differs between the two directions of a transfer.
struct Direction {
    DWORD timeout;
    const wchar_t* startFailed;
    const wchar_t* timedOut;
    const wchar_t* sizeError;
};

// Waits for a pending overlapped transfer on `pipe`. Returns true with the
// transfer's byte count in `count` once it has ended, or false when the time
// ran out. Even then the transfer has ended before this returns: until it
// has, the platform may still write into `overlapped` and into the caller's
// buffer, and the pipe must not be closed under it.
bool WaitForTransfer(HANDLE pipe, OVERLAPPED& overlapped, DWORD timeout, DWORD& count)
{
    if (AfxGetClock().Wait(1, &pipe, timeout) == WAIT_TIMEOUT) {
        // CancelIoEx fails only when the transfer ended meanwhile; the wait
        // below then returns at once.
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &count, TRUE);
        return false;
    }
    // Only the count is judged: a transfer that ended in an error reports
    // fewer bytes than asked for.
    GetOverlappedResult(pipe, &overlapped, &count, TRUE);
    return true;
}

}  // namespace

USBCommunication::USBCommunication()
    : m_hDevInfo(nullptr),
      m_hReadPipe(nullptr),
      m_hWritePipe(nullptr),
      m_pDetailData(nullptr),
      m_dwWriteTimeout(USB_WRITE_TIMEOUT_MS),
      m_dwReadTimeout(USB_READ_TIMEOUT_MS)
{
}

USBCommunication::~USBCommunication()
{
    Release();
}

template <typename Start>
static void Transfer(USBCommunication& channel, HANDLE pipe, DWORD n,
                     const Direction& direction, Start start)
{
    OVERLAPPED overlapped = {};
    DWORD count = 0;
    if (!start(pipe, &count, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING)
            throw CString(direction.startFailed);
        count = 0;
        if (!WaitForTransfer(pipe, overlapped, direction.timeout, count)) {
            channel.Release();
            throw CString(direction.timedOut);
        }
    }
    if (count != n)
        throw CString(direction.sizeError);
}

void USBCommunication::Write(const void* data, DWORD n)
{
    const Direction direction = {m_dwWriteTimeout, USB_WRITE_FAILED,
                                 USB_WRITE_TIMEOUT_ERROR, USB_WRITE_SIZE_ERROR};
    Transfer(*this, m_hWritePipe, n, direction,
             [&](HANDLE pipe, DWORD* count, OVERLAPPED* overlapped) {
                 return WriteFile(pipe, data, n, count, overlapped);
             });
}

void USBCommunication::Read(void* buffer, DWORD n)
{
    const Direction direction = {m_dwReadTimeout, USB_READ_FAILED,
                                 USB_READ_TIMEOUT_ERROR, USB_READ_SIZE_ERROR};
    Transfer(*this, m_hReadPipe, n, direction,
             [&](HANDLE pipe, DWORD* count, OVERLAPPED* overlapped) {
                 return ReadFile(pipe, buffer, n, count, overlapped);
             });
}

void USBCommunication::Release()
{
    CloseAndEmpty<FreeDetailRecord>(m_pDetailData);
    CloseAndEmpty<DestroyDeviceList>(m_hDevInfo);
    CloseAndEmpty<CloseKernelHandle>(m_hReadPipe);
    CloseAndEmpty<CloseKernelHandle>(m_hWritePipe);
}
