#include "ResourceModule.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

std::string idText(LPCWSTR id)
{
    char text[16];
    if (IS_INTRESOURCE(id)) {
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(id)));
        return text;
    }
    std::string name;
    for (const wchar_t* p = id; *p; ++p) name += static_cast<char>(*p);
    return "\"" + name + "\"";
}

struct InventoryWalk {
    std::vector<std::string>* entries;
    std::string type;
    std::string name;
};

BOOL CALLBACK addLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param)
{
    auto* walk = reinterpret_cast<InventoryWalk*>(param);
    char text[8];
    std::snprintf(text, sizeof text, "%04x", language);
    walk->entries->push_back(walk->type + "/" + walk->name + "/" + text);
    return TRUE;
}

BOOL CALLBACK addName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    auto* walk = reinterpret_cast<InventoryWalk*>(param);
    walk->name = idText(name);
    EnumResourceLanguagesW(module, type, name, addLanguage, param);
    return TRUE;
}

BOOL CALLBACK addType(HMODULE module, LPWSTR type, LONG_PTR param)
{
    auto* walk = reinterpret_cast<InventoryWalk*>(param);
    walk->type = idText(type);
    EnumResourceNamesW(module, type, addName, param);
    return TRUE;
}

} // namespace

std::wstring ResourceModule::path()
{
    // The build gives a Unix path; Wine reaches the Unix root as drive Z:.
    std::wstring path = L"Z:" KDX_RESOURCE_MODULE;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

const ResourceModule& ResourceModule::instance()
{
    static ResourceModule module;
    return module;
}

ResourceModule::ResourceModule()
    : m_hModule(LoadLibraryExW(path().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
{
    if (!m_hModule) throw std::runtime_error("cannot load the executable under test");
}

ResourceModule::~ResourceModule()
{
    FreeLibrary(m_hModule);
}

std::vector<uint8_t> ResourceModule::bytes(LPCWSTR type, LPCWSTR name, WORD language) const
{
    HRSRC found = FindResourceExW(m_hModule, type, name, language);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(m_hModule, found);
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    if (!data) return {};
    return std::vector<uint8_t>(data, data + SizeofResource(m_hModule, found));
}

bool ResourceModule::loadString(UINT id, std::wstring& text) const
{
    // With a buffer size of 0 LoadStringW hands out the entry in place, with
    // its exact length, instead of a copy cut at the first terminator.
    const wchar_t* entry = nullptr;
    int length = LoadStringW(m_hModule, id, reinterpret_cast<LPWSTR>(&entry), 0);
    if (length <= 0 || !entry) return false;
    text.assign(entry, static_cast<size_t>(length));
    return true;
}

std::vector<std::string> ResourceModule::inventory() const
{
    std::vector<std::string> entries;
    InventoryWalk walk{&entries, {}, {}};
    EnumResourceTypesW(m_hModule, addType, reinterpret_cast<LONG_PTR>(&walk));
    std::sort(entries.begin(), entries.end());
    return entries;
}
