// The Spinner object (see spinner.h): gui_range_get, gui_range_set, spin_item_count, spin_value_text,
// spin_show_value, spin_set_text, spin_set_from_value, spin_item_position, spin_validate_text,
// spin_step, spin_set_accel, spin_layout and the procedures spin_frame_proc, spin_edit_proc,
// spin_updown_proc.
//
// The frame raises the object's key and mouse events (ctlinput.h) and hands what APL lets
// through to the child under the point or to the edit; the edit sends its keys and mouse to the
// frame, the up-down its mouse unless it holds the capture (an arrow held). The frame's own
// formatted Thumb is not parsed again before the next spin (only text typed or set from APL is):
// a FormatString or Currency text that does not parse back would otherwise stop every spin.
#include "controls/spinner.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "controls/ctlinput.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/props/fieldvalue.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "search/match.h"
#include "host/window/dialogbox.h"
#include "session/winhelp.h"

namespace {

const int SPIN_EV_SPIN = 420, SPIN_EV_SET_TEXT = 421;
const uint64_t SPIN_EDIT_ID = 1, SPIN_UPDOWN_ID = 2;
const uint32_t SPIN_CHANGED_CODE = 99;
const int SPIN_ALIGN_LEFT = 2;
const int SPIN_ACCEL_MAX = 32;

uint8_t *spin_record(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_KIND] == GK_WINDOW ? r : nullptr;
}
QwHwnd spin_frame(Word index) { return (QwHwnd)gui_object_hwnd(index); }
QwHwnd spin_child(QwHwnd frame, uint64_t id) { return frame ? qw_get_dlg_item(frame, (int32_t)id) : 0; }
// The Spinner whose frame a child window belongs to.
Word spin_of_child(QwHwnd child) { return gui_window_object(qw_get_parent(child)); }

int32_t spin_field_type(Word index) { return gui_field_type(index); }
bool spin_text_type(int32_t type) { return type == 0 || type == 6 || type == 8; }

}  // namespace

// ---- The range record ----

void gui_range_get(Word index, double out[4]) {
    for (int i = 0; i < 4; i++) out[i] = 0;
    Word *cell = gui_class_word(index, GOB_SPIN_RANGE);
    if (!cell || !ws_is_block(*cell)) return;
    Word *a = ws_ptr(*cell);
    Word n = ws_array_count(a);
    if (ws_kind(a) == BK_SIMPLE && ws_elem_type(a) == ET_DOUBLE) {
        const double *d = reinterpret_cast<const double *>(ws_array_data(a));
        for (Word i = 0; i < n && i < 4; i++) out[i] = d[i];
        return;
    }
    for (Word i = 0; i < n && i < 4; i++) out[i] = pk_item_as_int(a, (int64_t)i, 0);
}

void gui_range_set(Word index, const double in[4]) {
    Word *cell = gui_class_word(index, GOB_SPIN_RANGE);
    if (!cell) return;
    double v[4] = {in[0], in[1], in[2], in[3]};
    if (v[SPIN_THUMB] < v[SPIN_LOW]) v[SPIN_THUMB] = v[SPIN_LOW];
    if (v[SPIN_THUMB] > v[SPIN_HIGH]) v[SPIN_THUMB] = v[SPIN_HIGH];
    Word *a = ws_is_block(*cell) ? ws_ptr(*cell) : nullptr;
    if (!(a && ws_kind(a) == BK_SIMPLE && ws_elem_type(a) == ET_DOUBLE && ws_rank(a) == 1 && ws_array_count(a) == 4 &&
          a[1] == 1 && !(a[2] & TF_MAPPED))) {
        Word fresh = ws_word(ws_alloc_array(ET_DOUBLE, 1, 4));
        cell = gui_class_word(index, GOB_SPIN_RANGE);  // the allocation may move blocks
        slot_release(cell);
        *cell = fresh;
        a = ws_ptr(fresh);
    }
    memcpy(ws_array_data(a), v, sizeof v);
}

// ---- Text ----

