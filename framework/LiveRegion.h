#pragma once
// CLiveRegion: makes one control a live region for screen readers, so that a
// change of its text is read out although the control never has the focus
// (Narrator and others announce changes away from the focus only for a live
// region).
//
// Mark annotates the control as an assertive live region through the
// accessibility property services of oleacc.dll, which is loaded from the
// system folder only. What the mark takes (the library, COM on this thread,
// the services object) is held until the control is destroyed or Release is
// called, whichever comes first; then the mark is cleared and everything is
// released, in that one place. Where oleacc is missing or the system refuses
// the mark (Windows before 8 knows no live regions; Wine answers E_NOTIMPL),
// nothing is held and the control stays as it was.
//
// Interface thread only: the control must belong to the calling thread, and
// Mark initialises COM there (a single-threaded apartment, which the thread's
// message loop serves) for as long as the mark is held.
#include <windows.h>

struct IAccPropServices;

class CLiveRegion {
public:
    CLiveRegion() = default;
    ~CLiveRegion() { Release(); }
    CLiveRegion(const CLiveRegion&) = delete;
    CLiveRegion& operator=(const CLiveRegion&) = delete;

    // Makes `control` the region (releasing a mark held before) and marks it
    // assertive. The HRESULT of the step that failed, S_OK when marked.
    HRESULT Mark(HWND control);
    // Tells screen readers that the region's text has changed
    // (EVENT_OBJECT_LIVEREGIONCHANGED on its client object). Raised whether
    // or not the mark took, and only after the new text is in the control:
    // a screen reader reads the text when the event reaches it.
    void Announce() const;
    // Clears the mark, releases what it holds and forgets the control;
    // harmless when nothing is held.
    void Release();

private:
    // Takes the library, COM and the services object, then annotates.
    HRESULT Hold(HWND control);
    // Releases at the control's WM_NCDESTROY, while its window still exists.
    static LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR self);

    HWND m_hControl = nullptr;   // the region; kept for Announce even unmarked
    HMODULE m_hOleacc = nullptr;
    bool m_bComInitialized = false;  // CoUninitialize is owed
    IAccPropServices* m_pServices = nullptr;
    bool m_bSubclassed = false;
};
