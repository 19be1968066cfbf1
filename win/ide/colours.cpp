// Colour sets, the element table and the colour schemes of the settings store.
#include "ide/colours.h"

#include <cstring>
#include <new>
#include <string>

#include "app.h"
#include "char_macros.h"
#include "config.h"
#include "editor/wintable.h"
#include "host/draw/gdi.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "session/pump.h"
#include "status.h"

ColourSet colours_main, colours_session, colours_printing;
char16_t colours_main_scheme[COLOUR_NAME_MAX + 1];
char16_t colours_session_scheme[COLOUR_NAME_MAX + 1];
int32_t colours_single_background = 1, colours_show_idioms = 1;
const char16_t COLOURS_TITLE[] = u"Quorva Marlix-64 Colour Schemes";
const char16_t COLOURS_ASK_TITLE[] = u"Quorva Marlix-64 Colours";
const char16_t COLOURS_DEFAULT_SCHEME[] = u"Colours";

const uint8_t F = COLOUR_FOREGROUND, B = COLOUR_BACKGROUND;

// Foreground and background halves of one element, with their key colours.
#define COLOUR_PAIR(name, tab, key_fg, key_bg, cls) \
    {name, tab, key_fg, cls, F, 0}, {nullptr, tab, key_bg, cls, B, 0}