namespace {

// A number as the field shows it: the default display for the text types, else by the
// FormatString or with the Decimals.
bool spin_number_text(Word index, double value, std::u16string *text) {
    int32_t type = spin_field_type(index);
    if (spin_text_type(type) || type >= GUI_FIELD_NONE) {
        char16_t out[256];
        LocalRoot hold;
        roots_link(&hold, ws_word(pk_float_scalar(value)));
        text_simple_to_wide(hold.value, out, 256);
        roots_unlink(&hold);
        slot_release(&hold.value);
        *text = out;
        return true;
    }
    FieldValue f{};
    f.number.type = ET_DOUBLE;
    f.number.value[0] = value;
    f.decimals = (int32_t)gui_rec_u32(spin_record(index), GREC_DECIMALS);
    f.field_type = type;
    f.format = gui_held_value(index, GS_FORMATSTRING);
    if (f.format) {
        char16_t out[GUI_FMT_BUFFER];
        if (!gui_fmt_value(&f, out)) return false;
        *text = out;
        return true;
    }
    return gui_field_format_number(index, value, text);
}

// Item at (0-based) of the Items as a value (uncounted for a nested item, else a new scalar
// the caller releases: *made), 0 when there is none.
Word spin_item(Word items, Word at, bool *made) {
    *made = false;
    Word *a = ws_ptr(items);
    if (ws_kind(a) == BK_NESTED) return at < ws_array_count(a) ? ws_array_data(a)[at] : 0;
    if (ws_is_char_type(ws_elem_type(a))) return at == 0 ? items : 0;  // a text is one item
    if (at >= ws_array_count(a)) return 0;
    Word item = 0;
    pk_item_scalar(&item, a, (int64_t)at);
    *made = true;
    return item;
}

}  // namespace

Word spin_item_count(Word items) {
    Word *a = ws_ptr(items);
    if (ws_kind(a) != BK_NESTED && ws_is_char_type(ws_elem_type(a))) return ws_array_count(a) ? 1 : 0;
    return ws_array_count(a);
}

bool spin_value_text(Word index, double value, std::u16string *text) {
    text->clear();
    Word items = gui_held_value(index, GS_ITEMS);
    if (!items) return spin_number_text(index, value, text);
    Word n = ws_is_block(items) ? spin_item_count(items) : 0;
    if (!n) return false;
    double at = std::trunc(value);
    Word i = at < 1 || at > (double)n ? n - 1 : (Word)at - 1;
    bool made;
    LocalRoot hold;
    roots_link(&hold, 0);
    Word item = spin_item(items, i, &made);
    if (made) hold.value = item;
    bool shown = false;
    // An item shows when it is a non-empty text or number (a namespace shows nothing).
    if (ws_is_block(item) && !ns_space_of(item) && ws_array_count(ws_ptr(item))) {
        Word *a = ws_ptr(item);
        if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a))) {
            std::u16string s((size_t)gui_text_length(item, nullptr, nullptr) + 1, u'\0');
            s.resize((size_t)gui_text_to_wide(item, s.data(), (Word)s.size()));
            *text = s;
            shown = true;
        } else if (ws_kind(a) == BK_SIMPLE) {
            shown = spin_number_text(index, pk_item_as_double(a, 0, 0), text);
        }
    }
    roots_unlink(&hold);
    slot_release(&hold.value);
    return shown;
}

void spin_set_text(Word index, const char16_t *text, int dirty) {
    QwHwnd w = spin_frame(index);
    if (!w) return;
    qw_set_window_text(w, text ? text : u"");
    wprop_set(w, WPROP_SPIN_TEXT_DIRTY, (uint64_t)dirty);
}

void spin_show_value(Word index) {
    double r[4];
    gui_range_get(index, r);
    std::u16string text;
    spin_value_text(index, r[SPIN_THUMB], &text);
    if (qdq_event_action(index, SPIN_EV_SET_TEXT)) {
        int64_t halves;
        memcpy(&halves, &r[SPIN_THUMB], 8);
        LocalRoot hold;
        roots_link(&hold, ws_word(pk_vector_from_wstr(text.c_str())));
        GuiEventArgs a{0, {(int64_t)(uint32_t)halves, (int64_t)(uint32_t)((uint64_t)halves >> 32), 0, 0}, hold.value};
        qdq_post_event(SPIN_EV_SET_TEXT, index, a, 0);
        roots_unlink(&hold);
        slot_release(&hold.value);
        return;
    }
    spin_set_text(index, text.c_str(), 0);
}

int32_t spin_item_position(Word index, Word value) {
    int32_t found = -1;
    Word items = gui_held_value(index, GS_ITEMS);
    if (!ws_is_block(items) || !ws_is_block(value)) return -1;
    uint32_t en = err_guarded([&] {
        Word n = spin_item_count(items);
        for (Word i = 0; i < n && found < 0; i++) {
            bool made;
            Word item = spin_item(items, i, &made);
            if (item && arrays_match(item, value)) found = (int32_t)i + 1;
            if (made) slot_release(&item);
        }
    });
    return en ? -1 : found;
}

