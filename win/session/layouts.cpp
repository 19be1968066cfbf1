// The keyboard layouts: the list of installed layouts, the initial layout, the program's own
// input-method layouts and the key filter of the GUI window procedures.
#include "session/layouts.h"

#include <cstdio>
#include <string>

#include "app.h"
#include "config.h"
#include "host/window/classes.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "err.h"
#include "gui/events/forms.h"
#include "gui/windows/keys.h"
#include "gui/windows/popups.h"
#include "host/window/dialogs.h"
#include "remote/link.h"
#include "session/keydispatch.h"
#include "session/keytable.h"
#include "session/pump.h"
#include "session/pumphelp.h"
#include "sysfns/avu.h"

bool kbl_initial_pending = true;
int32_t kbd_chars_let_through;
bool gui_quiet_change;

static char16_t layouts_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c; }

const char16_t *kbl_enumerate(KblEnumFn fn, bool all, const void *context) {
    char language[16];
    snprintf(language, sizeof language, "%08x", (unsigned)qw_get_keyboard_layout(0));
    for (int i = 0; const QwKeyboardLayout *l = qw_keyboard_layout_at(i); i++) {
        std::u16string id(l->id);
        if (id.size() != 8 || id.compare(0, 4, u"0000") == 0) continue;
        bool same = true;
        for (int k = 4; k < 8; k++) same = same && layouts_lower(id[(size_t)k]) == (char16_t)language[k];
        if (!all && !same) continue;
        if (!l->text) continue;
        if (const char16_t *r = fn(l, l->id, l->text, context)) return r;
    }
    return nullptr;
}

const char16_t *kbl_find_by_name(const QwKeyboardLayout *, const char16_t *id, const char16_t *text,
                                 const void *context) {
    return std::u16string(text) == (const char16_t *)context ? id : nullptr;
}

static const char16_t *layouts_add_name(const QwKeyboardLayout *, const char16_t *, const char16_t *text,
                                        const void *combo) {
    qw_send((QwHwnd)(uint64_t)combo, CB_INSERTSTRING, (uint64_t)-1, (int64_t)text);
    return nullptr;
}

void kbl_fill_combo(uint64_t combo, bool all) {
    QwHwnd h = (QwHwnd)combo;
    std::u16string shown((size_t)qw_get_window_text_length(h) + 1, 0);
    qw_get_window_text(h, shown.data(), (int)shown.size());
    shown.resize(std::char_traits<char16_t>::length(shown.c_str()));
    qw_send(h, CB_RESETCONTENT, 0, 0);
    kbl_enumerate(layouts_add_name, all, (const void *)combo);
    qw_send(h, CB_SELECTSTRING, (uint64_t)-1, (int64_t)shown.c_str());
}

void kbl_apply_initial(uint64_t window) {
    if (!kbl_initial_pending) return;
    kbl_initial_pending = false;
    if (app_embedded) return;
    const char16_t *v = config_value(u"InitialKeyboardLayout");
    std::u16string name = v ? v : u"";
    if (config_value_int(u"InitialKeyboardLayoutInUse", 0) && !name.empty())
        if (const char16_t *id = kbl_enumerate(kbl_find_by_name, true, name.c_str()))
            qw_load_keyboard_layout(id, KLF_SETFORPROCESS | KLF_SUBSTITUTE_OK | KLF_ACTIVATE);
    qw_post((QwHwnd)window, MSG_LAYOUT_CHECK, 0, 0);
}

const char16_t *kbd_own_layout_id() {
    static char16_t id[KL_NAMELENGTH];
    if (!qw_get_keyboard_layout_name(id)) return nullptr;
    std::u16string head(id, 4);
    return head == u"E0C5" || head == u"e0c5" ? id : nullptr;
}

void kbd_queue_typed_char(uint32_t msg, char32_t ch) {
    if (gui_quiet_change || (msg != WM_CHAR && msg != WM_SYSCHAR)) return;
    if (!kbd_translate_read_active() && !kbd_own_layout_id()) return;
    kbd_queue_push(KEY_PASS_NEXT);
    kbd_queue_push((int32_t)ch);
}

bool kbd_filter_key_message(int64_t object, uint32_t msg, uint64_t wparam, int64_t lparam, int64_t *result) {
    switch (msg) {
    case WM_CHAR:
        if (kbd_chars_let_through > 0) {
            kbd_chars_let_through--;
            return false;
        }
        [[fallthrough]];
    case WM_SYSCHAR:
        kbd_queue_typed_char(msg, (char32_t)wparam);
        if (result) *result = 0;
        return true;
    case MSG_PUSH_KEY: kbd_queue_push((int32_t)wparam); return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (gui_quiet_change || !gui_key_down((Word)object, msg, (uint32_t)wparam, lparam)) return false;
        if (result) *result = 0;
        return true;
    case WM_KEYUP:
    case WM_SYSKEYUP: gui_key_up((Word)object, (uint32_t)wparam); return false;
    default: return false;
    }
}

// ---- Translating keys ----

int32_t HighAccessibility = -1;

static int32_t layouts_high_accessibility() {
    if (HighAccessibility < 0) HighAccessibility = config_value_int(u"QuorvaHighAccessibility", 0);
    return HighAccessibility;
}

static bool layouts_same_id(const char16_t *a, const char16_t *b) {
    for (; *a && *b; a++, b++)
        if (layouts_lower(*a) != layouts_lower(*b)) return false;
    return *a == *b;
}

