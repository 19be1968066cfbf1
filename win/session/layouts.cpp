// The keyboard layouts: the list of installed layouts, the initial layout, the program's own
// input-method layouts and the key filter of the GUI window procedures.
#include "session/layouts.h"

#include <cstdio>
#include <string>

#include "app.h"
#include "config.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "session/pump.h"
#include "session/pumphelp.h"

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

bool kbd_filter_key_message(int64_t, uint32_t msg, uint64_t wparam, int64_t, int64_t *result) {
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
    default: return false;  // key-downs and key-ups: the GUI key handler's, when it is here
    }
}
