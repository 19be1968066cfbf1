// Status fields and hint text (see statusfield.h).
#include "gui/windows/statusfield.h"

#include <string>

#include "core/aplmain.h"
#include "err.h"
#include "gui/props/colours.h"
#include "gui/objlife.h"
#include "gui/props/objref.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

int editor_insert_switch = 1;
Word gui_hint_shown, gui_hint_shown_in;

static bool statusfield_live(Word index) { return index && gui_object_block(index); }

// The object a HintObj value names, resolved with its holder's space current.
static Word statusfield_resolve(Word holder, Word value) {
    if (gui_is_object_ref(value)) return gui_object_ref_resolve(value);
    if (ns_space_of(value)) return gui_index_of_ref(value);
    ns_push_frame();
    gui_enter_object_space(holder);
    Word index = gui_index_of_value(value);
    ns_pop_frame();
    return index;
}

Word gui_hint_object(Word index) {
    for (Word i = index; statusfield_live(i); i = i == GUI_ROOT ? 0 : gui_parent_index(i)) {
        Word v = gui_held_value(i, GS_HINTOBJ);
        if (!ws_is_block(v)) continue;
        if (!gui_is_object_ref(v) && !ns_space_of(v) && ws_array_count(ws_ptr(v)) == 0) continue;
        return statusfield_resolve(i, v);
    }
    return 0;
}

Word gui_hint_idle_text() {
    bool ready = false;
    err_guarded([&] {
        Word current = gui_current_object_index();
        ready = !interp_flags[IFB_LINE_STARTED] && gui_hint_shown_in && gui_hint_object(current) == gui_hint_shown_in;
    });
    return ws_word(pk_vector_from_wstr(ready ? u"Ready..." : u""));
}

// The text (counted, taken over) shown by an object: held as its Text or Caption and pushed to
// its window, or its area repainted when it has none.
static void statusfield_show(Word index, Word text) {
    int cls = gui_object_class(index);
    if (!gui_class_has_property(GP_TEXT, cls) && !gui_class_has_property(GP_CAPTION, cls)) {
        slot_release(&text);
        return;
    }
    gui_held_set(index, GS_TEXT, text);
    if (gui_object_hwnd(index)) textproc_dispatch(1, index);
    else gui_repaint_window(index, false, true);
}

Word gui_show_hint(uint64_t window, Word index) {
    if (!window) {
        if (statusfield_live(gui_hint_shown_in)) return gui_hint_shown_in;
        gui_hint_shown = gui_hint_shown_in = 0;
        return 0;
    }
    Word hint = 0;
    if (index) {
        gui_hint_shown = index;
        gui_hint_shown_in = gui_hint_object(index);
        hint = gui_held_value(index, GS_HINT);
    }
    Word in = gui_hint_shown_in;
    if (!statusfield_live(in)) return 0;
    statusfield_show(in, ws_is_block(hint) ? ws_counted(hint) : gui_hint_idle_text());
    return in;
}

void gui_set_current_text(const char32_t *text, size_t n, int update) {
    uint64_t w = gui_current_window;
    Word index = w ? (Word)wprop_get(w, WPROP_OBJECT) : 0;
    if (!statusfield_live(index)) return;
    LocalRoot hint;
    roots_link(&hint);
    if (err_guarded([&] { hint.value = ws_word(pk_vector_from_str32n(text, n)); }))
        hint.value = ws_word(pk_vector_from_wstr(u""));
    gui_held_set(index, GS_HINT, hint.value);
    roots_unlink(&hint);
    Word in = gui_show_hint(w, index);
    if (update && in) gui_repaint_window(in, true, false);
}

void gui_status_field_set_text(Word field, const char32_t *text, size_t n) {
    if (!statusfield_live(field)) return;
    Word v = ws_word(pk_vector_from_str32n(text ? text : U"", text ? n : 0));
    gui_held_set(field, GS_TEXT, v);
    gui_repaint_window(field, false, true);
}

void gui_status_lock_style(Word field, int style) {
    static const char32_t *const names[3] = {U"CAPS", U"NUM", U"SCROLL"};
    static const int32_t keys[3] = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
    std::u32string text;
    if (style >= SF_CAPS && style <= SF_SCROLL) {
        if (qw_get_key_state(keys[style - SF_CAPS]) & 1) text = names[style - SF_CAPS];
    } else if (style == SF_INSERT) {
        text = editor_insert_switch ? U"Ins" : U"Rep";
    } else {
        return;
    }
    gui_status_field_set_text(field, text.data(), text.size());
}

// The StatusFields of a style, one after the other.
template <class Action> static void statusfield_each(int style, Action action) {
    for (Word i = 2; i <= gui_object_vector_length(); i++) {
        uint8_t *r = gui_object_find(i);
        if (r && r[GREC_CLASS] == GC_STATUSFIELD && r[GREC_STYLE] == style) action(i);
    }
}

void gui_publish_status_text(int style, const char32_t *text, size_t n) {
    statusfield_each(style, [&](Word i) { gui_status_field_set_text(i, text, n); });
}

void gui_publish_status_colour(int style, int64_t colour) {
    ResolvedColor rc{};
    if (colour != -1) {
        rc.mode = COLOR_MODE_RGB;
        rc.red = (uint8_t)colour;
        rc.green = (uint8_t)(colour >> 8);
        rc.blue = (uint8_t)(colour >> 16);
    }
    uint32_t spec = gui_color_spec_pack(&rc);
    statusfield_each(style, [&](Word i) { gui_set_fcol_spec(i, spec); });
}
