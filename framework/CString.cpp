/*
 * Keeps a string as one pointer to a heap block with a reference count, the length and the
 * characters; a null pointer reads as the empty string. Copies share the block and count it up;
 * Drop counts it down and frees it at zero. Since a block may be shared, a change never writes
 * into it: it fills a new block, drops the old one and takes the new.
 */
#include "framework/CString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

struct CString::Buffer {
    volatile LONG refs;
    int length;
    wchar_t text[1];  // length + 1 characters, zero-terminated

    // Room for `length` characters and the terminator, which is set; the
    // characters are the caller's to fill.
    static Buffer* Allocate(int length)
    {
        // sizeof(Buffer) already includes text[1], the terminator's place, so only `length`
        // characters are added.
        void* block = ::operator new(sizeof(Buffer) + sizeof(wchar_t) * length);
        Buffer* b = static_cast<Buffer*>(block);
        b->refs = 1;
        b->length = length;
        b->text[length] = L'\0';
        return b;
    }

    // A copy of exactly `length` characters of `source`.
    static Buffer* Make(const wchar_t* source, int length)
    {
        Buffer* b = Allocate(length);
        if (length)
            std::memcpy(b->text, source, sizeof(wchar_t) * length);
        return b;
    }
};

CString::CString() noexcept : m_pBuffer(nullptr) {}

CString::CString(const wchar_t* text) : m_pBuffer(nullptr)
{
    if (text)
        Assign(text, static_cast<int>(std::wcslen(text)));
}

CString::CString(const wchar_t* text, int length) : m_pBuffer(nullptr)
{
    Assign(text, length);
}

CString::CString(const CString& other) noexcept : m_pBuffer(other.m_pBuffer)
{
    if (m_pBuffer)
        InterlockedIncrement(&m_pBuffer->refs);
}

CString::CString(CString&& other) noexcept : m_pBuffer(other.m_pBuffer)
{
    other.m_pBuffer = nullptr;
}

CString::~CString() { Drop(); }

CString& CString::operator=(const CString& other) noexcept
{
    // Counted up before Drop so that self-assignment survives: a count of 1 goes to 2 and back,
    // never to 0.
    if (other.m_pBuffer)
        InterlockedIncrement(&other.m_pBuffer->refs);
    Drop();
    m_pBuffer = other.m_pBuffer;
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other) {
        Drop();
        m_pBuffer = other.m_pBuffer;
        other.m_pBuffer = nullptr;
    }
    return *this;
}

CString& CString::operator=(const wchar_t* text)
{
    CString copy(text);
    return *this = static_cast<CString&&>(copy);
}

CString& CString::operator+=(const CString& other)
{
    const int a = GetLength(), b = other.GetLength();
    if (b == 0)
        return *this;
    Buffer* joined = Buffer::Allocate(a + b);
    std::memcpy(joined->text, GetString(), sizeof(wchar_t) * a);
    std::memcpy(joined->text + a, other.GetString(), sizeof(wchar_t) * b);
    // Only now, after both copies: in s += s the old block is also the source of the second half.
    Drop();
    m_pBuffer = joined;
    return *this;
}

int CString::GetLength() const noexcept { return m_pBuffer ? m_pBuffer->length : 0; }

void CString::Empty() noexcept { Drop(); }

const wchar_t* CString::GetString() const noexcept
{
    return m_pBuffer ? m_pBuffer->text : L"";
}

BOOL CString::LoadString(UINT id)
{
    // With a zero buffer size LoadStringW hands back a pointer into the
    // resource itself, which is not zero-terminated.
    const wchar_t* resource = nullptr;
    int length = ::LoadStringW(AfxGetResourceHandle(), id,
                             reinterpret_cast<LPWSTR>(&resource), 0);
    // On failure the string keeps its former value.
    if (length <= 0 || !resource)
        return FALSE;
    Assign(resource, length);
    return TRUE;
}

void CString::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so it gets a copy and `args` stays fresh for the
    // writing.
    va_list probe;
    va_copy(probe, args);
    int length = _vscwprintf(format, probe);
    va_end(probe);
    if (length < 0) {
        va_end(args);
        Empty();
        return;
    }
    Buffer* b = Buffer::Allocate(length);
    _vsnwprintf(b->text, length + 1, format, args);
    b->text[length] = L'\0';
    va_end(args);
    // The old text goes last because an argument may point into it.
    Drop();
    m_pBuffer = b;
}

bool operator==(const CString& a, const CString& b) noexcept
{
    const int n = a.GetLength();
    // Lengths are compared first, so wmemcmp stays within both texts and zeros inside them count
    // too.
    return n == b.GetLength() &&
           std::wmemcmp(a.GetString(), b.GetString(), n) == 0;
}

void CString::Assign(const wchar_t* text, int length)
{
    // Copied before Drop, since `text` may lie in this string's own block; a length of 0 or less
    // leaves the pointer null.
    Buffer* b = length > 0 ? Buffer::Make(text, length) : nullptr;
    Drop();
    m_pBuffer = b;
}

void CString::Drop() noexcept
{
    // The decrement returns the new count, so just one of several threads dropping a shared block
    // sees 0 and frees it.
    if (m_pBuffer && InterlockedDecrement(&m_pBuffer->refs) == 0)
        ::operator delete(m_pBuffer);
    m_pBuffer = nullptr;
}

HINSTANCE AfxGetResourceHandle()
{
    // Null names the module of the process's executable.
    return GetModuleHandleW(nullptr);
}
