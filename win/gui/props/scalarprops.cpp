// Scalar window properties: the push of one property to a window and its read-back, ranges,
// steps and selections of the range controls, translucency and the dialog-code subclass.
#include "controls/bars/bars.h"
#include "gui/props/scalarprops.h"
#include "gui/menus/menus.h"

#include <cstring>

#include "gui/create/create.h"
#include "gui/events/forms.h"
#include "gui/objlife.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "host/window/layered.h"
#include "host/draw/syscolor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "session/pump.h"

bool gui_applying_state, gui_check_notice_off;

// ---- Record helpers ----

// A TabBtn's window field holds its tab's region, not a window.
static QwHwnd sp_window(const uint8_t *r) {
    return r && gui_kind_is_window(r[GREC_KIND]) && r[GREC_KIND] != GK_TABBTN ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
}

static void sp_set_bits(uint8_t *r, uint32_t mask, uint32_t bits) {
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~mask) | (bits & mask));
}

static uint32_t sp_bits(const uint8_t *r, uint32_t mask, int shift) { return (gui_rec_flags(r) & mask) >> shift; }

static const int32_t SpRangeDefaults[RI_COUNT] = {1, 100, 1, 0, 0, 1, 10, 0, 1, 1};

static void sp_range_read(Word index, int32_t out[RI_COUNT]) {
    memcpy(out, SpRangeDefaults, sizeof SpRangeDefaults);
    Word v = gui_held_value(index, GS_RANGE);
    if (!ws_is_block(v)) return;
    int64_t n = ws_array_count(ws_ptr(v));
    for (int i = 0; i < RI_COUNT && i < n; i++) out[i] = pk_item_as_int(ws_ptr(v), i, out[i]);
}

static void sp_range_write(Word index, const int32_t in[RI_COUNT]) {
    Word *v = ws_alloc_array(ET_INT32, 1, RI_COUNT);
    memcpy(ws_array_data(v), in, RI_COUNT * sizeof(int32_t));
    gui_held_set(index, GS_RANGE, ws_word(v));
}

// A Scroll's range maximum, position or page, kept in its record for a window made again.
static void sp_keep_scroll_field(Word index, int offset, int32_t value) {
    if (uint8_t *r = gui_object_find(index)) gui_rec_set_u32(r, offset, (uint32_t)value);
}

int32_t gui_range_item(Word index, int item) {
    int32_t v[RI_COUNT];
    sp_range_read(index, v);
    return v[item];
}

void gui_range_store(Word index, int item, int32_t value) {
    int32_t v[RI_COUNT];
    sp_range_read(index, v);
    v[item] = value;
    sp_range_write(index, v);
}

static void sp_style_bit(QwHwnd w, uint32_t bit, bool on) {
    int64_t style = qw_get_window_long(w, GWL_STYLE);
    qw_set_window_long(w, GWL_STYLE, on ? style | bit : style & ~(int64_t)bit);
}

static void sp_redraw(QwHwnd w) {
    if (w) invalidate_window(w, nullptr, true);
}

// ---- State ----

static void sp_apply_form_state(uint8_t *r, int32_t value) {
    sp_set_bits(r, GF_STATE, (uint32_t)value << GF_STATE_SHIFT);
    QwHwnd w = sp_window(r);
    if (!w || !qw_is_window_visible(w)) return;
    bool minimised = qw_is_iconic(w);
    gui_applying_state = true;
    if (value == 0) {
        wprop_set(w, WPROP_PENDING_SHOW, (minimised ? 4 : 0) + 1);
        QwPlacement p{};
        qw_get_window_placement(w, &p);
        p.flags &= ~WPF_RESTORETOMAXIMIZED;
        qw_set_window_placement(w, &p);
        qw_show_window(w, SW_RESTORE);
    } else if (value == 1) {
        int rel = wnd_relation(w, qw_get_focus());
        qw_show_window(w, rel == 1 || rel == 3 || rel == 6 ? SW_MINIMIZE : SW_SHOWMINNOACTIVE);
    } else if (value == 2) {
        wprop_set(w, WPROP_PENDING_SHOW, (minimised ? 9 : 2) + 1);
        qw_show_window(w, SW_SHOWMAXIMIZED);
    }
    wprop_remove(w, WPROP_PENDING_SHOW);
    gui_applying_state = false;
}

