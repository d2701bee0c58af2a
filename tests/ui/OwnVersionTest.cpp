// Reading the tool's own file version from its version resource, and the
// label made of it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ui/OwnVersion.h"

namespace {

// A root block as the resource compiler writes it: header, key, padding,
// fixed information (nothing after it, which is allowed).
std::vector<BYTE> VersionBlock(DWORD versionMS, DWORD versionLS)
{
    const wchar_t key[] = L"VS_VERSION_INFO";
    // The value must start on a 4-byte boundary counted from the block's start. The header takes 6
    // bytes and the key 32 with its terminating null, so 38 is rounded up to 40, and the whole
    // block is 40 + 52 = 92 bytes.
    const size_t valueOffset = (6 + sizeof(key) + 3) & ~size_t(3);
    std::vector<BYTE> block(valueOffset + sizeof(VS_FIXEDFILEINFO), 0);
    // Total length, value length in bytes, and type 0 for a binary value; the damage table below
    // changes these words by byte offset 0, 2 and 4.
    WORD header[3] = {static_cast<WORD>(block.size()), sizeof(VS_FIXEDFILEINFO), 0};
    std::memcpy(block.data(), header, sizeof(header));
    std::memcpy(block.data() + 6, key, sizeof(key));
    VS_FIXEDFILEINFO info = {};
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwStrucVersion = 0x00010000;
    info.dwFileVersionMS = versionMS;
    info.dwFileVersionLS = versionLS;
    std::memcpy(block.data() + valueOffset, &info, sizeof(info));
    return block;
}

TEST(OwnVersion, AWellFormedBlockGivesItsFixedInformation)
{
    std::vector<BYTE> block = VersionBlock(0x00010000, 0x00010000);
    VS_FIXEDFILEINFO info = {};
    ASSERT_TRUE(ParseFixedFileInfo(block.data(), static_cast<DWORD>(block.size()), info));
    EXPECT_EQ(0x00010000u, info.dwFileVersionMS);
    EXPECT_EQ(0x00010000u, info.dwFileVersionLS);
}

TEST(OwnVersion, DamagedBlocksAreRefused)
{
    const std::vector<BYTE> good = VersionBlock(0x00010000, 0x00010000);
    // The fixed information ends the block and the signature is its first member, so this is also
    // where the value starts.
    const size_t signatureOffset = good.size() - sizeof(VS_FIXEDFILEINFO);
    // Each row breaks one thing in an otherwise good block. Numbers are stored low byte first, so
    // 0xFF at offset 0 turns the length 92 into 255, more than the data holds.
    struct Damage {
        const char* what;
        size_t offset;  // byte to change; SIZE_MAX: cut the block short
        BYTE value;
    } damages[] = {
        {"truncated", SIZE_MAX, 0},
        {"block length beyond the data", 0, 0xFF},
        {"value shorter than the fixed information", 2, 4},
        {"text value type", 4, 1},
        {"other key", 6, 'X'},
        {"wrong signature", signatureOffset, 0},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<BYTE> block = good;
        DWORD size = static_cast<DWORD>(block.size());
        // Only the size passed on shrinks, to 91; the header still says 92.
        if (d.offset == SIZE_MAX)
            --size;
        else
            block[d.offset] = d.value;
        VS_FIXEDFILEINFO info = {};
        EXPECT_FALSE(ParseFixedFileInfo(block.data(), size, info));
    }
    VS_FIXEDFILEINFO info = {};
    // A size other than zero must not get a null pointer read.
    EXPECT_FALSE(ParseFixedFileInfo(nullptr, 100, info));
}

TEST(OwnVersion, TheLabelPutsTheMinorAndThirdNumbersSideBySide)
{
    const struct {
        DWORD ms, ls;
        const wchar_t* label;
    } cases[] = {
        {0x00010000, 0x00010000, L"Version 1.01"},
        {0x00010000, 0x000C0000, L"Version 1.012"},
        {0x00010002, 0x00030004, L"Version 1.23"},
    };
    for (const auto& c : cases) {
        VS_FIXEDFILEINFO info = {};
        info.dwFileVersionMS = c.ms;
        info.dwFileVersionLS = c.ls;
        EXPECT_STREQ(c.label, VersionLabel(info).GetString());
    }
}

TEST(OwnVersion, OnlyThePrivateBuildFlagWithinTheMaskMarksATestImageBuild)
{
    // A flag counts only if its mask bit is set too, hence the last row.
    const struct {
        DWORD flags, mask;
        bool testImage;
    } cases[] = {
        {0, VS_FFI_FILEFLAGSMASK, false},
        {VS_FF_PRIVATEBUILD, VS_FFI_FILEFLAGSMASK, true},
        {VS_FF_PRIVATEBUILD | VS_FF_PRERELEASE, VS_FFI_FILEFLAGSMASK, true},
        {VS_FF_SPECIALBUILD | VS_FF_DEBUG, VS_FFI_FILEFLAGSMASK, false},
        {VS_FF_PRIVATEBUILD, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        VS_FIXEDFILEINFO info = {};
        info.dwFileFlags = c.flags;
        info.dwFileFlagsMask = c.mask;
        EXPECT_EQ(c.testImage, IsTestImageBuild(info));
    }
    EXPECT_STREQ(L"[TEST IMAGE] Title", TestBuildCaption(L"Title").GetString());
}

TEST(OwnVersion, TheProgramsOwnResourceReads1010)
{
    VS_FIXEDFILEINFO info = {};
    // A null name gives the running test program's module, so that program itself must carry a
    // version resource with 1.0.1.0.
    ASSERT_TRUE(ReadOwnFixedFileInfo(GetModuleHandleW(nullptr), info));
    EXPECT_EQ(0x00010000u, info.dwFileVersionMS);
    EXPECT_EQ(0x00010000u, info.dwFileVersionLS);
}

}  // namespace
