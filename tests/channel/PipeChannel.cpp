#include "tests/channel/PipeChannel.h"

namespace {

HANDLE OpenClientEnd(const std::wstring& name, DWORD access)
{
    HANDLE pipe = CreateFileW(name.c_str(), access, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

}  // namespace

int PipeChannel::Open()
{
    m_hWritePipe = OpenClientEnd(m_printer.ToPrinterName(), GENERIC_WRITE);
    m_hReadPipe = OpenClientEnd(m_printer.FromPrinterName(), GENERIC_READ);
    HDEVINFO list = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    m_hDevInfo = list == INVALID_HANDLE_VALUE ? nullptr : list;
    m_pDetailData = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)));
    if (m_hWritePipe && m_hReadPipe && m_hDevInfo && m_pDetailData)
        return 1;
    Release();
    return 0;
}
