// The arrow-button strips of tool, status and tab bars (see ncstrip.h).
#include "gui/windows/ncstrip.h"

#include <algorithm>

#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/props/colours.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"

namespace {

const int NC_KEYS[2] = {WPROP_HSCROLL_BAR, WPROP_VSCROLL_BAR};
const int NC_FIELDS[2] = {GREC_HSCROLL, GREC_VSCROLL};
const uint32_t NC_MESSAGES[2] = {WM_HSCROLL, WM_VSCROLL};
// The scroll codes of the buttons, and the scroll types they stand for.
const uint32_t NC_CODES[4] = {SB_PAGEUP, SB_LINEUP, SB_LINEDOWN, SB_PAGEDOWN};
const int NC_TYPES[4] = {-2, -1, 1, 2};
// Words of a direction's scroll state.
const int NS_RANGE = 0, NS_POS = 1, NS_STEP = 2, NS_QUARTER = 3;

// The one auto-repeat under way.
struct NcRepeat {
    QwHwnd window;
    QwWndProc previous;
    Word index;
    int vertical, button;
    QwRect rect;  // the button, screen coordinates
    int on;       // the cursor was last on the button
    int running;
};
NcRepeat nc_repeat;

bool nc_is_bar(const uint8_t *r) {
    return r && r[GREC_KIND] == GK_WINDOW &&
           (r[GREC_CLASS] == GC_TOOLBAR || r[GREC_CLASS] == GC_STATUSBAR || r[GREC_CLASS] == GC_TABBAR);
}

QwPoint nc_lparam_point(int64_t lp) { return {(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}; }

bool nc_in(const QwRect &r, QwPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

QwRect nc_to_screen(QwHwnd window, QwRect r) {
    QwRect w;
    if (!qw_get_window_rect(window, &w)) return r;
    return {r.left + w.left, r.top + w.top, r.right + w.left, r.bottom + w.top};
}

// The button under a screen point as direction * 4 + button, -1 for none.
int nc_button_at(Word index, QwHwnd window, QwPoint screen) {
    for (int v = 0; v < 2; v++) {
        if (!nc_strip_shown(index, v)) continue;
        for (int b = 0; b < 4; b++)
            if (nc_in(nc_to_screen(window, nc_strip_button_rect(index, window, v, b)), screen)) return v * 4 + b;
    }
    return -1;
}

// Draws one strip with a button in a state (the others normal).
void nc_paint_strip(QwHdc dc, Word index, QwHwnd window, int vertical, int button, int state) {
    int b = nc_strip_border(index);
    QwRect s = nc_strip_rect(index, window, vertical);
    QwRect area = vertical ? QwRect{s.left - b, s.top, s.right + b, s.bottom}
                           : QwRect{s.left, s.top - b, s.right, s.bottom + b};
    QwGdiObj brush = gui_bcol_brush(index, dc, 1);
    if (!brush) brush = qw_create_solid_brush(qw_get_sys_color(COLOR_BTNFACE));
    qw_fill_rect(dc, &area, brush);
    qw_delete_object(brush);
    QwRect buttons[4];
    int states[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; i++) buttons[i] = nc_strip_button_rect(index, window, vertical, i);
    if (button >= 0 && button < 4) states[button] = state;
    strip_arrows_draw(dc, buttons, states, vertical, qw_is_window_enabled(window));
    if (b) qw_draw_edge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
}

void nc_draw_button(Word index, QwHwnd window, int vertical, int button, int state) {
    QwHdc dc = qw_get_window_dc(window);
    if (!dc) return;
    nc_paint_strip(dc, index, window, vertical, button, state);
    qw_release_dc(window, dc);
}

int64_t nc_repeat_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    NcRepeat &a = nc_repeat;
    if (h != a.window || !a.running) return qw_call_window_proc(a.previous, h, msg, wp, lp);
    switch (msg) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: {
        QwPoint p = nc_lparam_point(lp);
        if (msg == WM_MOUSEMOVE) qw_client_to_screen(h, &p);
        int on = nc_in(a.rect, p) ? 1 : 0;
        if (on != a.on) {
            a.on = on;
            nc_draw_button(a.index, h, a.vertical, a.button, on ? 2 : 0);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: a.running = 0; return 1;
    case WM_TIMER:
        if (wp != NC_REPEAT_TIMER) break;
        if (a.on) {
            nc_draw_button(a.index, h, a.vertical, a.button, 2);
            qw_send(h, NC_MESSAGES[a.vertical], NC_CODES[a.button], 0);
        }
        return 0;
    default: break;
    }
    return qw_call_window_proc(a.previous, h, msg, wp, lp);
}

// Holds the button down: the window subclassed, the timer and the capture set, messages taken
// until the button comes up (or the window goes, or nothing can ever come), then all put back.
void nc_repeat_run(Word index, QwHwnd window, int vertical, int button, QwRect screen_rect) {
    if (nc_repeat.running) return;
    QwWndProc previous = (QwWndProc)qw_set_window_long(window, GWL_WNDPROC, (int64_t)nc_repeat_proc);
    if (!previous) return;
    nc_repeat = NcRepeat{window, previous, index, vertical, button, screen_rect, 1, 1};
    qw_set_timer(window, NC_REPEAT_TIMER, NC_REPEAT_MS, nullptr);
    qw_set_capture(window);
    QwMsg m;
    while (nc_repeat.running && qw_is_window(window)) {
        if (qw_get(&m, 0, 0, 0) <= 0) break;
        qw_dispatch(&m);
    }
    nc_repeat.running = 0;
    if (qw_is_window(window)) {
        qw_kill_timer(window, NC_REPEAT_TIMER);
        if ((QwWndProc)qw_get_window_long(window, GWL_WNDPROC) == nc_repeat_proc)
            qw_set_window_long(window, GWL_WNDPROC, (int64_t)previous);
        if (qw_get_capture() == window) qw_release_capture();
    }
    nc_repeat.window = 0;
}

// Moves the direct children by (dx, dy) and their pixels with them.
void nc_move_children(QwHwnd window, int32_t dx, int32_t dy) {
    qw_scroll_window(window, dx, dy, nullptr);
    for (QwHwnd c = qw_get_window(window, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        QwRect r;
        wnd_rect_in_parent(c, &r);
        qw_move_window(c, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, false);
    }
}

}  // namespace

int nc_strip_wanted(Word index) {
    const uint8_t *r = gui_object_find(index);
    if (!nc_is_bar(r)) return 0;
    int want = 0;
    for (int v = 0; v < 2; v++)
        if ((int32_t)gui_rec_u32(r, NC_FIELDS[v]) == -2) want |= 1 << v;
    return want;
}

int nc_strip_shown(Word index, int vertical) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    return w && (nc_strip_wanted(index) >> vertical & 1) && wprop_get(w, NC_KEYS[vertical]) ? 1 : 0;
}

int nc_strip_border(Word index) {
    const uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int edge = gui_edge_style_raw(index);
    if (edge == EDGE_NONE || edge == EDGE_DEFAULT) return 0;
    if (edge == EDGE_RECESS && r[GREC_CLASS] != GC_GROUP) return 0;
    return 1;
}

int32_t nc_strip_extent(QwHwnd window) {
    Word index = gui_window_object(window);
    return index ? 2 * nc_strip_border(index) + NC_STRIP_LONG : 0;
}

QwRect nc_strip_rect(Word index, QwHwnd window, int vertical) {
    QwRect wr{0, 0, 0, 0};
    qw_get_window_rect(window, &wr);
    int32_t w = wr.right - wr.left, h = wr.bottom - wr.top, b = nc_strip_border(index);
    if (vertical) {
        int32_t left = b + (w - 2 * b - NC_STRIP_SHORT) / 2;
        return {left, h - NC_STRIP_LONG, left + NC_STRIP_SHORT, h - b};
    }
    int32_t top = b + (h - 2 * b - NC_STRIP_SHORT) / 2;
    return {b, top, b + NC_STRIP_LONG, top + NC_STRIP_SHORT};
}

QwRect nc_strip_button_rect(Word index, QwHwnd window, int vertical, int button) {
    QwRect s = nc_strip_rect(index, window, vertical);
    if (vertical) {
        int32_t bh = (68 - nc_strip_border(index)) / 4 - 1;
        return {s.left, s.top + button * bh, s.left + NC_STRIP_BUTTON, s.top + (button + 1) * bh};
    }
    return {s.left + button * NC_STRIP_BUTTON, s.top, s.left + (button + 1) * NC_STRIP_BUTTON, s.top + NC_STRIP_BUTTON};
}

int nc_strip_set(Word index, int vertical, int show) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!w) return 0;
    int before = wprop_get(w, NC_KEYS[vertical]) ? 1 : 0;
    wprop_set(w, NC_KEYS[vertical], show ? 1 : 0);
    if (before != (show ? 1 : 0))
        qw_set_window_pos(w, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return before;
}

// Measures one direction: whether the children overflow, the scroll state set when they do.
// The children are measured where they stand unscrolled (the position less one back), so the
// range does not change as they move; when they fit again they go back to the start.
static int nc_strip_measure(Word index, QwHwnd w, int v) {
    QwRect client, box;
    qw_get_client_rect(w, &client);
    int have = wnd_children_bounds(w, &box);
    int32_t *s = gui_bar_strip_state(index), *d = s ? s + 4 * v : nullptr;
    int32_t back = d && d[NS_POS] > 1 ? d[NS_POS] - 1 : 0;
    int32_t cs = v ? client.bottom : client.right;
    int32_t lo = (v ? box.top : box.left) + back, hi = (v ? box.bottom : box.right) + back;
    int32_t needed = have ? hi - lo : 0, visible = cs;
    if (nc_strip_shown(index, v) && have && lo >= 0 && hi <= cs) visible += nc_strip_extent(w);
    if (visible >= needed) {
        if (back) {
            nc_move_children(w, v ? 0 : back, v ? back : 0);
            d[NS_POS] = 1;
        }
        return 0;
    }
    if (d) {
        d[NS_RANGE] = needed - cs + 1 + (cs < hi ? 1 : 0);
        d[NS_STEP] = d[NS_RANGE] / 8;
        d[NS_QUARTER] = d[NS_RANGE] / 4;
        if (d[NS_POS] < 1) d[NS_POS] = 1;
        if (d[NS_POS] > d[NS_RANGE]) {
            int32_t over = d[NS_POS] - d[NS_RANGE];
            nc_move_children(w, v ? 0 : over, v ? over : 0);
            d[NS_POS] = d[NS_RANGE];
        }
    }
    return 1;
}

void nc_strip_update(Word index) {
    int want = nc_strip_wanted(index);
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!want || !w) return;
    for (int v = 0; v < 2; v++) {
        if (!(want >> v & 1)) continue;
        int over = nc_strip_measure(index, w, v);
        // A strip that has just appeared narrowed the client area: the range is measured
        // again, or the last part of the children could never be scrolled into view.
        if (nc_strip_set(index, v, over) != over && over) nc_strip_measure(index, w, v);
    }
}

