// The wait of /wait, in this process, on a thread of its own: it asks at
// once, again when a device change reaches its hidden top-level window (the
// broadcast that a simulated printer's plug stands for, or a
// DBT_DEVICEARRIVAL of its notification) and at its floor, and ends when
// the answer is yes, at its limit or at a close (also one that comes while
// it asks); the window and the notification are gone on every way out.
// Time is the simulated clock's, so nothing but a message can wake the wait
// before the test moves the time on; one case waits in real time, for a
// printer plugged in during it, and one times the wait's look at a printer
// that says nothing, against its short answer limit.
//
// Wine sends no DBT_DEVICEARRIVAL for a simulated printer (its plug goes
// through SetupAPI alone, below Wine's own device notifications), so the
// registration is seen at this program's import of RegisterDeviceNotificationW
// and UnregisterDeviceNotification (the slots are defined here, as the
// shutdown block's test does for SetThreadExecutionState), and its message
// is sent to the window as Windows would send it.
#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/PrinterTasks.h"
#include "framework/ScopedHandle.h"
#include "tests/support/Eventually.h"
#include "tests/support/ImportSlotName.h"
#include "tests/support/SimulatedClock.h"
#include "tools/printer-sim/SimulatedPrinter.h"
#include "unattended/PrinterWait.h"
#include "usb/AttachedPrinters.h"
#include "usb/USBCommunication.h"
#include "usb/UsbDeviceKeys.h"

using RegisterDeviceNotificationProc = HDEVNOTIFY(WINAPI*)(HANDLE, LPVOID, DWORD);
using UnregisterDeviceNotificationProc = BOOL(WINAPI*)(HDEVNOTIFY);

namespace {

constexpr DWORD BOUND_MS = 10000;  // real time, against hanging

// What the wait registered and unregistered, through the import slots below.
struct Notifications {
    std::mutex lock;
    int live = 0;
    HWND recipient = nullptr;
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    DWORD flags = ~0u;
    std::vector<HDEVNOTIFY> handles;
    bool unregisteredBeforeItsWindow = true;  // every unregister, while its window lived
};
Notifications g_notifications;

HDEVNOTIFY WINAPI RecordRegister(HANDLE recipient, LPVOID filter, DWORD flags)
{
    static const auto real = reinterpret_cast<RegisterDeviceNotificationProc>(
        reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "RegisterDeviceNotificationW")));
    const HDEVNOTIFY handle = real(recipient, filter, flags);
    std::lock_guard<std::mutex> hold(g_notifications.lock);
    g_notifications.recipient = static_cast<HWND>(recipient);
    g_notifications.filter = *static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
    g_notifications.flags = flags;
    if (handle) {
        ++g_notifications.live;
        g_notifications.handles.push_back(handle);
    }
    return handle;
}

BOOL WINAPI RecordUnregister(HDEVNOTIFY handle)
{
    static const auto real = reinterpret_cast<UnregisterDeviceNotificationProc>(
        reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "UnregisterDeviceNotification")));
    {
        std::lock_guard<std::mutex> hold(g_notifications.lock);
        --g_notifications.live;
        if (!IsWindow(g_notifications.recipient))
            g_notifications.unregisteredBeforeItsWindow = false;
    }
    return real(handle);
}

HWND WaitWindow() { return FindWindowExW(nullptr, nullptr, PRINTER_WAIT_WINDOW_CLASS, nullptr); }

bool PrinterAttached()
{
    std::vector<AttachedPrinter> printers;
    ListAttachedPrinters(printers);
    return !printers.empty();
}

// WM_DEVICECHANGE as Windows sends it for a registered interface class.
LRESULT SendInterfaceArrival(HWND window)
{
    DEV_BROADCAST_DEVICEINTERFACE_W arrival = {};
    arrival.dbcc_size = sizeof(arrival);
    arrival.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    arrival.dbcc_classguid = USB_DEVICE_INTERFACE_CLASS;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                        reinterpret_cast<LPARAM>(&arrival), SMTO_NORMAL, BOUND_MS, &answer);
    return static_cast<LRESULT>(answer);
}

}  // namespace

extern "C" RegisterDeviceNotificationProc importedRegisterDeviceNotificationW __asm__(
    IMPORT_SLOT_NAME(RegisterDeviceNotificationW, 12));
RegisterDeviceNotificationProc importedRegisterDeviceNotificationW = &RecordRegister;
extern "C" UnregisterDeviceNotificationProc importedUnregisterDeviceNotification __asm__(
    IMPORT_SLOT_NAME(UnregisterDeviceNotification, 4));
