// The main dialog's message box as a live region, heard inside the dialog's
// own thread: an in-context hook is called within NotifyWinEvent, so what it
// reads is what the box held when the event was raised, whatever comes
// after. (A screen reader hears the event later, out of context:
// tests/e2e/LiveRegionTest.cpp.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "engine/UpdateMessages.h"
#include "tests/support/WindowTestHelpers.h"
#include "tests/ui/DialogDriver.h"
#include "tests/ui/FakeWorkers.h"
#include "ui/resource.h"

namespace {

constexpr DWORD LIVE_REGION_CHANGED = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
constexpr int REFRESH = -1;                    // a bare UM_REFRESH in a row

struct Heard {
    HWND window;
    LONG objectId;
    LONG childId;
    std::wstring text;  // the window's text inside the event
};

std::vector<Heard> g_heard;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD, HWND window, LONG objectId, LONG childId, DWORD,
                      DWORD)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    g_heard.push_back({window, objectId, childId, text});
}

// The live-region events of one thread of this process, in context.
class InContextHook {
public:
    explicit InContextHook(DWORD thread)
        : m_hHook(SetWinEventHook(LIVE_REGION_CHANGED, LIVE_REGION_CHANGED,
                                  GetModuleHandleW(nullptr), OnEvent, GetCurrentProcessId(),
                                  thread, WINEVENT_INCONTEXT))
    {
    }
    ~InContextHook()
    {
        if (m_hHook)
            UnhookWinEvent(m_hHook);
    }
    InContextHook(const InContextHook&) = delete;
    InContextHook& operator=(const InContextHook&) = delete;
    bool Installed() const { return m_hHook != nullptr; }

private:
    HWINEVENTHOOK m_hHook;
};

// From STATE_UPDATE_READY with the bar at 42, the states shown in turn and
// the strings announced.
struct AnnounceRow {
    const char* name;
    std::vector<int> shown;  // STATE_* values for Show(), or REFRESH
    std::vector<UINT> announced;
};

void PrintTo(const AnnounceRow& row, std::ostream* os) { *os << row.name; }

class AnnouncedMessages : public ::testing::TestWithParam<AnnounceRow> {
protected:
    void SetUp() override { FakeWorkers::CloseGate(); }
    void TearDown() override { FakeWorkers::OpenGate(); }
};

TEST_P(AnnouncedMessages, EachNewMessageIsInTheBoxWhenItsEventIsRaised)
{
    const AnnounceRow& row = GetParam();
    DialogDriver driver;
    ASSERT_TRUE(driver.Dialog());
    driver.Show(STATE_UPDATE_READY);
    driver.Post(UM_SET_PROGRESS, 42);
    driver.Sync();

    g_heard.clear();
    InContextHook hook(driver.ThreadId());
    ASSERT_TRUE(hook.Installed()) << GetLastError();
    for (int state : row.shown) {
        if (state == REFRESH)
            driver.Post(UM_REFRESH);
        else
            driver.Show(state);
        driver.Post(UM_SET_PROGRESS, 77);  // progress is never announced
        driver.Sync();
    }

    const HWND box = GetDlgItem(driver.Dialog(), IDC_MESSAGE);
    ASSERT_EQ(g_heard.size(), row.announced.size());
    for (size_t i = 0; i < g_heard.size(); ++i) {
        EXPECT_EQ(g_heard[i].window, box) << "event " << i;
        EXPECT_EQ(g_heard[i].objectId, OBJID_CLIENT);
        EXPECT_EQ(g_heard[i].childId, CHILDID_SELF);
        EXPECT_TRUE(g_heard[i].text == LoadResourceString(row.announced[i]))
            << "event " << i << " was raised before string " << row.announced[i]
            << " was in the box";
    }
}

const AnnounceRow ANNOUNCE_ROWS[] = {
    {"a_check_that_finds_the_printer_ready", {STATE_CHECKING, STATE_UPDATE_READY},
     {IDS_CHECKING, IDS_UPDATE_READY}},
    {"the_same_message_again", {STATE_UPDATE_READY}, {}},
    {"an_update_to_its_end", {STATE_UPDATING, STATE_TRANSFERRED, STATE_UPDATING, STATE_COMPLETED},
     {IDS_UPDATING, IDS_COMPLETED}},
    {"a_failure_keeps_its_message_and_the_next_display_is_heard",
     {STATE_UPDATING, STATE_FAILED, REFRESH}, {IDS_UPDATING, IDS_NO_PRINTER}},
    {"up_to_date_after_completed", {STATE_COMPLETED, STATE_UP_TO_DATE},
     {IDS_COMPLETED, IDS_UP_TO_DATE}},
    {"a_state_that_is_not_ours", {9}, {}},
};

INSTANTIATE_TEST_SUITE_P(Rows, AnnouncedMessages, ::testing::ValuesIn(ANNOUNCE_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
