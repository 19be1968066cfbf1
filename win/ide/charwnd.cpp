// The character window's procedure (see charwnd.h).
#include "ide/charwnd.h"

#include "editor/status.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/system/terminal.h"
#include "host/window/input.h"
#include "host/window/nonclient.h"
#include "ide/idefonts.h"
#include "ide/keyfilter.h"
#include "ide/smwindow.h"
#include "ide/traceform.h"
#include "ide/traceform/textproc.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/winhelp.h"
#include "sm/sm.h"
#include "sm/srstate.h"

CharWindowState char_window_state;

namespace {

const int32_t KEY_EP = -7;
const uint32_t CHAR_KEY_TO_SESSION = 2148, CHAR_MODIFIER_KEY = 2150;

bool char_is_child(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) && qw_get_parent(h); }

void char_to_parent(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (!char_is_child(h)) return;
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    qw_client_to_screen(h, &p);
    qw_screen_to_client(qw_get_parent(h), &p);
    qw_send(qw_get_parent(h), msg, wp, (int64_t)(uint16_t)p.x | (int64_t)(uint16_t)p.y << 16);
}

// The key code of a button message, 0 for none.
int32_t char_button_code(uint32_t msg) {
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return 161;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: return 162;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: return 163;
    case WM_LBUTTONUP: return 171;
    case WM_MBUTTONUP: return 172;
    case WM_RBUTTONUP: return 173;
    default: return 0;
    }
}

void char_button(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int32_t cw, ch;
    char_cell(&cw, &ch);
    int32_t row = (int16_t)((lp >> 16) & 0xFFFF) / ch, col = (int16_t)(lp & 0xFFFF) / cw;
    int32_t position = 0, frow = 0, fcol = 0;
    if (sr_reading && sc_hit_test(row, col, &position, &frow, &fcol)) {
        terminal_mouse_row = row;
        terminal_mouse_col = col;
        kbd_queue_push(char_button_code(msg));
        return;
    }
    char_to_parent(h, msg, wp, lp);
}

}  // namespace

void char_cell(int32_t *cw, int32_t *ch) {
    *cw = ide_ui_metrics.tmMaxCharWidth > 0 ? ide_ui_metrics.tmMaxCharWidth : 8;
    int32_t h = ide_ui_metrics.tmHeight + ide_ui_metrics.tmExternalLeading;
    *ch = h > 0 ? h : 16;
}

void char_mouse_down(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { char_button(h, msg, wp, lp); }
void char_mouse_up(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { char_button(h, msg, wp, lp); }

int64_t char_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (ide_wndproc_suspend) return qw_def_window_proc(h, msg, wp, lp);
    if (session_key_filter(h, msg, &wp, &lp)) return 0;
    CharWindowState &s = char_window_state;
    switch (msg) {
    case WM_CREATE:
        sel_attach(h);
        s.resizing = true;
        return 0;
    case WM_DESTROY:
        if (sm_char_window == h) sm_char_window = 0;
        return 0;
    case WM_SIZE: {
        if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) {
            int32_t cw, ch;
            char_cell(&cw, &ch);
            int32_t w = (int32_t)(lp & 0xFFFF), hgt = (int32_t)((lp >> 16) & 0xFFFF);
            if (w % cw || hgt % ch) {
                if (char_is_child(h)) qw_send(qw_get_parent(h), CHAR_SNAP_REQUEST, 0, lp);
                else sm_window_snap_size(h, lp);
            }
            QwRect c{0, 0, 0, 0};
            qw_get_client_rect(h, &c);
            int32_t rows = c.bottom / ch, cols = c.right / cw;
            if (rows > 0 && cols > 0 && (rows != sm_rows() || cols != sm_cols())) sm_window_resized(rows, cols);
        }
        s.resizing = false;
        return 0;
    }
    case WM_ACTIVATE: {
        bool click = (wp & 0xFFFF) == WA_CLICKACTIVE;
        QwPoint p{};
        qw_get_cursor_pos(&p);
        qw_screen_to_client(h, &p);
        QwRect c{0, 0, 0, 0};
        qw_get_client_rect(h, &c);
        bool inside = p.x >= 0 && p.y >= 0 && p.x < c.right && p.y < c.bottom;
        s.ignore_down = s.ignore_up = click && inside;
        return qw_def_window_proc(h, msg, wp, lp);
    }
    case WM_SETFOCUS:
        kbd_read_modifiers();
        if (s.caret_shown || lp == -1 || sr_reading) {
            caret_create((uint64_t)h);
            caret_update((uint64_t)h);
            caret_show_at((uint64_t)h, true);
        }
        s.caret_shown = true;
        if (char_is_child(h)) qw_send(qw_get_parent(h), CHAR_FOCUS_NOTICE, 0, 0);
        return 0;
    case WM_KILLFOCUS:
        caret_hide();
        return 0;
    case WM_PAINT: {
        QwPaint ps;
        QwHdc dc = qw_begin_paint(h, &ps);
        QwGdiObj old = qw_select_object(dc, ide_ui_font(0));
        sm_window_paint(dc, &ps.paint);
        qw_select_object(dc, old);
        qw_end_paint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_CLOSE:
        if (sr_reading) kbd_queue_push(KEY_EP);
        return 0;
    case WM_NCDESTROY:
        if (trace_last_active == h) trace_last_active = 0;
        sel_detach(h);
        return 0;
    case WM_NCACTIVATE:
        // A screen read keeps the window looking active.
        if (!wp && sr_reading) return 1;
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_MOUSEMOVE: char_to_parent(h, msg, wp, lp); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (s.ignore_down) {
            s.ignore_down = false;
            return 0;
        }
        char_mouse_down(h, msg, wp, lp);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: char_mouse_down(h, msg, wp, lp); return 0;
    case WM_LBUTTONUP:
        if (s.ignore_up) {
            s.ignore_up = false;
            return 0;
        }
        char_mouse_up(h, msg, wp, lp);
        return 0;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: char_mouse_up(h, msg, wp, lp); return 0;
    case CHAR_KEY_TO_SESSION: kbd_queue_push((int32_t)wp); return 0;
    case CHAR_MODIFIER_KEY:
        if (key_is_modifier((int32_t)wp)) kbd_read_modifiers();
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
