// Icon group 128: nine uncompressed images with transparency masks.
#include "ResourceModule.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

#pragma pack(push, 2)
struct GroupIconHeader {
    uint16_t reserved;
    uint16_t type;
    uint16_t count;
};
struct GroupIconEntry {
    uint8_t width;
    uint8_t height;
    uint8_t colourCount;
    uint8_t reserved;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t bytesInRes;
    uint16_t id;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconEntry) == 14, "group icon entries are packed");

struct ExpectedImage {
    int size;
    int bitCount;
};

const ExpectedImage kExpectedImages[] = {
    {48, 4}, {32, 4}, {16, 4},
    {48, 8}, {32, 8}, {16, 8},
    {48, 24}, {32, 24}, {16, 24},
};

// Bytes of one bitmap row of `pixels` pixels: rows are padded to four bytes.
size_t rowBytes(int pixels, int bitCount)
{
    return (static_cast<size_t>(pixels) * bitCount + 31) / 32 * 4;
}

// One pixel of the AND mask, x from the left and y from the top.
bool transparent(const uint8_t* mask, int size, int x, int y)
{
    const uint8_t* row = mask + rowBytes(size, 1) * (size - 1 - y);  // bottom-up
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

class IconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_group = ResourceModule::instance().bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(128), kJapanese);
        ASSERT_GE(m_group.size(), sizeof(GroupIconHeader)) << "no Japanese icon group 128";
        std::memcpy(&m_header, m_group.data(), sizeof m_header);
        ASSERT_EQ(m_group.size(), sizeof m_header + m_header.count * sizeof(GroupIconEntry));
    }

    GroupIconEntry entry(size_t i) const
    {
        GroupIconEntry e;
        std::memcpy(&e, m_group.data() + sizeof m_header + i * sizeof e, sizeof e);
        return e;
    }

    std::vector<uint8_t> m_group;
    GroupIconHeader m_header{};
};

TEST_F(IconTest, GroupListsNineImagesInOrder)
{
    EXPECT_EQ(m_header.reserved, 0);
    EXPECT_EQ(m_header.type, 1);
    ASSERT_EQ(m_header.count, std::size(kExpectedImages));
    for (size_t i = 0; i < std::size(kExpectedImages); ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const ExpectedImage& want = kExpectedImages[i];
        GroupIconEntry e = entry(i);
        EXPECT_EQ(e.width, want.size);
        EXPECT_EQ(e.height, want.size);
        EXPECT_EQ(e.colourCount, want.bitCount == 4 ? 16 : 0);
        EXPECT_EQ(e.planes, 1);
        EXPECT_EQ(e.bitCount, want.bitCount);
    }
}

TEST_F(IconTest, EveryImageIsAnUncompressedBitmapWithItsMask)
{
    ASSERT_EQ(m_header.count, std::size(kExpectedImages));
    for (size_t i = 0; i < std::size(kExpectedImages); ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const ExpectedImage& want = kExpectedImages[i];
        GroupIconEntry e = entry(i);
        std::vector<uint8_t> image =
            ResourceModule::instance().bytes(RT_ICON, MAKEINTRESOURCEW(e.id), kJapanese);
        ASSERT_EQ(image.size(), e.bytesInRes);
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));

        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data(), sizeof header);
        EXPECT_EQ(header.biSize, sizeof header);  // a PNG image would start "\x89PNG"
        EXPECT_EQ(header.biWidth, want.size);
        EXPECT_EQ(header.biHeight, 2 * want.size);  // colour bitmap and mask
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, want.bitCount);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));

        size_t palette = want.bitCount <= 8 ? sizeof(RGBQUAD) << want.bitCount : 0;
        size_t colours = rowBytes(want.size, want.bitCount) * want.size;
        size_t mask = rowBytes(want.size, 1) * want.size;
        ASSERT_EQ(image.size(), sizeof header + palette + colours + mask);

        // The printer stands in the middle on a clear background.
        const uint8_t* andMask = image.data() + sizeof header + palette + colours;
        int last = want.size - 1;
        EXPECT_TRUE(transparent(andMask, want.size, 0, 0));
        EXPECT_TRUE(transparent(andMask, want.size, last, 0));
        EXPECT_FALSE(transparent(andMask, want.size, want.size / 2, want.size / 2));

        // And the system can make an icon of it at its own size.
        HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()),
                                              TRUE, 0x00030000, want.size, want.size,
                                              LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        EXPECT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        EXPECT_TRUE(GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap));
        EXPECT_EQ(bitmap.bmWidth, want.size);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

} // namespace
