#include "framework/CWnd.h"

namespace {

// Window objects that exist, so that a worker holding a pointer to one can
// tell whether it may still read its handle. Never torn down: workers may
// still post while the process exits.
struct WindowRegistry {
    CRITICAL_SECTION lock;
    CWnd* live[64] = {};

    WindowRegistry() { InitializeCriticalSection(&lock); }

    static WindowRegistry& Get()
    {
        static WindowRegistry* registry = new WindowRegistry;  // never destroyed
        return *registry;
    }
};

class RegistryLock {
public:
    explicit RegistryLock(WindowRegistry& r) : m_registry(r) { EnterCriticalSection(&r.lock); }
    ~RegistryLock() { LeaveCriticalSection(&m_registry.lock); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    WindowRegistry& m_registry;
};

}  // namespace

CWnd::CWnd() : m_hWnd(nullptr)
{
    WindowRegistry& r = WindowRegistry::Get();
    RegistryLock guard(r);
    for (CWnd*& slot : r.live) {
        if (!slot) {
            slot = this;
            return;
        }
    }
    // More window objects than the program ever makes: posts to this one
    // are simply not delivered.
}

CWnd::~CWnd()
{
    WindowRegistry& r = WindowRegistry::Get();
    RegistryLock guard(r);
    for (CWnd*& slot : r.live) {
        if (slot == this)
            slot = nullptr;
    }
}

BOOL AfxPostMessage(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND target = nullptr;
    {
        WindowRegistry& r = WindowRegistry::Get();
        RegistryLock guard(r);
        for (CWnd* slot : r.live) {
            if (slot && slot == wnd) {
                target = wnd->m_hWnd;
                break;
            }
        }
    }
    return target ? PostMessageW(target, message, wParam, lParam) : FALSE;
}