int nc_strip_hit(Word index, QwHwnd window, QwPoint screen) {
    for (int v = 0; v < 2; v++)
        if (nc_strip_shown(index, v) && nc_in(nc_to_screen(window, nc_strip_rect(index, window, v)), screen)) return 1;
    return 0;
}

int nc_strip_press(Word index, QwHwnd window, QwPoint screen, int hit_only) {
    int at = nc_button_at(index, window, screen);
    if (at < 0) return 0;
    int v = at / 4, button = at % 4;
    if (hit_only) {
        nc_draw_button(index, window, v, button, 1);
        return 1;
    }
    nc_draw_button(index, window, v, button, 2);
    qw_send(window, NC_MESSAGES[v], NC_CODES[button], 0);
    if (qw_is_window(window))
        nc_repeat_run(index, window, v, button, nc_to_screen(window, nc_strip_button_rect(index, window, v, button)));
    if (qw_is_window(window) && nc_strip_shown(index, v)) nc_draw_button(index, window, v, button, 0);
    return 1;
}

void nc_strip_paint(QwHdc dc, Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!w || !dc) return;
    for (int v = 0; v < 2; v++)
        if (nc_strip_shown(index, v)) nc_paint_strip(dc, index, w, v, -1, 0);
}

void nc_strip_scroll(Word index, QwHwnd window, int vertical, int type) {
    int32_t *s = gui_bar_strip_state(index);
    if (!s) return;
    int32_t *d = s + 4 * vertical, amount;
    switch (type) {
    case -2: amount = -d[NS_RANGE]; break;
    case -1: amount = -d[NS_STEP]; break;
    case 1: amount = d[NS_STEP]; break;
    case 2: amount = d[NS_RANGE]; break;
    default: return;
    }
    int32_t old = d[NS_POS], pos = old + amount;
    if (pos > d[NS_RANGE]) pos = d[NS_RANGE];
    if (pos < 1) pos = 1;
    d[NS_POS] = pos;
    if (pos != old) {
        nc_move_children(window, vertical ? 0 : old - pos, vertical ? old - pos : 0);
        qw_invalidate_rect(window, nullptr, true);
        qw_update_window(window);
    }
    nc_strip_update(index);
}

