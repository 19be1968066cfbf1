// The keyboard command table, its sorted views and the user's keys in the settings store.
#include "session/keytable.h"
#include "controls/hotkey.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app.h"
#include "config.h"
#include "editor/lifecycle.h"
#include "host/window/keyboard.h"
#include "host/system/registry.h"
#include "host/window/user.h"

int StandardEditKeys;

namespace {

constexpr int32_t KT_SHIFT = HOTKEYF_SHIFT, KT_CTRL = HOTKEYF_CONTROL, KT_ALT = HOTKEYF_ALT;

// The named rows from WI to FA, in table order.
constexpr KeyCommand KeytableNamed[] = {
    {u"WI", -1, u"Weak Interrupt", 0, 0, 0, 0, 0},
    {u"SI", -2, u"Strong Interrupt", 0, 0, 0, 0, 0},
    {u"QT", -3, u"Quit (and lose changes)", 0, 0, 0x1, 0, 0},
    {u"ER", -4, u"Enter", VK_RETURN, 0, 0, 0, 0},
    {u"TB", -5, u"Tab between windows", VK_TAB, KT_CTRL, 0x1, 0, 0},
    {u"BT", -6, u"Back Tab between windows", VK_TAB, KT_CTRL | KT_SHIFT, 0x1, 0, 0},
    {u"EP", -7, u"Exit (and save changes)", 0, 0, 0x1, 0, 0},
    {u"UC", -8, u"Up Character", VK_UP, 0, 0x10, 0, 0},
    {u"DC", -9, u"Down Character", VK_DOWN, 0, 0x10, 0, 0},
    {u"RC", -10, u"Right Character", VK_RIGHT, 0, 0x10, 0, 0},
    {u"LC", -11, u"Left Character", VK_LEFT, 0, 0x10, 0, 0},
    {u"US", -12, u"Up Screen", VK_PRIOR, 0, 0x10, 0, 0},
    {u"DS", -13, u"Down Screen", VK_NEXT, 0, 0x10, 0, 0},
    {u"RS", -14, u"Right Screen", 0, 0, 0x1, 0, 0},
    {u"LS", -15, u"Left Screen", 0, 0, 0x1, 0, 0},
    {u"UL", -16, u"Up Limit", VK_HOME, KT_CTRL, 0x10, 0, 0},
    {u"DL", -17, u"Down Limit", VK_END, KT_CTRL, 0x10, 0, 0},
    {u"RL", -18, u"Right Limit", VK_END, 0, 0x10, 0, 0},
    {u"LL", -19, u"Left Limit", VK_HOME, 0, 0x10, 0, 0},
    {u"HO", -20, u"Scroll to Current Line", 0, 0, 0x1, 0, 0},
    {u"CT", -21, u"Cut", VK_DELETE, KT_SHIFT, 0x1, 0, 0},
    {u"CP", -32, u"Copy", VK_INSERT, KT_CTRL, 0x1, 0, 0},
    {u"CT", -21, u"Cut", 'X', KT_CTRL, 0x14, 0, 0},
    {u"CP", -32, u"Copy", 'C', KT_CTRL, 0x14, 0, 0},
    {u"PT", -22, u"Paste", 'V', KT_CTRL, 0x4, 0, 0},
    {u"PT", -22, u"Paste", VK_INSERT, KT_SHIFT, 0x1, 0, 0},
    {u"IN", -23, u"Insert Mode Toggle", VK_INSERT, 0, 0, 0, 0},
    {u"II", -24, u"Insert Item", 0, 0, 0, 0, 0},
    {u"DI", -25, u"Delete Item", VK_DELETE, 0, 0, 0, 0},
    {u"DP", -26, u"Destructive Space", 0, 0, 0, 0, 0},
    {u"DB", -27, u"Destructive Backspace", VK_BACK, 0, 0, 0, 0},
    {u"DB", -27, u"Destructive Backspace", VK_BACK, KT_SHIFT, 0, 0, 0},
    {u"RD", -28, u"Reformat", 0, 0, 0x1, 0, 0},
    {u"TG", -29, u"Tag", 0, 0, 0, 0, 0},
    {u"DK", -30, u"Delete Block", VK_DELETE, KT_CTRL, 0x1, 0, 0},
    {u"OP", -31, u"Open", 0, 0, 0, 0, 0},
    {u"MV", -33, u"Move Block", 0, 0, 0, 0, 0},
    {u"FD", -34, u"Forward or Redo", 0, 0, 0x1, 0, 0},
    {u"BK", -35, u"Backward or Undo", 0, 0, 0x1, 0, 0},
    {u"ZM", -36, u"ZooM", 0, 0, 0, 0, 0},
    {u"SC", -37, u"Search", 0, 0, 0x1, 0, 0},
    {u"RP", -38, u"Replace", 0, 0, 0x1, 0, 0},
    {u"NX", -39, u"Next", 0, 0, 0x1, 0, 0},
    {u"PV", -40, u"Previous", 0, 0, 0x1, 0, 0},
    {u"RT", -41, u"Repeat", 0, 0, 0, 0, 0},
    {u"RA", -42, u"Repeat all", 0, 0, 0, 0, 0},
    {u"ED", -43, u"Edit", 0, 0, 0x1, 0, 0},
    {u"TC", -44, u"Trace", 0, 0, 0x1, 0, 0},
    {u"NB", -45, u"Non Destructive Backspace", 0, 0, 0, 0, 0},
    {u"NS", -46, u"Non Destructive Space", 0, 0, 0, 0, 0},
    {u"ST", -47, u"Start of Line", 0, 0, 0, 0, 0},
    {u"EN", -48, u"End of line", 0, 0, 0, 0, 0},
    {u"IF", -49, u"Insert off", 0, 0, 0, 0, 0},
    {u"HK", -50, u"Hot Key", 0, 0, 0, 0, 0},
    {u"FX", -51, u"Fix the current function", 0, 0, 0x1, 0, 0},
    {u"LN", -52, u"Toggle Line numbers", 0, 0, 0x1, 0, 0},
    {u"MC", -53, u"Mode Change", 0, 0, 0, 0, 0},
    {u"MR", -54, u"Move / Resize", 0, 0, 0, 0, 0},
    {u"JP", -55, u"JumP between current window and session window", 0, 0, 0x1, 0, 0},
    {u"D1", -56, u"", 0, 0, 0, 0, 0},
    {u"D2", -57, u"", 0, 0, 0, 0, 0},
    {u"D3", -58, u"", 0, 0, 0, 0, 0},
    {u"D4", -59, u"", 0, 0, 0, 0, 0},
    {u"D5", -60, u"", 0, 0, 0, 0, 0},
    {u"U1", -61, u"", 0, 0, 0, 0, 0},
    {u"U2", -62, u"", 0, 0, 0, 0, 0},
    {u"U3", -63, u"", 0, 0, 0, 0, 0},
    {u"U4", -64, u"", 0, 0, 0, 0, 0},
    {u"U5", -65, u"", 0, 0, 0, 0, 0},
    {u"Lc", -66, u"Left cursor with selection", VK_LEFT, KT_SHIFT, 0x10, 0, 0},
    {u"Rc", -67, u"Right cursor with selection", VK_RIGHT, KT_SHIFT, 0x10, 0, 0},
    {u"LW", -68, u"Left word", VK_LEFT, KT_CTRL, 0x10, 0, 0},
    {u"RW", -69, u"Right word", VK_RIGHT, KT_CTRL, 0x10, 0, 0},
    {u"Lw", -70, u"Left word width selection", VK_LEFT, KT_CTRL | KT_SHIFT, 0x10, 0, 0},
    {u"Rw", -71, u"Right word with selection", VK_RIGHT, KT_CTRL | KT_SHIFT, 0x10, 0, 0},
    {u"Uc", -72, u"Up cursor with selection", VK_UP, KT_SHIFT, 0x10, 0, 0},
    {u"Dc", -73, u"Down cursor with selection", VK_DOWN, KT_SHIFT, 0x10, 0, 0},
    {u"Ll", -74, u"Select to start of line", VK_HOME, KT_SHIFT, 0x10, 0, 0},
    {u"Rl", -75, u"Select to end of line", VK_END, KT_SHIFT, 0x10, 0, 0},
    {u"Ul", -76, u"Select to top", VK_HOME, KT_CTRL | KT_SHIFT, 0x10, 0, 0},
    {u"Dl", -77, u"Select to bottom", VK_END, KT_CTRL | KT_SHIFT, 0x10, 0, 0},
    {u"Us", -78, u"Select up a page", VK_PRIOR, KT_SHIFT, 0x10, 0, 0},
    {u"Ds", -79, u"Select down a page", VK_NEXT, KT_SHIFT, 0x10, 0, 0},
    {u"DD", -80, u"Drag and drop selection", 0, 0, 0, 0, 0},
    {u"DH", -81, u"Delete Highlighted selection", 0, 0, 0, 0, 0},
    {u"BH", -82, u"Run to exit (in tracer)", 0, 0, 0x1, 0, 0},
    {u"BP", -83, u"Toggle breakpoint", 0, 0, 0x1, 0, 0},
    {u"AB", -84, u"Prompt user to abort changes?", 0, 0, 0, 0, 0},
    {u"HT", -85, u"", VK_TAB, 0, 0, 0, 0},
    {u"TH", -86, u"", 0, 0, 0, 0, 0},
    {u"RM", -87, u"Resume execution (in tracer)", 0, 0, 0x1, 0, 0},
    {u"CB", -88, u"Clear all trace/stop/monitor in workspace", 0, 0, 0, 0, 0},
    {u"PR", -89, u"Show object properties", 0, 0, 0, 0, 0},
    {u"", -90, u"", 0, 0, 0, 0, 0},
    {u"", -91, u"", 0, 0, 0, 0, 0},
    {u"TL", -92, u"Toggle localisation", 0, 0, 0x1, 0, 0},
    {u"UA", -93, u"Undo all changes", 0, 0, 0x1, 0, 0},
    {u"AO", -94, u"Comment out selected lines", 0, 0, 0x1, 0, 0},
    {u"DO", -95, u"Uncomment selected lines", 0, 0, 0x1, 0, 0},
    {u"GL", -96, u"Go to Line", 0, 0, 0x1, 0, 0},
    {u"CH", -97, u"Change editor Hint", 0, 0, 0, 0, 0},
    {u"PU", -99, u"Paste unicode", 0, 0, 0, 0, 0},
    {u"PA", -100, u"Paste ansi", 0, 0, 0, 0, 0},
    {u"SA", -112, u"Select all", 0, 0, 0x1, 0, 0},
    {u"RZ", -110, u"Snap window size", 0, 0, 0x1, 0, 0},
    {u"AC", -111, u"Align Comments", 0, 0, 0x1, 0, 0},
    {u"MA", -109, u"Resume all threads (in tracer)", 0, 0, 0x1, 0, 0},
    {u"OF", -113, u"Open file in editor", 0, 0, 0x1, 0, 0},
    {u"FS", -114, u"Save file in editor", 0, 0, 0x1, 0, 0},
    {u"FA", -115, u"Save file \"As\" in editor", 0, 0, 0x1, 0, 0},
};

// The eleven internal codes after the function keys.
constexpr KeyCommand KeytableInternal[] = {
    {u"", -512, u"", 0, 0, 0, 0, 0},
    {u"", -1024, u"", 0, 0, 0, 0, 0},
    {u"", -2048, u"", 0, 0, 0, 0, 0},
    {u"", -2049, u"", 0, 0, 0, 0, 0},
    {u"", -87021, u"Attempt to read from closed file desciptor", 0, 0, 0, 0, 0},
    {u"", -87022, u"Return next key with no processing", 0, 0, 0, 0, 0},
    {u"", -87023, u"Flag for no key", 0, 0, 0, 0, 0},
    {u"", -87024, u"Flag for illegal", 0, 0, 0, 0, 0},
    {u"", -87025, u"Indicates no char for gui keydown", 0, 0, 0, 0, 0},
    {u"", -87026, u"Don't translate the next character", 0, 0, 0, 0, 0},
    {u"", -87027, u"Following character is sent to specific window", 0, 0, 0, 0, 0},
};

// The last command rows.
constexpr KeyCommand KeytableTail[] = {
    {u"TO", -101, u"Toggle outline", 0, 0, 0x1, 0, 0},
    {u"MO", -102, u"Goto matching outline", 0, 0, 0x1, 0, 0},
    {u"S1", -103, u"Fix script and exit editor", 0, 0, 0x1, 0, 0},
    {u"S2", -104, u"Fix script but remain in editor", 0, 0, 0x1, 0, 0},
    {u"OS", -105, u"(IME only) Begin overstrike sequence", 0, 0, 0, 0, 0},
    {u"IG", -106, u"(IME only) Ignore next combination", 0, 0, 0, 0, 0},
    {u"SR", -107, u"Screen redraw", 0, 0, 0, 0, 0},
    {u"IS", -108, u"Initialize session", 0, 0, 0, 0, 0},
};

// "F0" to "F96", the function-key rows' descriptions.
struct KeytableFName {
    char16_t text[4];
};
constexpr std::array<KeytableFName, 97> KeytableFNames = [] {
    std::array<KeytableFName, 97> names{};
    for (int n = 0; n < 97; n++) {
        int i = 0;
        names[n].text[i++] = u'F';
        if (n >= 10) names[n].text[i++] = (char16_t)(u'0' + n / 10);
        names[n].text[i++] = (char16_t)(u'0' + n % 10);
    }
    return names;
}();

// F1-F12 plain; then each group of twelve with its modifiers (F49-F60 have no rows).
constexpr int32_t KeytableFGroupMods[8] = {0, KT_SHIFT, KT_CTRL, KT_CTRL | KT_SHIFT, -1, KT_SHIFT | KT_ALT, KT_CTRL | KT_ALT, KT_CTRL | KT_SHIFT | KT_ALT};

constexpr std::array<KeyCommand, KEY_COMMAND_ROWS> keytable_build() {
    std::array<KeyCommand, KEY_COMMAND_ROWS> t{};
    size_t i = 0;
    t[i++] = KeyCommand{u"", 32767, u"", 0, 0, 0, 0, 0};
    for (const KeyCommand &r : KeytableNamed) t[i++] = r;
    t[i++] = KeyCommand{u"", -256, KeytableFNames[0].text, 0, 0, 0, 0, 0};
    for (int n = 1; n <= 96; n++) {
        int group = (n - 1) / 12;
        if (KeytableFGroupMods[group] < 0) continue;
        t[i++] = KeyCommand{u"", -256 - n, KeytableFNames[(size_t)n].text,
                            VK_F1 + (n - 1) % 12, KeytableFGroupMods[group],
                            group == 0 ? 0u : 0x3u, 0, 0};
    }
    for (const KeyCommand &r : KeytableInternal) t[i++] = r;
    for (const KeyCommand &r : KeytableTail) t[i++] = r;
    t[i++] = KeyCommand{nullptr, 0, nullptr, 0, 0, 0, 0, 0};
    return i == KEY_COMMAND_ROWS ? t : throw "row count";
}

uint32_t keytable_key(int32_t vk, int32_t mods) { return (uint32_t)vk << 16 | (uint32_t)mods; }
uint32_t keytable_default(const KeyCommand &r) { return keytable_key(r.default_vk, r.default_mods); }
uint32_t keytable_configured(const KeyCommand &r) { return keytable_key(r.vk, r.mods); }

// The views, rebuilt after a change. Sorting is stable, so rows sharing a code keep their
// table order.
bool KeytableViewsValid;
std::array<KeyCommand, KEY_COMMAND_ROWS> KeytableByDefault, KeytableByConfigured, KeytableByCode;
KeyCommand *KeytableChars, *KeytableCharsByKey, *KeytableCharsByCode;
size_t KeytableCharCount;

bool keytable_code_less(const KeyCommand &a, const KeyCommand &b) { return a.code < b.code; }
bool keytable_configured_less(const KeyCommand &a, const KeyCommand &b) {
    return keytable_configured(a) < keytable_configured(b);
}

void kbd_sort_views() {
    if (KeytableViewsValid) return;
    KeytableByDefault = KeytableByConfigured = KeytableByCode = KeyCommandTable;
    std::stable_sort(KeytableByDefault.begin(), KeytableByDefault.end(),
                     [](const KeyCommand &a, const KeyCommand &b) {
                         return keytable_default(a) < keytable_default(b);
                     });
    std::stable_sort(KeytableByConfigured.begin(), KeytableByConfigured.end(),
                     keytable_configured_less);
    std::stable_sort(KeytableByCode.begin(), KeytableByCode.end(), keytable_code_less);
    if (KeytableCharCount) {
        std::copy(KeytableChars, KeytableChars + KeytableCharCount, KeytableCharsByKey);
        std::copy(KeytableChars, KeytableChars + KeytableCharCount, KeytableCharsByCode);
        std::stable_sort(KeytableCharsByKey, KeytableCharsByKey + KeytableCharCount,
                         keytable_configured_less);
        std::stable_sort(KeytableCharsByCode, KeytableCharsByCode + KeytableCharCount,
                         keytable_code_less);
    }
    KeytableViewsValid = true;
}

// The first row of a sorted range whose configured key is the key, or null; no key is none.
const KeyCommand *keytable_find_configured(const KeyCommand *first, const KeyCommand *last,
                                           int32_t vk, int32_t mods) {
    uint32_t key = keytable_key(vk, mods);
    if (!key) return nullptr;
    const KeyCommand *r = std::lower_bound(
        first, last, key, [](const KeyCommand &row, uint32_t k) { return keytable_configured(row) < k; });
    return r != last && keytable_configured(*r) == key ? r : nullptr;
}

// The rows of a code in the code view.
std::pair<const KeyCommand *, const KeyCommand *> keytable_code_rows(int32_t code) {
    kbd_sort_views();
    return std::equal_range(KeytableByCode.data(), KeytableByCode.data() + KEY_COMMAND_ROWS,
                            KeyCommand{nullptr, code, nullptr, 0, 0, 0, 0, 0}, keytable_code_less);
}

// The row a key means: its configured row, else its default row.
const KeyCommand *keytable_lookup(int32_t vk, int32_t mods) {
    kbd_sort_views();
    const KeyCommand *r = keytable_find_configured(
        KeytableByConfigured.data(), KeytableByConfigured.data() + KEY_COMMAND_ROWS, vk, mods);
    return r ? r : kbd_find_default_key(vk, mods);
}

// The settings value of a row's key: "KeyboardShortcuts\keys\<name>".
std::u16string keytable_value_path(const char16_t *name) {
    return std::u16string(u"KeyboardShortcuts\\keys\\") + name;
}

// A key as the 4-byte stored number: virtual key, modifiers, scan code, 0.
uint32_t keytable_stored(int32_t vk, int32_t mods) {
    if (!vk && !mods) return 0;
    return (uint32_t)(vk & 0xFF) | (uint32_t)(mods & 0xFF) << 8 |
           (qw_map_virtual_key((uint32_t)vk, MAPVK_VK_TO_VSC) & 0xFF) << 16;
}

void keytable_free_chars() {
    delete[] KeytableChars;
    delete[] KeytableCharsByKey;
    delete[] KeytableCharsByCode;
    KeytableChars = KeytableCharsByKey = KeytableCharsByCode = nullptr;
    KeytableCharCount = 0;
}

// A binding's value name as its character: "0x2373" hexadecimal, "9075" decimal; -1 when
// the name is not a number.
int32_t keytable_char_of_name(const std::u16string &name) {
    std::string text;
    for (char16_t c : name) {
        if (c > 0x7F) return -1;
        text += (char)c;
    }
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *digits = text.c_str() + (hex ? 2 : 0);
    char *end;
    long v = strtol(digits, &end, hex ? 16 : 10);
    if (end == digits || *end || v <= 0 || v > 0x10FFFF) return -1;
    return (int32_t)v;
}

// Reads the character bindings from "KeyboardShortcuts\chars".
void keytable_load_chars() {
    keytable_free_chars();
    RegistryKey *key;
    if (config_open_subkey(u"KeyboardShortcuts\\chars", REGISTRY_READ, &key)) return;
    std::u16string name;
    std::string bytes;
    int type;
    size_t count = 0;
    while (registry_enum_value(key, count, &name, &type, &bytes) == 0) count++;
    if (count) {
        KeytableChars = new (std::nothrow) KeyCommand[count]();
        KeytableCharsByKey = new (std::nothrow) KeyCommand[count]();
        KeytableCharsByCode = new (std::nothrow) KeyCommand[count]();
        if (!KeytableChars || !KeytableCharsByKey || !KeytableCharsByCode) count = 0;
    }
    size_t n = 0;
    for (size_t i = 0; i < count; i++) {
        if (registry_enum_value(key, i, &name, &type, &bytes)) break;
        int32_t ch = keytable_char_of_name(name);
        if (ch < 0 || bytes.size() < 2) continue;
        KeytableChars[n++] = KeyCommand{nullptr, ch, nullptr, 0, 0, KEYF_CONFIG | KEYF_CHAR,
                                        (uint8_t)bytes[0], (uint8_t)bytes[1]};
    }
    registry_close(key);
    if (!n) keytable_free_chars();
    KeytableCharCount = n;
    KeytableViewsValid = false;
}

}  // namespace

