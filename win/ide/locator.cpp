// The Locator's tracking (see locator.h).
#include "ide/locator.h"

#include <cstring>

#include "controls/pictures/dropshadow.h"
#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objservices.h"
#include "gui/props/coords.h"
#include "gui/props/keptvals.h"
#include "host/draw/blit.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/window/classes.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "session/pump.h"
#include "session/winhelp.h"

LocatorState locator_state;

namespace {

const int32_t LOCATOR_ARROW_STEP = 10;
const float LOCATOR_TINY = 1e-14f;

QwPoint locator_point(int64_t lp) { return QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}; }
int64_t locator_lparam(QwPoint p) { return (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x); }

double locator_step(const uint8_t *r, int which) {
    double v;
    std::memcpy(&v, r + LOCATOR_REC_STEPS + 8 * which, sizeof v);
    return v;
}

// The shape as it stands, inverted onto the screen (drawing it again takes it away).
void locator_draw_shape() {
    LocatorState &s = locator_state;
    if (!s.dc) return;
    QwPoint a = s.anchor, c = s.corner;
    switch (s.style) {
    case LOCATOR_LINE:
        qw_move_to_ex(s.dc, a.x, a.y, nullptr);
        qw_line_to(s.dc, c.x, c.y);
        break;
    case LOCATOR_RECT:
        qw_move_to_ex(s.dc, a.x, a.y, nullptr);
        qw_line_to(s.dc, c.x, a.y);
        qw_line_to(s.dc, c.x, c.y);
        qw_line_to(s.dc, a.x, c.y);
        qw_line_to(s.dc, a.x, a.y);
        break;
    case LOCATOR_ELLIPSE: qw_ellipse(s.dc, a.x, a.y, c.x, c.y); break;
    default: break;  // a Point draws nothing
    }
    s.drawn = !s.drawn;
}

// One axis of a draw step: with a step the corner follows the pointer, snapped; without one the
// shape keeps its starting extent and, when neither axis has a step, the anchor follows the
// pointer.
void locator_axis(int32_t *anchor, int32_t *corner, int32_t point, int32_t last, int32_t step, bool follow,
                  int32_t extent) {
    if (step > 0) {
        *corner = *anchor + locator_snap(point - *anchor, step);
        return;
    }
    if (follow) *anchor += point - last;
    *corner = *anchor + extent;
}

void locator_step_to(QwPoint p) {
    LocatorState &s = locator_state;
    if (s.drawn) locator_draw_shape();
    bool follow = s.step_x <= 0 && s.step_y <= 0;
    locator_axis(&s.anchor.x, &s.corner.x, p.x, s.last.x, s.step_x, follow, s.start_corner.x - s.start_anchor.x);
    locator_axis(&s.anchor.y, &s.corner.y, p.y, s.last.y, s.step_y, follow, s.start_corner.y - s.start_anchor.y);
    if (s.style == LOCATOR_POINT) s.anchor = s.corner;
    locator_draw_shape();
    s.last = p;
}

void locator_start(QwHwnd h, Word index) {
    LocatorState &s = locator_state;
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    s.index = index;
    s.window = h;
    s.tracking = true;
    s.drawn = false;
    s.dc = screen_dc_get();
    s.style = r[GREC_STYLE];
    bool steps = gui_rec_flags(r) & LOCATOR_F_STEPS;
    s.step_x = steps ? (int32_t)locator_step(r, 1) : 0;
    s.step_y = steps ? (int32_t)locator_step(r, 0) : 0;
    double pen_style = gui_kept(index, KEPT_LSTYLE);
    s.pen = qw_create_pen(pen_style == GUI_KEPT_NONE ? 0 : (int32_t)pen_style, 1, 0);
    if (s.dc) {
        s.old_pen = qw_select_object(s.dc, s.pen);
        s.old_brush = qw_select_object(s.dc, qw_get_stock_object(NULL_BRUSH));
    }
    qw_set_focus(h);
    qw_set_capture(h);
    QwPoint mouse{};
    qw_get_cursor_pos(&mouse);
    QwCursor own = (QwCursor)gui_cursor_icon(index, 1);
    s.cursor = own ? own : qw_load_cursor(IDC_ARROW);
    s.old_cursor = qw_set_cursor(s.cursor);
    // The anchor is the Posn, or the pointer along an axis whose Posn is not given; the corner
    // is the anchor plus the Size (a size not given, or about 0, counts as 0).
    float ps[4];
    for (int i = 0; i < 4; i++) ps[i] = gui_rec_float(r, LOCATOR_REC_POSN + 4 * i);
    float given[4] = {ps[0] < GUI_NOT_GIVEN ? ps[0] : 0, ps[1] < GUI_NOT_GIVEN ? ps[1] : 0,
                      ps[2] < GUI_NOT_GIVEN && (ps[2] > LOCATOR_TINY || ps[2] < -LOCATOR_TINY) ? ps[2] : 0,
                      ps[3] < GUI_NOT_GIVEN && (ps[3] > LOCATOR_TINY || ps[3] < -LOCATOR_TINY) ? ps[3] : 0};
    QwRect px{0, 0, 0, 0};
    int coord = gui_effective_coord(r);
    coord_rect_to_pixels(r, &px, given, gui_parent_record(r), coord < 0 ? COORD_PROP : coord);
    QwPoint client = mouse;
    qw_screen_to_client(h, &client);
    QwPoint anchor{ps[1] < GUI_NOT_GIVEN ? px.left : client.x, ps[0] < GUI_NOT_GIVEN ? px.top : client.y};
    QwPoint corner{anchor.x + qw_rect_width(px), anchor.y + qw_rect_height(px)};
    qw_client_to_screen(h, &anchor);
    qw_client_to_screen(h, &corner);
    if (s.style == LOCATOR_RECT || s.style == LOCATOR_ELLIPSE) corner.x--, corner.y--;
    s.anchor = s.start_anchor = anchor;
    s.corner = s.start_corner = corner;
    s.last = mouse;
    if (s.dc) {
        qw_set_rop2(s.dc, R2_NOT);
        qw_set_bk_mode(s.dc, TRANSPARENT);
    }
    qw_send(h, LOCATOR_MSG_DRAW, 0, 0);
}

