/*
 * Finds the version block in a module's resources, checks it and turns its numbers into display
 * text. ReadOwnFixedFileInfo locates the bytes and passes them to ParseFixedFileInfo, which copies
 * the fixed information out; the label, the flag test and the dotted text work from such a copy.
 * Nothing is kept between calls. The caller's structure is written only on success, so its
 * contents mean nothing after a false return.
 */
#include "ui/OwnVersion.h"

#include <cstring>

namespace {

// The root block: three WORDs, the key L"VS_VERSION_INFO" with its zero,
// padding to a DWORD boundary, then the fixed information.
const wchar_t ROOT_KEY[] = L"VS_VERSION_INFO";
constexpr DWORD HEADER_WORDS = 3;
constexpr DWORD KEY_BYTES = sizeof(ROOT_KEY);  // with the terminating zero

DWORD AlignToDword(DWORD offset) { return (offset + 3) & ~DWORD(3); }

}  // namespace

bool ParseFixedFileInfo(const void* data, DWORD size, VS_FIXEDFILEINFO& info)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    const DWORD keyOffset = HEADER_WORDS * sizeof(WORD);
    // With two-byte characters the key ends at 6 + 32 = 38, which rounds up to 40; anything
    // shorter than 40 + 52 = 92 bytes is refused before a read.
    const DWORD valueOffset = AlignToDword(keyOffset + KEY_BYTES);
    if (!bytes || size < valueOffset + sizeof(VS_FIXEDFILEINFO))
        return false;

    WORD header[HEADER_WORDS];
    std::memcpy(header, bytes, sizeof(header));
    const WORD blockLength = header[0], valueLength = header[1], type = header[2];
    // The block may be shorter than the resource, but never longer, and must itself hold the fixed
    // information.
    if (blockLength > size || blockLength < valueOffset + sizeof(VS_FIXEDFILEINFO))
        return false;
    // Type 0 marks a binary value, 1 a text one.
    if (valueLength < sizeof(VS_FIXEDFILEINFO) || type != 0)
        return false;
    if (std::memcmp(bytes + keyOffset, ROOT_KEY, KEY_BYTES) != 0)
        return false;

    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, bytes + valueOffset, sizeof(fixed));
    if (fixed.dwSignature != VS_FFI_SIGNATURE)
        return false;
    info = fixed;
    return true;
}

bool ReadOwnFixedFileInfo(HMODULE module, VS_FIXEDFILEINFO& info)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(module, found);  // part of the image: nothing to free
    const void* data = loaded ? LockResource(loaded) : nullptr;
    return data && ParseFixedFileInfo(data, SizeofResource(module, found), info);
}

CString VersionLabel(const VS_FIXEDFILEINFO& info)
{
    CString label;
    label.Format(L"Version %d.%d%d", HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS),
                 HIWORD(info.dwFileVersionLS));
    return label;
}

CString OwnFileVersionText(HMODULE module)
{
    VS_FIXEDFILEINFO info;
    CString text;
    if (ReadOwnFixedFileInfo(module, info))
        text.Format(L"%u.%u.%u.%u", HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS),
                    HIWORD(info.dwFileVersionLS), LOWORD(info.dwFileVersionLS));
    return text;
}

bool IsTestImageBuild(const VS_FIXEDFILEINFO& info)
{
    // A flag bit counts only if the mask declares it valid: with a mask of 0 the result is false.
    return (info.dwFileFlags & info.dwFileFlagsMask & VS_FF_PRIVATEBUILD) != 0;
}

CString TestBuildCaption(const wchar_t* caption)
{
    CString marked(L"[TEST IMAGE] ");
    marked += CString(caption);
    return marked;
}