std::array<KeyCommand, KEY_COMMAND_ROWS> KeyCommandTable = keytable_build();

const KeyCommand *kbd_find_default_key(int32_t vk, int32_t mods) {
    kbd_sort_views();
    uint32_t key = keytable_key(vk, mods);
    if (!key) return nullptr;
    const KeyCommand *first = KeytableByDefault.data(), *last = first + KEY_COMMAND_ROWS;
    const KeyCommand *r = std::lower_bound(
        first, last, key, [](const KeyCommand &row, uint32_t k) { return keytable_default(row) < k; });
    if (r == last || keytable_default(*r) != key) return nullptr;
    if ((r->flags & KEYF_EDITKEY) && !StandardEditKeys) return nullptr;
    return r;
}

const KeyCommand *kbd_find_key(int32_t vk, int32_t mods) { return keytable_lookup(vk, mods); }

int32_t kbd_shortcut_lookup(int32_t vk, int32_t mods) {
    const KeyCommand *r = keytable_lookup(vk, mods);
    return r && (r->flags & KEYF_PUMP) ? r->code : 0;
}

int32_t kbd_key_to_code(int32_t vk, int32_t mods) {
    const KeyCommand *r = keytable_lookup(vk, mods);
    return r ? r->code : KEY_ILLEGAL;
}

