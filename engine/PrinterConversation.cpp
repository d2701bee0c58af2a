#include "engine/PrinterConversation.h"

#include <sddl.h>

#include "engine/PrinterTasks.h"
#include "framework/Clock.h"

const wchar_t PRINTER_LOCK_NAME[] = L"Global\\KDX-T36 Firmware Update Printer";

namespace {

// Everyone (every logged-on user, elevated or not) and SYSTEM may wait on
// the lock and release it; only its creator's owner rights go further. The
// low mandatory label with no-write-up lets a copy at any integrity level
// in, whatever the integrity of the copy that created it: waiting and
// releasing are not writes.
constexpr wchar_t PRINTER_LOCK_SDDL[] =
    L"D:(A;;0x00100001;;;WD)(A;;0x00100001;;;SY)S:(ML;;NW;;;LW)";
// Only what waiting and releasing need: asking for more (CreateMutexW asks
// for MUTEX_ALL_ACCESS) would be refused on a lock that another user
// created.
constexpr DWORD PRINTER_LOCK_ACCESS = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// Opens the machine-wide lock, creating it when no copy holds it yet.
HANDLE OpenPrinterLock()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(PRINTER_LOCK_SDDL, SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        descriptor = nullptr;  // then the default: the lock is still exclusive
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    HANDLE mutex = CreateMutexExW(&attributes, PRINTER_LOCK_NAME, 0, PRINTER_LOCK_ACCESS);
    if (descriptor)
        LocalFree(descriptor);
    return mutex;
}

// Takes the lock within `timeoutMs`. A lock whose holder died holding it is
// released by the system and handed over as abandoned: its conversation is
// over, so this one may begin.
bool TakePrinterLock(HANDLE mutex, DWORD timeoutMs)
{
    const DWORD woke = AfxGetClock().Wait(1, &mutex, timeoutMs);
    return woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED;
}

}  // namespace

CPrinterConversation::CPrinterConversation() : CPrinterConversation(INFINITE) {}

CPrinterConversation::CPrinterConversation(DWORD timeoutMs) : m_bHeld(false)
{
    // The machine-wide lock first: whoever holds it is the only one that
    // can hold the critical section for long, so the time-out covers the
    // whole wait, and every thread takes the two in the same order.
    m_hMutex.Reset(OpenPrinterLock());
    if (m_hMutex.Get() && !TakePrinterLock(m_hMutex.Get(), timeoutMs))
        m_hMutex.Reset();
    // A caller that can give up does, also when the lock cannot be had at
    // all. One that cannot (a task) keeps at least the process's own lock
    // where the machine-wide one cannot be opened or waited on (another
    // program has taken its name): the other workers of this copy are still
    // kept out.
    if (!m_hMutex.Get() && timeoutMs != INFINITE)
        return;
    EnterCriticalSection(&PrinterConversationLock());
    m_bHeld = true;
}

CPrinterConversation::~CPrinterConversation()
{
    if (!m_bHeld)
        return;
    LeaveCriticalSection(&PrinterConversationLock());
    if (m_hMutex.Get())
        ReleaseMutex(m_hMutex.Get());
    // The handle is closed by its guard.
}
