// Default actions and the methods every window carries: one dispatcher over the event number.
// A default action runs after the callback (perform 0 when it vetoed the event) or when ⎕NQ
// asks for it; a method is an event that ⎕NQ asks an object to perform, whose value is left
// in qdq_method_result.
//
// Parameters come from the current record's Message when the event came from APL, else from
// the record's fields as the producer stored them. Controls are told what to do by the private
// messages their window procedure answers, sent (not posted), so each has been handled before
// the dispatcher goes on. Nothing is undone when a method raises an error part way.
//
// Rows owned by the controls' and the system methods' code come through qdq_more_defaults
// until those rows land; an event without a row answers status 0.
//
// Routines: qdq_default_action over EvdTable: the window-level defaults (deferred mouse messages
// 2138–2174 and 2159, abandon 2147, keys as deferred key-down 2148 and character 2144, a dropped
// child moved, wheel 2228, state 2135, spin 2200, context menus 2241 and 2242, focus give-back,
// Close, Change's mark and window property 11, Configure, Expose, Scroll, beeps) and the common
// methods (GetTextSize in the default GUI font, Animate, GetFocus, GetFocusObj, ShowSIP, ChooseFont
// through a hook, Wait through nq_wait_on_object, Detach); gui_select_object in its least form;
// qdq_more_defaults for the rows of the controls' and system methods.
#include <cmath>
#include <cstring>

#include "controls/fonts.h"
#include "controls/spinner.h"
#include "controls/systray.h"
#include "controls/tabbar.h"
#include "controls/tabcontrol.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/props/coords.h"
#include "gui/events/evinput.h"
#include "gui/events/evmessage.h"
#include "gui/windows/focus.h"
#include "gui/windows/formproc.h"
#include "gui/windows/rootproc.h"
#include "gui/windows/keys.h"
#include "gui/events/nq.h"
#include "gui/events/scrollev.h"
#include "gui/glue.h"
#include "gui/objlife.h"
#include "gui/windows/statusind.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/window/dialogs.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/console.h"

Word qdq_method_result = 0;
int (*qdq_choose_font_hook)(Word index, Word font) = nullptr;
int (*qdq_more_defaults)(Word index, int64_t event, int perform, int from_message, int *status) = nullptr;

namespace {

constexpr char EVD_SOURCE[] = "qdq.c";
const int64_t EVD_MOUSE_UP = 2, EVD_MOUSE_MOVE = 3;

// ---- Reading parameters ----

struct EvdCall {
    Word index;
    int64_t event;
    int perform;
    int from_message;
};

// Parameter k (from 1) of the current message, uncounted; 0 when absent.
Word evd_param(int k) {
    Word *r = qdq_current_record();
    if (!r || !ws_is_block(r[GER_MESSAGE])) return 0;
    Word *m = ws_ptr(r[GER_MESSAGE]);
    if (ws_elem_type(m) != ET_POINTER || (Word)(k + 2) > ws_array_count(m)) return 0;
    return ws_array_data(m)[k + 1];
}
bool evd_simple_number(Word v) {
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) return false;  // a namespace is none
    int t = ws_elem_type(ws_ptr(v));
    return ws_array_count(ws_ptr(v)) > 0 && ((t >= ET_BOOL && t <= ET_DOUBLE) || t == ET_INT64);
}
int32_t evd_int(int k, int32_t dflt) {
    Word v = evd_param(k);
    return evd_simple_number(v) ? pk_item_as_int(ws_ptr(v), 0, dflt) : dflt;
}
double evd_float(int k, double dflt) {
    Word v = evd_param(k);
    if (!evd_simple_number(v)) return dflt;
    if (ws_elem_type(ws_ptr(v)) == ET_INT64) return (double)reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(v)))[0];
    return pk_item_as_double(ws_ptr(v), 0, dflt);
}
// Parameter k as an object: a name, a reference, or empty for the current space's object; 0
// when it names no live object.
Word evd_object(int k) {
    Word v = evd_param(k);
    if (!v) return 0;
    bool empty_name = ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_array_count(ws_ptr(v)) == 0 && ws_is_char_type(ws_elem_type(ws_ptr(v)));
    Word index = empty_name ? gui_current_space_object() : gui_index_of_value(v);
    return gui_object_find(index) ? index : 0;
}
// The event's related object: parameter 1 from APL, else the record's Related while it lives.
Word evd_related(const EvdCall &c) {
    if (c.from_message) return evd_object(1);
    Word *r = qdq_current_record();
    Word index = r ? (Word)(int32_t)r[GER_RELATED] : 0;
    return gui_object_find(index) ? index : 0;
}
int64_t evd_field(int i) {  // Param1..Param4 (1-4), Related (5)
    Word *r = qdq_current_record();
    if (!r) return 0;
    return (int64_t)(i == 5 ? r[GER_RELATED] : r[GER_PARAMS + i - 1]);
}

