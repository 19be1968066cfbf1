// The keyboard pre-filter of the session, character and trace text windows: the keys a window's
// procedure must not see itself become the session's key queue entries first.
//
// Holds: session_key_filter, key_down_to_queue, key_is_modifier, WPROP_REPLACE_PREVIOUS.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// The window property that marks the next typed character as replacing the one before (a
// composed character's second key): it is queued after DB.
const int32_t WPROP_REPLACE_PREVIOUS = 93;
// The raw-character prefix and the delete-back code queued before a replacing character.
const int32_t KEY_RAW_CHARACTER = -87022, KEY_DELETE_BACK = -27;

// Shift, Ctrl, Alt, Caps Lock, Num Lock or Scroll Lock.
bool key_is_modifier(int32_t vk);
// A key the filter left to the window: one that types nothing goes into the key queue as a key
// (Enter, the arrows, the function keys, keys with Ctrl or Alt; Escape without a binding of its
// own is EP, Shift+Escape QT); a typed one comes as WM_CHAR.
void key_down_to_queue(int32_t vk);
// Runs the filter over a message for the window; true when the message is consumed (the
// window's procedure then answers 0 without handling it).
bool session_key_filter(QwHwnd window, uint32_t msg, uint64_t *wp, int64_t *lp);
