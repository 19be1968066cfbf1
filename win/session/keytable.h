// The keyboard command table: every command of the session, editor and tracer windows and
// every internal key code of the keyboard queue, with its built-in key and the user's key,
// and the character bindings of the keyboard; the lookups the message pump and the key
// handlers make. The user's keys live under "KeyboardShortcuts" in the settings store.
//
// Routines: KeyCommandTable (216 rows: commands, function keys, internal codes) with its sorted
// views built after each change; StandardEditKeys; the lookups kbd_find_default_key,
// kbd_shortcut_lookup, kbd_key_to_code, kbd_pressed_key_code; the character bindings
// (kbd_char_by_key, kbd_char_by_code); kbd_code_key_text, kbd_key_number; the listing kbd_list_text; the user's
// keys and character bindings (kbd_load_bindings, kbd_save_bindings, kbd_set_configured_key).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One row. Keys are a virtual-key code and the hot-key control's modifier bits (1 Shift,
// 2 Ctrl, 4 Alt, 8 extended, kept as stored); 0, 0 is no key.
struct KeyCommand {
    const char16_t *name;         // two letters, "" for none, null only on the closing row
    int32_t code;                 // the command code; a binding's character
    const char16_t *description;  // may be ""
    int32_t default_vk, default_mods;
    uint32_t flags;               // KEYF_ bits
    int32_t vk, mods;             // the configured key
};

constexpr uint32_t KEYF_CONFIG = 0x01,  // saved and loaded; dispatched by kbd_dispatch_key
    KEYF_UNLISTED = 0x02,               // left out of the shortcut page and the listing
    KEYF_EDITKEY = 0x04,                // the default key counts only with StandardEditKeys
    KEYF_CHAR = 0x08,                   // a character binding
    KEYF_PUMP = 0x10;                   // a command to the message pump

constexpr size_t KEY_COMMAND_ROWS = 216;
constexpr int32_t KEY_PASS_NEXT_CODE = -87022, KEY_ILLEGAL = -87024;

extern std::array<KeyCommand, KEY_COMMAND_ROWS> KeyCommandTable;
// Whether Ctrl+X, Ctrl+C and Ctrl+V are Cut, Copy and Paste (set by the layout checks).
extern int StandardEditKeys;

// The row of a key, searched among the default keys (rows with KEYF_EDITKEY only while
// StandardEditKeys is set), or null.
const KeyCommand *kbd_find_default_key(int32_t vk, int32_t mods);
// The row a key means: its configured row first, then its default row; null for neither.
const KeyCommand *kbd_find_key(int32_t vk, int32_t mods);
// The command code of a key for the message pump: the configured key first, then the
// default; the code only of a KEYF_PUMP row, else 0.
int32_t kbd_shortcut_lookup(int32_t vk, int32_t mods);
// As kbd_shortcut_lookup for any row; KEY_ILLEGAL when no row has the key.
int32_t kbd_key_to_code(int32_t vk, int32_t mods);
// kbd_key_to_code with the modifiers held now.
int32_t kbd_pressed_key_code(int32_t vk);
// The character binding of a key, or null; the binding of a character, or null.
const KeyCommand *kbd_char_by_key(int32_t vk, int32_t mods);
const KeyCommand *kbd_char_by_code(int32_t ch);
// The number of character bindings.
size_t kbd_char_count();

// The key of a command as text ("Ctrl+Shift+Tab"), in a buffer the next call overwrites:
// selector bit 1 the configured key, bit 2 the default key when the first gave none;
// "(None)" when there is no key.
const char16_t *kbd_code_key_text(int32_t code, int selector);
// The listing of the configurable rows, one line each ending CR LF, then a NUL; answers the
// characters written before the NUL. A null buffer answers the characters to allocate.
size_t kbd_list_text(char16_t *buffer);

// A key as the hot-key control's number: the virtual key, the modifiers shifted left 8, the
// key's scan code shifted left 16; 0 for no key.
uint32_t kbd_key_number(int32_t vk, int32_t mods);

// Sets a configured key on every configurable row of the code (the shortcut page's apply).
void kbd_set_configured_key(int32_t code, int32_t vk, int32_t mods);
// Start-up: the configured keys, then the character bindings, from the settings store.
void kbd_load_bindings();
// Stores every configurable row's key; then ConfirmOverwrite as "%i" (confirm_overwrite:
// the page's check box, 0 without one) except in a quiet runtime or once the development
// environment has been shut down.
void kbd_save_bindings(int confirm_overwrite);
// Clears the configured keys and the character bindings (for tests).
void kbd_reset_bindings();
