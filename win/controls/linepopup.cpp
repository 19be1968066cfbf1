// The editor's long-line marker, failure marker and line popup (see linepopup.h).
//
// The popup lives inside its own creation: WM_CREATE places and shows it, takes the mouse
// capture, installs a thread keyboard hook that swallows every key, and pumps messages while
// the left button is down. The button's release (or the button found up, or an error in the
// pump) gives the capture back, removes the hook and destroys the popup, so neither outlives
// it. One popup exists at a time.
#include "controls/linepopup.h"

#include <algorithm>
#include <vector>

#include "app.h"
#include "editor/gutter.h"
#include "editor/render.h"
#include "editor/status.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/monitor.h"
#include "host/window/msgloop.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "syserr.h"

const char16_t LINE_POPUP_CLASS[] = u"QuorvaLine";

// The cell metrics of the editor windows (the session's font gives the same metrics here).
static int linepopup_cell_width(QwHwnd hwnd) { return jedit_char_width(hwnd); }
static int linepopup_line_height() {
    return text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
}

// The lines of the window's buffer (system error 91 for a handle without a row).
static int linepopup_line_count(QwHwnd hwnd) {
    int row = jwm_index_of_hwnd((int32_t)hwnd);
    jwm_window_kind(row);
    return editrec_int(ws_ptr(jwm_record_word(row)), ER_LINE_COUNT);
}

// ---- Column 5: the long-line marker ----

void line_marker_paint(QwHwnd hwnd, QwHdc dc, int row, const RowPaintInfo *info) {
    if (!info || !(info->flags & RPI_LONG_LINE)) return;
    qw_set_viewport_org_ex(dc, 0, 0, nullptr);
    int cw = linepopup_cell_width(hwnd), lh = linepopup_line_height();
    QwRect client;
    qw_get_client_rect(hwnd, &client);
    QwRect cell{client.right - cw, row * lh, client.right, (row + 1) * lh};
    if (cw <= 0 || lh <= 0) return;
    QwColor fore, back;
    jedit_class_colours(hwnd, gutter_column(COL_STRIP)->colour_class, &fore, &back);
    QwGdiObj brush = qw_create_solid_brush(back);
    qw_fill_rect(dc, &cell, brush);
    qw_delete_object(brush);
    // Strokes from the tip leftwards, each a pixel longer at both ends than the one before.
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, fore);
    QwGdiObj old = qw_select_object(dc, pen);
    int strokes = std::max(cw - 3, 1), x = cell.right - 2, centre = cell.top + lh / 2;
    for (int i = 0; i < strokes; i++) {
        qw_move_to_ex(dc, x - i, centre - i, nullptr);
        qw_line_to(dc, x - i, centre + i + 1);
    }
    qw_select_object(dc, old);
    qw_delete_object(pen);
}

int64_t line_marker_click(QwHwnd hwnd, int y) {
    int lh = linepopup_line_height();
    int row = y >= 0 ? y / lh : -1;
    int line = row >= 0 ? jwm_row_to_line((int32_t)hwnd, row) : -1;
    if (line < 0) return line;
    // Below the last line there is nothing to show.
    if (line >= linepopup_line_count(hwnd)) return -1;
    return (int64_t)line_popup_create(hwnd, line);
}

// ---- Column 7: the failure marker ----

bool failure_marker_visible() { return !app_preview && !app_edit_only; }

// ---- The popup's text ----

// Cells of the whole screen: what a popup could ever show of a line.
static int linepopup_screen_capacity(QwHwnd hwnd) {
    int cw = std::max(linepopup_cell_width(hwnd), 1), lh = linepopup_line_height();
    return (qw_get_system_metrics(SM_CXSCREEN) / cw + 1) * (qw_get_system_metrics(SM_CYSCREEN) / lh + 1);
}

int line_popup_text(QwHwnd editor, int line, std::u32string *out) {
    int g = jwm_gutter_of_hwnd(editor);
    char32_t none;
    int n = std::min(jwm_line_text_by_hwnd((int32_t)editor, line, &none, 0), linepopup_screen_capacity(editor));
    if (n < 0) n = 0;
    if (!out) return g + n;
    out->assign((size_t)(g + n), U' ');
    // "[", the number and "]" as far as the gutter holds them.
    std::u32string number = U"[";
    for (char c : std::to_string(line)) number += (char32_t)c;
    number += U']';
    std::copy_n(number.begin(), std::min((int)number.size(), g), out->begin());
    if (n > 0) jwm_line_text_by_hwnd((int32_t)editor, line, out->data() + g, n);
    return g + n;
}

// ---- The popup window ----

// The creation record, and the one popup's state: its editor and line, the window that held
// the capture before it, its keyboard hook.
struct LinePopupCreate {
    QwHwnd editor;
    int line;
};
struct LinePopupState {
    QwHwnd popup, editor, previous_capture;
    int line;
    uint64_t hook;
};
static LinePopupState linepopup_state;

QwHwnd line_popup_window() { return linepopup_state.popup; }
uint64_t line_popup_hook() { return linepopup_state.hook; }

// Every key pressed while the popup shows is swallowed.
static int64_t linepopup_key_hook(int32_t code, uint64_t wp, int64_t lp) {
    if (code < 0) return qw_call_next_hook_ex(linepopup_state.hook, code, wp, lp);
    return 1;
}

