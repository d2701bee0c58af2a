// The manifest: common controls version 6, no elevation, the supported
// systems and DPI awareness, as the text says and as the loader reads them.
#include "ResourceModule.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <regex>
#include <set>

namespace {

using Attributes = std::map<std::string, std::string>;

std::string manifestText()
{
    std::vector<uint8_t> bytes = ResourceModule::instance().bytes(
        RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID, kEnglishUS);
    return std::string(bytes.begin(), bytes.end());
}

// The attributes of the first element named `element` after `from`.
Attributes attributesOf(const std::string& xml, const std::string& element,
                        const std::string& from = "")
{
    size_t start = xml.find(from);
    if (start == std::string::npos) return {};
    std::smatch tag;
    std::string rest = xml.substr(start);
    if (!std::regex_search(rest, tag, std::regex("<" + element + "\\s([^>]*)>"))) return {};
    Attributes attributes;
    std::string list = tag[1];
    std::regex attribute("([\\w:]+)\\s*=\\s*\"([^\"]*)\"");
    for (std::sregex_iterator it(list.begin(), list.end(), attribute), end; it != end; ++it)
        attributes[(*it)[1]] = (*it)[2];
    return attributes;
}

// The program's architecture, as its manifest names it: x86 for the 32-bit
// program users get, amd64 for the 64-bit build that the tests run where
// 32-bit programs cannot run. Common controls of another architecture than
// the program's own are refused, and the program does not start.
const char* const PROGRAM_ARCHITECTURE = sizeof(void*) == 4 ? "x86" : "amd64";

TEST(ManifestTest, DependsOnCommonControlsSix)
{
    Attributes expected = {
        {"type", "win32"},
        {"name", "Microsoft.Windows.Common-Controls"},
        {"version", "6.0.0.0"},
        {"processorArchitecture", PROGRAM_ARCHITECTURE},
        {"publicKeyToken", "6595b64144ccf1df"},
        {"language", "*"},
    };
    EXPECT_EQ(attributesOf(manifestText(), "assemblyIdentity", "<dependentAssembly>"), expected);
}

TEST(ManifestTest, RunsAsInvokerWithoutUiAccess)
{
    Attributes expected = {{"level", "asInvoker"}, {"uiAccess", "false"}};
    EXPECT_EQ(attributesOf(manifestText(), "requestedExecutionLevel"), expected);
}

// What QueryActCtxW gives for CompatibilityInformationInActivationContext,
// in the current Windows SDK's layout, which Wine follows: each element ends
// with a maximum version tested, which MinGW's older declaration lacks.
struct CompatibilityElement {
    GUID Id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
    ULONGLONG MaxVersionTested;
};
struct CompatibilityInformation {
    DWORD ElementCount;
    CompatibilityElement Elements[1];
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case, as the manifest writes ids.
std::string guidText(const GUID& id)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                  id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

// The activation context that the loader builds from the manifest resource;
// released when the object goes.
class ManifestContext {
public:
    ManifestContext()
    {
        std::wstring path = ResourceModule::path();
        ACTCTXW request{};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path.c_str();
        request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
        m_hContext = CreateActCtxW(&request);
        m_error = GetLastError();
    }
    ~ManifestContext()
    {
        if (valid()) ReleaseActCtx(m_hContext);
    }
    ManifestContext(const ManifestContext&) = delete;
    ManifestContext& operator=(const ManifestContext&) = delete;

    bool valid() const { return m_hContext != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return m_hContext; }
    DWORD error() const { return m_error; }

    // A windowsSettings value as the loader reads it; "<none>" when absent.
    std::wstring setting(const wchar_t* settingsNamespace, const wchar_t* name) const
    {
        wchar_t value[64] = L"";
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, m_hContext, settingsNamespace, name, value, 64, &written))
            return L"<none>";
        return value;
    }

private:
    HANDLE m_hContext = INVALID_HANDLE_VALUE;
    DWORD m_error = 0;
};

TEST(ManifestTest, LoaderResolvesTheCommonControlsDependency)
{
    // An activation context built from the resource proves that the loader
    // parses the manifest, and once active it redirects comctl32.dll to the
    // side-by-side assembly that the manifest depends on.
    ManifestContext context;
    ASSERT_TRUE(context.valid()) << "error " << context.error();

    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context.handle(), &cookie));
    ACTCTX_SECTION_KEYED_DATA found{};
    found.cbSize = sizeof found;
    BOOL redirected = FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                               L"comctl32.dll", &found);
    DWORD error = GetLastError();
    DeactivateActCtx(0, cookie);

    EXPECT_TRUE(redirected) << "error " << error;
}

// The supportedOS ids of Windows 7, 8, 8.1 and 10/11, and nothing else:
// each of those systems then gives the tool its own behaviour, not that of
// an older one.
TEST(ManifestTest, LoaderReadsWindows7To11AsTheSupportedSystems)
{
    const std::set<std::string> expected = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    };
    ManifestContext context;
    ASSERT_TRUE(context.valid()) << "error " << context.error();
    std::vector<uint8_t> buffer(4096);
    SIZE_T needed = 0;
    ASSERT_TRUE(QueryActCtxW(0, context.handle(), nullptr, CompatibilityInformationInActivationContext,
                             buffer.data(), buffer.size(), &needed))
        << "error " << GetLastError();
    auto* information = reinterpret_cast<const CompatibilityInformation*>(buffer.data());
    ASSERT_GE(needed, offsetof(CompatibilityInformation, Elements) +
                          information->ElementCount * sizeof(CompatibilityElement));
    std::set<std::string> read;
    for (DWORD i = 0; i < information->ElementCount; ++i) {
        const CompatibilityElement& element = information->Elements[i];
        if (element.Type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) continue;
        read.insert(guidText(element.Id));
    }
    EXPECT_EQ(read, expected);
}

// Per-monitor DPI awareness, version 2 where Windows has it: the dialog is
// drawn at the monitor's DPI instead of stretched from 96 DPI.
TEST(ManifestTest, LoaderReadsPerMonitorDpiAwareness)
{
    ManifestContext context;
    ASSERT_TRUE(context.valid()) << "error " << context.error();
    EXPECT_EQ(context.setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
              L"true/pm");
    EXPECT_EQ(context.setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2");
}

} // namespace
