#pragma once
// BeginPaint for the guard's lifetime, EndPaint when it ends.
#include <windows.h>

class CPaintGuard {
public:
    explicit CPaintGuard(HWND hwnd) : m_hWnd(hwnd), m_hDC(BeginPaint(hwnd, &m_paint)) {}
    ~CPaintGuard() { EndPaint(m_hWnd, &m_paint); }
    HDC dc() const { return m_hDC; }
    CPaintGuard(const CPaintGuard&) = delete;
    CPaintGuard& operator=(const CPaintGuard&) = delete;

private:
    HWND m_hWnd;
    PAINTSTRUCT m_paint;
    HDC m_hDC;
};