void spin_set_from_value(Word index, Word value) {
    double r[4];
    gui_range_get(index, r);
    std::u16string text;
    LocalRoot hold;
    roots_link(&hold, ws_counted(value));
    Word *a = ws_is_block(value) ? ws_ptr(value) : nullptr;
    int32_t p = a && gui_held_value(index, GS_ITEMS) ? spin_item_position(index, value) : 0;
    if (!a || p < 0) {
        gui_held_set(index, GS_VALUE, 0);
        r[SPIN_THUMB] = r[SPIN_LOW];
    } else if (p > 0) {
        r[SPIN_THUMB] = p;
        spin_value_text(index, p, &text);
    } else if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a))) {
        r[SPIN_THUMB] = r[SPIN_LOW];
        text.assign((size_t)gui_text_length(value, nullptr, nullptr) + 1, u'\0');
        text.resize((size_t)gui_text_to_wide(value, text.data(), (Word)text.size()));
    } else if (ws_kind(a) != BK_SIMPLE || !ws_array_count(a)) {
        r[SPIN_THUMB] = r[SPIN_LOW];
    } else {
        double v = pk_item_as_double(a, 0, 0);
        spin_number_text(index, v, &text);
        if (v >= r[SPIN_LOW] && v <= r[SPIN_HIGH]) r[SPIN_THUMB] = v;
    }
    roots_unlink(&hold);
    slot_release(&hold.value);
    gui_range_set(index, r);
    spin_set_text(index, text.c_str(), 1);
}

// ---- Spinning ----

int spin_validate_text(Word index) {
    QwHwnd w = spin_frame(index);
    int32_t type = spin_field_type(index);
    if (gui_held_value(index, GS_ITEMS) || gui_object_class(index) != GC_SPINNER || !w ||
        !wprop_get(w, WPROP_SPIN_TEXT_DIRTY) || spin_text_type(type))
        return 1;
    std::u16string text((size_t)qw_get_window_text_length(w) + 1, u'\0');
    text.resize((size_t)qw_get_window_text(w, text.data(), (int)text.size()));
    Word number = 0;
    int code = gui_field_parse(index, text.c_str(), &number);
    if (code == 3) return 1;  // a complex value stands
    double r[4];
    gui_range_get(index, r);
    double v = code == 1 ? pk_item_as_double(ws_ptr(number), 0, NAN) : NAN;
    slot_release(&number);
    if (code == 1 && v >= r[SPIN_LOW] && v <= r[SPIN_HIGH]) {
        r[SPIN_THUMB] = v;
        gui_range_set(index, r);
        if ((w = spin_frame(index))) wprop_set(w, WPROP_SPIN_TEXT_DIRTY, 0);
        return 1;
    }
    gui_field_bad_value(index, 0);
    return 0;
}

void spin_step(Word index, const QwNmUpDown *n) {
    if (!spin_validate_text(index)) return;
    double r[4];
    gui_range_get(index, r);
    double step = r[SPIN_STEP], low = r[SPIN_LOW], high = r[SPIN_HIGH];
    double change = -(double)n->delta * step, v = r[SPIN_THUMB] + change;
    if (gui_rec_flags(spin_record(index)) & 0x400) {  // Wrap
        if (v > high) v = low + (v - high) - step;
        else if (v < low) v = high + (v - low) + step;
    } else {
        v = v < low ? low : v > high ? high : v;
    }
    int64_t nv, nc;
    memcpy(&nv, &v, 8);
    memcpy(&nc, &change, 8);
    if (!qdq_signal_event(SPIN_EV_SPIN, index, (int64_t)qw_now_ms(), (uint32_t)nv, (uint32_t)((uint64_t)nv >> 32), (uint32_t)nc,
                          (uint32_t)((uint64_t)nc >> 32)))
        if (QwHwnd w = spin_frame(index)) qw_send(w, MSG_SPIN_SET_VALUE, 0, (int64_t)(intptr_t)&v);
}

