// The hot-key control (hotkey.cpp): a small child in which the user presses a key combination
// and sees its name. It keeps a hot-key value (bits 0-7 the virtual key, 8 Shift, 9 Control,
// 10 Alt, 16-23 the scan code; 0 no key, shown "(None)") and answers the system control's get
// and set messages; its context menu "HotkeyPopup" offers the combinations a dialog's Tab
// would otherwise take (its commands are the values they set).
//
// Routines: hotkey_register_class, hotkey_create, hotkey_name, hotkey_wndproc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/window/user.h"

const uint32_t HKM_SETHOTKEY = 1025, HKM_GETHOTKEY = 1026;
const uint32_t HOTKEY_SHIFT = 0x100, HOTKEY_CONTROL = 0x200, HOTKEY_ALT = 0x400;

// Registers "QuorvaHotKey" under this instance's name (once; answers the name).
const char16_t *hotkey_register_class();
// A visible bordered child with no text and the themed frame.
QwHwnd hotkey_create(int32_t x, int32_t y, int32_t width, int32_t height, QwHwnd parent, uint64_t id);
// The display name of a value ("Alt+", "Control+", "Shift+", then the key; "(None)" for nothing)
// into out (cut to size); answers out.
char16_t *hotkey_name(uint32_t value, char16_t *out, size_t size);
int64_t hotkey_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
