#pragma once
// A progress bar control: nothing but its handle; each call sends the bar
// one message.
#include <windows.h>
#include <commctrl.h>

class CProgressCtrl {
public:
    CProgressCtrl() : m_hWnd(nullptr) {}

    void GetRange(int& lower, int& upper) const
    {
        PBRANGE range = {0, 0};
        ::SendMessageW(m_hWnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
        lower = range.iLow;
        upper = range.iHigh;
    }
    void SetRange32(int lower, int upper) { ::SendMessageW(m_hWnd, PBM_SETRANGE32, lower, upper); }
    // Returns the previous position.
    int SetPos(int position)
    {
        return static_cast<int>(::SendMessageW(m_hWnd, PBM_SETPOS, position, 0));
    }
    int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }

    HWND m_hWnd;
};
