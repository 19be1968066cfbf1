// The session text window's small services (see sessionwnd.h).
#include "ide/sessionwnd.h"

#include <algorithm>
#include <cstdlib>

#include "host/window/cursor.h"
#include "host/window/input.h"
#include "editor/gutter.h"
#include "editor/wintable.h"
#include "host/draw/gdi.h"
#include "host/window/msgloop.h"
#include "editor/colour.h"
#include "editor/status.h"
#include "ide/classes.h"
#include "ide/colours.h"
#include "ide/fonts.h"
#include "ide/idefonts.h"
#include "ide/keyfilter.h"
#include "ide/mainframe.h"
#include "ide/textpaint.h"
#include "ide/traceform.h"
#include "ide/traceform/textproc.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/mousesel.h"
#include "session/selection.h"
#include "session/sessionctl.h"
#include "session/winhelp.h"

int32_t busy_cursor_depth = 0;
SessionPress session_last_press = {0, 0, 0};

void busy_cursor(int request) {
    if (request < 0) busy_cursor_depth = 0;
    else if (request > 0) busy_cursor_depth++;
    else if (busy_cursor_depth > 0) busy_cursor_depth--;
    qw_set_cursor(qw_load_cursor(busy_cursor_depth > 0 ? IDC_WAIT : IDC_ARROW));
}

bool session_is_double_click(int64_t packed, uint64_t now) {
    int32_t x = (int16_t)(packed & 0xFFFF), y = (int16_t)((packed >> 16) & 0xFFFF);
    return std::abs(x - session_last_press.x) <= 4 && std::abs(y - session_last_press.y) <= 4 &&
           now - session_last_press.double_click_time < qw_get_double_click_time();
}

int window_is_docked_or_zoomed(QwHwnd text_window) {
    QwHwnd form = text_window;
    while (form && !trace_is_form(form)) form = qw_get_parent(form);
    if (!form) form = text_window;
    if (!form) return 0;
    bool child = (qw_get_window_long(form, GWL_STYLE) & WS_CHILD) && qw_get_parent(form);
    return qw_is_zoomed(form) || child ? 1 : 0;
}

namespace {

// The text area: the client right of the left gutter.
QwRect text_area(QwHwnd window) {
    QwRect c{0, 0, 0, 0};
    qw_get_client_rect(window, &c);
    if (jwm_table() && jwm_index_of_hwnd((int32_t)window) > 0)
        c.left += jwm_gutter_of_hwnd(window) * text_cell_metrics.cell_width;
    return c;
}

void text_invalidate(QwHwnd window) {
    QwRect r = text_area(window);
    qw_invalidate_rect(window, &r, false);
}

}  // namespace

void text_scroll_columns(QwHwnd window, int32_t columns, bool repaint_only) {
    QwRect area = text_area(window);
    int32_t cell = text_cell_metrics.cell_width;
    if (repaint_only) qw_invalidate_rect(window, &area, false);
    else qw_scroll_window(window, -columns * cell, 0, &area);
    // The strip a column scroll uncovers.
    QwRect strip = area;
    if (columns < 0) strip.right = std::min(area.right, area.left + cell);
    else strip.left = std::max(area.left, area.right - (columns + 1) * cell);
    qw_invalidate_rect(window, &strip, false);
}

void text_on_scroll(QwHwnd window, uint64_t code, TextStepFn step, bool vertical) {
    uint32_t sb = (uint32_t)(code & 0xFFFF);
    int r;
    switch (sb) {
    case SB_LINEUP:
    case SB_LINEDOWN:
        r = step(0, sb == SB_LINEUP ? -1 : 1);
        if (r == 1 || r == -1) {
            if (vertical) text_invalidate(window);
            else text_scroll_columns(window, r, false);
        } else if (r) {
            text_invalidate(window);
        }
        break;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
        if (step(1, sb == SB_PAGEUP ? -1 : 1)) text_invalidate(window);
        break;
    case SB_TOP:
    case SB_BOTTOM:
        if (step(2, sb == SB_TOP ? 0 : 1)) text_invalidate(window);
        break;
    case SB_ENDSCROLL: qw_post(window, MSG_SESSION_SCROLL_BARS, 0, 0); break;
    default: {
        // The bar's tracking position; without the bar, the code's high word.
        QwScrollInfo si{};
        si.mask = SIF_TRACKPOS;
        bool bar = qw_get_window_long(window, GWL_STYLE) & (vertical ? WS_VSCROLL : WS_HSCROLL);
        int32_t position = bar && qw_get_scroll_info(window, vertical ? SB_VERT : SB_HORZ, &si)
                               ? si.track_pos
                               : (int32_t)(int16_t)((code >> 16) & 0xFFFF);
        if (step(3, position)) text_invalidate(window);
        break;
    }
    }
    // The current row, and the caret where the focus is.
    QwRect row = text_area(window);
    row.top = caret_cell.row * text_cell_metrics.line_height;
    row.bottom = row.top + text_cell_metrics.line_height;
    qw_invalidate_rect(window, &row, false);
    if (qw_get_focus() == window) caret_update((uint64_t)window);
}