void gui_button_set_check(QwHwnd w, int32_t value) {
    gui_check_notice_off = true;
    qw_send(w, BM_SETCHECK, (uint64_t)value, 0);
    gui_check_notice_off = false;
}

static void sp_apply_state(uint8_t *r, int32_t value) {
    int cls = r[GREC_CLASS];
    if (r[GREC_KIND] == GK_WINDOW && (cls == GC_FORM || cls == GC_SESSION || cls == GC_SUBFORM)) {
        sp_apply_form_state(r, value);
        return;
    }
    QwHwnd w = sp_window(r);
    if (w && cls == GC_BUTTON && r[GREC_KIND] == GK_WINDOW && r[GREC_STYLE] != 0) {
        gui_button_set_check(w, value);
        return;
    }
    sp_set_bits(r, GF_STATE, (uint32_t)value << GF_STATE_SHIFT);
    if (cls == GC_TOOLBUTTON) {
        tb_set_checked((Word)gui_rec_index(r), value);
        return;
    }
    if (w && cls == GC_BUTTON && r[GREC_KIND] == GK_WINDOW) qw_send(w, WM_PUSH_STATE, (uint64_t)value, 0);
}

// ---- Default and Cancel ----

static bool sp_is_push_button(const uint8_t *r) {
    return r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_BUTTON && r[GREC_STYLE] == 0;
}

static void sp_apply_default(uint8_t *r, int32_t value) {
    if (r[GREC_KIND] != GK_WINDOW || r[GREC_CLASS] != GC_BUTTON) {
        sp_set_bits(r, GF_DEFAULT, (uint32_t)value << 7);
        return;
    }
    Word index = (Word)gui_rec_index(r);
    Word form = gui_enclosing_form(index);
    if (value == 0 || !sp_is_push_button(r)) {
        if (form && gui_form_default_button(form) == index) gui_select_default_button(form, 0);
        sp_set_bits(gui_object_get(index), GF_DEFAULT, 0);
        return;
    }
    Word old = form ? gui_form_default_button(form) : 0;
    sp_set_bits(r, GF_DEFAULT, GF_DEFAULT);
    if (form) gui_select_default_button(form, index);
    if (old && old != index)
        if (uint8_t *o = gui_object_find(old)) sp_set_bits(o, GF_DEFAULT, 0);
}

static void sp_apply_cancel(uint8_t *r, int32_t value) {
    if (r[GREC_KIND] != GK_WINDOW || r[GREC_CLASS] != GC_BUTTON) return;
    Word index = (Word)gui_rec_index(r);
    Word form = gui_enclosing_form(index);
    if (!form) return;
    if (value == 0 || !sp_is_push_button(r)) {
        if (gui_form_cancel_button(form) == index) gui_set_cancel_button(form, 0);
    } else {
        gui_set_cancel_button(form, index);
    }
}

// ---- Index ----