int32_t kbd_pressed_key_code(int32_t vk) {
    int32_t mods = 0;
    if (qw_get_key_state(VK_SHIFT) < 0) mods |= HOTKEYF_SHIFT;
    if (qw_get_key_state(VK_CONTROL) < 0) mods |= HOTKEYF_CONTROL;
    if (qw_get_key_state(VK_MENU) < 0) mods |= HOTKEYF_ALT;
    return kbd_key_to_code(vk, mods);
}

const KeyCommand *kbd_char_by_key(int32_t vk, int32_t mods) {
    kbd_sort_views();
    if (!KeytableCharCount) return nullptr;
    return keytable_find_configured(KeytableCharsByKey, KeytableCharsByKey + KeytableCharCount,
                                    vk, mods);
}

const KeyCommand *kbd_char_by_code(int32_t ch) {
    kbd_sort_views();
    if (!KeytableCharCount) return nullptr;
    KeyCommand *last = KeytableCharsByCode + KeytableCharCount;
    const KeyCommand *r = std::lower_bound(KeytableCharsByCode, last,
                                           KeyCommand{nullptr, ch, nullptr, 0, 0, 0, 0, 0},
                                           keytable_code_less);
    return r != last && r->code == ch ? r : nullptr;
}

size_t kbd_char_count() { return KeytableCharCount; }

