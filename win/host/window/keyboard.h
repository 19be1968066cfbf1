// qwin's keyboard model: virtual-key codes, the fixed scan codes of a US keyboard, the names of
// the keys as the key text routines write them, and the installed keyboard layouts with the one
// the process has active.
#pragma once

#include <cstdint>

#include "host/window/classes.h"  // the cursor keys, Tab, Enter, Esc, Shift, Ctrl, Alt

constexpr int32_t VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_SPACE = 0x20, VK_PRIOR = 0x21,
    VK_NEXT = 0x22, VK_INSERT = 0x2D, VK_F1 = 0x70, VK_F12 = 0x7B, VK_F24 = 0x87,
    VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;

// Modifier bits of the hot-key control.
constexpr int32_t HOTKEYF_SHIFT = 1, HOTKEYF_CONTROL = 2, HOTKEYF_ALT = 4, HOTKEYF_EXT = 8;

// MapVirtualKeyW's translations used here.
constexpr uint32_t MAPVK_VK_TO_VSC = 0, MAPVK_VSC_TO_VK = 1, MAPVK_VK_TO_CHAR = 2;

// The scan code of a virtual key (MAPVK_VK_TO_VSC), the virtual key of a scan code
// (MAPVK_VSC_TO_VK) or the unshifted character of a virtual key (MAPVK_VK_TO_CHAR); 0 when
// there is none.
uint32_t qw_map_virtual_key(uint32_t code, uint32_t map_type);
// The key's name ("Enter", "Page Up", "F7", "X"), or null for a key with no name.
const char16_t *qw_key_name(int32_t vk);

// ---- Keyboard layouts ----

// An installed layout: its identifier (eight hexadecimal digits; "0000" first for a base
// layout), its display name ("Layout Text") and, for an input-method layout, its "IME file".
struct QwKeyboardLayout {
    const char16_t *id;
    const char16_t *text;
    const char16_t *ime_file;  // null for none
};
// The installed layouts in order (the machine's "Keyboard Layouts" key); null past the last.
const QwKeyboardLayout *qw_keyboard_layout_at(int index);
const int KL_NAMELENGTH = 9;
// The active layout's identifier as it was loaded (eight digits and a NUL).
bool qw_get_keyboard_layout_name(char16_t *out);
// The active layout's handle: the language in the low 16 bits, the layout's device part (its
// first four digits, or the language again for a base layout) in the next 16.
uint64_t qw_get_keyboard_layout(uint32_t thread);
constexpr uint32_t KLF_ACTIVATE = 0x1, KLF_SUBSTITUTE_OK = 0x2, KLF_SETFORPROCESS = 0x100;
// The handle of an installed layout (its identifier compared without regard to case), made the
// active one with KLF_ACTIVATE; 0 for an identifier no installed layout has.
uint64_t qw_load_keyboard_layout(const char16_t *id, uint32_t flags);
// Back to the US layout (qwt_reset).
void keyboard_reset();