QwHwnd evd_window(Word index) { return (QwHwnd)gui_object_hwnd(index); }
bool evd_is_window(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_KIND] != GK_GRAPHIC && gui_kind_is_window(r[GREC_KIND]) && evd_window(index);
}
int64_t evd_pack(int32_t high, int32_t low) { return (int64_t)(((uint32_t)(uint16_t)high << 16) | (uint16_t)low); }

// ---- The mouse ----

QwHwnd evd_mouse_target(Word index) {
    QwHwnd w = evd_window(index);
    if (gui_is_combo_ex(index)) {
        QwHwnd edit = (QwHwnd)qw_send(w, CBEM_GETEDITCONTROL, 0, 0);
        if (edit) return edit;
    }
    return w;
}
void evd_mouse(const EvdCall &c) {
    // A tray item's hidden window takes its presses too: a left one opens its Popup.
    if (!evd_is_window(c.index) && gui_object_class(c.index) != GC_SYSTRAYITEM) return;
    if (!c.perform && c.event != 3) {
        qw_send(evd_window(c.index), WM_GUI_CLICK_ABANDON, 0, 0);
        return;
    }
    // A container passed its releases and moves on as it heard them: nothing is left to do.
    if (!c.from_message && (c.event == EVD_MOUSE_UP || c.event == EVD_MOUSE_MOVE) &&
        gui_is_container_window(evd_window(c.index)))
        return;
    uint64_t wp = 0;
    int64_t lp = 0;
    uint32_t msg = qdq_input_message_for_event(c.index, c.event, c.from_message, &wp, &lp);
    if (msg) qw_send(evd_mouse_target(c.index), msg, wp, lp);
}
void evd_wheel(const EvdCall &c) {
    if (!c.perform || !evd_is_window(c.index)) return;
    int64_t delta, keys, y, x;
    if (c.from_message) delta = evd_int(5, -1), keys = evd_int(3, -1), y = evd_int(1, -1), x = evd_int(2, -1);
    else delta = evd_field(5), keys = evd_field(2), y = evd_field(3), x = evd_field(4);
    qw_send(evd_window(c.index), WM_GUI_WHEEL, (uint64_t)evd_pack((int32_t)delta, (int32_t)keys), evd_pack((int32_t)y, (int32_t)x));
}

// ---- Focus ----

bool evd_takes_focus(Word index) {
    QwHwnd w = evd_window(index);
    return w && qw_is_window_visible(w) && qw_is_window_enabled(w);
}
void evd_got_focus(const EvdCall &c) {
    uint8_t *r = gui_object_find(c.index);
    if (!r) return;
    if (r[GREC_KIND] == GK_OCXCONTROL || r[GREC_KIND] == GK_VBXCONTROL) {
        qw_set_focus(evd_window(c.index));
        return;
    }
    if (!evd_is_window(c.index)) return;
    if (!c.perform) {  // back to the window that lost it
        QwHwnd back = 0;
        if (c.from_message) back = evd_window(evd_related(c));
        else back = (QwHwnd)evd_field(1);
        if (back && qw_is_window(back)) qw_set_focus(back);
    } else if (c.from_message && evd_takes_focus(c.index)) {
        qw_set_focus(evd_window(c.index));
    }
}
void evd_lost_focus(const EvdCall &c) {
    if (!evd_is_window(c.index)) return;
    if (!c.perform) {
        qw_set_focus(evd_window(c.index));
    } else if (c.from_message) {
        Word to = evd_related(c);
        if (to && evd_takes_focus(to)) qw_set_focus(evd_window(to));
    }
}

