// The controls' window procedure (see ctlproc.h).
//
// Routines: gui_control_wndproc over the message rows below, gui_custom_message,
// gui_send_quiet, gui_control_pass_on; ctlproc_move (Configure of a moved control),
// ctlproc_set_check (a Button's check and its Radio siblings), ctlproc_progress_pos (the
// ProgressBar's position clamped or wrapped), ctlproc_click (a click made by the program),
// the placement request 2025, ctlproc_static_erase (a Static's background),
// ctlproc_pushed (the pushed look).
#include "gui/windows/ctlproc.h"
#include "gui/html/htmlrender.h"

#include "controls/animation.h"
#include "controls/captions.h"
#include "controls/pictures/preview.h"
#include "gui/create/create.h"
#include "gui/dialogs/gestures.h"
#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/relayout.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/attach.h"
#include "gui/windows/focus.h"
#include "gui/windows/formproc.h"
#include "gui/windows/navigate.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/atoms.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "ide/draghandles.h"
#include "host/window/nonclient.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "syserr.h"

Word gui_placing_index = 0;

namespace {

const int CTLPROC_PUSH = 0, CTLPROC_TOGGLE = 1, CTLPROC_CHECK = 2, CTLPROC_RADIO = 3;
const uint32_t CTLPROC_WRAPS = 0x400;  // a ProgressBar's Wrap
const int CTLPROC_BLACKBOX = 14, CTLPROC_GRAYBOX = 15, CTLPROC_GREYBOX = 16, CTLPROC_WHITEBOX = 17;  // Static Styles

uint8_t *ctlproc_record(Word i) { return i ? gui_object_find(i) : nullptr; }

int ctlproc_state(const uint8_t *r) { return (int)((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT); }
void ctlproc_store_state(uint8_t *r, int state) {
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_STATE) | ((uint32_t)state << GF_STATE_SHIFT & GF_STATE));
}

// WM_MOVE: the proportional rectangle goes unless a layout runs; a move the program makes
// raises nothing; else Configure with the new rectangle, whose refusal ends the message.
bool ctlproc_move(Word i, QwHwnd h) {
    if (!wprop_get(h, WPROP_LAYOUT_BUSY)) wprop_remove(h, WPROP_PROP_RECT);
    if (gui_quiet_change || gui_placing_index == i || gui_building_index == i || gui_creating_index == i) return false;
    QwHwnd parent = qw_get_parent(h);
    bool child = (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) && parent && (uint64_t)parent != hidden_parent_window();
    QwRect rect = gui_window_rect_in(child ? parent : 0, h);
    return qdq_configure_event(i, 0, &rect) != 0;
}

// BM_SETCHECK: nothing when the State is already the one asked; a Radio Button being set
// clears its sibling Radio Buttons quietly. Answers whether the message goes on.
void ctlproc_set_check(Word i, uint8_t *r, QwHwnd h, uint64_t wp) {
    if (ctlproc_state(r) == (int)wp) return;
    ctlproc_store_state(r, (int)wp);
    if (wp && r[GREC_STYLE] == CTLPROC_RADIO) {
        Word parent = gui_parent_index(i);
        for (Word c = gui_first_child(parent), n = gui_object_vector_length() + 1; c && n--; c = gui_next_sibling(c, 0)) {
            uint8_t *s = c == i ? nullptr : gui_object_find(c);
            if (!s || s[GREC_CLASS] != GC_BUTTON || s[GREC_STYLE] != CTLPROC_RADIO || !ctlproc_state(s)) continue;
            gui_send_quiet(c, BM_SETCHECK, 0, 0);
        }
    }
    invalidate_window(h, nullptr, true);
}

