#pragma once
// What the tests and the probe hook in the tool's process agree on.
#include <windows.h>

// The registered message that asks for the dialog's Close item.
constexpr wchar_t CLOSE_ITEM_QUERY[] = L"KdxE2eCloseItemState";
// The answer: this bit, so that the window's own 0 (no hook) is no answer,
// and the low word of GetMenuState, 0xFFFF when there is no Close item.
constexpr LRESULT CLOSE_ITEM_ANSWERED = 0x10000;
constexpr LRESULT CLOSE_ITEM_STATE_MASK = 0xFFFF;
