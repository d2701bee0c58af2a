#pragma once
// One conversation with the printer at a time. The printer cannot tell two
// conversations apart, and a copy of the tool in another session (another
// user, a remote desktop, a deployment run as SYSTEM) or an unattended run
// talks to the same printer, so the guard holds two locks: this process's
// critical section (PrinterConversationLock in PrinterTasks.h) and a
// machine-wide named mutex that every user and SYSTEM may take.
//
// Both may be taken again by the thread that holds them: the update holds
// the guard around its whole update and its tasks take it again inside.
#include <windows.h>

#include "framework/ScopedHandle.h"

// The machine-wide lock's name, in the Global\ namespace.
extern const wchar_t PRINTER_LOCK_NAME[];

class CPrinterConversation {
public:
    // Waits as long as it takes for both locks, the machine-wide one first.
    // A lock left behind by a process that died holding it is taken over.
    // Where the machine-wide lock cannot be opened at all (its name taken
    // by an object that is not ours), holds the critical section alone.
    CPrinterConversation();
    // Waits at most `timeoutMs` for the machine-wide lock (INFINITE: as the
    // constructor above); Held() tells whether it was had. The critical
    // section is taken only with it, and is then never held for long by
    // another thread, since every holder holds the machine-wide lock too.
    explicit CPrinterConversation(DWORD timeoutMs);
    ~CPrinterConversation();
    CPrinterConversation(const CPrinterConversation&) = delete;
    CPrinterConversation& operator=(const CPrinterConversation&) = delete;

    bool Held() const { return m_bHeld; }

private:
    bool m_bHeld;
    CKernelHandle m_hMutex;  // empty when the machine-wide lock is not held
};