// PBM_SETPOS: above the maximum the maximum (or, wrapping, the position taken round the range),
// below the minimum the minimum; kept as the bar's position.
int32_t ctlproc_progress_pos(Word i, uint8_t *r, int32_t pos) {
    int32_t lo = gui_range_item(i, RI_MIN), hi = gui_range_item(i, RI_MAX);
    int64_t n = (int64_t)hi - lo + 1;
    if (pos > hi) pos = (gui_rec_flags(r) & CTLPROC_WRAPS) && n != 0 ? (int32_t)(lo + ((int64_t)pos - lo) % n) : hi;
    if (pos < lo) pos = lo;
    gui_range_store(i, RI_THUMB, pos);
    return pos;
}

void ctlproc_notify_parent(Word i, QwHwnd h) {
    if (QwHwnd parent = qw_get_parent(h)) qw_post(parent, WM_COMMAND, (uint64_t)(i & 0xFFFF), (int64_t)h);
}

// Message 2129, a click made by the program.
int64_t ctlproc_click(Word i, uint8_t *r, QwHwnd h) {
    if (!(gui_rec_flags(r) & GF_ACTIVE)) return 1;
    int cls = r[GREC_CLASS];
    if (cls == GC_BUTTON) {
        switch (r[GREC_STYLE]) {
        case CTLPROC_PUSH:
            qw_send(h, CTL_MSG_PUSHED, 1, 0);
            qw_send(h, CTL_MSG_PUSHED, 0, 0);
            break;
        case CTLPROC_TOGGLE: case CTLPROC_CHECK: qw_send(h, BM_SETCHECK, ctlproc_state(r) ? 0 : 1, 0); break;
        case CTLPROC_RADIO:
            if (ctlproc_state(r)) return 1;
            qw_send(h, BM_SETCHECK, 1, 0);
            break;
        default: break;
        }
        if (gui_object_find(i)) ctlproc_notify_parent(i, h);
        return 1;
    }
    if (cls == GC_LABEL) {
        if (Word next = gui_navigate(i, 0, 1)) focus_if_same_thread(gui_object_hwnd(next));
        return 1;
    }
    if (gui_can_focus(i, 1)) focus_if_same_thread((uint64_t)h);
    return 1;
}

// Message 2162, the pushed look: a Push Button keeps it as its State.
void ctlproc_pushed(uint8_t *r, QwWndProc base, QwHwnd h, uint64_t wp) {
    if (r[GREC_CLASS] == GC_BUTTON && r[GREC_STYLE] == CTLPROC_PUSH) ctlproc_store_state(r, (int)(wp & 3));
    gui_control_pass_on(base, h, BM_SETSTATE, wp, 0);
}

// The colours of a control's child: the text in the FCol, a brush of the BCol (deleted later).
QwGdiObj ctlproc_colours(Word i, QwHdc dc) {
    if (!dc) return 0;
    QwGdiObj brush = gui_bcol_brush(i, dc, 1);
    if (!brush) return 0;
    qw_set_text_color(dc, gui_fcol(i));
    dc_select_brush(dc, brush);
    gdi_delete_later(brush);
    return brush;
}

// A Static's background: its BCol; by default the colour of its Style's box, or its parent's
// BCol (the window colour when that too is the default). None leaves it unpainted.
QwGdiObj ctlproc_static_brush(uint8_t *r) {
    QwColor c = 0;
    int mode = gui_color_spec_value(gui_color_spec_of(r, 0), &c);
    if (mode == 1) return qw_create_solid_brush(c);
    if (mode != 0) return 0;
    switch (r[GREC_STYLE]) {
    case CTLPROC_BLACKBOX: return qw_create_solid_brush(qw_get_sys_color(COLOR_WINDOWFRAME));
    case CTLPROC_GRAYBOX: case CTLPROC_GREYBOX: return qw_create_solid_brush(qw_get_sys_color(COLOR_BACKGROUND));
    case CTLPROC_WHITEBOX: return qw_create_solid_brush(qw_get_sys_color(COLOR_WINDOW));
    default: break;
    }
    uint8_t *p = gui_parent_record(r);
    mode = p ? gui_color_spec_value(gui_color_spec_of(p, 0), &c) : 0;
    if (mode == 1) return qw_create_solid_brush(c);
    return mode == 0 ? qw_create_solid_brush(qw_get_sys_color(COLOR_WINDOW)) : 0;
}

