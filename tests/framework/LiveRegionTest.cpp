// CLiveRegion on a real edit control: the mark takes oleacc from the system
// folder and COM on this thread, and gives COM back on every path out (a
// refused mark at once, a held one when the control is destroyed), leaving
// alone a COM initialisation that was there before. A program of its own,
// so that nothing else in the process has loaded oleacc or COM, with an
// oleacc.dll of its own beside it that must never be loaded. (Whether
// oleacc leaves the process is COM's affair: COM keeps the servers that it
// loaded, Wine's until the process ends.)
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <string>

#include "framework/LiveRegion.h"

namespace {

// An edit control of this thread, destroyed with the guard.
class EditControl {
public:
    EditControl()
        : m_hWnd(CreateWindowExW(0, L"EDIT", L"message", WS_POPUP | ES_MULTILINE | ES_READONLY, 0,
                                 0, 200, 100, nullptr, nullptr, nullptr, nullptr))
    {
    }
    ~EditControl() { Destroy(); }
    EditControl(const EditControl&) = delete;
    EditControl& operator=(const EditControl&) = delete;

    HWND Get() const { return m_hWnd; }
    void Destroy()
    {
        if (m_hWnd)
            DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }

private:
    HWND m_hWnd;
};

bool OleaccLoaded() { return GetModuleHandleW(L"oleacc.dll") != nullptr; }

// Whether this thread has COM initialised (by anyone): a fresh
// initialisation answers S_OK, one on top of another S_FALSE or
// RPC_E_CHANGED_MODE.
bool ComInitialized()
{
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result))
        CoUninitialize();
    return result != S_OK;
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

// The oleacc.dll planted beside this program.
std::wstring PlantedPath()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring planted = path;
    return planted.substr(0, planted.rfind(L'\\') + 1) + L"oleacc.dll";
}

std::wstring OleaccPath()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(GetModuleHandleW(L"oleacc.dll"), path, MAX_PATH);
    return path;
}

// S_OK on Windows 8 and later; E_NOTIMPL where the system has the services
// but cannot annotate (Wine). Anything else means that the library, COM or
// the services object failed, or the object was not the system's oleacc.
::testing::AssertionResult MarkedOrRefusedBySystem(HRESULT result)
{
    if (result == S_OK || result == E_NOTIMPL)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Mark answered 0x" << std::hex << result;
}

// The one oleacc of the process, if any, is the system folder's: COM's load
// of the registered server found the module that the mark had loaded.
::testing::AssertionResult NoOleaccButTheSystems()
{
    if (!OleaccLoaded() || OleaccPath().rfind(SystemFolder() + L"\\", 0) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "oleacc is loaded from elsewhere";
}

TEST(LiveRegion, AMarkUsesTheSystemOleaccAndGivesBackComWhenRefusedOrWhenItsControlGoes)
{
    ASSERT_FALSE(OleaccLoaded());
    ASSERT_FALSE(ComInitialized());
    ASSERT_NE(GetFileAttributesW(PlantedPath().c_str()), INVALID_FILE_ATTRIBUTES)
        << "no planted oleacc.dll beside the test";
    EditControl edit;
    ASSERT_NE(edit.Get(), nullptr);
    {
        CLiveRegion region;
        const HRESULT result = region.Mark(edit.Get());
        RecordProperty("mark_result", std::to_string(static_cast<unsigned long>(result)));
        ASSERT_TRUE(MarkedOrRefusedBySystem(result));
        EXPECT_EQ(GetModuleHandleW(PlantedPath().c_str()), nullptr) << "the planted copy was loaded";
        EXPECT_TRUE(NoOleaccButTheSystems());
        if (result == S_OK) {
            EXPECT_TRUE(ComInitialized()) << "a held mark holds COM";
            edit.Destroy();
        }
        // A refused mark holds nothing; a held one is given back with its
        // control, before the region object goes.
        EXPECT_FALSE(ComInitialized()) << "COM stays initialised on the thread";
        region.Announce();  // with or without its control: harmless
    }
    EXPECT_FALSE(ComInitialized());
}

TEST(LiveRegion, AMarkLeavesTheThreadsOwnComInitialisationInPlace)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EditControl edit;
    {
        CLiveRegion region;
        EXPECT_TRUE(MarkedOrRefusedBySystem(region.Mark(edit.Get())));
        region.Release();
    }
    // Still the thread's own multithreaded apartment.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    EXPECT_FALSE(ComInitialized());
}

}  // namespace
