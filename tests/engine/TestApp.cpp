/*
 * Passes message boxes from the threads that raise them to the test: a locked list keeps the
 * records, one event announces a box, another lets its thread return.
 */
#include "tests/engine/TestApp.h"

TestApp testApp;

TestApp::TestApp()
    : m_released(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_shown(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    InitializeCriticalSection(&m_lock);
}

TestApp::~TestApp()
{
    CloseHandle(m_released);
    CloseHandle(m_shown);
    DeleteCriticalSection(&m_lock);
}

int TestApp::DoMessageBox(const wchar_t* prompt, UINT type, UINT)
{
    EnterCriticalSection(&m_lock);
    m_boxes.push_back({prompt ? prompt : L"", type, GetCurrentThreadId()});
    LeaveCriticalSection(&m_lock);
    // Set only after the record is stored, so a test woken by WaitForBox() finds it in Boxes().
    SetEvent(m_shown);
    // Waits outside the lock; otherwise Boxes() and ClearBoxes() would block while a box is held.
    WaitForSingleObject(m_released, INFINITE);
    return IDOK;
}

std::vector<ShownBox> TestApp::Boxes()
{
    EnterCriticalSection(&m_lock);
    std::vector<ShownBox> copy = m_boxes;
    LeaveCriticalSection(&m_lock);
    return copy;
}

void TestApp::ClearBoxes()
{
    EnterCriticalSection(&m_lock);
    m_boxes.clear();
    LeaveCriticalSection(&m_lock);
    ResetEvent(m_shown);
}

void TestApp::HoldBoxes() { ResetEvent(m_released); }
void TestApp::ReleaseBoxes() { SetEvent(m_released); }
// Stays true after the box has closed, until ClearBoxes().
bool TestApp::WaitForBox(DWORD timeoutMs)
{
    return WaitForSingleObject(m_shown, timeoutMs) == WAIT_OBJECT_0;
}