UnregisterDeviceNotificationProc importedUnregisterDeviceNotification = &RecordUnregister;

class PrinterWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedPrinter::RemoveAll();
        std::lock_guard<std::mutex> hold(g_notifications.lock);
        g_notifications.live = 0;
        g_notifications.recipient = nullptr;
        g_notifications.handles.clear();
        g_notifications.unregisteredBeforeItsWindow = true;
    }
    void TearDown() override
    {
        // A case that failed may leave the wait waiting for a time that
        // never comes: a quit ends it.
        if (m_waiting.joinable()) {
            if (WaitForSingleObject(m_ended.Get(), 0) != WAIT_OBJECT_0)
                PostThreadMessageW(m_nThread, WM_QUIT, 0, 0);
            m_waiting.join();
        }
        m_clock.reset();
        SimulatedPrinter::RemoveAll();
    }

    // WaitForPrinter(seconds) on a thread of its own, `answer` its question.
    void Start(DWORD seconds, std::function<bool()> answer)
    {
        m_answer = std::move(answer);
        m_waiting = std::thread([this, seconds] {
            m_nThread = GetCurrentThreadId();
            m_end = WaitForPrinter(seconds, [this] {
                m_nAskThread = GetCurrentThreadId();
                const bool yes = m_answer();
                ++m_nAsks;
                return yes;
            });
            // A WM_QUIT that ended the wait must still be there for the
            // thread's own loop.
            MSG quit;
            m_bQuitKept = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
            SetEvent(m_ended.Get());
        });
    }
    // The wait has asked `n` times and waits on the clock again.
    bool AskedAndWaiting(int n)
    {
        return Eventually([&] { return m_nAsks.load() >= n; }, BOUND_MS) &&
               m_clock->WaitForWaiters(1, BOUND_MS, m_ended.Get()) && m_nAsks.load() == n;
    }
    bool Ended() { return WaitForSingleObject(m_ended.Get(), BOUND_MS) == WAIT_OBJECT_0; }
    // The wait has ended as `end` says after `asks` questions, leaving nothing behind.
    void ExpectEnded(PrinterWaitEnd end, int asks)
    {
        ASSERT_TRUE(Ended()) << "still waiting";
        EXPECT_EQ(end, m_end);
        EXPECT_EQ(asks, m_nAsks.load());
        ExpectEverythingReleased();
    }

    void ExpectEverythingReleased()
    {
        EXPECT_EQ(nullptr, WaitWindow()) << "the wait's window outlived it";
        std::lock_guard<std::mutex> hold(g_notifications.lock);
        EXPECT_EQ(1u, g_notifications.handles.size()) << "no notification was registered";
        EXPECT_EQ(0, g_notifications.live) << "the notification outlived the wait";
        EXPECT_TRUE(g_notifications.unregisteredBeforeItsWindow);
    }

    std::unique_ptr<CSimulatedClock> m_clock{new CSimulatedClock};
    std::function<bool()> m_answer;
    std::atomic<int> m_nAsks{0};
    std::atomic<DWORD> m_nAskThread{0};
    std::atomic<DWORD> m_nThread{0};
    PrinterWaitEnd m_end = PRINTER_WAIT_RAN_OUT;
    bool m_bQuitKept = false;
    CKernelHandle m_ended{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread m_waiting;
};

TEST_F(PrinterWait, AsksAtOnceAndAgainWhenAPrinterPluggedInIsBroadcast)
{
    SimulatedPrinter printer;
    Start(60, PrinterAttached);
    ASSERT_TRUE(AskedAndWaiting(1));
    EXPECT_EQ(m_nThread.load(), m_nAskThread.load()) << "asked on another thread";

    const HWND window = WaitWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(m_nThread.load(), GetWindowThreadProcessId(window, nullptr));
    EXPECT_EQ(GetDesktopWindow(), GetAncestor(window, GA_PARENT)) << "not a top-level window";
    EXPECT_EQ(nullptr, GetWindow(window, GW_OWNER)) << "an owned window hears no broadcast";
    EXPECT_FALSE(IsWindowVisible(window));

    // The plug alone sends nothing (Windows would); the broadcast is what
    // Windows sends to every top-level window on a device change. The clock
    // stands still: only the message can end the wait.
    ASSERT_TRUE(printer.Plug());
    SimulatedPrinter::BroadcastDeviceChange();
    ExpectEnded(PRINTER_WAIT_READY, 2);
}