void spin_set_accel(Word index) {
    double r[4];
    gui_range_get(index, r);
    double span = (r[SPIN_HIGH] - r[SPIN_LOW]) * 0.25, c = r[SPIN_STEP];
    int n = 1;
    if (c > 0 && std::isfinite(span))
        while (c < span && n < SPIN_ACCEL_MAX) c *= 2, n++;
    std::vector<QwUdAccel> table((size_t)n);
    for (int j = 0; j < n; j++) table[(size_t)j] = QwUdAccel{(uint32_t)j, 1u << j};
    if (QwHwnd w = spin_frame(index)) qw_send(w, UDM_SETACCEL, (uint64_t)n, (int64_t)(intptr_t)table.data());
}

void spin_range_changed(Word index, bool thumb_only) {
    if (!gui_object_hwnd(index)) return;
    if (!thumb_only) spin_set_accel(index);
    if (gui_object_class(index) == GC_SPINNER) spin_show_value(index);
}

void spin_layout(Word index, int64_t packed_size) {
    QwHwnd w = spin_frame(index);
    QwHwnd edit = spin_child(w, SPIN_EDIT_ID), arrows = spin_child(w, SPIN_UPDOWN_ID);
    if (!edit || !arrows) return;
    int32_t width = (int32_t)(packed_size & 0xFFFF), height = (int32_t)((packed_size >> 16) & 0xFFFF);
    int32_t arrow = qw_get_system_metrics(SM_CXVSCROLL);
    int32_t t = (int32_t)(ctl_x_height(edit) * 1.2);
    bool left = spin_record(index)[GREC_ALIGN] == SPIN_ALIGN_LEFT;
    ctl_placing_children++;
    ctl_place(edit, left ? arrow : 0, (height - t) / 2 + (height & 1), width - arrow, t);
    ctl_place(arrows, left ? 0 : width - arrow + 1, 0, arrow, height);
    ctl_placing_children--;
}

// ---- The window procedures ----

