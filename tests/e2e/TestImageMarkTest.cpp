// A build that carries the generated test image says so, in its version
// block and in its dialog's caption before anything is clicked; a build with
// a given firmware image shows the plain title. Read from the executable
// itself: this build's kdx-update.exe, or the one named by
// KDX_TOOL_UNDER_TEST (a Unix path) with KDX_TOOL_IS_TEST_IMAGE (0 or 1)
// saying which kind it is, for a build made elsewhere.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/ToolProcess.h"
#include "tests/e2e/ToolWindows.h"
#include "tests/resources/ExpectedTexts.h"
#include "tests/support/Eventually.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "tools/printer-sim/UnixHost.h"
#include "ui/resource.h"

namespace {

constexpr DWORD APPEAR_MS = 30000;
const std::wstring TEST_MARK = L"[TEST IMAGE] ";

std::string Environment(const char* name, const std::string& otherwise)
{
    char value[1024];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : otherwise;
}

std::wstring ToolUnderTest()
{
    return DosPathOfUnixPath(Environment("KDX_TOOL_UNDER_TEST", KDX_UPDATE_EXE));
}

bool IsTestImageBuild()
{
    return Environment("KDX_TOOL_IS_TEST_IMAGE", KDX_FIRMWARE_IS_TEST_IMAGE ? "1" : "0") == "1";
}

class TestImageMark : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = ToolUnderTest();
        ASSERT_FALSE(m_program.empty());
        m_isTestImage = IsTestImageBuild();
    }

    std::wstring m_program;
    bool m_isTestImage = false;
};

TEST_F(TestImageMark, TheVersionBlockSaysWhetherTheImageIsTheTestImage)
{
    DWORD size = GetFileVersionInfoSizeW(m_program.c_str(), nullptr);
    ASSERT_NE(size, 0u) << "no version block";
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(m_program.c_str(), 0, size, block.data()));
    auto text = [&](const wchar_t* name) -> std::wstring {
        void* data = nullptr;
        UINT length = 0;
        std::wstring path = std::wstring(L"\\StringFileInfo\\041103a4\\") + name;
        if (!VerQueryValueW(block.data(), path.c_str(), &data, &length) || !data)
            return L"<missing>";
        return static_cast<const wchar_t*>(data);
    };
    void* fixedData = nullptr;
    UINT fixedLength = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &fixedData, &fixedLength));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixedData);

    if (m_isTestImage) {
        EXPECT_EQ(fixed->dwFileFlags, static_cast<DWORD>(VS_FF_PRIVATEBUILD));
        EXPECT_EQ(text(L"FileDescription"), TEST_MARK + kToolTitle);
        EXPECT_NE(text(L"PrivateBuild").find(L"TEST firmware image"), std::wstring::npos);
    } else {
        EXPECT_EQ(fixed->dwFileFlags, 0u);
        EXPECT_EQ(text(L"FileDescription"), kToolTitle);
        EXPECT_EQ(text(L"PrivateBuild"), L"<missing>");
    }
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(text(L"ProductName"), kToolTitle);
}

TEST_F(TestImageMark, TheDialogShowsItInItsCaptionBeforeAnyClick)
{
    char display[64];
    ASSERT_NE(GetEnvironmentVariableA("DISPLAY", display, sizeof(display)), 0u)
        << "the tool's dialog needs an X display (DISPLAY)";
    SimulatedPrinter::RemoveAll();  // no printer: nothing to click
    ToolProcess tool(m_program);
    ASSERT_TRUE(tool.Started());
    HWND dialog = nullptr;
    ASSERT_TRUE(Eventually([&] { return (dialog = FindDialog(tool.Id())) != nullptr; },
                           APPEAR_MS));
    HWND label = GetDlgItem(dialog, IDC_VERSION_LABEL);
    ASSERT_TRUE(Eventually([&] { return WindowText(label) != L"Version x.xx"; }, APPEAR_MS));

    EXPECT_EQ(WindowText(dialog), m_isTestImage ? TEST_MARK + kToolTitle : kToolTitle);
    EXPECT_EQ(WindowText(label), L"Version 1.01");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_START_BUTTON)));
}

}  // namespace
