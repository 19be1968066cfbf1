// Key dispatch: what the key handlers do with a key the command table knows.
#pragma once

#include <cstdint>

// The lParam of a synthesised key message: repeat count 1, the scan code in bits 16-23,
// bit 24 for the arrow keys, bit 29 with Alt (modifier bit 4), bits 30 and 31 for a key-up.
int64_t kbd_key_lparam(int32_t vk, bool key_up, int32_t mods);

// Set when ⍳ has no key on the active layout: the character bindings then answer keys.
extern int AplLayoutMissing;
// The message a session or edit window is sent with a dispatched key's code in lParam.
const uint32_t MSG_KEY_DISPATCHED = 2250;
