// Dialog template 102 as stored in the executable, field by field.
#include "DialogTemplate.h"
#include "ExpectedTexts.h"
#include "ResourceModule.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kButton = L"#128";
const std::wstring kEdit = L"#129";
const std::wstring kStatic = L"#130";

struct ExpectedControl {
    uint32_t id;
    std::wstring windowClass;
    std::wstring text;
    uint32_t style;
    int16_t x, y, cx, cy;
};

// Template order, which is also the tab order.
const ExpectedControl kExpectedControls[] = {
    {1002, kButton, L"アップデート開始", 0x50012000, 85, 186, 75, 19},
    {1005, kEdit, L"", 0x50800804, 12, 15, 228, 33},
    {1007, kEdit, L"", 0x50800804, 12, 75, 228, 78},
    {1004, kStatic, L"Version x.xx", 0x50020000, 205, 198, 40, 8},
    {0xFFFFFFFF, kButton, L"", 0x50000007, 7, 7, 238, 47},
    {0xFFFFFFFF, kButton, L"メッセージ", 0x50000007, 7, 62, 238, 97},
    {1006, L"msctls_progress32", L"", 0x50800000, 12, 166, 228, 14},
};

class DialogTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bytes = ResourceModule::instance().bytes(RT_DIALOG, MAKEINTRESOURCEW(102), kJapanese);
        ASSERT_FALSE(m_bytes.empty()) << "no Japanese dialog 102";
        m_template = parseDialogTemplate(m_bytes);
    }

    std::vector<uint8_t> m_bytes;
    DialogTemplate m_template{};
};

TEST_F(DialogTemplateTest, HeaderIsTheFixedSizeModalDialogWithItsOwnTaskbarButton)
{
    const DialogTemplate& t = m_template;
    EXPECT_EQ(t.version, 1);
    EXPECT_EQ(t.signature, 0xFFFF);
    EXPECT_EQ(t.helpId, 0u);
    EXPECT_EQ(t.style, 0x90C800C0u);
    EXPECT_EQ(t.exStyle, 0x00040000u);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, 252);
    EXPECT_EQ(t.cy, 211);
    EXPECT_EQ(t.menu, L"");
    EXPECT_EQ(t.windowClass, L"");
    EXPECT_EQ(t.caption, kToolTitle);
}

TEST_F(DialogTemplateTest, FontIsElevenPointNormalShiftJisMsUiGothic)
{
    EXPECT_EQ(m_template.pointSize, 11);
    EXPECT_EQ(m_template.weight, 400);
    EXPECT_EQ(m_template.italic, 0);
    EXPECT_EQ(m_template.charset, 128);
    EXPECT_EQ(m_template.typeface, L"MS UI Gothic");
}

TEST_F(DialogTemplateTest, ControlsMatchTheLayoutInOrder)
{
    ASSERT_EQ(m_template.controls.size(), std::size(kExpectedControls));
    for (size_t i = 0; i < std::size(kExpectedControls); ++i) {
        const ExpectedControl& want = kExpectedControls[i];
        const DialogControl& got = m_template.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1));
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.windowClass, want.windowClass);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.helpId, 0u);
        EXPECT_EQ(got.extraCount, 0);
    }
    EXPECT_EQ(m_template.bytesRead, m_bytes.size()) << "bytes after the last control";
}

} // namespace
