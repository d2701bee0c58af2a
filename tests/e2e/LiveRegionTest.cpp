// What a screen reader hears of the tool: the real kdx-update.exe against a
// simulated printer, watched by this program through an out-of-context
// WinEvent hook, as a screen reader in a process of its own watches it. The
// message box (IDC_MESSAGE) must announce itself as a live region each time
// it shows another message, and never for the bar's progress; what the
// event's object reads then must be the new message.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/ToolUnderTest.h"

namespace {

constexpr DWORD LIVE_REGION_CHANGED = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
// Long enough for a late event to arrive: none may.
constexpr DWORD QUIET_MS = 500;
// Each reply of a check this late holds each of its messages for about a
// second, so that the event's message is still shown when it is read.
constexpr DWORD SLOW_CHECK_REPLY_MS = 150;

// One event as a screen reader receives it, read when it arrives.
struct HeardEvent {
    HWND window = nullptr;
    LONG objectId = 0;
    LONG childId = 0;
    std::wstring text;        // by WM_GETTEXT
    std::wstring accessible;  // the event's accessible object: its value, else its name
};

std::wstring TakeBstr(BSTR text)
{
    std::wstring taken = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return taken;
}

// The value of the accessible object that the event names, or its name where
// it has no value: what a screen reader reads out.
std::wstring ReadAccessible(HWND window, LONG objectId, LONG childId)
{
    IAccessible* object = nullptr;
    VARIANT child;
    VariantInit(&child);
    if (FAILED(AccessibleObjectFromEvent(window, objectId, childId, &object, &child)) || !object)
        return L"";
    BSTR text = nullptr;
    std::wstring read;
    if (SUCCEEDED(object->get_accValue(child, &text)))
        read = TakeBstr(text);
    text = nullptr;
    if (read.empty() && SUCCEEDED(object->get_accName(child, &text)))
        read = TakeBstr(text);
    object->Release();
    VariantClear(&child);
    return read;
}

// The live-region events of every process, hooked out of context for the
// object's lifetime: the system queues them to this thread, which handles
// them whenever it pumps its queue. One object at a time.
class LiveRegionEars {
public:
    LiveRegionEars()
        : m_bComInitialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))),
          m_hHook(SetWinEventHook(LIVE_REGION_CHANGED, LIVE_REGION_CHANGED, nullptr, OnEvent, 0, 0,
                                  WINEVENT_OUTOFCONTEXT))
    {
        s_pCurrent = this;
    }
    ~LiveRegionEars()
    {
        if (m_hHook)
            UnhookWinEvent(m_hHook);
        s_pCurrent = nullptr;
        if (m_bComInitialized)
            CoUninitialize();
    }
    LiveRegionEars(const LiveRegionEars&) = delete;
    LiveRegionEars& operator=(const LiveRegionEars&) = delete;

    bool Hooked() const { return m_hHook != nullptr; }

    // The events of windows of `processId` heard so far, in order.
    std::vector<HeardEvent> Of(DWORD processId)
    {
        Pump();
        std::vector<HeardEvent> of;
        for (const auto& heard : m_heard)
            if (heard.first == processId)
                of.push_back(heard.second);
        return of;
    }
    // Until `count` events of `processId` have been heard.
    bool WaitFor(DWORD processId, size_t count, DWORD limitMs)
    {
        const DWORD start = GetTickCount();
        while (Of(processId).size() < count) {
            if (GetTickCount() - start >= limitMs)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }
    // Pumps for `ms`, hearing what comes meanwhile.
    void Listen(DWORD ms)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            Pump();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        Pump();
    }

private:
    static void Pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId,
                                 LONG childId, DWORD, DWORD)
    {
        if (!s_pCurrent || event != LIVE_REGION_CHANGED)
            return;
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        HeardEvent heard;
        heard.window = window;
        heard.objectId = objectId;
        heard.childId = childId;
        ReadWindowText(window, heard.text);
        heard.accessible = ReadAccessible(window, objectId, childId);
        s_pCurrent->m_heard.emplace_back(processId, heard);
    }

    static LiveRegionEars* s_pCurrent;
    bool m_bComInitialized;
    HWINEVENTHOOK m_hHook;
    std::vector<std::pair<DWORD, HeardEvent>> m_heard;  // with the window's process
};

LiveRegionEars* LiveRegionEars::s_pCurrent = nullptr;