void nc_strip_shift(Word index, int32_t dx, int32_t dy) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!w) return;
    nc_move_children(w, dx, dy);
    if (int32_t *s = gui_bar_strip_state(index))
        for (int v = 0; v < 2; v++) {
            int32_t *d = s + 4 * v;
            d[NS_POS] = std::max(d[NS_POS], 1) - (v ? dy : dx);
        }
}

int nc_strip_message(Word index, QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer) {
    if (!nc_strip_wanted(index)) return 0;
    switch (msg) {
    case WM_NCCALCSIZE: {
        QwRect *r = (QwRect *)(intptr_t)lp;
        if (!r) return 0;
        int32_t e = nc_strip_extent(window);
        if (nc_strip_shown(index, 0)) r->left += e;
        if (nc_strip_shown(index, 1)) r->bottom -= e;
        *answer = 0;
        return 1;
    }
    case WM_NCPAINT: {
        QwHdc dc = qw_get_window_dc(window);
        nc_strip_paint(dc, index);
        if (dc) qw_release_dc(window, dc);
        *answer = 0;
        return 1;
    }
    case WM_NCHITTEST:
        if (!nc_strip_hit(index, window, nc_lparam_point(lp))) return 0;
        *answer = HTBORDER;
        return 1;
    case WM_NCLBUTTONDOWN:
        if (!nc_strip_press(index, window, nc_lparam_point(lp), 0)) return 0;
        *answer = 0;
        return 1;
    case WM_SIZE: nc_strip_update(index); return 0;  // measured again, then passed on
    case WM_HSCROLL:
    case WM_VSCROLL: {
        int v = msg == WM_VSCROLL;
        if (lp || !nc_strip_shown(index, v)) return 0;
        for (int b = 0; b < 4; b++)
            if (wp == NC_CODES[b]) nc_strip_scroll(index, window, v, NC_TYPES[b]);
        *answer = 0;
        return 1;
    }
    default: return 0;
    }
}