int64_t ctlproc_static_erase(uint8_t *r, QwHwnd h, QwHdc dc) {
    QwGdiObj brush = dc ? ctlproc_static_brush(r) : 0;
    if (!brush) return 1;
    QwRect client;
    if (qw_get_client_rect(h, &client)) qw_fill_rect(dc, &client, brush);
    qw_delete_object(brush);
    return 1;
}

bool ctlproc_is_mouse(uint32_t msg) {
    return msg == WM_NCLBUTTONDOWN || msg == WM_TIMER || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) ||
           (msg >= 2137 && msg <= 2143) || msg == CTL_MSG_RELEASE_CAPTURE || msg == 2159 ||
           (msg >= 2172 && msg <= 2174) || msg == 2176 || msg == 2177 || msg == 2228;
}

QwWndProc ctlproc_base(QwHwnd h, const uint8_t *r) {
    QwWndProc base = r ? (QwWndProc)gui_rec_u64(r, GREC_BASE_PROC) : nullptr;
    return base && base != gui_control_wndproc ? base : gui_superclass_base_of(h);
}

}  // namespace

uint32_t gui_custom_message() {
    static uint32_t number = 0;
    if (!number) number = qw_register_window_message(u"QuorvaCustomMessage1");
    return number;
}

int64_t gui_control_pass_on(QwWndProc base, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return base ? qw_call_window_proc(base, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

int64_t gui_send_quiet(Word i, uint32_t msg, uint64_t wp, int64_t lp) {
    uint8_t *r = ctlproc_record(i);
    QwHwnd h = r ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    if (!h) return 0;
    uint32_t was = gui_rec_flags(r) & GF_DISABLED;
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_DISABLED);
    int64_t answer = qw_send(h, msg, wp, lp);
    if ((r = gui_object_find(i))) gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_DISABLED) | was);
    return answer;
}