// ---- Keys and drops ----

// The key is carried into the object by the GUI key handler (gui_key_unhandled: the key, else
// KeyError when the object refuses it): from APL the
// input code (parameter 1, a key name or character) stands for the character when it is no
// command; from Windows the character the key typed.
const int32_t EVD_NO_KEY = 0x7FFF;
void evd_key_press(const EvdCall &c) {
    if (!c.perform || c.index == GUI_ROOT) return;
    int32_t code = EVD_NO_KEY, ch, vk, shift;
    int64_t lparam = 0;
    if (c.from_message) {
        Word name = evd_param(1);
        if (name) code = keyname_to_code(name);
        ch = evd_int(2, code >= 0 ? code : 0), vk = evd_int(3, 0), shift = evd_int(4, 0);
        if (code == EVD_NO_KEY && gui_object_class(c.index) == GC_SESSION) return;
    } else {
        ch = (int32_t)evd_field(2), vk = (int32_t)evd_field(3), shift = (int32_t)evd_field(4);
        code = ch ? ch : EVD_NO_KEY;
        lparam = evd_field(5);
    }
    if (gui_object_class(c.index) != GC_SESSION && !evd_is_window(c.index)) return;
    gui_key_unhandled(c.index, lparam, code, ch, vk, shift);
}
// GridKeyPress: the key into the Grid's input object.
void evd_grid_key_press(const EvdCall &c) {
    if (!c.perform) return;
    int32_t code = EVD_NO_KEY, ch, vk, shift;
    if (c.from_message) {
        Word name = evd_param(1);
        if (name) code = keyname_to_code(name);
        ch = evd_int(2, code >= 0 ? code : 0), vk = evd_int(3, 0), shift = evd_int(4, 0);
    } else {
        code = (int32_t)evd_field(1), ch = (int32_t)evd_field(2), vk = (int32_t)evd_field(3), shift = (int32_t)evd_field(4);
    }
    gui_grid_key_default(c.index, c.from_message ? 0 : evd_related(c), code, ch, vk, shift);
}
// A dropped child moves to the drop rectangle (pixels in this object's client area).
void evd_drag_drop(const EvdCall &c) {
    Word dropped = evd_related(c);
    if (!c.perform || !dropped || gui_parent_index(dropped) != c.index || !evd_is_window(dropped)) return;
    QwRect px;
    if (c.from_message) {
        int32_t y, x, h, w;
        evd_to_pixels(c.index, evd_float(2, 0), evd_float(3, 0), &y, &x);
        evd_to_pixels(c.index, evd_float(4, 0), evd_float(5, 0), &h, &w);
        px = QwRect{x, y, x + w, y + h};
    } else {
        int64_t p1 = evd_field(1), p2 = evd_field(2);
        int32_t y = (int16_t)(p1 & 0xFFFF), x = (int16_t)((p1 >> 16) & 0xFFFF);
        int32_t h = (int16_t)(p2 & 0xFFFF), w = (int16_t)((p2 >> 16) & 0xFFFF);
        px = QwRect{x, y, x + w, y + h};
    }
    qw_move_window(evd_window(dropped), px.left, px.top, qw_rect_width(px), qw_rect_height(px), true);
}

// ---- The other window-level events ----