TEST_F(PrinterWait, AnArrivalOfItsNotificationForUsbInterfacesWakesIt)
{
    Start(60, [] { return false; });
    ASSERT_TRUE(AskedAndWaiting(1));
    const HWND window = WaitWindow();
    ASSERT_NE(nullptr, window);
    {
        std::lock_guard<std::mutex> hold(g_notifications.lock);
        EXPECT_EQ(window, g_notifications.recipient);
        EXPECT_EQ(static_cast<DWORD>(DEVICE_NOTIFY_WINDOW_HANDLE), g_notifications.flags);
        EXPECT_EQ(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W), g_notifications.filter.dbcc_size);
        EXPECT_EQ(static_cast<DWORD>(DBT_DEVTYP_DEVICEINTERFACE),
                  g_notifications.filter.dbcc_devicetype);
        EXPECT_TRUE(IsEqualGUID(USB_DEVICE_INTERFACE_CLASS, g_notifications.filter.dbcc_classguid));
        EXPECT_EQ(1, g_notifications.live) << "Windows refused the registration";
    }

    EXPECT_EQ(TRUE, SendInterfaceArrival(window));
    EXPECT_TRUE(AskedAndWaiting(2));
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Ended());
    ExpectEverythingReleased();
}

// The question itself may take long (a printer that does not answer takes
// its 30 s): what arrives meanwhile is heard, since the window is there
// before the first question.
TEST_F(PrinterWait, APrinterThatArrivesWhileItIsAskedIsHeard)
{
    SimulatedPrinter printer;
    Start(60, [&] {
        if (m_nAsks.load() > 0)
            return PrinterAttached();
        // Listed just before the plug, as a slow question would.
        const bool attached = PrinterAttached();
        printer.Plug();
        SimulatedPrinter::BroadcastDeviceChange();
        return attached;
    });
    ExpectEnded(PRINTER_WAIT_READY, 2);
}

// A printer that has arrived but does not answer yet (still starting)
// sends no device change when it begins to answer.
TEST_F(PrinterWait, APrinterThatDoesNotAnswerYetIsAskedAgainAtTheFloor)
{
    Start(60, [&] { return m_nAsks.load() >= 2; });
    ASSERT_TRUE(AskedAndWaiting(1));
    SimulatedPrinter::BroadcastDeviceChange();
    ASSERT_TRUE(AskedAndWaiting(2)) << "no answer yet";

    m_clock->Advance(PRINTER_WAIT_LOOK_MS - 1);
    ASSERT_TRUE(AskedAndWaiting(2)) << "asked before the floor";
    m_clock->Advance(1);
    ExpectEnded(PRINTER_WAIT_READY, 3);
}

TEST_F(PrinterWait, EndsAtItsLimitHavingAskedAtEveryFloor)
{
    Start(10, [] { return false; });
    ASSERT_TRUE(AskedAndWaiting(1));
    for (int look = 1; look <= 3; ++look) {
        m_clock->Advance(PRINTER_WAIT_LOOK_MS);
        ASSERT_TRUE(AskedAndWaiting(1 + look));
    }
    m_clock->Advance(10000 - 3 * PRINTER_WAIT_LOOK_MS - 1);
    ASSERT_TRUE(AskedAndWaiting(4)) << "ended before its limit";
    m_clock->Advance(1);
    ExpectEnded(PRINTER_WAIT_RAN_OUT, 4);
}

// A close that comes while the wait asks (taskkill during a look) ends it as
// soon as the question returns: no other question, no wait for the floor
// (the clock stands still), also when a call within the question has looked
// at the thread's queue, after which a wait for new messages would sleep
// through the close.
TEST_F(PrinterWait, ACloseDuringAQuestionEndsItAsSoonAsTheQuestionReturns)
{
    Start(60, [] {
        PostMessageW(WaitWindow(), WM_CLOSE, 0, 0);
        MSG seen;
        PeekMessageW(&seen, nullptr, 0, 0, PM_NOREMOVE);
        return false;
    });
    ExpectEnded(PRINTER_WAIT_CLOSED, 1);
}

