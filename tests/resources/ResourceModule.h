#pragma once
// The executable whose resources are under test, loaded as data only: its
// code never runs and its imports are not resolved.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);      // 0x0411
constexpr WORD kEnglishUS = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);   // 0x0409

class ResourceModule {
public:
    // Loaded on first use, released when the test program ends.
    static const ResourceModule& instance();

    // Windows path of the executable, as the build names it.
    static std::wstring path();

    HMODULE handle() const { return m_hModule; }

    // The bytes of one resource in one language; empty when there is none.
    std::vector<uint8_t> bytes(LPCWSTR type, LPCWSTR name, WORD language) const;

    // A string-table entry, whole (embedded and trailing line breaks too);
    // false when the table has no such entry.
    bool loadString(UINT id, std::wstring& text) const;

    // Every resource as "type/name/language" in hexadecimal, sorted.
    std::vector<std::string> inventory() const;

    ~ResourceModule();
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

private:
    ResourceModule();
    HMODULE m_hModule = nullptr;
};