void strip_arrows_draw(QwHdc dc, const QwRect *buttons, const int *states, int vertical, int enabled) {
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, qw_get_sys_color(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    QwGdiObj old = qw_select_object(dc, pen);
    for (int i = 0; i < 4; i++) {
        QwRect r = buttons[i];
        qw_draw_edge(dc, &r, states[i] == 2 ? EDGE_SUNKEN : states[i] == 1 ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
        int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, shift = states[i] == 2 ? 1 : 0;
        int forward = i >= 2, jump = i == 0 || i == 3;
        // A triangle of lines pointing back or forward; a jump adds a bar at its tip.
        for (int k = 0; k < 4; k++) {
            int32_t at = (forward ? cx - 2 + k : cx + 1 - k) + shift;
            if (vertical) {
                qw_move_to_ex(dc, cx - 3 + k + shift, at, nullptr);
                qw_line_to(dc, cx + 4 - k + shift, at);
            } else {
                qw_move_to_ex(dc, at, cy - 3 + k + shift, nullptr);
                qw_line_to(dc, at, cy + 4 - k + shift);
            }
        }
        if (jump) {
            int32_t tip = (forward ? cx + 3 : cx - 2) + shift;
            if (vertical) {
                qw_move_to_ex(dc, cx - 3 + shift, tip, nullptr);
                qw_line_to(dc, cx + 4 + shift, tip);
            } else {
                qw_move_to_ex(dc, tip, cy - 3 + shift, nullptr);
                qw_line_to(dc, tip, cy + 4 + shift);
            }
        }
    }
    qw_select_object(dc, old);
    qw_delete_object(pen);
}
