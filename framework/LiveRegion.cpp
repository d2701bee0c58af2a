#include "framework/LiveRegion.h"

#include <commctrl.h>
#include <oleacc.h>

namespace {

// MinGW's headers lack the property and give the event only to a build for
// Windows 8 and later.
constexpr DWORD LIVE_REGION_CHANGED_EVENT = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
// The UI Automation property LiveSetting, which direct annotation accepts
// in place of an MSAA property.
constexpr GUID LIVE_SETTING_PROPERTY = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG LIVE_SETTING_ASSERTIVE = 2;  // Off 0, Polite 1, Assertive 2
// CLSID_AccPropServices and IID_IAccPropServices, written out: MinGW's uuid
// library would bring along thousands of other ids with them.
constexpr CLSID ACC_PROP_SERVICES_CLASS = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID ACC_PROP_SERVICES_INTERFACE = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};

constexpr UINT_PTR SUBCLASS_ID = 1;

}  // namespace

HRESULT CLiveRegion::Mark(HWND control)
{
    Release();
    const HRESULT result = Hold(control);
    if (FAILED(result))
        Release();
    m_hControl = control;
    return result;
}

HRESULT CLiveRegion::Hold(HWND control)
{
    m_hControl = control;
    // Never the copy that a bare name could find beside the program. Loaded
    // before COM looks for the class, so that COM's load of the registered
    // server finds this module already there.
    m_hOleacc = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m_hOleacc)
        return HRESULT_FROM_WIN32(GetLastError());

    // CoCreateInstance is the documented way to the services (a DLL's
    // DllGetClassObject is COM's to call, not ours), and it needs COM on the
    // thread. A single-threaded apartment suits the interface thread, whose
    // message loop serves it; a thread that is a multithreaded apartment
    // already serves as well (the class is registered for both kinds), and
    // that initialisation is not ours to undo.
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result))
        m_bComInitialized = true;
    else if (result != RPC_E_CHANGED_MODE)
        return result;
    result = CoCreateInstance(ACC_PROP_SERVICES_CLASS, nullptr, CLSCTX_INPROC_SERVER,
                              ACC_PROP_SERVICES_INTERFACE, reinterpret_cast<void**>(&m_pServices));
    if (FAILED(result))
        return result;

    if (!SetWindowSubclass(control, ControlProc, SUBCLASS_ID, reinterpret_cast<DWORD_PTR>(this)))
        return E_FAIL;
    m_bSubclassed = true;

    VARIANT assertive = {};  // VT_EMPTY, as VariantInit leaves it
    assertive.vt = VT_I4;
    assertive.lVal = LIVE_SETTING_ASSERTIVE;
    return m_pServices->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                    LIVE_SETTING_PROPERTY, assertive);
}

void CLiveRegion::Announce() const
{
    if (m_hControl)
        NotifyWinEvent(LIVE_REGION_CHANGED_EVENT, m_hControl, OBJID_CLIENT, CHILDID_SELF);
}

void CLiveRegion::Release()
{
    if (m_bSubclassed) {
        RemoveWindowSubclass(m_hControl, ControlProc, SUBCLASS_ID);
        m_bSubclassed = false;
    }
    if (m_pServices) {
        // Clearing frees what the system keeps for the mark; clearing a
        // property that was never set succeeds. A failure leaves nothing to
        // do here: the control goes, or has gone, with its window.
        MSAAPROPID props[] = {LIVE_SETTING_PROPERTY};
        if (m_hControl)
            m_pServices->ClearHwndProps(m_hControl, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                        props, 1);
        m_pServices->Release();
        m_pServices = nullptr;
    }
    if (m_bComInitialized) {
        CoUninitialize();
        m_bComInitialized = false;
    }
    if (m_hOleacc) {
        FreeLibrary(m_hOleacc);
        m_hOleacc = nullptr;
    }
    m_hControl = nullptr;
}

LRESULT CALLBACK CLiveRegion::ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR self)
{
    if (message == WM_NCDESTROY)
        reinterpret_cast<CLiveRegion*>(self)->Release();
    return DefSubclassProc(hwnd, message, wParam, lParam);
}
