// The manifest: common controls version 6 and no elevation.
#include "ResourceModule.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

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

TEST(ManifestTest, DependsOnCommonControlsSix)
{
    Attributes expected = {
        {"type", "win32"},
        {"name", "Microsoft.Windows.Common-Controls"},
        {"version", "6.0.0.0"},
        {"processorArchitecture", "x86"},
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

TEST(ManifestTest, LoaderResolvesTheCommonControlsDependency)
{
    // An activation context built from the resource proves that the loader
    // parses the manifest, and once active it redirects comctl32.dll to the
    // side-by-side assembly that the manifest depends on.
    std::wstring path = ResourceModule::path();
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "error " << GetLastError();

    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    ACTCTX_SECTION_KEYED_DATA found{};
    found.cbSize = sizeof found;
    BOOL redirected = FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                               L"comctl32.dll", &found);
    DWORD error = GetLastError();
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(context);

    EXPECT_TRUE(redirected) << "error " << error;
}

} // namespace
