// qwin's keyboard model: virtual-key codes, the fixed scan codes of a US keyboard, the names of
// the keys as the key text routines write them, and the installed keyboard layouts with the one
// the process has active.
//
// Holds: the virtual-key codes the key tables use, the fixed scan codes of a US keyboard
// (qw_map_virtual_key), the key names (qw_key_name), and the installed keyboard layouts (US, US
// International, the own APL layout "E0C50409", German, German (IBM): qw_keyboard_layout_at) with
// the process's active one (qw_get_keyboard_layout_name, qw_get_keyboard_layout,
// qw_load_keyboard_layout, which tells the thread's top-level windows of a new language with
// WM_INPUTLANGCHANGE); the layouts' characters (qw_vk_key_scan, qw_to_unicode with US
// International's dead keys); input-method tables registered by file name (qw_ime_register,
// qw_ime_load, qw_imm_get_context).
#pragma once

#include <cstdint>

#include "host/window/classes.h"  // the cursor keys, Tab, Enter, Esc, Shift, Ctrl, Alt

constexpr int32_t VK_CLEAR = 0x0C, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_SPACE = 0x20, VK_PRIOR = 0x21,
    VK_NEXT = 0x22, VK_INSERT = 0x2D, VK_F1 = 0x70, VK_F4 = 0x73, VK_F6 = 0x75, VK_F10 = 0x79, VK_F12 = 0x7B, VK_F24 = 0x87,
    VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_PROCESSKEY = 0xE5;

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
const uint32_t WM_INPUTLANGCHANGE = 0x51;
constexpr uint32_t KLF_ACTIVATE = 0x1, KLF_SUBSTITUTE_OK = 0x2, KLF_SETFORPROCESS = 0x100;
// The handle of an installed layout (its identifier compared without regard to case), made the
// active one with KLF_ACTIVATE (when that changes the language, the calling thread's top-level
// windows are sent WM_INPUTLANGCHANGE with the new handle in lParam); 0 for an identifier no
// installed layout has.
uint64_t qw_load_keyboard_layout(const char16_t *id, uint32_t flags);
// Back to the US layout (qwt_reset; no window is told).
void keyboard_reset();

// ---- Characters of the layouts ----

// The key of a character on the active layout: the virtual key in the low byte, the shift
// state (1 Shift, 2 Ctrl, 4 Alt) in the high byte; -1 when no key types it.
int16_t qw_vk_key_scan(char16_t ch);
// The characters a key makes with the key state (256 bytes, the top bit of an entry: held) on
// the active layout: 1 with one character, 2 with two (a dead key no letter composes with),
// -1 for a dead key (its spacing character in buffer; it waits for the next key), 0 for none.
// The layouts: US; US International with dead keys ' " ` ~ ^ (Space gives the spacing
// character); the own APL layout types as US (its APL characters are its input method's).
int32_t qw_to_unicode(uint32_t vk, uint32_t scan, const uint8_t *key_state, char16_t *buffer, int32_t size,
                      uint32_t flags);

// ---- Input-method tables ----

// An own layout's "input-method library": a table registered with qwin under its file name.
// Each entry may be null. The key scans answer as qw_vk_key_scan; the APL-key test whether a
// key with modifier bits types an APL character; ime_to_ascii_ex fills up to 16 messages
// (message, wParam, lParam) and answers how many.
struct QwImeMessage {
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
};
const uint32_t WM_IME_COMPOSITION = 0x10F;
struct QwImeTable {
    int32_t (*ime_to_ascii_ex)(uint32_t vk, uint32_t scan, const uint8_t *key_state, QwImeMessage *list,
                               int32_t room, uint64_t context);
    int16_t (*key_scan_unicode)(char16_t ch);
    int16_t (*key_scan_classic)(uint8_t index);
    bool (*is_apl_key)(int32_t vk, int32_t mods);
};
// Registers (or with null removes) the table of a file name.
void qw_ime_register(const char16_t *file, const QwImeTable *table);
// "Loads" a library: the table of the file name, null when none is registered.
const QwImeTable *qw_ime_load(const char16_t *file);
// Every window has an input context: its handle (0 for no window).
uint64_t qw_imm_get_context(uint64_t window);

// CharUpperBuffW: the first n code units of s in upper case, each by the simple Unicode mapping
// (a unit whose image lies beyond 16 bits, and a surrogate, stay); answers n.
uint32_t qw_char_upper_buff(char16_t *s, uint32_t n);