int32_t kbd_layout_ime_file(const char16_t *id, char16_t *buffer) {
    for (int i = 0; const QwKeyboardLayout *l = qw_keyboard_layout_at(i); i++) {
        if (!id || !layouts_same_id(l->id, id)) continue;
        if (!l->ime_file) return 0;
        int32_t n = 0;
        for (; l->ime_file[n] && n < 127; n++) buffer[n] = l->ime_file[n];
        buffer[n] = 0;
        return (n + 1) * 2;
    }
    return 0;
}

// The input-method table of a layout, null when it names none or none is registered.
static const QwImeTable *layouts_ime(const char16_t *id) {
    char16_t file[128];
    return kbd_layout_ime_file(id, file) ? qw_ime_load(file) : nullptr;
}

int16_t kbd_ime_key_scan(const char16_t *id, char16_t ch) {
    const QwImeTable *t = layouts_ime(id);
    if (!t) return -1;
    if (t->key_scan_unicode) return t->key_scan_unicode(ch);
    if (!t->key_scan_classic) return -1;
    if (!avu_check_current()) err_raise(EN_TRANSLATION, 0, 0, "keyboard", 0);
    AvuStackEntry *entry = avu_stack(AVU_PUSH);
    int index = avu_to_classic(entry, ch);
    avu_stack(AVU_POP);
    return t->key_scan_classic((uint8_t)index);
}

bool kbd_ime_is_apl_key(const char16_t *id) {
    const QwImeTable *t = layouts_ime(id);
    return t && t->is_apl_key && t->is_apl_key('X', HOTKEYF_CONTROL);
}

int16_t kbd_key_scan(char16_t ch) {
    if (const char16_t *own = kbd_own_layout_id()) {
        int16_t k = kbd_ime_key_scan(own, ch);
        if (k != -1) return k;
    }
    return qw_vk_key_scan(ch);
}

bool kbd_ctrl_x_is_apl() {
    const char16_t *own = kbd_own_layout_id();
    return own ? kbd_ime_is_apl_key(own) : kbd_char_by_key('X', HOTKEYF_CONTROL) != nullptr;
}

int16_t kbd_char_key(char16_t ch) {
    int16_t k = kbd_key_scan(ch);
    if (k != -1) return k;
    const KeyCommand *r = kbd_char_by_code(ch);
    return r ? (int16_t)(r->mods << 8 | r->vk) : -1;
}

void kbd_layout_refresh() {
    AplLayoutMissing = kbd_key_scan(u'\u2373') == -1;
    StandardEditKeys = !kbd_ctrl_x_is_apl();
}

void kbd_check_layout_warning(uint64_t window) {
    kbd_layout_refresh();
    if (config_value_int(u"IgnoreKeyboardWarning", 0) != 0 || kbd_char_count() || gui_popups_disabled() ||
        remote_link_up() || kbd_char_key(u'\u2373') != -1)
        return;
    MsgRemember check{};
    check.key = u"IgnoreKeyboardWarning";
    check.width = 250;
    gui_task_message_box(window,
                         u"The currently selected keyboard does not seem to support the entry of APL symbols."
                         u"\r\n\r\nTo type APL characters you will need to select an appropriate keyboard layout "
                         u"from Control Panel, or modify the settings in the \"Unicode Input\" section of the "
                         u"Quorva Configure dialog box.\r\n\r\n",
                         u"Quorva APL Keyboard", MB_ICONINFORMATION | MB_TASKMODAL | MB_HELP, IDOK, &check);
    if (check.flags & MSGR_TICKED) config_write_int(u"IgnoreKeyboardWarning", 1);
}

int32_t kbd_ime_to_chars(uint64_t window, uint32_t vk, uint32_t scan, const uint8_t *key_state, char16_t *out) {
    uint64_t context = qw_imm_get_context(window);
    const char16_t *own = context ? kbd_own_layout_id() : nullptr;
    const QwImeTable *t = own ? layouts_ime(own) : nullptr;
    if (!t || !t->ime_to_ascii_ex) return 0;
    QwImeMessage list[16] = {};
    int32_t n = t->ime_to_ascii_ex(vk, scan, key_state, list, 16, context), count = 0;
    for (int32_t i = 0; i < n && i < 16; i++)
        if (list[i].message == WM_IME_COMPOSITION) out[count++] = (char16_t)(list[i].wparam & 0xFFFF);
    return count;
}

int32_t kbd_to_unicode(uint64_t window, uint32_t vk, uint32_t scan, const uint8_t *key_state, char16_t *buffer,
                       int32_t size) {
    char16_t chars[16];
    if (int32_t n = kbd_ime_to_chars(window, vk, scan, key_state, chars)) {
        for (int32_t i = 0; i < n && i < size; i++) buffer[i] = chars[i];
        return n;
    }
    uint32_t flags = (key_state[VK_MENU] & 0x80) >> 7;
    int32_t r = qw_to_unicode(vk, scan, key_state, buffer, size, flags);
    if (r >= 0 || layouts_high_accessibility()) return r;
    // A dead key is flushed at once: the second translation gives its spacing character. (Only
    // a dead key is translated again; a second translation of a composed key would give the
    // plain letter.)
    return qw_to_unicode(vk, scan, key_state, buffer, size, flags);
}

int32_t kbd_key_char(uint64_t window, uint32_t vk, char16_t *out) {
    uint8_t state[256] = {};
    for (int32_t k : {VK_SHIFT, VK_CONTROL, VK_MENU})
        if (qw_get_key_state(k) < 0) state[k] = 0x80;
    char16_t buffer[16];
    int32_t n = kbd_to_unicode(window, vk, qw_map_virtual_key(vk, MAPVK_VK_TO_VSC), state, buffer, 16);
    if (n != 0) *out = buffer[0];
    if (layouts_high_accessibility()) return n > 0 ? buffer[0] : 0;
    return n;
}