namespace {

int64_t spin_base(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc base = gui_superclass_base_of(h);
    return base ? qw_call_window_proc(base, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

// MSG_SPIN_SET_VALUE at the up-down: Thumb set and shown, Value kept, the change told.
void spin_take_value(Word index, double v) {
    double r[4];
    gui_range_get(index, r);
    r[SPIN_THUMB] = v;
    gui_range_set(index, r);
    spin_show_value(index);
    gui_range_get(index, r);
    gui_held_set(index, GS_VALUE, spin_text_type(spin_field_type(index)) ? 0 : ws_word(pk_float_scalar(r[SPIN_THUMB])));
    if (QwHwnd w = spin_frame(index)) qw_send(w, WM_COMMAND, qw_make_wparam(index, SPIN_CHANGED_CODE), (int64_t)w);
}

void spin_create(QwHwnd h, Word index, int64_t edit_style) {
    QwRect c{};
    qw_get_client_rect(h, &c);
    // The superclasses are registered at start-up, or here when a program made none before.
    std::u16string edit_class(instance_class_name(u"QuorvaSpinEdit"));
    if (!qw_class_exists(edit_class.c_str())) gui_register_superclasses();
    std::u16string arrows_class(instance_class_name(u"QuorvaSpinUpDown"));
    qw_create_window(0, edit_class.c_str(), u"", (uint32_t)edit_style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, h, SPIN_EDIT_ID, 0);
    qw_create_window(0, arrows_class.c_str(), u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, h, SPIN_UPDOWN_ID, 0);
    spin_layout(index, (int64_t)(((uint32_t)(uint16_t)c.bottom << 16) | (uint16_t)c.right));
    spin_set_accel(index);
    spin_show_value(index);
}

// The edit's colours: FCol (grey when disabled) on the BCol brush, which the frame keeps.
int64_t spin_colours(Word index, QwHwnd h, QwHdc dc, QwHwnd control) {
    qw_set_text_color(dc, qw_is_window_enabled(control) ? gui_fcol(index) : qw_get_sys_color(COLOR_GRAYTEXT));
    QwGdiObj brush = gui_bcol_brush(index, dc, 1);
    if (!brush) return 0;
    return (int64_t)ctl_keep_brush(h, brush);
}

}  // namespace

int64_t spin_frame_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    Word index = ctl_frame_bind(h, msg, GC_SPINNER);
    if (!index) return ctl_frame_unbound(h, msg, wp, lp);
    QwHwnd edit = spin_child(h, SPIN_EDIT_ID), arrows = spin_child(h, SPIN_UPDOWN_ID);
    int64_t answer;
    if (ctl_frame_common(CtlFrame{index, h, edit, arrows}, msg, wp, lp, &answer)) return answer;
    switch (msg) {
    case WM_CREATE: spin_create(h, index, lp); return 0;  // lParam: the edit's style bits
    case WM_SIZE: spin_layout(index, lp); return 0;
    case WM_ENABLE:
        if (edit) qw_enable_window(edit, wp != 0);
        if (arrows) qw_enable_window(arrows, wp != 0);
        return 0;
    case WM_SETFONT: return edit ? qw_send(edit, msg, wp, lp) : 0;
    case WM_NOTIFY: {
        QwNmhdr *n = (QwNmhdr *)(intptr_t)lp;
        if (n && n->from == arrows && n->code == UDN_DELTAPOS) spin_step(index, (QwNmUpDown *)n);
        return 0;
    }
    case WM_COMMAND: {
        if ((QwHwnd)lp == edit && (wp >> 16) == EN_CHANGE) {
            ctl_copy_child_text(h, edit);
            wprop_set(h, WPROP_SPIN_TEXT_DIRTY, 1);
        }
        QwHwnd parent = qw_get_parent(h);
        return parent ? qw_send(parent, WM_COMMAND, qw_make_wparam(index, wp >> 16), (int64_t)h) : 0;
    }
    case WM_CTLCOLOREDIT: case WM_CTLCOLORSTATIC: {
        int64_t brush = spin_colours(index, h, (QwHdc)wp, (QwHwnd)lp);
        return brush ? brush : qw_def_window_proc(h, msg, wp, lp);
    }
    case WM_MOUSEACTIVATE:
        if (edit && !(qw_get_window_long(edit, GWL_STYLE) & ES_READONLY)) qw_set_focus(h);
        return MA_ACTIVATE;
    case WM_PAINT: gui_paint_window(index, nullptr); return 1;
    case WM_ERASEBKGND: {
        QwGdiObj brush = gui_bcol_brush(index, (QwHdc)wp, 1);
        if (!brush) return qw_def_window_proc(h, msg, wp, lp);
        QwRect c{};
        qw_get_client_rect(h, &c);
        qw_fill_rect((QwHdc)wp, &c, brush);
        qw_delete_object(brush);
        return 1;
    }
    case 2166:  // the colours changed
        qw_invalidate_rect(h, nullptr, true);
        if (edit) qw_invalidate_rect(edit, nullptr, true);
        return 0;
    default: break;
    }
    if ((msg >= UDM_SETRANGE && msg <= UDM_GETBASE) || msg == MSG_SPIN_SET_VALUE) return arrows ? qw_send(arrows, msg, wp, lp) : 0;
    return qw_def_window_proc(h, msg, wp, lp);
}

int64_t spin_edit_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd frame = qw_get_parent(h);
    if (ctl_is_key_message(msg) && !ctl_placing_children && frame) return qw_send(frame, msg, wp, lp);
    if (ctl_is_mouse_message(msg) && !ctl_forwarding_mouse && qw_get_capture() != h && frame)
        return ctl_mouse_to_frame(h, frame, msg, wp, lp);
    if (msg == WM_KILLFOCUS && frame && (QwHwnd)wp != frame && qw_get_parent((QwHwnd)wp) != frame)
        qw_send(frame, WM_KILLFOCUS, wp, lp);
    if (msg > WM_USER)
        if (int32_t plain = qdq_map_deferred_message((int32_t)msg))
            if (ctl_is_key_message((uint32_t)plain)) msg = (uint32_t)plain;
    return spin_base(h, msg, wp, lp);
}

int64_t spin_updown_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd frame = qw_get_parent(h);
    switch (msg) {
    case WM_SETFOCUS:
        if (frame) qw_set_focus(frame);
        return 0;
    case UDM_SETPOS: case UDM_SETPOS32: return 0;  // the up-down keeps no position of its own
    case MSG_SPIN_SET_VALUE: {
        Word index = spin_of_child(h);
        if (!(qw_get_window_long(h, GWL_STYLE) & WS_VISIBLE) || !lp || !index) return 0;
        spin_take_value(index, *(const double *)(intptr_t)lp);
        return 0;
    }
    default: break;
    }
    if (ctl_is_key_message(msg) && !ctl_placing_children && frame) return qw_send(frame, msg, wp, lp);
    if (ctl_is_mouse_message(msg) && !ctl_forwarding_mouse && qw_get_capture() != h && frame)
        return ctl_mouse_to_frame(h, frame, msg, wp, lp);
    return spin_base(h, msg, wp, lp);
}
