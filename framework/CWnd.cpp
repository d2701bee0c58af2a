/*
 * Ties C++ objects to window handles, dispatches window messages to member handlers through
 * chained tables, and lets other threads post to a window by object pointer. Construction and
 * destruction add and remove each object in one list, whose lock also covers handle changes, so a
 * lookup and the post after it see the same state. OnWndMsg searches the map from the virtual
 * GetMessageMap, then its bases, and calls the match by its signature code.
 */
#include "framework/CWnd.h"

#include <atomic>

#include "framework/LiveObjects.h"

namespace {

constexpr DWORD REFUSED_POST_RETRY_MS = 10;

std::atomic<AFX_POST_FUNCTION> g_postFunction{&PostMessageW};

// Window objects that exist.
LiveObjects<CWnd>& LiveWindows()
{
    static LiveObjects<CWnd>* windows = new LiveObjects<CWnd>;  // never destroyed
    return *windows;
}

}  // namespace

CWnd::CWnd() : m_hWnd(nullptr), m_pNextLive(nullptr), m_pDefaultRequested(nullptr)
{
    LiveObjects<CWnd>& live = LiveWindows();
    CLockGuard guard(live.lock);
    live.Add(this);
}

// Waits for a post in progress through this object, since posting holds the same lock. The window
// itself is not destroyed here.
CWnd::~CWnd()
{
    LiveObjects<CWnd>& live = LiveWindows();
    CLockGuard guard(live.lock);
    live.Remove(this);
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::Attach(HWND hwnd)
{
    CLockGuard guard(LiveWindows().lock);
    m_hWnd = hwnd;
}

void CWnd::Detach()
{
    CLockGuard guard(LiveWindows().lock);
    m_hWnd = nullptr;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig_end, {}}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

bool Matches(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam)
{
    if (entry.nMessage != message)
        return false;
    if (message != WM_COMMAND)
        return true;
    // WM_COMMAND packs two values: wParam 0x03000005 matches only an entry with nCode 0x0300 and
    // nID 5.
    return entry.nCode == HIWORD(wParam) && entry.nID == LOWORD(wParam);
}

const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // Tables end at the AfxSig_end entry, not at a zero message. An earlier match wins, so a
        // derived class's entry hides its base's.
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
            if (Matches(*entry, message, wParam))
                return entry;
        }
    }
    return nullptr;
}

}  // namespace

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const AFX_MSGMAP_ENTRY* entry = FindEntry(GetMessageMap(), message, wParam);
    if (!entry)
        return FALSE;

    // Handlers may be re-entered (a handler that sends a message); each
    // level has its own request for default handling.
    bool defaultRequested = false;
    bool* outer = m_pDefaultRequested;
    m_pDefaultRequested = &defaultRequested;

    LRESULT value = 0;
    switch (entry->nSig) {
    case AfxSig_v_v:
        (this->*entry->pfn.v_v)();
        break;
    case AfxSig_l_wl:
        value = (this->*entry->pfn.l_wl)(wParam, lParam);
        break;
    case AfxSig_h_v:
        value = reinterpret_cast<LRESULT>((this->*entry->pfn.h_v)());
        break;
    case AfxSig_end:
        break;
    }

    // Back to the outer handler's flag, or null at the outermost level; otherwise the pointer
    // would outlive this frame's local.
    m_pDefaultRequested = outer;
    if (defaultRequested)
        return FALSE;
    *result = value;
    return TRUE;
}

void CWnd::Default()
{
    // Null outside a handler, where the call does nothing.
    if (m_pDefaultRequested)
        *m_pDefaultRequested = true;
}

HWND AfxGetSafeHwnd(CWnd* wnd)
{
    if (!wnd)
        return nullptr;
    LiveObjects<CWnd>& live = LiveWindows();
    CLockGuard guard(live.lock);
    // Membership is tested by address alone, so a pointer to a deleted object is not dereferenced.
    return live.Contains(wnd) ? wnd->m_hWnd : nullptr;
}

BOOL AfxPostMessage(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!wnd)
        return FALSE;
    LiveObjects<CWnd>& live = LiveWindows();
    // Posted under the lock: the interface thread detaches the handle under
    // it when the window is destroyed, so a post never reaches a handle that
    // has been given up (and perhaps reused). Posting does not wait.
    CLockGuard guard(live.lock);
    HWND target = live.Contains(wnd) ? wnd->m_hWnd : nullptr;
    return target ? g_postFunction.load()(target, message, wParam, lParam) : FALSE;
}

BOOL AfxPostMessageUntilTaken(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    while (!AfxPostMessage(wnd, message, wParam, lParam)) {
        // A failed post does not say why. A deleted or detached object yields a null handle here,
        // which ends the loop.
        if (!IsWindow(AfxGetSafeHwnd(wnd)))
            return FALSE;
        // Sleeps with the list's lock released, so the window's thread can still detach.
        Sleep(REFUSED_POST_RETRY_MS);
    }
    return TRUE;
}

AFX_POST_FUNCTION AfxSetPostFunction(AFX_POST_FUNCTION post)
{
    // Null restores PostMessageW.
    return g_postFunction.exchange(post ? post : &PostMessageW);
}