ColourElement ColourElementTable[COLOUR_ELEMENTS] = {
    {nullptr, COLOUR_PAGE_SYNTAX, 0, 128, 0, 0},
    COLOUR_PAIR(u"Error", COLOUR_PAGE_SYNTAX, 0x0000FF, 0x0000C0, 129),
    COLOUR_PAIR(u"Primitive", COLOUR_PAGE_SYNTAX, 0x00FF00, 0x00C000, 132),
    COLOUR_PAIR(u"System Function", COLOUR_PAGE_SYNTAX, 0xFF0000, 0xC00000, 131),
    COLOUR_PAIR(u"Local System Variable", COLOUR_PAGE_SYNTAX, 0x00FFFF, 0x00C0C0, 140),
    COLOUR_PAIR(u"Global System Variable", COLOUR_PAGE_SYNTAX, 0xFF00FF, 0xC000C0, 141),
    COLOUR_PAIR(u"Label", COLOUR_PAGE_SYNTAX, 0xFFFF00, 0xC0C000, 133),
    COLOUR_PAIR(u"Local Name", COLOUR_PAGE_SYNTAX, 0x000080, 0x000040, 134),
    COLOUR_PAIR(u"Global Name", COLOUR_PAGE_SYNTAX, 0x008000, 0x004000, 135),
    COLOUR_PAIR(u"Numeric Constant", COLOUR_PAGE_SYNTAX, 0x800000, 0x400000, 136),
    COLOUR_PAIR(u"Character Constant", COLOUR_PAGE_SYNTAX, 0x008080, 0x004040, 139),
    COLOUR_PAIR(u"Comment", COLOUR_PAGE_SYNTAX, 0x800080, 0x400040, 137),
    COLOUR_PAIR(u"Control Structure", COLOUR_PAGE_SYNTAX, 0x808000, 0x404000, 138),
    COLOUR_PAIR(u"Line Numbers", COLOUR_PAGE_SYNTAX, 0x8080FF, 0x6060C0, 130),
    COLOUR_PAIR(u"Dfn name", COLOUR_PAGE_SYNTAX, 0x80FF80, 0x60C060, 142),
    COLOUR_PAIR(u"Dop (dyadic)", COLOUR_PAGE_SYNTAX, 0xFF8080, 0xC06060, 143),
    COLOUR_PAIR(u"Dop (monadic)", COLOUR_PAGE_SYNTAX, 0x80FFFF, 0x60C0C0, 144),
    COLOUR_PAIR(u"Global GUI Property", COLOUR_PAGE_SYNTAX, 0xFF80FF, 0xC060C0, 145),
    COLOUR_PAIR(u"Local GUI Property", COLOUR_PAGE_SYNTAX, 0xFFFF80, 0xC0C060, 146),
    COLOUR_PAIR(u"Idiom", COLOUR_PAGE_SYNTAX, 0x0080FF, 0x0060C0, 147),
    COLOUR_PAIR(u"Searched Text", COLOUR_PAGE_SYNTAX, 0x00FF80, 0x00C060, COLOUR_CLASS_SEARCHED),
    {nullptr, COLOUR_PAGE_SYNTAX, 0, 128, 0, 0},
    {u"Background", COLOUR_PAGE_SYNTAX, 0xFFFFFF, COLOUR_CLASS_BACKGROUND, B, 0},

    {nullptr, COLOUR_PAGE_VARIABLES, 0, 0, 0, 0},
    COLOUR_PAIR(u"Read Only Characters", COLOUR_PAGE_VARIABLES, 0x0000FF, 0x0000C0, 237),
    COLOUR_PAIR(u"QuadORs", COLOUR_PAGE_VARIABLES, 0x00FF00, 0x00C000, 245),
    COLOUR_PAIR(u"Character Matrices", COLOUR_PAGE_VARIABLES, 0xFF0000, 0xC00000, 236),
    COLOUR_PAIR(u"Numeric Arrays", COLOUR_PAGE_VARIABLES, 0x00FFFF, 0x00C0C0, 239),
    COLOUR_PAIR(u"Mixed Arrays", COLOUR_PAGE_VARIABLES, 0xFF00FF, 0xC000C0, 241),
    COLOUR_PAIR(u"Character Vec-Vec", COLOUR_PAGE_VARIABLES, 0xFFFF00, 0xC0C000, 242),
    COLOUR_PAIR(u"Character Vector", COLOUR_PAGE_VARIABLES, 0x000080, 0x000040, 232),

    {nullptr, COLOUR_PAGE_SESSION, 0, 0, 0, 0},
    COLOUR_PAIR(u"Session ", COLOUR_PAGE_SESSION, 0x0000FF, 0x0000C0, 250),
    COLOUR_PAIR(u"Session Input Line", COLOUR_PAGE_SESSION, 0x00FF00, 0x00C000, 249),
    COLOUR_PAIR(u"Pendent Function", COLOUR_PAGE_SESSION, 0xFF0000, 0xC00000, 253),
    COLOUR_PAIR(u"Suspended Function", COLOUR_PAGE_SESSION, 0x00FFFF, 0x00C0C0, 252),
    COLOUR_PAIR(u"Traced Line", COLOUR_PAGE_SESSION, 0xFF00FF, 0xC000C0, 255),

    {nullptr, COLOUR_PAGE_STATUS, 0, 0, 0, 0},
    {u"Error Messages", COLOUR_PAGE_STATUS, 0x0000FF, 101, F, 0},
    {u"Information Messages", COLOUR_PAGE_STATUS, 0x00FF00, 100, F, 0},
    {u"Warning Messages", COLOUR_PAGE_STATUS, 0xFF0000, 102, F, 0},
    {nullptr, COLOUR_PAGE_STATUS, 0, 0, 0, 0},
    {u"Background", COLOUR_PAGE_STATUS, 0x00FFFF, 100, B, 0},
};
#undef COLOUR_PAIR

static void colours_repaint_row(int row, int32_t) {
    int32_t hwnd = jwm_row_values(row)[WR_HWND];
    if (hwnd > 0) qw_invalidate_rect((QwHwnd)hwnd, nullptr, true);
}
void (*colours_reread_hook)(int row, int32_t settings) = colours_repaint_row;

bool colours_may_write() { return !app_runtime && !config_quiet_runtime(); }

// ---- Stored schemes ----

// "Colours\Schemes\<name>\<value>" into path; false when the name does not fit.
static bool colours_value_path(char16_t *path, size_t capacity, const char16_t *name,
                               const char16_t *value) {
    std::u16string p = u"Colours\\Schemes\\";
    p += name;
    p += u'\\';
    p += value;
    if (p.size() >= capacity) return false;
    std::memcpy(path, p.c_str(), (p.size() + 1) * sizeof(char16_t));
    return true;
}

static bool colours_name_is_valid(const char16_t *name, size_t max) {
    return name && *name && str16_len(name) <= max;
}

