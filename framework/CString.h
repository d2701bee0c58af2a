#pragma once
// The framework's wide-character string: UTF-16 text in a reference-counted
// buffer, so copies (a thrown failure message, a member handed to a control)
// share one allocation. The count is atomic; one string object itself is not
// shared between threads.
#include <windows.h>

class CString {
public:
    CString() noexcept;
    CString(const wchar_t* text);
    CString(const wchar_t* text, int length);
    CString(const CString& other) noexcept;
    CString(CString&& other) noexcept;
    ~CString();

    CString& operator=(const CString& other) noexcept;
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const wchar_t* text);
    CString& operator+=(const CString& other);

    int GetLength() const noexcept;
    bool IsEmpty() const noexcept { return GetLength() == 0; }
    void Empty() noexcept;
    const wchar_t* GetString() const noexcept;
    operator const wchar_t*() const noexcept { return GetString(); }

    // Loads string `id` of the program's string table. Returns FALSE and
    // leaves the text as it was when there is no such string.
    BOOL LoadString(UINT id);
    // printf-style formatting into this string.
    void Format(const wchar_t* format, ...);

    friend bool operator==(const CString& a, const CString& b) noexcept;
    friend bool operator!=(const CString& a, const CString& b) noexcept { return !(a == b); }

private:
    struct Buffer;
    void Assign(const wchar_t* text, int length);
    void Drop() noexcept;

    Buffer* m_pBuffer;  // null for the empty string
};

// The module whose resources the framework loads: the program itself.
HINSTANCE AfxGetResourceHandle();
