// qwin's keyboard model: the fixed scan codes and key names of a US keyboard, and the installed
// keyboard layouts.
#include "host/window/keyboard.h"

#include <string>
#include <utility>
#include <vector>

#include "host/window/user.h"
#include "sysfns/casemap.h"


namespace {

struct KeyboardKey {
    int32_t vk;
    uint16_t scan;
    const char16_t *name;
};

// Keys that are not letters, digits or function keys.
const KeyboardKey KeyboardKeyTable[] = {
    {VK_BACK, 0x0E, u"Backspace"}, {VK_TAB, 0x0F, u"Tab"},
    {VK_RETURN, 0x1C, u"Enter"},   {VK_PAUSE, 0x45, u"Pause"},
    {VK_CAPITAL, 0x3A, u"Caps Lock"}, {VK_ESCAPE, 0x01, u"Esc"},
    {VK_SPACE, 0x39, u"Space"},    {VK_PRIOR, 0x49, u"Page Up"},
    {VK_NEXT, 0x51, u"Page Down"},  {VK_END, 0x4F, u"End"},
    {VK_HOME, 0x47, u"Home"},       {VK_LEFT, 0x4B, u"Left"},
    {VK_UP, 0x48, u"Up"},           {VK_RIGHT, 0x4D, u"Right"},
    {VK_DOWN, 0x50, u"Down"},       {VK_INSERT, 0x52, u"Insert"},
    {VK_DELETE, 0x53, u"Delete"},   {VK_NUMLOCK, 0x45, u"Num Lock"},
    {VK_SCROLL, 0x46, u"Scroll Lock"},
    {VK_SHIFT, 0x2A, u"Shift"},    {VK_CONTROL, 0x1D, u"Ctrl"},
    {VK_MENU, 0x38, u"Alt"},        {VK_CLEAR, 0x4C, u"Clear"},
};

// Scan codes of the letters A-Z and of the digits 0-9 on a US keyboard.
const uint8_t KeyboardLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
const uint8_t KeyboardDigitScan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                       0x06, 0x07, 0x08, 0x09, 0x0A};
// F1-F12, then F13-F24.
const uint8_t KeyboardFunctionScan[24] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,
                                          0x43, 0x44, 0x57, 0x58, 0x64, 0x65, 0x66, 0x67,
                                          0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};

const KeyboardKey *keyboard_find(int32_t vk) {
    for (const KeyboardKey &k : KeyboardKeyTable)
        if (k.vk == vk) return &k;
    return nullptr;
}

uint32_t keyboard_scan(int32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return KeyboardLetterScan[vk - 'A'];
    if (vk >= '0' && vk <= '9') return KeyboardDigitScan[vk - '0'];
    if (vk >= VK_F1 && vk <= VK_F24) return KeyboardFunctionScan[vk - VK_F1];
    const KeyboardKey *k = keyboard_find(vk);
    return k ? k->scan : 0;
}

}  // namespace

uint32_t qw_map_virtual_key(uint32_t code, uint32_t map_type) {
    switch (map_type) {
    case MAPVK_VK_TO_VSC: return keyboard_scan((int32_t)code);
    case MAPVK_VSC_TO_VK:
        if (code == 0) return 0;
        for (int32_t vk = 1; vk < 0xFF; vk++)
            if (keyboard_scan(vk) == code) return (uint32_t)vk;
        return 0;
    case MAPVK_VK_TO_CHAR:
        if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
        if (code == VK_SPACE || code == VK_TAB || code == VK_RETURN || code == VK_BACK ||
            code == VK_ESCAPE)
            return code;
        return 0;
    default: return 0;
    }
}

const char16_t *qw_key_name(int32_t vk) {
    static const char16_t *const Letters[] = {
        u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"K", u"L", u"M",
        u"N", u"O", u"P", u"Q", u"R", u"S", u"T", u"U", u"V", u"W", u"X", u"Y", u"Z"};
    static const char16_t *const Digits[] = {u"0", u"1", u"2", u"3", u"4",
                                             u"5", u"6", u"7", u"8", u"9"};
    static const char16_t *const Functions[] = {
        u"F1",  u"F2",  u"F3",  u"F4",  u"F5",  u"F6",  u"F7",  u"F8",
        u"F9",  u"F10", u"F11", u"F12", u"F13", u"F14", u"F15", u"F16",
        u"F17", u"F18", u"F19", u"F20", u"F21", u"F22", u"F23", u"F24"};
    if (vk >= 'A' && vk <= 'Z') return Letters[vk - 'A'];
    if (vk >= '0' && vk <= '9') return Digits[vk - '0'];
    if (vk >= VK_F1 && vk <= VK_F24) return Functions[vk - VK_F1];
    const KeyboardKey *k = keyboard_find(vk);
    return k ? k->name : nullptr;
}