// The ways out that the cases above do not take.
TEST_F(PrinterWait, EveryOtherWayOutReleasesTheWindowAndTheNotification)
{
    struct Row {
        const char* way;
        bool answer;
        std::function<void(HWND window, DWORD thread)> end;  // null: none needed
        PrinterWaitEnd result;
        bool quitKept;
    };
    const std::vector<Row> rows = {
        {"a yes at once", true, nullptr, PRINTER_WAIT_READY, false},
        {"a WM_CLOSE (taskkill)", false,
         [](HWND window, DWORD) { PostMessageW(window, WM_CLOSE, 0, 0); }, PRINTER_WAIT_CLOSED,
         false},
        {"a WM_QUIT to its thread", false,
         [](HWND, DWORD thread) { PostThreadMessageW(thread, WM_QUIT, 0, 0); },
         PRINTER_WAIT_CLOSED, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        SetUp();
        m_nAsks = 0;
        ResetEvent(m_ended.Get());
        Start(60, [&] { return row.answer; });
        if (row.end) {
            ASSERT_TRUE(AskedAndWaiting(1));
            row.end(WaitWindow(), m_nThread.load());
        }
        ASSERT_TRUE(Ended());
        // Before the thread ends, which would take its windows with it.
        ExpectEverythingReleased();
        m_waiting.join();
        EXPECT_EQ(row.result, m_end);
        EXPECT_EQ(1, m_nAsks.load());
        EXPECT_EQ(row.quitKept, m_bQuitKept) << "the quit was swallowed";
    }
}

// What /wait shows through the real executable: a printer plugged in during
// a real wait of a few seconds ends it, through the broadcast, well before
// the floor's first look would have.
TEST_F(PrinterWait, APrinterPluggedInDuringARealWaitEndsItEarly)
{
    m_clock.reset();
    constexpr DWORD PLUG_AFTER_MS = 1000;
    SimulatedPrinter printer;
    const ULONGLONG start = GetTickCount64();
    Start(5, PrinterAttached);
    Sleep(PLUG_AFTER_MS);
    ASSERT_TRUE(printer.Plug());
    const ULONGLONG plugged = GetTickCount64();
    SimulatedPrinter::BroadcastDeviceChange();
    ASSERT_TRUE(Ended());
    const ULONGLONG ended = GetTickCount64();
    EXPECT_EQ(PRINTER_WAIT_READY, m_end);
    EXPECT_LT(ended - start, PRINTER_WAIT_LOOK_MS) << "ended by the floor, not the broadcast";
    std::printf("plug to the wait's end: %llu ms\n", ended - plugged);
    ExpectEverythingReleased();
}

// The wait's look (LookAtPrinter with PRINTER_LOOK_ANSWER_MS), on the real
// clock, whose limit is what it is about: a printer that says nothing holds
// the look, and with it the printer lock, for the short limit alone, not the
// channel's 30 s; one that answers is read; a serial not attached is none.
TEST_F(PrinterWait, ALookGivesAPrinterItsShortAnswerLimitAlone)
{
    m_clock.reset();
    // Far less than the channel's own limit, far more than a look takes
    // beyond its answer limit (the search, the pipes, the leftover bytes).
    constexpr ULONGLONG LOOK_SLACK_MS = 1500;
    constexpr ULONGLONG CLOCK_TICK_MS = 16;
    struct Row {
        const char* printer;
        DWORD replyDelayMs;
        const wchar_t* serial;  // null: the one attached
        PrinterPresence presence;
        int answered;
        bool waitsItsLimit;
    };
    const Row rows[] = {
        {"answers", 0, nullptr, PRINTER_ONE, 1, false},
        {"says nothing", INFINITE, nullptr, PRINTER_ONE, 0, true},
        {"answers later than the limit", 2 * PRINTER_LOOK_ANSWER_MS, L"sim0001", PRINTER_ONE, 0,
         true},
        {"is not the one of the serial", 0, L"SIM0009", PRINTER_NONE, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.printer);
        SimulatedPrinter printer;
        ASSERT_TRUE(printer.Plug(L"SIM0001"));
        PrinterBehaviour behaviour;
        behaviour.replyDelayMs = row.replyDelayMs;
        printer.Configure(behaviour);
        const CString serial = row.serial ? CString(row.serial) : CString();
        const ULONGLONG start = GetTickCount64();
        const PrinterReading reading =
            LookAtPrinter(row.serial ? &serial : nullptr, PRINTER_LOOK_ANSWER_MS);
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_EQ(row.presence, reading.presence);
        EXPECT_EQ(row.answered, reading.answered);
        if (row.answered) {
            EXPECT_EQ(behaviour.firmwareVersion, reading.info.firmwareVersion);
        }
        if (row.waitsItsLimit) {
            EXPECT_EQ(CString(USB_READ_TIMEOUT_ERROR), reading.failureText);
            EXPECT_GE(took, PRINTER_LOOK_ANSWER_MS - CLOCK_TICK_MS);
        }
        EXPECT_LT(took, PRINTER_LOOK_ANSWER_MS + LOOK_SLACK_MS) << "the look waited longer";
        std::printf("a look at a printer that %s: %llu ms\n", row.printer, took);
        printer.Unplug();
    }
}