// The scheme the program carries: every element black on white, the Error class red on white.
static size_t colours_builtin_data(uint8_t *out) {
    int32_t count = COLOUR_ELEMENTS;
    std::memcpy(out, &count, 4);
    for (int i = 0; i < COLOUR_ELEMENTS; i++) {
        const ColourElement &e = ColourElementTable[i];
        uint8_t *r = out + 4 + i * COLOUR_RECORD_BYTES;
        uint8_t rgb = (e.flags & COLOUR_BACKGROUND) ? 255 : 0;
        r[0] = (uint8_t)e.class_no;
        r[1] = e.flags & (uint8_t)~COLOUR_LOADED;
        r[2] = (e.class_no == 129 && (e.flags & COLOUR_FOREGROUND)) ? 255 : rgb;
        r[3] = r[4] = rgb;
    }
    return COLOUR_SCHEME_BYTES;
}

// Applies the complete records of data (size bytes, at most its count of them).
static void colours_apply_records(const uint8_t *data, size_t size, uint8_t (*foreground)[3],
                                  uint8_t (*background)[3], uint8_t *style) {
    int32_t count;
    std::memcpy(&count, data, 4);
    if (count < 0) count = 0;
    size_t whole = (size - 4) / COLOUR_RECORD_BYTES;
    if (whole > (size_t)count) whole = (size_t)count;
    for (size_t i = 0; i < whole; i++) {
        const uint8_t *r = data + 4 + i * COLOUR_RECORD_BYTES;
        int cls = r[0];
        uint8_t flags = r[1] & (uint8_t)~COLOUR_LOADED;
        if (flags == 0) flags = COLOUR_FOREGROUND;
        else if (flags == 1) flags = COLOUR_BACKGROUND;
        if (flags & COLOUR_BACKGROUND) {
            std::memcpy(background[cls], r + 2, 3);
            if (cls == COLOUR_CLASS_BACKGROUND && colours_single_background)
                for (const ColourElement &e : ColourElementTable)
                    if (e.tab == COLOUR_PAGE_SYNTAX && e.class_no != COLOUR_CLASS_SEARCHED)
                        std::memcpy(background[e.class_no & 255], r + 2, 3);
        } else if (flags & COLOUR_FOREGROUND) {
            std::memcpy(foreground[cls], r + 2, 3);
            style[cls] = flags & (COLOUR_BOLD | COLOUR_ITALIC);
        }
    }
    std::memcpy(foreground[COLOUR_CLASS_COMMENT_TOO], foreground[COLOUR_CLASS_COMMENT], 3);
    std::memcpy(background[COLOUR_CLASS_COMMENT_TOO], background[COLOUR_CLASS_COMMENT], 3);
}

size_t colours_load_scheme(const char16_t *name, uint8_t (*foreground)[3],
                           uint8_t (*background)[3], uint8_t *style) {
    std::string bytes = colours_scheme_data(name);
    size_t size = bytes.size();
    if (!size && name && str16_cmp(name, COLOURS_DEFAULT_SCHEME) == 0) {
        bytes.resize(COLOUR_SCHEME_BYTES);
        size = colours_builtin_data((uint8_t *)bytes.data());
    }
    if (size == 0) return 0;
    const uint8_t *data = (const uint8_t *)bytes.data();
    int32_t count = 0;
    if (size >= 4) std::memcpy(&count, data, 4);
    bool whole = size >= 4 && count >= 0 && (size - 4) == (size_t)count * COLOUR_RECORD_BYTES;
    if (size >= 4) colours_apply_records(data, size, foreground, background, style);
    if (!whole) {
        qw_message_box(0, u"There is an error with the selected scheme", COLOURS_TITLE, MB_OK);
        return 0;
    }
    return size;
}

std::string colours_scheme_data(const char16_t *name) {
    char16_t path[CONFIG_KEY_MAX + 1];
    if (!colours_name_is_valid(name, COLOUR_NAME_MAX) ||
        !colours_value_path(path, CONFIG_KEY_MAX + 1, name, u"Data"))
        return std::string();
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    size_t size = reg_read_value(path, nullptr, 0, root, base);
    std::string bytes(size, '\0');
    if (size) bytes.resize(reg_read_value(path, bytes.data(), size, root, base));
    return bytes;
}