const char16_t *kbd_code_key_text(int32_t code, int selector) {
    static char16_t text[64];
    auto [first, last] = keytable_code_rows(code);
    int32_t vk = 0, mods = 0;
    // Rows sharing a code: the first in table order that has the key asked for.
    for (const KeyCommand *r = first; (selector & 1) && r != last && !vk; r++)
        if (r->vk) vk = r->vk, mods = r->mods;
    for (const KeyCommand *r = first; (selector & 2) && r != last && !vk; r++)
        if (r->default_vk && (!(r->flags & KEYF_EDITKEY) || StandardEditKeys))
            vk = r->default_vk, mods = r->default_mods;
    // Named as the hot-key control names its value (modifier bits 8-10 above the key).
    if (!vk) return hotkey_name(0, text, std::size(text));
    uint32_t value = (uint32_t)(mods & (HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT)) << 8 | ((uint32_t)vk & 0xFF);
    return hotkey_name(value, text, std::size(text));
}

size_t kbd_list_text(char16_t *buffer) {
    auto listed = [](const KeyCommand &r) {
        return r.name && (r.flags & KEYF_CONFIG) && !(r.flags & KEYF_UNLISTED);
    };
    auto len = [](const char16_t *s) {
        size_t n = 0;
        while (s[n]) n++;
        return n;
    };
    size_t N = 0, D = 0, K = 0;
    for (const KeyCommand &r : KeyCommandTable) {
        if (!listed(r)) continue;
        N = std::max(N, len(r.name));
        D = std::max(D, len(r.description));
        K = std::max(K, len(kbd_code_key_text(r.code, 1)));
    }
    size_t width = N + D + K + 6;
    if (!buffer) return KEY_COMMAND_ROWS * width + 1;
    std::fill(buffer, buffer + KEY_COMMAND_ROWS * width, u' ');
    size_t at = 0;
    for (const KeyCommand &r : KeyCommandTable) {
        if (!listed(r)) continue;
        char16_t *line = buffer + at;
        size_t n = len(r.name);
        std::copy(r.name, r.name + n, line);
        line[n] = u':';
        n = len(r.description);
        std::copy(r.description, r.description + n, line + N + 2);
        line[N + 2 + n] = u':';
        const char16_t *key = kbd_code_key_text(r.code, 1);
        std::copy(key, key + len(key), line + N + D + 4);
        line[N + D + 4 + K] = u'\r';
        line[N + D + 5 + K] = u'\n';
        at += width;
    }
    buffer[at] = 0;
    return at;
}