int64_t gui_control_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (sys_error_active()) return qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCCREATE && !gui_window_object(h)) {
        // The creators pass the object's index as the creation parameter.
        Word i = lp > 0 ? (Word)lp : gui_creating_index;
        if (i > 0) gui_attach_hwnd(h, (int64_t)i);
        if (uint8_t *r = ctlproc_record(i)) {
            gui_rec_set_u64(r, GREC_HWND, (uint64_t)h);
            gui_record_attach(h, gui_rec_u32(r, GREC_ATTACH));
        }
    }
    Word i = gui_window_object(h);
    uint8_t *r = ctlproc_record(i);
    QwWndProc base = ctlproc_base(h, r);
    if (r && msg == gui_custom_message()) {
        qdq_signal_event(EV_CUSTOM_MESSAGE, i, (int64_t)wp, lp);
        if (uint64_t hidden = hidden_parent_window()) qw_post((QwHwnd)hidden, CTL_MSG_CUSTOM_POSTED, 0, 0);
        return 1;
    }
    if (r && (msg == WM_GESTURE || msg == WM_GESTURENOTIFY)) {
        int64_t gesture_answer = 0;
        if (gui_gesture_event(i, h, msg, wp, lp, &gesture_answer)) return gesture_answer;
    }
    // Typed characters go to the control until the key handler, which lets them through or
    // queues them, is in front of the filter.
    if (r && msg != WM_CHAR && msg != WM_SYSCHAR) {
        int64_t filtered = 0;
        if (kbd_filter_key_message((int64_t)i, msg, wp, lp, &filtered)) return filtered;
    }
    if (!r) {
        if (msg > WM_USER)
            if (int32_t input = qdq_map_deferred_message((int32_t)msg)) msg = (uint32_t)input;
        int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
        if (msg == WM_NCDESTROY) wprop_remove_window(h);
        return answer;
    }
    if (ctlproc_is_mouse(msg)) return gui_control_mouse(i, base, h, msg, wp, lp);
    int cls = r[GREC_CLASS];
    switch (msg) {
    case WM_SETCURSOR:
        if (gui_set_cursor(i, h, (int16_t)(lp & 0xFFFF))) return 1;
        break;
    case WM_MOVE:
        if (ctlproc_move(i, h)) return 0;
        break;
    case WM_SIZE:
        if (!wprop_get(h, WPROP_LAYOUT_BUSY)) wprop_remove(h, WPROP_PROP_RECT);
        if (gui_first_child(i)) {
            QwRect client;
            if (qw_get_client_rect(h, &client) && !gui_layout_children(i, &client)) return 0;
        }
        break;
    case WM_PAINT:
        preview_invalidate(h);
        if (cls == GC_LABEL) {
            textproc_paint_label(h, i);
            return 0;
        }
        break;
    case WM_SETFOCUS: case WM_KILLFOCUS:
        // A ComboEx hears these from its inner combo, which passes on only a focus that comes
        // from or goes to another object.
        if (msg == WM_SETFOCUS ? gui_got_focus(h, i, wp, lp, base) : gui_lost_focus(h, i, wp, lp, base)) return 0;
        break;
    case WM_ENABLE:
        if (cls == GC_LABEL) {
            invalidate_window(h, nullptr, true);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        if (cls == GC_STATIC) return ctlproc_static_erase(r, h, (QwHdc)wp);
        break;
    case WM_NCHITTEST:
        if (cls == GC_STATIC || cls == GC_LABEL || cls == GC_ANIMATION) return HTCLIENT;
        break;
    case WM_NCDESTROY: {
        int64_t answer = gui_control_pass_on(base, h, msg, wp, lp);
        wprop_remove_window(h);
        return answer;
    }
    case BM_GETCHECK:
        if (cls == GC_BUTTON) return ctlproc_state(r);
        break;
    case BM_SETCHECK:
        if (cls == GC_BUTTON) ctlproc_set_check(i, r, h, wp);
        break;
    case BM_SETSTATE:
        if (cls == GC_BUTTON && r[GREC_STYLE] == CTLPROC_PUSH) return 0;
        break;
    case PBM_SETPOS:
        if (cls == GC_PROGRESSBAR) wp = (uint64_t)(uint32_t)ctlproc_progress_pos(i, r, (int32_t)wp);
        break;
    case UDM_SETPOS:
        if (cls == GC_UPDOWN) return 0;
        break;
    case WM_UPDATEUISTATE:
        // The cues change with the user's keys: a page request waiting for APL is let go.
        html_abandon_pending();
        break;
    case CTL_MSG_PLACE:
        // The program's placement of the object: quietly, so that it raises no Configure.
        if (const QwRect *to = (const QwRect *)(intptr_t)lp) {
            bool quiet = gui_quiet_change;
            gui_quiet_change = true;
            gui_move_object(i, to);
            gui_quiet_change = quiet;
        }
        return 0;
    case CTL_MSG_CLICK: return ctlproc_click(i, r, h);
    case CTL_MSG_PUSHED: ctlproc_pushed(r, base, h, wp); return 0;
    case CTL_MSG_TAKE_FOCUS: {
        QwHwnd f = qw_get_focus();
        if (f != h && !(f && qw_is_child(h, f))) focus_if_same_thread((uint64_t)h);
        return 0;
    }
    case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // A control's own children (a Combo's edit and list) take the object's colours.
        if (QwGdiObj brush = ctlproc_colours(i, (QwHdc)wp)) return (int64_t)brush;
        break;
    case GUI_MSG_OBJECT_OF: return (int64_t)i;
    case CTL_MSG_DROP_HERE: return gui_drop_allowed_at(lp);
    default:
        // The deferred key messages go on as the messages they stand for.
        if (msg > WM_USER)
            if (int32_t input = qdq_map_deferred_message((int32_t)msg)) msg = (uint32_t)input;
        break;
    }
    return gui_control_pass_on(base, h, msg, wp, lp);
}
