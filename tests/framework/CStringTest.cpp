// The string copies exactly what its sources hold: each source here ends
// where a no-access page begins, so a read past it faults.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/CString.h"

namespace {

// Two pages: the first readable and writable, the second no-access.
class GuardedPages {
public:
    GuardedPages()
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_nPage = info.dwPageSize;
        m_pBase = static_cast<char*>(
            VirtualAlloc(nullptr, 2 * m_nPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        if (m_pBase && !VirtualProtect(m_pBase + m_nPage, m_nPage, PAGE_NOACCESS, &old)) {
            VirtualFree(m_pBase, 0, MEM_RELEASE);
            m_pBase = nullptr;
        }
    }
    ~GuardedPages()
    {
        if (m_pBase)
            VirtualFree(m_pBase, 0, MEM_RELEASE);
    }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    // `size` bytes that end at the no-access page.
    void* End(size_t size) const { return m_pBase ? m_pBase + m_nPage - size : nullptr; }
    const void* Base() const { return m_pBase; }

private:
    char* m_pBase;
    DWORD m_nPage;
};

// `text` copied so that its last character (its terminator too, when
// `terminated`) is the last one before the no-access page.
class GuardedText {
public:
    GuardedText(const wchar_t* text, bool terminated)
    {
        const size_t chars = std::wcslen(text) + (terminated ? 1 : 0);
        m_pText = static_cast<wchar_t*>(m_pages.End(chars * sizeof(wchar_t)));
        if (m_pText)
            std::memcpy(m_pText, text, chars * sizeof(wchar_t));
    }
    const wchar_t* Get() const { return m_pText; }

private:
    GuardedPages m_pages;
    wchar_t* m_pText = nullptr;
};

// While set on a thread, its allocations end at a no-access page, so that a
// string buffer made then faults when read past its end.
thread_local bool t_guardAllocations = false;
constexpr int GUARDED_SLOTS = 8;
GuardedPages* g_guarded[GUARDED_SLOTS] = {};
void* g_guardedBlock[GUARDED_SLOTS] = {};

class GuardAllocations {
public:
    GuardAllocations() { t_guardAllocations = true; }
    ~GuardAllocations() { t_guardAllocations = false; }
};

std::wstring Text(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

TEST(CStringCopies, APointerAndALengthTakeNoCharacterBeyondTheLength)
{
    GuardedText source(L"Usb Read Failed\r\n", false);
    ASSERT_NE(source.Get(), nullptr);
    const int length = static_cast<int>(std::wcslen(L"Usb Read Failed\r\n"));
    CString copy(source.Get(), length);
    EXPECT_EQ(Text(copy), L"Usb Read Failed\r\n");
    CString part(source.Get(), 3);
    EXPECT_EQ(Text(part), L"Usb");
}

TEST(CStringCopies, AppendingReadsEachSideOnlyAsFarAsItGoes)
{
    GuardedText tail(L"\\PIPE00", true);
    ASSERT_NE(tail.Get(), nullptr);
    const struct {
        const wchar_t* head;  // an even length: the buffer ends at the page exactly
        const wchar_t* expected;
    } cases[] = {
        {L"\\\\?\\usb#vid_1f3c&pid_0d28#sim0001", L"\\\\?\\usb#vid_1f3c&pid_0d28#sim0001\\PIPE00"},
        {L"ab", L"ab\\PIPE00"},
        {L"", L"\\PIPE00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.head)));
        CString path;
        {
            GuardAllocations guard;
            path = CString(c.head, static_cast<int>(std::wcslen(c.head)));
        }
        path += CString(tail.Get());
        EXPECT_EQ(Text(path), c.expected);
    }
}

TEST(CStringCopies, FormattingWritesOnlyWhatItFormatted)
{
    GuardedText argument(L"1.01", true);
    ASSERT_NE(argument.Get(), nullptr);
    CString label;
    label.Format(L"Version %s", argument.Get());
    EXPECT_EQ(Text(label), L"Version 1.01");

    // Long enough that a copy from anywhere but the formatted text would
    // run far past its source.
    CString wide;
    wide.Format(L"%*d", 4 << 20, 7);
    ASSERT_EQ(wide.GetLength(), 4 << 20);
    EXPECT_EQ(wide.GetString()[(4 << 20) - 1], L'7');
    EXPECT_EQ(wide.GetString()[0], L' ');
}

}  // namespace

// The guarded allocations for GuardAllocations; every other allocation goes
// to the C heap as usual.
void* operator new(size_t size)
{
    if (t_guardAllocations) {
        for (int i = 0; i < GUARDED_SLOTS; ++i) {
            if (g_guarded[i])
                continue;
            t_guardAllocations = false;  // the pages' own bookkeeping
            GuardedPages* pages = new GuardedPages;
            t_guardAllocations = true;
            // Four-byte aligned; the string buffers of even lengths fill
            // their allocation to the page exactly.
            void* block = pages->End((size + 3) & ~size_t(3));
            if (!block) {
                delete pages;
                break;
            }
            g_guarded[i] = pages;
            g_guardedBlock[i] = block;
            return block;
        }
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    for (int i = 0; i < GUARDED_SLOTS; ++i) {
        if (block && g_guardedBlock[i] == block) {
            GuardedPages* pages = g_guarded[i];
            g_guarded[i] = nullptr;
            g_guardedBlock[i] = nullptr;
            delete pages;
            return;
        }
    }
    std::free(block);
}

void operator delete(void* block, size_t) noexcept { operator delete(block); }
