#include "engine/PrinterConversation.h"

#include "engine/PrinterTasks.h"

const wchar_t PRINTER_LOCK_NAME[] = L"Global\\KDX-T36 Firmware Update Printer";

// For now only the process's critical section; the machine-wide mutex
// comes next.
CPrinterConversation::CPrinterConversation() : m_bHeld(true), m_hMutex(nullptr)
{
    EnterCriticalSection(&PrinterConversationLock());
}

CPrinterConversation::CPrinterConversation(DWORD) : CPrinterConversation() {}

CPrinterConversation::~CPrinterConversation()
{
    if (m_bHeld)
        LeaveCriticalSection(&PrinterConversationLock());
}
