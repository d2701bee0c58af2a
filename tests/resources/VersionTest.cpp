// The version block, read from the file as the dialog reads its own.
#include "ExpectedTexts.h"
#include "ResourceModule.h"

#include <gtest/gtest.h>

namespace {

class VersionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::wstring path = ResourceModule::path();
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        ASSERT_NE(size, 0u) << "no version block";
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, m_block.data()));
    }

    // A value of the block, or null when it is missing.
    const void* value(const std::wstring& subBlock, UINT* length = nullptr)
    {
        void* data = nullptr;
        UINT size = 0;
        if (!VerQueryValueW(m_block.data(), subBlock.c_str(), &data, &size)) return nullptr;
        if (length) *length = size;
        return data;
    }

    std::wstring text(const wchar_t* name)
    {
        auto* data = static_cast<const wchar_t*>(value(L"\\StringFileInfo\\041103a4\\" + std::wstring(name)));
        return data ? data : L"<missing>";
    }

    std::vector<uint8_t> m_block;
};

TEST_F(VersionTest, FixedPartIsReleaseApplicationOneZeroOneZero)
{
    UINT length = 0;
    auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value(L"\\", &length));
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // 1.0.1.0: the dialog's label shows it as "Version 1.01".
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    // A build without a given image is marked as a private build.
    EXPECT_EQ(fixed->dwFileFlags, KDX_FIRMWARE_IS_TEST_IMAGE ? 0x8u : 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x4u);
    EXPECT_EQ(fixed->dwFileType, 0x1u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
}

TEST_F(VersionTest, TranslationIsJapaneseCodePage932Only)
{
    UINT length = 0;
    auto* words = static_cast<const WORD*>(value(L"\\VarFileInfo\\Translation", &length));
    ASSERT_NE(words, nullptr);
    ASSERT_EQ(length, 2 * sizeof(WORD));
    EXPECT_EQ(words[0], 0x0411);
    EXPECT_EQ(words[1], 0x03A4);
}

TEST_F(VersionTest, StringsNameTheToolAndItsVersion)
{
    EXPECT_EQ(text(L"FileDescription"),
              (KDX_FIRMWARE_IS_TEST_IMAGE ? std::wstring(L"[TEST IMAGE] ") : std::wstring()) +
                  kToolTitle);
    EXPECT_EQ(text(L"ProductName"), kToolTitle);
    EXPECT_EQ(text(L"FileVersion"), L"1.0.1.0");
    EXPECT_EQ(text(L"ProductVersion"), L"1.0.1.0");
    EXPECT_EQ(text(L"InternalName"), L"kdx-update");
    EXPECT_EQ(text(L"OriginalFilename"), L"kdx-update.exe");
    for (const wchar_t* name : {L"CompanyName", L"LegalCopyright"}) {
        std::wstring value = text(name);
        EXPECT_NE(value, L"<missing>") << name;
        EXPECT_FALSE(value.empty()) << name;
    }
}

} // namespace