void evd_configure(const EvdCall &c) {
    uint8_t *r = gui_object_find(c.index);
    if (!c.perform || !r || r[GREC_KIND] == GK_ROOT) return;
    QwRect px;
    if (c.from_message) {
        int coord = gui_effective_coord(r);
        float ps[4] = {(float)evd_float(1, 0), (float)evd_float(2, 0), (float)evd_float(3, 0), (float)evd_float(4, 0)};
        coord_rect_to_pixels(r, &px, ps, gui_parent_record(r), coord < 0 ? COORD_PROP : coord);
    } else {
        int32_t top = (int32_t)evd_field(1), left = (int32_t)evd_field(2);
        px = QwRect{left, top, left + (int32_t)evd_field(4), top + (int32_t)evd_field(3)};
    }
    gui_configure_default(c.index, &px, nullptr);
}
void evd_expose(const EvdCall &c) {
    if (!c.perform) return;
    if (uint8_t *sf = gui_object_find(c.index); sf && sf[GREC_CLASS] == GC_STATUSFIELD) {
        qdq_refresh_status_field(1, sf[GREC_STYLE]);
        return;
    }
    if (!c.from_message || !evd_is_window(c.index)) return;
    QwHwnd w = evd_window(c.index);
    if (evd_param(4)) {
        int32_t y, x, h, wd;
        evd_to_pixels(c.index, evd_float(1, 0), evd_float(2, 0), &y, &x);
        evd_to_pixels(c.index, evd_float(3, 0), evd_float(4, 0), &h, &wd);
        QwRect r{x, y, x + wd, y + h};
        qw_invalidate_rect(w, &r, true);
    } else {
        qw_invalidate_rect(w, nullptr, true);
    }
    qw_update_window(w);
}
void evd_close(const EvdCall &c) {
    if (!c.perform || c.index == GUI_ROOT) return;
    uint8_t *r = gui_object_find(c.index);
    if (!r || r[GREC_CLASS] == GC_SESSION) return;
    // The name goes with the object, as on ⎕EX, unless the namespace itself was made the form.
    gui_delete_object(c.index, (gui_rec_flags(r) & GF_KEEP_NAME) ? 0 : 1);
}
void evd_state_change(const EvdCall &c) {
    if (!c.perform || !evd_is_window(c.index)) return;
    int64_t state = c.from_message ? evd_int(1, 1) : evd_field(1);
    int64_t lp = c.from_message ? 0 : evd_field(2);
    qw_send(evd_window(c.index), WM_GUI_STATE, (uint64_t)state, lp);
}
void evd_change(const EvdCall &c) {
    uint8_t *r = gui_object_find(c.index);
    if (!r) return;
    uint32_t f = gui_rec_flags(r);
    gui_rec_set_u32(r, GREC_FLAGS, c.perform ? f & ~(uint32_t)GUI_CHANGED_BIT : f | GUI_CHANGED_BIT);
    QwHwnd w = evd_window(c.index);
    if (w && gui_kind_is_window(r[GREC_KIND])) wprop_set(w, WPROP_CHANGE_VETO, c.perform ? 0 : 1);
}
// The bar moved by the event's scroll code and position (a TrackBar's own move has been made).
void evd_scroll(const EvdCall &c) {
    if (!c.perform || !evd_is_window(c.index)) return;
    if (!c.from_message && gui_object_class(c.index) == GC_TRACKBAR) return;
    int64_t code = c.from_message ? evd_int(1, 0) : evd_field(1);
    int32_t pos = c.from_message ? evd_int(2, 0) : (int32_t)evd_field(2);
    gui_scroll_set(evd_window(c.index), code, pos, c.event == EV_VSCROLL);
}
void evd_beep(const EvdCall &c) {
    if (c.perform) qw_message_beep(MB_OK);
}
void evd_grid_beep(const EvdCall &c) {
    if (c.perform && gui_object_class(c.index) == GC_GRID) qw_message_beep(MB_OK);
}
void evd_context_menu(const EvdCall &c) {
    if (!c.perform || !evd_is_window(c.index)) return;
    QwHwnd w = evd_window(c.index);
    int32_t y, x;
    evd_to_pixels(c.index, evd_float(1, 0), evd_float(2, 0), &y, &x);
    if (w != (QwHwnd)hidden_parent_window()) {
        QwPoint p{x, y};
        qw_client_to_screen(w, &p);
        x = p.x, y = p.y;
    }
    uint32_t msg = c.event == 410 ? WM_GUI_CONTEXT_MENU : WM_GUI_FRAME_CONTEXT_MENU;
    qw_send(w, msg, (uint64_t)w, evd_pack(y, x));
}
void evd_spin(const EvdCall &c) {
    if (!c.perform || !evd_is_window(c.index)) return;
    double v;
    if (c.from_message) {
        v = evd_float(1, 0);
    } else {
        uint64_t bits = ((uint64_t)(uint32_t)evd_field(2) << 32) | (uint32_t)evd_field(1);
        memcpy(&v, &bits, 8);
    }
    qw_send(evd_window(c.index), WM_GUI_SPIN, 0, (int64_t)(intptr_t)&v);
}
// SetSpinnerText: the Spinner shows its message's text (from APL parameter 2, else the record's
// Data), which it need not parse again.
void evd_spinner_text(const EvdCall &c) {
    if (!c.perform || gui_object_class(c.index) != GC_SPINNER) return;
    Word text = 0;
    if (c.from_message) {
        text = evd_param(2);
    } else if (Word *r = qdq_current_record()) {
        text = r[GER_DATA];
    }
    char16_t buffer[256] = {};
    if (text) gui_text_to_wide(text, buffer, 256);
    spin_set_text(c.index, buffer, 0);
}