static void sp_apply_index(uint8_t *r, int32_t value) {
    QwHwnd w = sp_window(r);
    if (!w) return;
    switch (r[GREC_CLASS]) {
    case GC_EDIT: case GC_RICHEDIT: {
        int64_t at = qw_send(w, EM_LINEINDEX, (uint64_t)value, 0);
        qw_send(w, EM_SETSEL, (uint64_t)at, at);
        qw_send(w, EM_SCROLLCARET, 0, 0);
        break;
    }
    case GC_LIST: case GC_DRAGLIST: qw_send(w, LB_SETTOPINDEX, (uint64_t)value, 0); break;
    case GC_COOLBAND: cband_move((Word)gui_rec_index(r), value); break;
    case GC_COMBO: case GC_COMBOEX:
        for (QwHwnd c = qw_get_window(w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
            if (qw_get_window_long(c, GWL_ID) == 1000) {
                qw_send(c, LB_SETTOPINDEX, (uint64_t)value, 0);
                break;
            }
        break;
    default: break;
    }
}

static QwHwnd sp_list_of(const uint8_t *r) {
    QwHwnd w = sp_window(r);
    if (!w || r[GREC_CLASS] == GC_LIST || r[GREC_CLASS] == GC_DRAGLIST) return w;
    for (QwHwnd c = qw_get_window(w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (qw_get_window_long(c, GWL_ID) == 1000) return c;
    return 0;
}

// ---- The push ----

void gui_apply_property(uint8_t *r, int32_t value, int property) {
    if (!r) return;
    Word index = (Word)gui_rec_index(r);
    int cls = r[GREC_KIND] == GK_WINDOW ? r[GREC_CLASS] : -1;
    QwHwnd w = sp_window(r);
    switch (property) {
    case SP_STYLE:
        r[GREC_STYLE] = (uint8_t)value;
        if (cls == GC_BUTTON || cls == GC_STATIC) sp_redraw(w);
        break;
    case SP_STATE: sp_apply_state(r, value); break;
    case SP_DEFAULT: sp_apply_default(r, value); break;
    case SP_CANCEL: sp_apply_cancel(r, value); break;
    case SP_BORDER:
        sp_set_bits(r, 0xC, (uint32_t)value << 2);
        if (r[GREC_KIND] == GK_TABBTN) gui_repaint_edge(index);
        else sp_redraw(w);
        break;
    case SP_THUMB:
        if (cls == GC_SCROLL) sp_keep_scroll_field(index, GREC_SCROLL_POS, value);
        if (!w) break;
        if (cls == GC_SCROLL) {
            int32_t max = gui_range_item(index, RI_MAX);
            qw_set_scroll_pos(w, SB_CTL, value > max ? max : value, true);
        } else if (cls == GC_TRACKBAR) {
            qw_send(w, TBM_SETPOS, 1, value);
        } else if (cls == GC_PROGRESSBAR) {
            gui_range_store(index, RI_THUMB, value);
            qw_send(w, PBM_SETPOS, (uint64_t)value, 0);
        }
        break;
    case SP_RANGE:
        if (cls == GC_SCROLL || cls == GC_TRACKBAR || cls == GC_PROGRESSBAR) gui_set_range(r, 1, value);
        break;
    case SP_CHECKED:
        sp_set_bits(r, GF_CHECKED, value ? GF_CHECKED : 0);
        if (r[GREC_KIND] == GC_MENUITEM) menu_item_changed(index);
        if (r[GREC_KIND] == GC_MENUITEM && r[GREC_STYLE] == GUI_STYLE_RADIO && value) gui_menu_radio_update(index);
        break;
    case SP_ONTOP:
        if (!w) break;
        if (cls == GC_FORM || cls == GC_PROPERTYSHEET)
            qw_set_window_pos(w, value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        else if (value)
            qw_set_window_pos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
    case SP_INDEX: sp_apply_index(r, value); break;
    case SP_TICKALIGN:
        if (cls != GC_TRACKBAR) break;
        gui_range_store(index, RI_TICK_ALIGN, value);
        if (w) sp_style_bit(w, TBS_TICKS_TOP, value == 1 || value == 2), sp_redraw(w);
        break;
    case SP_TICKSPACING:
        if (cls != GC_TRACKBAR) break;
        gui_range_store(index, RI_TICK_SPACING, value);
        if (!w) break;
        if (value == 0) sp_style_bit(w, TBS_NOTICKS, true);
        else qw_send(w, TBM_SETTICFREQ, (uint64_t)value, 1);
        sp_redraw(w);
        break;
    case SP_SHOWTHUMB:
        if (cls != GC_TRACKBAR) break;
        gui_range_store(index, RI_SHOW_THUMB, value);
        if (w) sp_style_bit(w, TBS_NOTHUMB, value == 0), sp_redraw(w);
        break;
    case SP_PAGESIZE:
        if (cls == GC_SCROLL) sp_keep_scroll_field(index, GREC_SCROLL_PAGE, value);
        if (cls == GC_SCROLL && w) {
            QwScrollInfo si{SIF_PAGE, 0, 0, (uint32_t)value, 0, 0};
            qw_set_scroll_info(w, SB_CTL, &si, true);
        }
        break;
    default: break;
    }
}

int32_t gui_get_scalar_property(uint8_t *r, int property) {
    if (!r) return 0;
    Word index = (Word)gui_rec_index(r);
    int cls = r[GREC_KIND] == GK_WINDOW ? r[GREC_CLASS] : -1;
    QwHwnd w = sp_window(r);
    switch (property) {
    case SP_STYLE: return r[GREC_STYLE];
    case SP_STATE:
        if (r[GREC_CLASS] == GC_TOOLBUTTON && tb_bar_of(index)) return tb_is_checked(index);
        return (int32_t)sp_bits(r, GF_STATE, GF_STATE_SHIFT);
    case SP_DEFAULT: return (int32_t)(r[GREC_KIND] == GC_MSGBOX ? sp_bits(r, GF_DEFAULT, 7) : sp_bits(r, 0x100, 8));
    case SP_CANCEL: return (int32_t)sp_bits(r, GF_CANCEL, 9);
    case SP_BORDER: return (int32_t)sp_bits(r, 0xC, 2);
    case SP_ACTIVE: return (int32_t)sp_bits(r, GF_ACTIVE, 4);
    case SP_VISIBLE: return (int32_t)sp_bits(r, GF_VISIBLE, 6);
    case SP_SIZEABLE: return (int32_t)sp_bits(r, 0x2, 1);
    case SP_SYSMENU: return (int32_t)sp_bits(r, 0x1000, 12);
    case SP_MAXBUTTON: return (int32_t)sp_bits(r, 0x800, 11);
    case SP_MINBUTTON: return (int32_t)sp_bits(r, GF_MINBUTTON, 10);
    case SP_CHECKED: return (int32_t)sp_bits(r, GF_CHECKED, 5);
    case SP_TRANSLATE: return (int32_t)sp_bits(r, GF_TRANSLATE, GF_TRANSLATE_SHIFT);
    case SP_THUMB:
        if (cls == GC_SCROLL) return w ? qw_get_scroll_pos(w, SB_CTL) : 0;
        if (cls == GC_TRACKBAR) return w ? (int32_t)qw_send(w, TBM_GETPOS, 0, 0) : 0;
        if (cls == GC_PROGRESSBAR) return gui_range_item(index, RI_THUMB);
        return 0;
    case SP_RANGE:
        if (cls == GC_SCROLL && w) {
            QwScrollInfo si{SIF_RANGE, 0, 0, 0, 0, 0};
            return qw_get_scroll_info(w, SB_CTL, &si) ? si.max : 0;
        }
        if (cls == GC_TRACKBAR) return w ? (int32_t)qw_send(w, TBM_GETRANGEMAX, 0, 0) : 0;
        return 0;
    case SP_INDEX:
        if (cls == GC_LIST || cls == GC_DRAGLIST || cls == GC_COMBO || cls == GC_COMBOEX) {
            QwHwnd list = sp_list_of(r);
            return list ? (int32_t)qw_send(list, LB_GETTOPINDEX, 0, 0) : 0;
        }
        return 0;
    case SP_PAGESIZE:
        if (cls == GC_SCROLL && w) {
            QwScrollInfo si{SIF_PAGE, 0, 0, 0, 0, 0};
            return qw_get_scroll_info(w, SB_CTL, &si) ? (int32_t)si.page : 0;
        }
        return 0;
    default: return 0;
    }
}

// ---- Ranges, selections and steps ----

void gui_set_range(uint8_t *r, int32_t minimum, int32_t maximum) {
    if (!r) return;
    Word index = (Word)gui_rec_index(r);
    int cls = r[GREC_KIND] == GK_WINDOW ? r[GREC_CLASS] : -1;
    int32_t v[RI_COUNT];
    sp_range_read(index, v);
    v[RI_MIN] = minimum;
    v[RI_MAX] = maximum;
    sp_range_write(index, v);
    if (cls == GC_SCROLL) sp_keep_scroll_field(index, GREC_SCROLL_MAX, maximum);
    QwHwnd w = sp_window(gui_object_get(index));
    if (!w) return;
    if (cls == GC_SCROLL) {
        int32_t pos = qw_get_scroll_pos(w, SB_CTL);
        int32_t in = pos < minimum ? minimum : pos > maximum ? maximum : pos;
        if (in != pos) qw_set_scroll_pos(w, SB_CTL, in, false);
        QwScrollInfo si{SIF_RANGE, minimum, maximum, 0, 0, 0};
        qw_set_scroll_info(w, SB_CTL, &si, true);
    } else if (cls == GC_TRACKBAR) {
        qw_send(w, TBM_SETRANGEMIN, 0, minimum);
        qw_send(w, TBM_SETRANGEMAX, 1, maximum);
    } else if (cls == GC_PROGRESSBAR) {
        qw_send(w, PBM_SETRANGE32, (uint64_t)minimum, maximum);
    }
}

void gui_set_sel_range(uint8_t *r, int32_t start, int32_t end) {
    if (!r) return;
    Word index = (Word)gui_rec_index(r);
    int32_t v[RI_COUNT];
    sp_range_read(index, v);
    v[RI_SEL_START] = start;
    v[RI_SEL_END] = end;
    sp_range_write(index, v);
    uint8_t *rr = gui_object_get(index);
    QwHwnd w = sp_window(rr);
    if (!w || rr[GREC_KIND] != GK_WINDOW || rr[GREC_CLASS] != GC_TRACKBAR) return;
    qw_send(w, TBM_SETSELSTART, 0, start);
    qw_send(w, TBM_SETSELEND, 1, end);
}

void gui_push_step(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = sp_window(r);
    if (!w || r[GREC_KIND] != GK_WINDOW) return;
    int32_t v[RI_COUNT];
    sp_range_read(index, v);
    if (r[GREC_CLASS] == GC_TRACKBAR) {
        qw_send(w, TBM_SETLINESIZE, 0, v[RI_STEP_LINE]);
        qw_send(w, TBM_SETPAGESIZE, 0, v[RI_STEP_PAGE]);
    } else if (r[GREC_CLASS] == GC_PROGRESSBAR) {
        qw_send(w, PBM_SETSTEP, (uint64_t)v[RI_STEP_LINE], 0);
    }
}

void gui_set_step(Word index, int32_t line, int32_t page) {
    if (!gui_object_find(index)) return;
    int32_t v[RI_COUNT];
    sp_range_read(index, v);
    v[RI_STEP_LINE] = line;
    v[RI_STEP_PAGE] = page;
    sp_range_write(index, v);
    gui_push_step(index);
}

Word *gui_trackbar_rect(uint8_t *r, bool thumb) {
    QwRect box{0, 0, 0, 0};
    if (QwHwnd w = sp_window(r))
        qw_send(w, thumb ? TBM_GETTHUMBRECT : TBM_GETCHANNELRECT, 0, reinterpret_cast<int64_t>(&box));
    Word *v = ws_alloc_array(ET_INT32, 1, 4);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    d[0] = box.top;
    d[1] = box.left;
    d[2] = box.bottom - box.top;
    d[3] = box.right - box.left;
    return v;
}

// ---- Translucency ----

const int SP_EXTRA_TRANSLUCENCY = 2;  // position in the extra-value vector
const uint32_t SP_NO_ALPHA = 256;

// The stored colour and alpha; false when the object has none.
static bool sp_translucency(Word index, uint32_t *colour, int32_t *alpha) {
    *colour = 0;
    *alpha = SP_NO_ALPHA;
    Word v = gui_object_extra_get(index, SP_EXTRA_TRANSLUCENCY);
    if (!ws_is_block(v) || ws_array_count(ws_ptr(v)) < 2) return false;
    *colour = (uint32_t)pk_item_as_int(ws_ptr(v), 0, 0);
    *alpha = pk_item_as_int(ws_ptr(v), 1, SP_NO_ALPHA);
    return true;
}

static void sp_translucency_store(Word index, uint32_t colour, int32_t alpha) {
    Word *v = ws_alloc_array(ET_INT32, 1, 2);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    d[0] = (int32_t)colour;
    d[1] = alpha;
    LocalRoot hold;
    roots_link(&hold, ws_word(v));
    gui_object_extra_set(index, SP_EXTRA_TRANSLUCENCY, hold.value);
    roots_unlink(&hold);
    slot_release(&hold.value);
    gui_apply_translucency(index);
}

void gui_apply_translucency(Word index) {
    QwHwnd w = sp_window(gui_object_find(index));
    if (!w) return;
    uint32_t colour;
    int32_t alpha;
    sp_translucency(index, &colour, &alpha);
    auto kind = (int8_t)(colour & 0xFF);
    int64_t ex = qw_get_window_long(w, GWL_EXSTYLE);
    if (alpha >= (int32_t)SP_NO_ALPHA && kind == 0) {
        qw_set_window_long(w, GWL_EXSTYLE, ex & ~(int64_t)WS_EX_LAYERED);
        return;
    }
    uint32_t key = 0;
    if (kind == 1) key = colour >> 8;
    else if (kind < 0) key = qw_get_sys_color(-1 - kind);
    uint32_t flags = (alpha < (int32_t)SP_NO_ALPHA ? LWA_ALPHA : 0) | (kind != 0 ? LWA_COLORKEY : 0);
    qw_set_window_long(w, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    qw_set_layered_window_attributes(w, key, (uint8_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha), flags);
}

// Stores a new colour or alpha (null: the kept one) and applies the value.
static void sp_translucency_change(Word index, const uint32_t *colour, const int32_t *alpha) {
    if (!gui_object_find(index)) return;
    uint32_t c;
    int32_t a;
    sp_translucency(index, &c, &a);
    sp_translucency_store(index, colour ? *colour : c, alpha ? *alpha : a);
}

void gui_set_alphablend(Word index, int32_t alpha) { sp_translucency_change(index, nullptr, &alpha); }
void gui_set_maskcol(Word index, uint32_t colour) { sp_translucency_change(index, &colour, nullptr); }

bool gui_get_maskcol(Word index, uint32_t *colour) {
    int32_t alpha;
    return sp_translucency(index, colour, &alpha);
}

int32_t gui_get_alphablend(Word index) {
    uint32_t colour;
    int32_t alpha;
    sp_translucency(index, &colour, &alpha);
    return alpha;
}

// ---- The dialog-code subclass ----

void gui_dlgcode_attach(QwHwnd h) {
    if (!qw_is_window(h)) return;
    int64_t prev = qw_set_window_long(h, GWL_WNDPROC, reinterpret_cast<int64_t>(&gui_dlgcode_subclass));
    wprop_set(h, WPROP_DLGCODE_PREV, (uint64_t)prev);
}

int64_t gui_dlgcode_subclass(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto prev = reinterpret_cast<QwWndProc>(wprop_get(h, WPROP_DLGCODE_PREV));
    if (msg == WM_DESTROY) {
        if (prev) qw_set_window_long(h, GWL_WNDPROC, reinterpret_cast<int64_t>(prev));
        wprop_remove(h, WPROP_DLGCODE_PREV);
    }
    int64_t answer = prev ? qw_call_window_proc(prev, h, msg, wp, lp) : 0;
    if (msg == WM_GETDLGCODE) answer &= ~(int64_t)(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_HASSETSEL);
    return answer;
}
