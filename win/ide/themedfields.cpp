// Themed field borders and the clear button (see themedfields.h).
#include "ide/themedfields.h"

#include "gui/windows/winprops.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/theme.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/nonclient.h"

namespace {

const int32_t EDIT_PART_BORDER = 6, HEADER_PART_ITEM = 1;
const int32_t CLEAR_GLYPH = 14;

QwWndProc theme_previous(QwHwnd h, int32_t prop) { return reinterpret_cast<QwWndProc>(wprop_get(h, prop)); }

int64_t theme_call_previous(QwHwnd h, int32_t prop, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = theme_previous(h, prop);
    return previous ? qw_call_window_proc(previous, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

// Installs proc under prop, keeping the previous procedure; then the frame is asked again.
void theme_subclass(QwHwnd h, int32_t prop, QwWndProc proc) {
    int64_t previous = qw_set_window_long(h, GWL_WNDPROC, reinterpret_cast<int64_t>(proc));
    wprop_set(h, prop, (uint64_t)previous);
    qw_set_window_pos(h, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// WM_DESTROY: the previous procedure back, then it handles the message.
int64_t theme_unsubclass(QwHwnd h, int32_t prop, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = theme_previous(h, prop);
    if (previous) qw_set_window_long(h, GWL_WNDPROC, reinterpret_cast<int64_t>(previous));
    wprop_remove(h, prop);
    return previous ? qw_call_window_proc(previous, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

bool theme_inside(QwHwnd h, QwHwnd w) { return w && (w == h || qw_is_child(h, w)); }

bool theme_mouse_over(QwHwnd h) {
    QwPoint p{0, 0};
    QwRect r;
    return qw_get_cursor_pos(&p) && qw_get_window_rect(h, &r) && p.x >= r.left && p.x < r.right && p.y >= r.top &&
           p.y < r.bottom;
}

// The frame less the client area, painted with the EDIT theme's border part.
void theme_draw_border(QwHwnd h, bool focused) {
    QwRect w, c;
    if (!qw_get_window_rect(h, &w)) return;
    QwTheme theme = qw_open_theme_data(h, u"EDIT");
    if (!theme) return;
    int32_t state = focused || theme_inside(h, qw_get_focus()) ? 3 : theme_mouse_over(h) ? 2 : 1;
    QwRect frame{0, 0, w.right - w.left, w.bottom - w.top};
    c = {frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
    QwHdc dc = qw_get_window_dc(h);
    qw_exclude_clip_rect(dc, c.left, c.top, c.right, c.bottom);
    qw_draw_theme_background(theme, dc, EDIT_PART_BORDER, state, &frame, nullptr);
    qw_release_dc(h, dc);
    qw_close_theme_data(theme);
}

int64_t theme_border_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_NCCALCSIZE: {
        int64_t v = theme_call_previous(h, THEME_PROP_BORDER, msg, wp, lp);
        if (QwRect *r = (QwRect *)(intptr_t)lp) r->left += 1, r->top += 1, r->right -= 1, r->bottom -= 1;
        return v;
    }
    case WM_NCPAINT: {
        int64_t v = theme_call_previous(h, THEME_PROP_BORDER, msg, wp, lp);
        theme_draw_border(h, false);
        return v;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        int64_t v = theme_call_previous(h, THEME_PROP_BORDER, msg, wp, lp);
        theme_draw_border(h, false);
        return v;
    }
    case THEME_MSG_DRAW_FOCUSED: theme_draw_border(h, true); return 0;
    case WM_DESTROY: return theme_unsubclass(h, THEME_PROP_BORDER, msg, wp, lp);
    default: return theme_call_previous(h, THEME_PROP_BORDER, msg, wp, lp);
    }
}

// ---- The clear button ----

// The button's state: the window the pointer is over the button of, and whether it is pressed.
QwHwnd clear_hot;
bool clear_pressed;

bool clear_at(QwHwnd h, int64_t lp) {
    QwRect b, w;
    if (!theme_clear_button_rect(h, &b) || !qw_get_window_rect(h, &w)) return false;
    int32_t x = (int16_t)(lp & 0xFFFF) - w.left, y = (int16_t)(lp >> 16 & 0xFFFF) - w.top;
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

void clear_paint(QwHwnd h) {
    QwRect b;
    if (!theme_clear_button_rect(h, &b)) return;
    QwHdc dc = qw_get_window_dc(h);
    QwTheme header = clear_hot == h ? qw_open_theme_data(h, u"HEADER") : 0;
    if (header) {
        qw_draw_theme_background(header, dc, HEADER_PART_ITEM, clear_pressed ? 3 : 2, &b, nullptr);
        qw_close_theme_data(header);
    } else {
        QwHwnd parent = qw_get_parent(h);
        QwGdiObj brush = parent ? (QwGdiObj)qw_send(parent, WM_CTLCOLOREDIT, dc, (int64_t)h) : 0;
        QwGdiObj white = brush ? 0 : qw_create_solid_brush(QW_RGB(255, 255, 255));
        qw_fill_rect(dc, &b, brush ? brush : white);
        if (white) qw_delete_object(white);
    }
    // The glyph: a cross, centred.
    int32_t side = CLEAR_GLYPH * 6 / 10, cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    qw_move_to_ex(dc, cx - side / 2, cy - side / 2, nullptr);
    qw_line_to(dc, cx + side / 2, cy + side / 2);
    qw_move_to_ex(dc, cx + side / 2, cy - side / 2, nullptr);
    qw_line_to(dc, cx - side / 2, cy + side / 2);
    qw_release_dc(h, dc);
}

void clear_set_hot(QwHwnd h, bool hot) {
    QwHwnd was = clear_hot;
    clear_hot = hot ? h : (clear_hot == h ? 0 : clear_hot);
    if (!hot && was == h) clear_pressed = false;
    if (was != clear_hot) clear_paint(h);
}

int64_t theme_clear_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_NCCALCSIZE: {
        int64_t v = theme_call_previous(h, THEME_PROP_CLEAR, msg, wp, lp);
        QwRect *r = (QwRect *)(intptr_t)lp;
        uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
        if (r && !(style & (WS_DISABLED | ES_READONLY)) && r->right - r->left > r->bottom - r->top)
            r->right -= r->bottom - r->top;
        return v;
    }
    case WM_NCHITTEST:
        if (clear_at(h, lp)) return HTBORDER;
        return theme_call_previous(h, THEME_PROP_CLEAR, msg, wp, lp);
    case WM_NCPAINT: {
        int64_t v = theme_call_previous(h, THEME_PROP_CLEAR, msg, wp, lp);
        clear_paint(h);
        return v;
    }
    case WM_NCMOUSEMOVE: clear_set_hot(h, clear_at(h, lp)); break;
    case WM_MOUSEMOVE: clear_set_hot(h, false); break;
    case WM_NCLBUTTONDOWN:
        if (!clear_at(h, lp)) break;
        clear_hot = h, clear_pressed = true;
        clear_paint(h);
        return 0;
    case WM_NCLBUTTONUP:
        if (!clear_at(h, lp) || !clear_pressed) break;
        clear_pressed = false;
        clear_paint(h);
        qw_send(h, EM_SETSEL, 0, -1);
        qw_send(h, EM_REPLACESEL, 1, (int64_t)(intptr_t)u"");  // one undoable replacement
        return 0;
    case WM_DESTROY:
        if (clear_hot == h) clear_hot = 0, clear_pressed = false;
        return theme_unsubclass(h, THEME_PROP_CLEAR, msg, wp, lp);
    default: break;
    }
    return theme_call_previous(h, THEME_PROP_CLEAR, msg, wp, lp);
}

}  // namespace

bool theme_clear_button_rect(QwHwnd h, QwRect *button) {
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    QwRect w;
    if ((style & (WS_DISABLED | ES_READONLY)) || !qw_get_window_rect(h, &w)) return false;
    // The client the frame leaves (the previous procedure's measure, before the button's share).
    QwRect c{0, 0, w.right - w.left, w.bottom - w.top};
    theme_call_previous(h, THEME_PROP_CLEAR, WM_NCCALCSIZE, 0, (int64_t)(intptr_t)&c);
    int32_t height = c.bottom - c.top;
    if (c.right - c.left <= height) return false;
    *button = {c.right - height, c.top, c.right, c.bottom};
    return true;
}

void theme_subclass_border(QwHwnd h) {
    if (!h || !qw_is_themed() || theme_previous(h, THEME_PROP_BORDER)) return;
    qw_set_window_long(h, GWL_EXSTYLE, qw_get_window_long(h, GWL_EXSTYLE) & ~(int64_t)WS_EX_CLIENTEDGE);
    qw_set_window_long(h, GWL_STYLE, qw_get_window_long(h, GWL_STYLE) & ~(int64_t)WS_BORDER);
    theme_subclass(h, THEME_PROP_BORDER, theme_border_proc);
}

void theme_subclass_frame(QwHwnd h) {
    if (!h || !qw_is_themed() || theme_previous(h, THEME_PROP_CLEAR)) return;
    theme_subclass(h, THEME_PROP_CLEAR, theme_clear_proc);
}