// ---- The methods every window carries ----

void evd_set_result(Word value) {
    slot_release(&qdq_method_result);
    qdq_method_result = value;
}
// The lines of a character array: a vector or scalar one line, a matrix its rows, a nested
// vector its items.
void evd_lines(Word v, std::u16string *lines, size_t *count, size_t max) {
    *count = 0;
    if (!ws_is_block(v)) return;
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_SIMPLE && ws_kind(a) != BK_NESTED) err_raise(11, 87, 0, EVD_SOURCE, 2, 1);
    if (ws_elem_type(a) == ET_POINTER) {
        for (Word i = 0; i < ws_array_count(a) && *count < max; i++) {
            size_t one = 0;
            evd_lines(ws_array_data(a)[i], lines + *count, &one, 1);
            *count += one;
        }
        return;
    }
    if (!ws_is_char_type(ws_elem_type(a))) err_raise(11, 87, 0, EVD_SOURCE, 2, 1);
    Word rows = ws_rank(a) == 2 ? a[3] : 1, cols = ws_rank(a) == 2 ? a[4] : ws_array_count(a);
    for (Word row = 0; row < rows && *count < max; row++) {
        std::u16string &s = lines[(*count)++];
        s.clear();
        for (Word k = 0; k < cols; k++) {
            Word item = 0;
            pk_item_scalar(&item, a, (int64_t)(row * cols + k));
            char32_t ch[2];
            pk_chars_to_str32(ws_ptr(item), ch, 1);
            slot_release(&item);
            s.push_back(ch[0] < 0x10000 ? (char16_t)ch[0] : u'\uFFFD');
        }
    }
}
int evd_get_text_size(const EvdCall &c) {
    Word text = evd_param(1);
    double hw[2] = {0, 0};
    if (text && (ws_kind(ws_ptr(text)) != BK_SIMPLE || ws_array_count(ws_ptr(text)) > 0)) {
        static std::u16string lines[256];
        size_t n = 0;
        evd_lines(text, lines, &n, 256);
        QwHdc dc = qw_get_dc(evd_window(c.index));
        QwGdiObj font = gui_text_font(c.index, evd_param(2));  // the object's, or the Font given
        QwGdiObj old = dc && font ? qw_select_object(dc, font) : 0;
        int32_t height = 0, width = 0;
        for (size_t i = 0; i < n && dc; i++) {
            QwSize s{0, 0};
            qw_get_text_extent_point32(dc, lines[i].c_str(), (int32_t)lines[i].size(), &s);
            if (s.cy == 0) qw_get_text_extent_point32(dc, u"X", 1, &s), s.cx = 0;
            height += s.cy, width = width > s.cx ? width : s.cx;
        }
        if (dc && old) qw_select_object(dc, old);
        if (dc) qw_release_dc(evd_window(c.index), dc);
        uint8_t *r = gui_object_find(c.index);
        int coord = r ? gui_effective_coord(r) : -1;
        float ps[4] = {0, 0, 0, 0};
        QwRect px{0, 0, width, height};
        if (r) pixels_to_coord_rect(r, &px, ps, gui_parent_record(r), coord < 0 ? COORD_PROP : coord);
        for (int k = 0; k < 2; k++) {
            if (!std::isfinite(ps[2 + k])) err_raise(11, 0, 0, EVD_SOURCE, 3);
            hw[k] = std::fabs((double)ps[2 + k]);
        }
    }
    Word *v = ws_alloc_array(ET_DOUBLE, 1, 2);
    memcpy(ws_array_data(v), hw, sizeof hw);
    evd_set_result(ws_word(v));
    return 1;
}
// The window's own visible style (an object's window may sit under the hidden main window).
bool evd_shown(QwHwnd w) { return (qw_get_window_long(w, GWL_STYLE) & WS_VISIBLE) != 0; }
int evd_animate(const EvdCall &c) {
    QwHwnd w = evd_window(c.index);
    if (!evd_is_window(c.index)) return 1;
    uint32_t flags = (uint32_t)evd_int(1, 0);
    uint32_t ms = (uint32_t)evd_int(2, 200);
    int show = evd_int(3, evd_shown(w) ? 0 : 1);
    bool ok;
    if (show) {
        ok = qw_animate_window(w, ms, flags & ~AW_HIDE);
        wnd_frame_changed_tree(w);
    } else {
        ok = qw_animate_window(w, ms, flags | AW_HIDE);
    }
    uint8_t *r = gui_object_find(c.index);
    if (r) {
        uint32_t f = gui_rec_flags(r);
        gui_rec_set_u32(r, GREC_FLAGS, evd_shown(w) ? f | GF_VISIBLE : f & ~GF_VISIBLE);
    }
    qw_update_window(w);
    evd_set_result(ws_word(pk_int_scalar(ok ? 1 : 0)));
    return 1;
}
int evd_get_focus(const EvdCall &) {
    Word focus = gui_focus_object();
    if (!focus) {
        evd_set_result(ws_word(pk_vector_from_wstr(u"")));
        return 0;
    }
    evd_set_result(qdq_message_object(focus, 0));
    return 1;
}
int evd_get_focus_obj(const EvdCall &) {
    Word focus = gui_focus_object();
    Word *block = focus ? gui_object_block(focus) : nullptr;
    if (!block || !ws_is_block(block[GOB_SPACE])) {
        evd_set_result(ws_counted(reg_ctx.shared_scalars[2]));
        return 0;
    }
    evd_set_result(ws_counted(block[GOB_SPACE]));
    return 1;
}
int evd_show_sip(const EvdCall &) {
    evd_set_result(ws_word(pk_int_scalar(0)));
    return 0;
}
int evd_choose_font(const EvdCall &c) {
    Word font = evd_related(c);
    return qdq_choose_font_hook ? qdq_choose_font_hook(c.index, font) : 0;
}
int evd_wait(const EvdCall &c) {
    evd_set_result(nq_wait_on_object(c.index));
    return 1;
}
// The names of the object's space that stand for the object's external members go, then the
// space and the object let each other go.
int evd_detach(const EvdCall &c) {
    if (c.index == GUI_ROOT) err_raise(11, 0, 0, EVD_SOURCE, 4);
    Word *block = gui_object_block(c.index);
    if (!block || !ws_is_block(block[GOB_SPACE])) return 1;
    Word *space = ns_space_of(block[GOB_SPACE]);
    if (space && ws_is_block(space[NS_TABLE])) {
        Word *root = ws_ptr(space[NS_TABLE]);
        for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e)) {
            if (sym_class(e) != NC_PROPERTY) continue;
            slot_release(&e[SYM_VALUE]);
            sym_set_class(e, NC_UNDEFINED);
        }
    }
    if (space && gui_object_block(gui_space_object(space)) == block) slot_release(&space[NS_GUI]);
    block = gui_object_block(c.index);
    slot_release(&block[GOB_SPACE]);
    return 1;
}