bool colours_scheme_exists(const char16_t *name) {
    if (!colours_name_is_valid(name, COLOUR_NAME_MAX)) return false;
    std::u16string path = u"Colours\\Schemes\\";
    path += name;
    RegistryKey *key;
    if (config_open_subkey(path.c_str(), REGISTRY_READ, &key)) return false;
    registry_close(key);
    return true;
}

int colours_delete_scheme(const char16_t *name) {
    if (!colours_may_write() || !colours_name_is_valid(name, COLOUR_NAME_MAX)) return 0;
    RegistryKey *schemes;
    if (config_open_subkey(u"Colours\\Schemes", REGISTRY_WRITE, &schemes)) return 0;
    int ok = registry_delete_key(schemes, name) == 0;
    registry_close(schemes);
    colours_hot_key_load();
    return ok;
}

size_t colours_load_set(const char16_t *name, ColourSet *set) {
    return colours_load_scheme(name, set->foreground, set->background, set->style);
}

int colours_save_scheme(QwHwnd dialog, const char16_t *name) {
    char16_t path[CONFIG_KEY_MAX + 1];
    if (!colours_may_write() || !colours_name_is_valid(name, COLOUR_NAME_MAX) ||
        !colours_value_path(path, CONFIG_KEY_MAX + 1, name, u"Data"))
        return 0;
    uint8_t data[COLOUR_SCHEME_BYTES];
    int32_t count = COLOUR_ELEMENTS;
    std::memcpy(data, &count, 4);
    for (int i = 0; i < COLOUR_ELEMENTS; i++) {
        ColourElement &e = ColourElementTable[i];
        e.flags &= (uint8_t)~COLOUR_LOADED;
        uint8_t *r = data + 4 + i * COLOUR_RECORD_BYTES;
        r[0] = (uint8_t)e.class_no;
        r[1] = e.flags;
        r[2] = (uint8_t)(e.colour & 255);
        r[3] = (uint8_t)((e.colour >> 8) & 255);
        r[4] = (uint8_t)((e.colour >> 16) & 255);
    }
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    if (!reg_write_binary(path, data, sizeof data, root, base)) return 0;
    QwHwnd hot = dialog ? qw_get_dlg_item(dialog, COLOURS_HOT_KEY_CONTROL) : 0;
    if (hot) {
        uint32_t code = (uint32_t)qw_send(hot, HKM_GETHOTKEY, 0, 0) & 0xFFFF;
        if (colours_hot_key_check(dialog, name, code)) colours_hot_key_set(name, code);
    }
    return 1;
}

struct ColourComboFill {
    QwHwnd combo;
};
static int colours_add_to_combo(RegistryKey *, const char16_t *name, void *data) {
    if (name[0] != u'_') qw_send(((ColourComboFill *)data)->combo, CB_ADDSTRING, 0, (int64_t)name);
    return 0;
}

void colours_fill_combo(QwHwnd dialog, int32_t id, const char16_t *name) {
    QwHwnd combo = qw_get_dlg_item(dialog, id);
    if (!combo) return;
    char16_t shown[COLOUR_NAME_MAX + 1] = {};
    if (!name) {
        qw_get_window_text(qw_get_dlg_item(dialog, COLOURS_SCHEME_COMBO), shown,
                           (int)COLOUR_NAME_MAX + 1);
        name = shown;
    }
    std::u16string selected = name;
    qw_send(combo, CB_RESETCONTENT, 0, 0);
    ColourComboFill fill{combo};
    colours_list_schemes(colours_add_to_combo, &fill);
    int64_t at = qw_send(combo, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)selected.c_str());
    qw_send(combo, CB_SETCURSEL, (uint64_t)at, 0);
}

int colours_list_schemes(ColourSchemeFn fn, void *data) {
    RegistryKey *schemes;
    if (config_open_subkey(u"Colours\\Schemes", REGISTRY_READ, &schemes)) return 0;
    std::u16string name;
    int result = 0;
    for (size_t i = 0; !result && registry_enum_key(schemes, i, &name) == 0; i++) {
        if (name.size() > COLOUR_NAME_MAX) continue;
        RegistryKey *key;
        if (registry_open(schemes, name.c_str(), REGISTRY_READ, &key)) continue;
        result = fn(key, name.c_str(), data);
        registry_close(key);
    }
    registry_close(schemes);
    return result;
}