// ---- Keyboard layouts ----

namespace {

const QwKeyboardLayout KeyboardLayouts[] = {
    {u"00000409", u"US", nullptr},
    {u"00020409", u"United States-International", nullptr},
    {u"E0C50409", u"Quorva APL Keyboard (US)", u"quorvaime.dll"},
    {u"00000407", u"German", nullptr},
    {u"00010407", u"German (IBM)", nullptr},
};

char16_t KeyboardActiveName[KL_NAMELENGTH] = u"00000409";

int keyboard_hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// An identifier's value, or -1 when it is not eight hexadecimal digits.
int64_t keyboard_id_value(const char16_t *id) {
    int64_t v = 0;
    for (int i = 0; i < 8; i++) {
        int d = id ? keyboard_hex_digit(id[i]) : -1;
        if (d < 0) return -1;
        v = v << 4 | d;
    }
    return id[8] == 0 ? v : -1;
}

uint64_t keyboard_handle(int64_t id) {
    uint64_t language = (uint64_t)id & 0xFFFF, device = (uint64_t)id >> 16;
    return (device ? device : language) << 16 | language;
}

bool keyboard_collect(QwHwnd h, int64_t list) {
    reinterpret_cast<std::vector<QwHwnd> *>(list)->push_back(h);
    return true;
}

// A new input language: the calling thread's top-level windows hear of it (listed first, so a
// window a handler destroys is passed over).
void keyboard_tell_windows(uint64_t layout) {
    std::vector<QwHwnd> windows;
    qw_enum_thread_windows(0, keyboard_collect, (int64_t)(intptr_t)&windows);
    for (QwHwnd h : windows)
        if (qw_is_window(h)) qw_send(h, WM_INPUTLANGCHANGE, 0, (int64_t)layout);
}

}  // namespace

const QwKeyboardLayout *qw_keyboard_layout_at(int index) {
    int n = (int)(sizeof KeyboardLayouts / sizeof KeyboardLayouts[0]);
    return index >= 0 && index < n ? &KeyboardLayouts[index] : nullptr;
}

bool qw_get_keyboard_layout_name(char16_t *out) {
    for (int i = 0; i < KL_NAMELENGTH; i++) out[i] = KeyboardActiveName[i];
    return true;
}

uint64_t qw_get_keyboard_layout(uint32_t) { return keyboard_handle(keyboard_id_value(KeyboardActiveName)); }

uint64_t qw_load_keyboard_layout(const char16_t *id, uint32_t flags) {
    int64_t v = keyboard_id_value(id);
    if (v < 0) return 0;
    for (int i = 0; const QwKeyboardLayout *l = qw_keyboard_layout_at(i); i++) {
        if (keyboard_id_value(l->id) != v) continue;
        if (flags & KLF_ACTIVATE) {
            bool changed = keyboard_id_value(KeyboardActiveName) != v;
            for (int k = 0; k < KL_NAMELENGTH; k++) KeyboardActiveName[k] = id[k];
            if (changed) keyboard_tell_windows(keyboard_handle(v));
        }
        return keyboard_handle(v);
    }
    return 0;
}

// ---- Characters of the layouts ----

