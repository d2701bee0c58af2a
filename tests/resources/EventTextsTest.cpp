// The message table that gives Event Viewer the text of each update event,
// read from the executable as Event Viewer reads it: each id's text, then
// the event's strings in its eight inserts.
#include "ResourceModule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EventText {
    DWORD id;
    const wchar_t* begins;
};

const EventText EVENT_TEXTS[] = {
    {1000, L"The firmware update completed"},
    {1001, L"The firmware update failed"},
    {1002, L"The firmware update had nothing to do"},
    {1003, L"The firmware update found no printer"},
    {1004, L"The firmware update found a printer of another model"},
    {1005, L"The firmware update found more than one printer"},
    {1007, L"The firmware update is complete and waits for the printer's power cycle"},
    {1008, L"The firmware update found a printer that is attached but does not answer"},
    {1064, L"The firmware update was not started: bad command line"},
    {1100, L"The printer runs its new firmware"},
    {1101, L"The printer was updated, but this PC's record"},
    {2618, L"The firmware update was not started: another copy"},
};

std::wstring Formatted(DWORD id, const wchar_t* const* inserts)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
            FORMAT_MESSAGE_ARGUMENT_ARRAY,
        ResourceModule::instance().handle(), id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<LPWSTR>(&text), 0,
        reinterpret_cast<va_list*>(const_cast<wchar_t**>(inserts)));
    if (length == 0 || !text)
        return L"(none)";
    std::wstring formatted(text, length);
    LocalFree(text);
    return formatted;
}

TEST(EventTextsTest, EachIdHasItsTextFollowedByTheEventsStrings)
{
    const wchar_t* const inserts[8] = {L"one", L"two", L"three", L"four",
                                       L"five", L"six", L"seven", L"eight"};
    for (const EventText& want : EVENT_TEXTS) {
        SCOPED_TRACE("event " + std::to_string(want.id));
        const std::wstring text = Formatted(want.id, inserts);
        EXPECT_EQ(text.compare(0, wcslen(want.begins), want.begins), 0)
            << std::string(text.begin(), text.end());
        const size_t lines = text.find(L"\r\none\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight");
        EXPECT_NE(lines, std::wstring::npos) << std::string(text.begin(), text.end());
    }
    EXPECT_EQ(Formatted(1006, inserts), L"(none)") << "a check writes no event";
}

}  // namespace