typedef int (*EvdMethod)(const EvdCall &c);
typedef void (*EvdAction)(const EvdCall &c);
struct EvdRow {
    int16_t event;
    EvdAction action;  // a default action (status 1)
    EvdMethod method;  // or a method (its own status)
};
void evd_nothing(const EvdCall &) {}
void evd_select(const EvdCall &c) {
    if (c.perform) gui_select_object(c.index, c.from_message);
}
void evd_mdi_activate(const EvdCall &c) {
    if (c.from_message) mdi_activate(c.index);
}
const EvdRow EvdTable[] = {
    {1, evd_mouse, nullptr}, {2, evd_mouse, nullptr}, {3, evd_mouse, nullptr}, {5, evd_mouse, nullptr},
    {8, evd_wheel, nullptr}, {11, evd_drag_drop, nullptr}, {22, evd_key_press, nullptr},
    {23, evd_nothing, nullptr}, {24, evd_grid_key_press, nullptr}, {25, nullptr, evd_show_sip},
    {29, nullptr, evd_animate}, {30, evd_select, nullptr}, {31, evd_configure, nullptr},
    {32, evd_expose, nullptr}, {33, evd_close, nullptr}, {35, evd_state_change, nullptr},
    {36, evd_change, nullptr}, {37, evd_scroll, nullptr}, {38, evd_scroll, nullptr},
    {39, evd_scroll, nullptr}, {40, evd_got_focus, nullptr}, {41, evd_lost_focus, nullptr},
    {42, evd_mdi_activate, nullptr}, {43, evd_nothing, nullptr}, {139, evd_nothing, nullptr},
    {146, nullptr, evd_get_text_size}, {147, nullptr, evd_wait}, {157, evd_beep, nullptr},
    {180, evd_beep, nullptr}, {194, evd_grid_beep, nullptr}, {196, evd_grid_beep, nullptr},
    {240, nullptr, evd_choose_font}, {270, nullptr, evd_detach}, {410, evd_context_menu, nullptr},
    {411, evd_context_menu, nullptr}, {420, evd_spin, nullptr}, {421, evd_spinner_text, nullptr}, {509, nullptr, evd_get_focus_obj},
    {511, nullptr, evd_get_focus}, {570, evd_nothing, nullptr},
};

}  // namespace

Word qdq_message_param(int k) { return evd_param(k); }
int32_t qdq_message_int(int k, int32_t dflt) { return evd_int(k, dflt); }
Word qdq_message_param_object(int k) { return evd_object(k); }
Word qdq_message_length() {
    Word *r = qdq_current_record();
    return r && ws_is_block(r[GER_MESSAGE]) ? ws_array_count(ws_ptr(r[GER_MESSAGE])) : 0;
}
void qdq_set_method_result(Word value) { evd_set_result(value); }

// A Select the object raised itself (its button was pressed, its key typed) presses nothing
// again; the page of a chosen tab is always shown.
void gui_select_object(Word index, int from_apl) { gui_select_default(index, 1, from_apl ? 0 : 1); }

int qdq_default_action(Word index, int64_t event, int perform, int from_message) {
    EvdCall c{index, event, perform, from_message};
    for (const EvdRow &row : EvdTable) {
        if (row.event != event) continue;
        if (row.method) return row.method(c);
        row.action(c);
        return 1;
    }
    int status = 0;
    if (qdq_system_method(index, event, perform, from_message, &status)) return status;
    if (qdq_more_defaults && qdq_more_defaults(index, event, perform, from_message, &status)) return status;
    return 0;
}