// ---- Loading every set ----

static void colours_remember(char16_t *dest, const char16_t *name) {
    str16_ncopy(dest, name, COLOUR_NAME_MAX);
    dest[COLOUR_NAME_MAX] = 0;
}

// The setting's text copied (at most max characters), empty when absent or longer.
static std::u16string colours_setting(const char16_t *name, size_t max) {
    const char16_t *v = config_get(name);
    if (!v || str16_len(v) > max) return std::u16string();
    return std::u16string(v);
}

static int colours_tell_row(int row, void *data) {
    colours_reread_hook(row, *(const int32_t *)data);
    return 0;
}

static QwColor colours_ref(const uint8_t *rgb) { return QW_RGB(rgb[0], rgb[1], rgb[2]); }

// Every IDE window reads its colours again; the Status window takes its group's.
static void colours_tell_windows() {
    StatusSchemeColours[STATUS_SCHEME_INFO] = colours_ref(colours_main.foreground[100]);
    StatusSchemeColours[STATUS_SCHEME_ERROR] = colours_ref(colours_main.foreground[101]);
    StatusSchemeColours[STATUS_SCHEME_WARNING] = colours_ref(colours_main.foreground[102]);
    StatusSchemeColours[STATUS_SCHEME_BACKGROUND] = colours_ref(colours_main.background[100]);
    int32_t settings = jwm_colour_settings_hook();
    jwm_for_each_window(colours_tell_row, &settings);
}

void colours_load_all() {
    colours_single_background = config_value_int(u"Colours\\SingleBcol", 1);
    colours_show_idioms = config_value_int(u"Colours\\ShowIdioms", 1);
    colours_hot_key_load();
    colours_main_scheme[0] = 0;
    std::u16string main = colours_setting(u"Colours\\SchemeName", COLOUR_NAME_MAX);
    const char16_t *builtin = config_default_value(u"Colours\\SchemeName");
    const char16_t *tries[3] = {main.c_str(), builtin, COLOURS_DEFAULT_SCHEME};
    for (const char16_t *name : tries)
        if (name && *name && colours_load_set(name, &colours_main)) {
            colours_remember(colours_main_scheme, name);
            break;
        }
    std::memcpy(colours_session.background, colours_main.background,
                sizeof colours_main.background);
    std::memcpy(colours_session.foreground, colours_main.foreground,
                sizeof colours_main.foreground);
    std::u16string session = colours_setting(u"Colours\\SessionSchemeName", COLOUR_NAME_MAX);
    if (session.empty()) session = colours_main_scheme;
    colours_session_scheme[0] = 0;
    if (colours_load_set(session.c_str(), &colours_session))
        colours_remember(colours_session_scheme, session.c_str());
    colours_print_scheme(0);
    colours_tell_windows();
}

void colours_print_scheme(QwHwnd window) {
    std::u16string name = colours_setting(u"Printing\\SchemeName", COLOUR_PRINT_NAME_MAX);
    colours_load_set(name.c_str(), &colours_printing);
    if (!window) return;
    qw_set_window_text(window, name.c_str());
    qw_enable_window(window, config_value_int(u"Printing\\InColour", 0) != 0);
}

// ---- Hot keys ----

struct ColourHotKey {
    char16_t *name;  // null ends the list
    uint32_t code;
};
static ColourHotKey *colours_hot_keys;
static bool colours_previewing;

void colours_hot_key_free() {
    if (!colours_hot_keys) return;
    for (ColourHotKey *k = colours_hot_keys; k->name; k++) delete[] k->name;
    delete[] colours_hot_keys;
    colours_hot_keys = nullptr;
}

static uint32_t colours_read_hot_key(RegistryKey *key) {
    uint32_t code = 0;
    size_t size = sizeof code;
    int type;
    if (registry_query(key, u"HotKey", &type, &code, &size) || size != sizeof code) return 0;
    return code;
}