// Where the popup goes: t characters (the text and two more) from the editor's left edge moved
// left until they fit before the work area's right edge, on rows of the work area's width.
static void linepopup_place(QwHwnd h, QwHwnd editor, int line) {
    int cw = std::max(linepopup_cell_width(editor), 1), lh = linepopup_line_height();
    int t = line_popup_text(editor, line, nullptr) + 2;
    QwRect client;
    qw_get_client_rect(editor, &client);
    QwPoint origin{client.left, client.top};
    qw_client_to_screen(editor, &origin);
    QwPoint mouse{};
    qw_get_cursor_pos(&mouse);
    QwMonitorInfo mi{sizeof(QwMonitorInfo), {}, {}, 0};
    qw_get_monitor_info(qw_monitor_from_point(mouse, MONITOR_DEFAULTTONEAREST), &mi);
    const QwRect &wa = mi.rcWork;
    int across = (wa.right - wa.left) / cw;
    int left = t < across ? std::max(std::min(origin.x, wa.right - t * cw), (int)wa.left) : wa.left + 12;
    int c = std::max(across, 1), rows = (t + c - 1) / c;
    int y = jwm_line_to_row((int32_t)editor, line) * lh + origin.y - 1;
    qw_move_window(h, left - 3, y, (rows == 1 ? t : c) * cw + 2, rows * lh + 2, true);
}

// The capture back to the window that had it (or released), the popup gone; its WM_DESTROY
// removes the hook.
static void linepopup_close(QwHwnd h) {
    QwHwnd previous = linepopup_state.previous_capture;
    linepopup_state.previous_capture = 0;
    if (qw_get_capture() == h) {
        if (previous && qw_is_window(previous)) qw_set_capture(previous);
        else qw_release_capture();
    }
    if (qw_is_window(h)) qw_destroy_window(h);
}

// Messages one at a time while the left button is held. An error in the pump ends the popup
// and is left for the next pump to raise; on the virtual clock a queue with nothing in it will
// never fill, so the loop ends too.
static void linepopup_hold(QwHwnd h) {
    while (qw_is_window(h) && (qw_get_key_state(VK_LBUTTON) & 0x8000)) {
        QwMsg m;
        if (qw_clock_is_virtual() && !qw_peek(&m, 0, 0, 0, PM_NOREMOVE)) break;
        if (uint32_t en = err_guarded([] { msg_pump_once(); })) {
            if (!msg_pump_error) msg_pump_error = (int32_t)en;
            break;
        }
    }
    if (qw_is_window(h)) linepopup_close(h);
}

static void linepopup_open(QwHwnd h, const LinePopupCreate *c) {
    linepopup_state = LinePopupState{h, c->editor, 0, c->line, 0};
    linepopup_place(h, c->editor, c->line);
    qw_show_window(h, SW_SHOWNOACTIVATE);
    linepopup_state.previous_capture = qw_set_capture(h);
    linepopup_state.hook = qw_set_windows_hook_ex(WH_KEYBOARD, linepopup_key_hook, 0);
    linepopup_hold(h);
}

// The gutter part on the first row from the left edge, then the text; further rows start
// after the gutter and a blank.
static void linepopup_paint(QwHwnd h) {
    QwPaint ps{};
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwRect client;
    qw_get_client_rect(h, &client);
    qw_fill_rect(dc, &client, qw_get_sys_color_brush(COLOR_INFOBK));
    QwHwnd editor = linepopup_state.editor;
    QwGdiObj font = (QwGdiObj)qw_send(editor, WM_GETFONT, 0, 0), old_font = font ? qw_select_object(dc, font) : 0;
    int old_mode = qw_set_bk_mode(dc, TRANSPARENT);
    std::u32string text;
    int total = line_popup_text(editor, linepopup_state.line, &text), g = jwm_gutter_of_hwnd(editor);
    int cw = std::max(linepopup_cell_width(editor), 1), lh = linepopup_line_height();
    int width = client.right - client.left, indent = (g + 1) * cw > width ? 0 : (g + 1) * cw;
    int at = 0;
    for (int y = client.top; at < total && y < client.bottom; y += lh) {
        int x = at == 0 ? client.left : client.left + indent;
        int fit = std::max((client.right - x) / cw, 1), count = std::min(fit, total - at);
        jwm_draw_cells(dc, x, y, text.data(), at, count, cw, 0);
        at += count;
    }
    qw_set_bk_mode(dc, old_mode);
    if (old_font) qw_select_object(dc, old_font);
    qw_end_paint(h, &ps);
}

int64_t line_popup_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (sys_error_active()) return qw_def_window_proc(h, msg, wp, lp);
    switch (msg) {
    case WM_CREATE:
        if (const LinePopupCreate *c = (const LinePopupCreate *)(intptr_t)lp) linepopup_open(h, c);
        break;
    case WM_PAINT:
        linepopup_paint(h);
        return 0;
    case WM_LBUTTONUP: linepopup_close(h); return 0;
    case WM_DESTROY:
        if (linepopup_state.hook) qw_unhook_windows_hook_ex(linepopup_state.hook);
        linepopup_state.hook = 0;
        if (linepopup_state.popup == h) linepopup_state.popup = 0;
        break;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd line_popup_create(QwHwnd editor, int line) {
    if (linepopup_state.popup && qw_is_window(linepopup_state.popup)) linepopup_close(linepopup_state.popup);
    std::u16string name(instance_class_name(LINE_POPUP_CLASS));
    if (!qw_class_exists(name.c_str())) {
        QwClassInfo info{name.c_str(), line_popup_wndproc, 0, 0};
        if (!qw_register_class(&info)) return 0;
        ClassUnregisterList.push_back(name);
    }
    LinePopupCreate record{editor, line};
    return qw_create_window(WS_EX_TOPMOST, name.c_str(), u"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, editor, 0,
                            (int64_t)(intptr_t)&record);
}
