#pragma once
// A channel whose Open connects to a printer double instead of finding a USB
// printer. It holds what an open USB channel holds, a device list and a
// detail record included, so that releasing it gives back the same things.
#include "usb/USBCommunication.h"
#include "tests/channel/PrinterDouble.h"

class PipeChannel : public USBCommunication {
public:
    explicit PipeChannel(const PrinterDouble& printer) : m_printer(printer) {}

    int Open() override;
    void Close() override { Release(); }

private:
    const PrinterDouble& m_printer;
};

// What one open channel holds, to show that a call left it as it was.
struct HeldResources {
    HDEVINFO devInfo;
    HANDLE readPipe;
    HANDLE writePipe;
    PSP_DEVICE_INTERFACE_DETAIL_DATA_W detailData;

    static HeldResources Of(const USBCommunication& channel)
    {
        return {channel.m_hDevInfo, channel.m_hReadPipe, channel.m_hWritePipe,
                channel.m_pDetailData};
    }
    bool operator==(const HeldResources& other) const
    {
        return devInfo == other.devInfo && readPipe == other.readPipe
               && writePipe == other.writePipe && detailData == other.detailData;
    }
    bool IsEmpty() const { return *this == HeldResources{}; }
};
