// The string table and which resources the executable carries, in which
// language.
#include "ExpectedTexts.h"
#include "ResourceModule.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(StringTableTest, EveryTextIsStoredExactly)
{
    for (const ExpectedText& want : kExpectedTexts) {
        SCOPED_TRACE("string " + std::to_string(want.id));
        std::wstring text;
        ASSERT_TRUE(ResourceModule::instance().loadString(want.id, text));
        EXPECT_EQ(text, want.text);
    }
}

TEST(StringTableTest, HoldsNoOtherEntries)
{
    // The table has three blocks of sixteen (the inventory below pins them),
    // covering 1008 to 1023 and 1088 to 1119: the rest of them is empty.
    std::vector<unsigned> ids;
    for (unsigned id = 1008; id <= 1023; ++id) ids.push_back(id);
    for (unsigned id = 1088; id <= 1119; ++id) ids.push_back(id);
    for (unsigned id : ids) {
        bool expected = std::any_of(std::begin(kExpectedTexts), std::end(kExpectedTexts),
                                    [id](const ExpectedText& t) { return t.id == id; });
        std::wstring text;
        EXPECT_EQ(ResourceModule::instance().loadString(id, text), expected) << "string " << id;
    }
}

TEST(ResourceInventoryTest, EverythingIsJapaneseButTheEnglishManifestAndEventTexts)
{
    // type/name/language in hexadecimal: icons 3, dialogs 5, string blocks 6,
    // message tables b, icon groups e, version 10, manifest 18.
    std::vector<std::string> expected = {
        "3/1/0411", "3/2/0411", "3/3/0411", "3/4/0411", "3/5/0411",
        "3/6/0411", "3/7/0411", "3/8/0411", "3/9/0411",
        "5/66/0411",                           // dialog 102
        "6/40/0411", "6/45/0411", "6/46/0411",  // strings 1008-, 1088-, 1104-
        "b/1/0409",                            // the events' texts
        "e/80/0411",                           // icon group 128
        "10/1/0411",
        "18/1/0409",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ResourceModule::instance().inventory(), expected);
}

} // namespace
