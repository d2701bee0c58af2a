#pragma once
// A button control: nothing but its handle; each call is one call to the
// system for that handle.
#include <windows.h>

class CButton {
public:
    CButton() : m_hWnd(nullptr) {}

    BOOL EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    UINT GetState() const { return static_cast<UINT>(::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0)); }

    HWND m_hWnd;
};
