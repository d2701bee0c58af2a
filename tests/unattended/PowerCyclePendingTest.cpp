// After a completed update the printer reads its old version until its
// power is cycled: /check and /update then end with 7 and send nothing after
// the version query, until the wait is over (Wine keeps no arrival date:
// a day after the update's end).
#include <windows.h>

#include <string>
#include <vector>

#include "framework/UtcTimeText.h"
#include "framework/Utf8.h"
#include "tests/history/HistoryFiles.h"
#include "tests/unattended/UnattendedFixture.h"

namespace {

// A completed update of `path` whose ended line was written at `ended`.
std::string CompletedUpdate(const std::wstring& path, const std::string& ended)
{
    std::string escaped;
    for (char c : Narrow(path)) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return R"({"event":"started","id":"u-1","time":")" + ended +
           R"(","tool":"1.0.1.0","mode":"unattended","printer":")" + escaped +
           R"(","model":"0x0580","version":"0x2520","carried":"0x2521","sha256":"00"})"
           "\n"
           R"({"event":"ended","id":"u-1","time":")" + ended +
           R"(","tool":"1.0.1.0","mode":"unattended","result":"completed","blocks":12288,)"
           R"("durationMs":15000})"
           "\n";
}

struct PendingCase {
    const char* what;
    const wchar_t* arguments;
    bool recent;           // the update ended just now, not in 2020
    DWORD exitCode;
    const char* verdict;   // the line before "exit N"
};

}  // namespace

TEST_F(Unattended, ACompletedUpdateAwaitingItsPowerCycleEnds7AndSendsNothingMore)
{
    const PendingCase cases[] = {
        {"check, just updated", L"/check", true, 7, "power-cycle-pending 1105"},
        {"update, just updated", L"/update", true, 7, "power-cycle-pending 1105"},
        {"check, updated long ago", L"/check", false, 6, "update-needed 1103 carried=0x2521"},
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Plug(PrinterAt(0x2520)));
        const std::string ended = c.recent ? Narrow(UtcNowText().GetString())
                                           : std::string("2020-12-19T00:41:18.123Z");
        ASSERT_TRUE(WriteTestHistory(TestHistoryFile(),
                                     CompletedUpdate(printer.InterfacePath(), ended)));

        EXPECT_EQ(c.exitCode, Run(c.arguments));
        const std::vector<std::string> expected = {
            PrinterLine(0x2520), c.verdict, "exit " + std::to_string(c.exitCode)};
        EXPECT_EQ(expected, Lines());
        EXPECT_EQ("Iv", Commands());
        EXPECT_TRUE(printer.Received().header.empty());
        tool.reset();
        printer.Unplug();
    }
}