class LiveRegion : public ToolUnderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ToolUnderTest::SetUp());
        ASSERT_TRUE(ears.Hooked()) << "SetWinEventHook failed: " << GetLastError();
    }

    void StartTool()
    {
        ASSERT_NO_FATAL_FAILURE(ToolUnderTest::StartTool());
        message = GetDlgItem(dialog, IDC_MESSAGE);
    }

    // Polls while the ears go on hearing.
    bool WaitUntil(const std::function<bool()>& condition, DWORD limitMs) override
    {
        const DWORD start = GetTickCount();
        while (!condition()) {
            if (GetTickCount() - start >= limitMs)
                return false;
            ears.Listen(10);
        }
        return true;
    }

    std::vector<HeardEvent> Heard() { return ears.Of(tool->Id()); }

    // The string id of a message text, or 0.
    UINT MessageId(const std::wstring& text) const
    {
        for (UINT id : {IDS_NO_PRINTER, IDS_CHECKING, IDS_UPDATE_READY, IDS_UPDATING,
                        IDS_COMPLETED, IDS_UP_TO_DATE})
            if (text == texts(id))
                return id;
        return 0;
    }

    // Waits for event number `count` and expects it to come from the message
    // box's client object and to read string `messageId` both ways.
    void ExpectAnnounced(size_t count, UINT messageId, DWORD limitMs = APPEAR_MS)
    {
        ASSERT_TRUE(ears.WaitFor(tool->Id(), count, limitMs))
            << "no event announced string " << messageId << "; " << Heard().size()
            << " events so far, the box shows string " << MessageId(WindowText(message));
        const HeardEvent heard = Heard()[count - 1];
        EXPECT_EQ(heard.window, message) << "event " << count << " is not the message box's";
        EXPECT_EQ(GetDlgCtrlID(heard.window), IDC_MESSAGE);
        EXPECT_EQ(heard.objectId, OBJID_CLIENT);
        EXPECT_EQ(heard.childId, CHILDID_SELF);
        EXPECT_EQ(MessageId(heard.text), messageId) << "event " << count << ": the box's text";
        EXPECT_EQ(MessageId(heard.accessible), messageId)
            << "event " << count << ": what a screen reader reads";
    }

    int BarPosition()
    {
        DWORD_PTR position = 0;
        SendMessageTimeoutW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0, SMTO_NORMAL, 5000,
                            &position);
        return static_cast<int>(position);
    }

    LiveRegionEars ears;  // hooked before the tool starts
    HWND message = nullptr;
};

TEST_F(LiveRegion, EveryMessageOfAnUpdateIsAnnouncedOnceAndTheProgressNever)
{
    PrinterBehaviour slowCheck;
    slowCheck.firmwareVersion = 0x2520;
    slowCheck.replyDelayMs = SLOW_CHECK_REPLY_MS;
    ASSERT_TRUE(printer.Plug());
    printer.Configure(slowCheck);
    ASSERT_NO_FATAL_FAILURE(StartTool());

    // The tool opens, looks for a printer and finds one that needs the update.
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(1, IDS_NO_PRINTER));
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(2, IDS_CHECKING));
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(3, IDS_UPDATE_READY));

    PrinterBehaviour update;
    update.firmwareVersion = 0x2520;
    update.versionAfterUpdate = 0x2521;
    printer.Configure(update);
    Click();
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(4, IDS_UPDATING));
    // About fifty progress posts, the end of the transfer and the rewrite's
    // second "updating" keep the message: none is heard.
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(5, IDS_COMPLETED, UPDATE_MS));
    EXPECT_EQ(BarPosition(), 100);
    EXPECT_TRUE(printer.Received().transferComplete);

    // The printer restarts with the new firmware.
    PrinterBehaviour updated = slowCheck;
    updated.firmwareVersion = 0x2521;
    printer.Configure(updated);
    PostDeviceChange();
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(6, IDS_CHECKING));
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(7, IDS_UP_TO_DATE));

    ears.Listen(QUIET_MS);
    EXPECT_EQ(Heard().size(), 7u);
}

TEST_F(LiveRegion, AFailedUpdateKeepsItsMessageUnannouncedAndTheNextMessageIsHeard)
{
    PrinterBehaviour behaviour;
    behaviour.firmwareVersion = 0x2520;
    behaviour.fault = {'b', 500, 1, FaultKind::WrongByte};  // a NAK for block 500
    ASSERT_TRUE(printer.Plug());
    printer.Configure(behaviour);
    ASSERT_NO_FATAL_FAILURE(StartTool());
    // No printer, checking, update ready: three messages.
    ASSERT_TRUE(ears.WaitFor(tool->Id(), 3, APPEAR_MS)) << Heard().size() << " events";
    ASSERT_TRUE(WaitUntil([&] { return WindowText(message) == texts(IDS_UPDATE_READY); },
                          APPEAR_MS));

    Click();
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(4, IDS_UPDATING));
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindMessageBox(tool->Id())) != nullptr; },
                          APPEAR_MS))
        << "no failure box";
    // The failure keeps the message; the box is read out by itself.
    ears.Listen(QUIET_MS);
    EXPECT_EQ(Heard().size(), 4u);
    EXPECT_EQ(MessageId(WindowText(message)), static_cast<UINT>(IDS_UPDATING));

    // The user closes the box and unplugs the printer.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, APPEAR_MS));
    printer.Unplug();
    PostDeviceChange();
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(5, IDS_NO_PRINTER));
    // The check that the device change started finds no printer: the same
    // message again, not announced again.
    ears.Listen(QUIET_MS);
    EXPECT_EQ(Heard().size(), 5u);
}

}  // namespace
