// Key dispatch: what the key handlers do with a key the command table knows.
//
// Routines: kbd_dispatch_key (the key behind VK_PROCESSKEY through vk_from_ime_key, table commands
// and character bindings to the key queue and message 2250 of a session or edit window, a binding
// as WM_CHAR to any other window, nothing when an Accelerator claims the key); AplLayoutMissing;
// kbd_key_lparam (the lParam of a synthesised key message).
#pragma once

#include <cstdint>

// The lParam of a synthesised key message: repeat count 1, the scan code in bits 16-23,
// bit 24 for the arrow keys, bit 29 with Alt (modifier bit 4), bits 30 and 31 for a key-up.
int64_t kbd_key_lparam(int32_t vk, bool key_up, int32_t mods);

// A key the input method took (VK_PROCESSKEY) as the key itself, from the scan code in the key
// data (the lParam of its key message); with Num Lock on a keypad key is its digit (Delete the
// decimal point). Any other key is answered as it is.
int32_t vk_from_ime_key(int32_t vk, int64_t key_data);

// Set when ⍳ has no key on the active layout: the character bindings then answer keys.
extern int AplLayoutMissing;
// The message a session or edit window is sent with a dispatched key's code in lParam.
const uint32_t MSG_KEY_DISPATCHED = 2250;