uint32_t kbd_key_number(int32_t vk, int32_t mods) { return keytable_stored(vk, mods); }

void kbd_set_configured_key(int32_t code, int32_t vk, int32_t mods) {
    for (KeyCommand &r : KeyCommandTable)
        if (r.name && r.code == code && (r.flags & KEYF_CONFIG)) r.vk = vk, r.mods = mods;
    KeytableViewsValid = false;
}

void kbd_load_bindings() {
    RegistryKey *root = nullptr;
    const char16_t *base = config_store_key(&root);
    for (KeyCommand &row : KeyCommandTable) {
        if (!row.name || !(row.flags & KEYF_CONFIG)) continue;
        uint32_t number = keytable_stored(row.vk, row.mods);
        uint8_t bytes[4];
        size_t n = reg_read_value(keytable_value_path(row.name).c_str(), bytes, sizeof bytes,
                                  root, base);
        if (!n) continue;
        memcpy(&number, bytes, n);  // the value's bytes over the low bytes, least first
        kbd_set_configured_key(row.code, (int32_t)(number & 0xFF), (int32_t)(number >> 8 & 0xFF));
    }
    keytable_load_chars();
}

void kbd_save_bindings(int confirm_overwrite) {
    RegistryKey *root = nullptr;
    const char16_t *base = config_store_key(&root);
    for (KeyCommand &row : KeyCommandTable) {
        if (!row.name || !(row.flags & KEYF_CONFIG)) continue;
        // The configurable rows of a code are kept alike: the row's own key is theirs.
        uint32_t number = keytable_stored(row.vk, row.mods);
        std::u16string path = keytable_value_path(row.name);
        if (number) {
            uint8_t bytes[4] = {(uint8_t)number, (uint8_t)(number >> 8), (uint8_t)(number >> 16), 0};
            reg_write_binary(path.c_str(), bytes, sizeof bytes, root, base);
        } else {
            reg_delete_value(path.c_str(), root, base);
        }
    }
    if ((app_bound_flags & BF_QUIET) || ide_shutdown_state) return;
    char16_t text[16];
    char digits[16];
    snprintf(digits, sizeof digits, "%i", confirm_overwrite);
    size_t i = 0;
    for (; digits[i]; i++) text[i] = (char16_t)digits[i];
    text[i] = 0;
    config_write_string(u"KeyboardShortcuts\\ConfirmOverwrite", text);
}

void kbd_reset_bindings() {
    for (KeyCommand &r : KeyCommandTable) r.vk = r.mods = 0;
    keytable_free_chars();
    KeytableViewsValid = false;
}
