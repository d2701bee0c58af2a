// The history's lines: built as one flat JSON object a line and read back;
// anything else, a line cut short above all, is refused.
#include <gtest/gtest.h>

#include "engine/HistoryJson.h"
#include "framework/Utf8.h"

TEST(HistoryJson, ALineReadsBackAsWrittenAndStaysOnOneLine)
{
    const wchar_t path[] = L"\\\\?\\usb#vid_1f3c&pid_0d28#sim0001#{a5dcbf10}";
    const wchar_t text[] = L"ESC b \"Return\" Code Error\r\n\t\x01 ファームウェア \U0001F5A8";
    const std::string line = CJsonLine()
                                 .Text("printer", path)
                                 .Text("error", text)
                                 .Utf8Text("step", "block")
                                 .Number("block", 500)
                                 .Number("big", 0xFFFFFFFFFFull)
                                 .Flag("confirmed", true)
                                 .Flag("other", false)
                                 .TextOrNull("tool", L"")
                                 .TextOrNull("mode", L"dialog")
                                 .Null("model")
                                 .Finish();

    ASSERT_EQ(line.back(), '\n');
    const std::string body = line.substr(0, line.size() - 1);
    EXPECT_EQ(body.find('\n'), std::string::npos) << line;
    EXPECT_EQ(body.find('\r'), std::string::npos) << line;
    EXPECT_NE(body.find(u8"ファームウェア"), std::string::npos) << "written as UTF-8";

    JsonFields fields;
    ASSERT_TRUE(ParseJsonLine(body, fields)) << line;
    EXPECT_STREQ(WideOfUtf8(fields["printer"]), path);
    EXPECT_STREQ(WideOfUtf8(fields["error"]), text);
    EXPECT_EQ(fields["step"], "block");
    EXPECT_EQ(fields["block"], "500");
    EXPECT_EQ(fields["big"], "1099511627775");
    EXPECT_EQ(fields["confirmed"], "true");
    EXPECT_EQ(fields["other"], "false");
    EXPECT_EQ(fields["tool"], "null");
    EXPECT_EQ(fields["mode"], "dialog");
    EXPECT_EQ(fields["model"], "null");
    EXPECT_EQ(fields.Size(), 10u);
}

TEST(HistoryJson, OnlyWholeFlatObjectsAreRead)
{
    const std::string whole =
        R"({"event":"started","id":"a1","printer":"\\\\?\\usb#x","version":"0x2520"})";
    JsonFields fields;
    ASSERT_TRUE(ParseJsonLine(whole, fields));
    // Every way of cutting it short, as a power cut in the middle of the
    // write leaves it.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(whole.substr(0, length));
        EXPECT_FALSE(ParseJsonLine(whole.substr(0, length), fields));
    }

    const char* const refused[] = {
        R"({"a":{}})",        R"({"a":[1]})",       R"({"a":tru})",      R"({"a" "b"})",
        R"({"a":"b"} x)",     R"({"a":"\q"})",      R"({"a":"\ud800"})", R"({"a":"b",})",
        R"({a:"b"})",         R"({"a":"b" "c":1})", R"({"a":-})",        R"(["a"])",
        "{\"a\":\"line\nbreak\"}",
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseJsonLine(line, fields));
    }

    // Spaces, and the carriage return of a line that an editor saved with
    // Windows line ends.
    ASSERT_TRUE(ParseJsonLine(" { \"a\" : 1 , \"b\" : null , \"c\":\"\\u00e9\\ud83d\\udda8\" }\r",
                              fields));
    EXPECT_EQ(fields["a"], "1");
    EXPECT_EQ(fields["b"], "null");
    EXPECT_EQ(fields["c"], u8"\u00e9\U0001F5A8");
    EXPECT_TRUE(ParseJsonLine("{}", fields));
    EXPECT_EQ(fields.Size(), 0u);
}