namespace {

// The characters of a key unshifted and shifted on a US keyboard (letters and Space aside).
struct KeyboardChars {
    int32_t vk;
    char16_t plain, shifted;
};
const KeyboardChars KeyboardUsChars[] = {
    {'0', u'0', u')'}, {'1', u'1', u'!'}, {'2', u'2', u'@'}, {'3', u'3', u'#'}, {'4', u'4', u'$'},
    {'5', u'5', u'%'}, {'6', u'6', u'^'}, {'7', u'7', u'&'}, {'8', u'8', u'*'}, {'9', u'9', u'('},
    {0xBA, u';', u':'}, {0xBB, u'=', u'+'}, {0xBC, u',', u'<'}, {0xBD, u'-', u'_'}, {0xBE, u'.', u'>'},
    {0xBF, u'/', u'?'}, {0xC0, u'`', u'~'}, {0xDB, u'[', u'{'}, {0xDC, u'\\', u'|'}, {0xDD, u']', u'}'},
    {0xDE, u'\'', u'"'},
};

// US International: the dead keys and what they compose with.
const char16_t KeyboardDeadKeys[] = u"'\"`~^";
struct KeyboardCompose {
    char16_t dead;
    const char16_t *from, *to;
};
const KeyboardCompose KeyboardComposeTable[] = {
    {u'\'', u"aeiouyAEIOUYc", u"áéíóúýÁÉÍÓÚÝç"},
    {u'"', u"aeiouyAEIOU", u"äëïöüÿÄËÏÖÜ"},
    {u'`', u"aeiouAEIOU", u"àèìòùÀÈÌÒÙ"},
    {u'~', u"anoANO", u"ãñõÃÑÕ"},
    {u'^', u"aeiouAEIOU", u"âêîôûÂÊÎÔÛ"},
};

char16_t KeyboardPendingDead;  // the dead key waiting for the next key, 0 for none

bool keyboard_intl() { return std::u16string(KeyboardActiveName) == u"00020409"; }

// The character a key makes with Shift held or not; 0 for none.
char16_t keyboard_char(int32_t vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return (char16_t)(shift ? vk : vk + 32);
    if (vk == VK_SPACE) return u' ';
    for (const KeyboardChars &k : KeyboardUsChars)
        if (k.vk == vk) return shift ? k.shifted : k.plain;
    return 0;
}

}  // namespace

int16_t qw_vk_key_scan(char16_t ch) {
    for (int32_t vk = 1; vk < 0xFF; vk++)
        for (int shift = 0; shift < 2; shift++)
            if (keyboard_char(vk, shift) == ch) return (int16_t)(vk | shift << 8);
    return -1;
}

int32_t qw_to_unicode(uint32_t vk, uint32_t, const uint8_t *key_state, char16_t *buffer, int32_t size,
                      uint32_t) {
    bool shift = key_state[VK_SHIFT] & 0x80, ctrl = key_state[VK_CONTROL] & 0x80, alt = key_state[VK_MENU] & 0x80;
    char16_t ch = keyboard_char((int32_t)vk, shift);
    if (ctrl && !alt) ch = vk >= 'A' && vk <= 'Z' ? (char16_t)(vk - 'A' + 1) : 0;
    if (!ch || size < 1) return 0;
    if (keyboard_intl() && !ctrl && std::u16string(KeyboardDeadKeys).find(ch) != std::u16string::npos) {
        if (!KeyboardPendingDead) {
            KeyboardPendingDead = ch;
            buffer[0] = ch;
            return -1;
        }
    }
    char16_t dead = KeyboardPendingDead;
    KeyboardPendingDead = 0;
    if (!dead) {
        buffer[0] = ch;
        return 1;
    }
    if (ch == u' ' || ch == dead) {  // Space, or the dead key again, gives the spacing character
        buffer[0] = dead;
        return 1;
    }
    for (const KeyboardCompose &c : KeyboardComposeTable) {
        if (c.dead != dead) continue;
        size_t at = std::u16string(c.from).find(ch);
        if (at != std::u16string::npos) {
            buffer[0] = c.to[at];
            return 1;
        }
    }
    buffer[0] = dead;
    if (size < 2) return 1;
    buffer[1] = ch;
    return 2;
}

// ---- Input-method tables ----

namespace {
std::vector<std::pair<std::u16string, const QwImeTable *>> KeyboardImeTables;
}

void qw_ime_register(const char16_t *file, const QwImeTable *table) {
    for (auto it = KeyboardImeTables.begin(); it != KeyboardImeTables.end(); ++it)
        if (it->first == file) {
            KeyboardImeTables.erase(it);
            break;
        }
    if (table) KeyboardImeTables.emplace_back(file, table);
}

const QwImeTable *qw_ime_load(const char16_t *file) {
    for (const auto &t : KeyboardImeTables)
        if (file && t.first == file) return t.second;
    return nullptr;
}

uint64_t qw_imm_get_context(uint64_t window) { return window ? 0x1000 + window : 0; }

void keyboard_reset() {
    for (int k = 0; k < KL_NAMELENGTH; k++) KeyboardActiveName[k] = u"00000409"[k];
    KeyboardPendingDead = 0;
    KeyboardImeTables.clear();
}

uint32_t qw_char_upper_buff(char16_t *s, uint32_t n) {
    for (uint32_t i = 0; s && i < n; i++) {
        if (s[i] >= 0xD800 && s[i] <= 0xDFFF) continue;
        uint32_t u = case_map_char(s[i], 1);
        if (u <= 0xFFFF) s[i] = (char16_t)u;
    }
    return n;
}