static int colours_count_hot_key(RegistryKey *key, const char16_t *, void *data) {
    if (colours_read_hot_key(key)) ++*(size_t *)data;
    return 0;
}

struct ColourHotKeyFill {
    ColourHotKey *next, *end;
};
static int colours_add_hot_key(RegistryKey *key, const char16_t *name, void *data) {
    ColourHotKeyFill *fill = (ColourHotKeyFill *)data;
    uint32_t code = colours_read_hot_key(key);
    if (!code || fill->next == fill->end) return 0;
    size_t n = str16_len(name);
    fill->next->name = new (std::nothrow) char16_t[n + 1];
    if (!fill->next->name) return 1;
    std::memcpy(fill->next->name, name, (n + 1) * sizeof(char16_t));
    fill->next->code = code;
    fill->next++;
    return 0;
}

void colours_hot_key_load() {
    colours_hot_key_free();
    size_t count = 0;
    colours_list_schemes(colours_count_hot_key, &count);
    colours_hot_keys = new (std::nothrow) ColourHotKey[count + 1]();
    if (!colours_hot_keys) return;
    ColourHotKeyFill fill{colours_hot_keys, colours_hot_keys + count};
    colours_list_schemes(colours_add_hot_key, &fill);
}

uint32_t colours_hot_key_of(const char16_t *name) {
    if (!colours_hot_keys || !name) return 0;
    for (ColourHotKey *k = colours_hot_keys; k->name; k++)
        if (str16_cmp(k->name, name) == 0) return k->code;
    return 0;
}

int colours_hot_key_set(const char16_t *name, uint32_t code) {
    char16_t path[CONFIG_KEY_MAX + 1];
    if (!colours_may_write() || !colours_name_is_valid(name, COLOUR_NAME_MAX) ||
        !colours_value_path(path, CONFIG_KEY_MAX + 1, name, u"HotKey"))
        return 0;
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    int ok = reg_write_binary(path, &code, sizeof code, root, base);
    colours_hot_key_load();
    return ok;
}

bool colours_hot_key_check(QwHwnd dialog, const char16_t *name, uint32_t code) {
    if (!code || !colours_hot_keys) return true;
    for (ColourHotKey *k = colours_hot_keys; k->name; k++) {
        if (k->code != code || str16_cmp(k->name, name) == 0) continue;
        std::u16string other = k->name;
        std::u16string text = u"The selected hotkey is already in use for ColorScheme " + other +
                              u". Do you want to reset " + other +
                              u"'s hotkey to nothing and user the hotkey for " + name;
        if (qw_message_box(dialog, text.c_str(), COLOURS_TITLE, MB_YESNO) != IDYES) return false;
        colours_hot_key_set(other.c_str(), 0);
        return true;
    }
    return true;
}

static uint32_t colours_modifiers() {
    uint32_t m = 0;
    if (qw_get_key_state(VK_SHIFT) & 0x8000) m |= 1;
    if (qw_get_key_state(VK_CONTROL) & 0x8000) m |= 2;
    if (qw_get_key_state(VK_MENU) & 0x8000) m |= 4;
    return m;
}

void (*colours_hold_pump)() = msg_pump_once;

bool colours_hot_key(int32_t vk, int64_t key_flags) {
    if (colours_previewing) return true;
    if (!colours_hot_keys) return false;
    uint32_t mods = colours_modifiers();
    const ColourHotKey *hit = nullptr;
    for (ColourHotKey *k = colours_hot_keys; k->name && !hit; k++)
        if ((k->code & 255) == (uint32_t)(vk & 255) && ((k->code >> 8) & 255) == mods) hit = k;
    if (!hit || (key_flags & (int64_t)1 << 30)) return false;
    std::u16string name = hit->name;
    colours_previewing = true;
    colours_load_set(name.c_str(), &colours_main);
    colours_load_set(name.c_str(), &colours_session);
    colours_tell_windows();
    while ((qw_get_key_state(vk) & 0x8000) && colours_modifiers() == mods) colours_hold_pump();
    colours_previewing = false;
    colours_load_all();
    return true;
}