// ---- The session text window's procedure ----

namespace {

QwHwnd session_step_window;
int session_vstep(int kind, int32_t arg) { return session_vscroll((uint64_t)session_step_window, kind, arg); }
int session_hstep(int kind, int32_t arg) { return session_hscroll((uint64_t)session_step_window, kind, arg); }

void session_on_create(QwHwnd h) {
    session_text_hwnd = h;
    if (jwm_table() && jwm_state.count > 0) jwm_row_values(0)[WR_HWND] = (int32_t)h;
    if (Word *rec = session_record()) srec_set(rec, SR_WINDOW, (int32_t)h);
    sel_attach(h);
}

void session_on_setfocus(QwHwnd h) {
    if (sm_main_window) ide_note_top_window(sm_main_window);
    if (jwm_table()) jwm_focus_changed((int32_t)h);
    caret_create((uint64_t)h);
    caret_update((uint64_t)h);
    caret_show_at((uint64_t)h, session_can_accept_input((int32_t)h, 0) != 0);
    kbd_read_modifiers();
}

// The rows in cells, and the strips right of the last whole column and below the last whole row
// in the session's background.
void session_on_paint(QwHwnd h) {
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    QwGdiObj old = qw_select_object(dc, ide_apl_font());
    text_paint_rows(&ps, h, text_row_image_session);
    qw_select_object(dc, old);
    QwRect c;
    qw_get_client_rect(h, &c);
    int32_t cw = text_cell_metrics.cell_width, ch = text_cell_metrics.line_height;
    if (cw > 0 && ch > 0) {
        const uint8_t *bg = colours_session.background[COLOUR_PLAIN];
        QwGdiObj brush = qw_create_solid_brush(QW_RGB(bg[0], bg[1], bg[2]));
        QwRect right{c.right / cw * cw, c.top, c.right, c.bottom}, below{c.left, c.bottom / ch * ch, c.right, c.bottom};
        if (ps.paint.right > right.left) qw_fill_rect(dc, &right, brush);
        if (ps.paint.bottom > below.top) qw_fill_rect(dc, &below, brush);
        qw_delete_object(brush);
    }
    qw_end_paint(h, &ps);
}

}  // namespace

int64_t session_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (ide_wndproc_suspend) return qw_def_window_proc(h, msg, wp, lp);
    if (session_key_filter(h, msg, &wp, &lp)) return 0;
    switch (msg) {
    case WM_CREATE: session_on_create(h); return 0;
    case WM_SIZE:
        session_resize_to_client();
        qw_invalidate_rect(h, nullptr, false);
        return 0;
    case WM_SETFOCUS: session_on_setfocus(h); return 0;
    case WM_KILLFOCUS:
        caret_hide();
        if (jwm_table()) jwm_save_current();
        return 0;
    case WM_KEYDOWN: key_down_to_queue((int32_t)wp); return 0;
    case WM_PAINT: session_on_paint(h); return 0;
    case WM_ERASEBKGND: return 0;
    case WM_MOUSEACTIVATE:
        if (sm_main_window) ide_note_top_window(sm_main_window);
        break;
    case WM_NCDESTROY:
        sel_detach(h);
        if (session_text_hwnd == h) session_text_hwnd = 0;
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (!(qw_get_window_long(h, GWL_STYLE) & (msg == WM_VSCROLL ? WS_VSCROLL : WS_HSCROLL))) return 0;
        session_step_window = h;
        text_on_scroll(h, wp, msg == WM_VSCROLL ? session_vstep : session_hstep, msg == WM_VSCROLL);
        return 0;
    case WM_LBUTTONDOWN: {
        session_last_press = {(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF), session_last_press.double_click_time};
        if (!session_can_accept_input((int32_t)h, 0)) return 0;
        QwHwnd focus = qw_get_focus();
        if (!focus || focus == sm_main_window || qw_is_child(focus, h)) focus_if_same_thread((uint64_t)h);
        if (focus != h) focus_if_same_thread((uint64_t)h);
        sel_mouse_down(h, WM_LBUTTONDOWN, QwPoint{session_last_press.x, session_last_press.y}, 0);
        return 0;
    }
    case MSG_SESSION_SCROLL_BARS: return 0;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}