void locator_end(QwHwnd h, int32_t code) {
    LocatorState &s = locator_state;
    if (!s.tracking) return;
    if (s.drawn) locator_draw_shape();
    if (s.dc) {
        qw_select_object(s.dc, s.old_pen);
        qw_select_object(s.dc, s.old_brush);
        screen_dc_release(s.dc);
    }
    if (s.pen) qw_delete_object(s.pen);
    s.tracking = false;
    qw_release_capture();
    qw_set_cursor(s.old_cursor);
    QwWndProc previous = s.previous;
    if (previous) qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)previous);
    Word index = s.index;
    QwPoint a = s.anchor, c = s.corner;
    s = LocatorState{};
    if (!gui_object_find(index)) return;  // expunged while it tracked: nothing to report
    int64_t value = ((int64_t)evi_key_shift() << 16) | (uint16_t)code;
    qdq_signal_event(EV_LOCATOR, index, value, a.y, a.x, c.y, c.x);
}

}  // namespace

int32_t locator_snap(int32_t d, int32_t s) {
    int32_t m = d < 0 ? -d : d;
    m = s * ((m + s / 2) / s);
    return d < 0 ? -m : m;
}

bool locator_tracking() { return locator_state.tracking; }
QwCursor locator_cursor() { return locator_state.tracking ? locator_state.cursor : 0; }

int64_t locator_track_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    LocatorState &s = locator_state;
    switch (msg) {
    case LOCATOR_MSG_PREVIOUS: s.previous = (QwWndProc)(intptr_t)lp; return 0;
    case LOCATOR_MSG_START: locator_start(h, (Word)lp); return 0;
    case LOCATOR_MSG_END: locator_end(h, (int32_t)wp); return 0;
    case LOCATOR_MSG_DRAW:
        if (!s.tracking) return 0;
        if (wp) locator_step_to(locator_point(lp));
        else locator_draw_shape();
        return 0;
    default: break;
    }
    if (s.tracking && !gui_object_find(s.index)) {
        QwWndProc previous = s.previous;
        locator_end(h, 0);  // the Locator went: capture, procedure and drawing context given back
        return qw_call_window_proc(previous ? previous : qw_def_window_proc, h, msg, wp, lp);
    }
    if (s.tracking) switch (msg) {
        case WM_MOUSEMOVE: {
            QwPoint p = locator_point(lp);
            qw_client_to_screen(h, &p);
            qw_send(h, LOCATOR_MSG_DRAW, 1, locator_lparam(p));
            return 0;
        }
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: qw_send(h, LOCATOR_MSG_END, msg, 0); return 0;
        case WM_KEYDOWN: {
            int32_t vk = (int32_t)wp;
            if (vk == VK_CONTROL) return 0;
            if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) {
                int32_t by = qw_get_key_state(VK_CONTROL) < 0 ? 1 : LOCATOR_ARROW_STEP;
                QwPoint p{};
                qw_get_cursor_pos(&p);
                p.x += vk == VK_LEFT ? -by : vk == VK_RIGHT ? by : 0;
                p.y += vk == VK_UP ? -by : vk == VK_DOWN ? by : 0;
                qw_set_cursor_pos(p.x, p.y);
                return 0;
            }
            if (evi_passed_over_key(vk)) {  // Shift, Alt and the lock keys
                kbd_read_modifiers();
                return 0;
            }
            qw_send(h, LOCATOR_MSG_END, (uint64_t)vk, 0);
            return 0;
        }
        case WM_SETCURSOR: qw_set_cursor(s.cursor); return 1;
        default: break;
        }
    return qw_call_window_proc(s.previous ? s.previous : qw_def_window_proc, h, msg, wp, lp);
}

int locator_run(Word index) {
    if (locator_state.tracking) return 1;  // one at a time
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    Word parent = gui_parent_index(index);
    QwHwnd h = (QwHwnd)gui_object_hwnd(parent);
    if (!h) h = (QwHwnd)hidden_parent_window();
    if (!h) return 1;
    bool was_enabled = qw_is_window_enabled(h);
    qw_enable_window(h, true);
    int64_t previous = qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)locator_track_proc);
    qw_send(h, LOCATOR_MSG_PREVIOUS, 0, previous);
    qw_send(h, LOCATOR_MSG_START, 0, (int64_t)index);
    if (int32_t code = qdq_take_pending_input()) qw_send(h, LOCATOR_MSG_END, (uint64_t)code, 0);
    while (locator_state.tracking) {
        if (!gui_object_find(index)) {
            qw_send(h, LOCATOR_MSG_END, 0, 0);
            break;
        }
        msg_pump_once();
    }
    if (qw_is_window(h)) qw_enable_window(h, was_enabled);
    return 1;
}
