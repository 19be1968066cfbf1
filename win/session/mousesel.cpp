// Mouse selection and dragging of text (see mousesel.h).
//
// One window is tracked at a time: its own procedure is kept aside while one of the two
// procedures here stands in, the mouse is captured and timer 1010 keeps a selection that was
// dragged outside the window growing as the window scrolls.
#include "session/mousesel.h"

#include <algorithm>

#include "editor/cursor.h"
#include "editor/lines.h"
#include "editor/search.h"
#include "editor/wintable.h"
#include "gui/create/create.h"
#include "gui/windows/winprops.h"
#include "host/window/caret.h"
#include "host/window/cursor.h"
#include "host/draw/gdihandles.h"
#include "host/draw/gdi.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "memory/util.h"
#include "session/keycmds.h"
#include "session/actions.h"
#include "session/logring.h"
#include "session/pump.h"
#include "session/selection.h"

bool sel_is_copy_tool(QwHwnd window) {
    Word index = window ? gui_window_object(window) : 0;
    return index && gui_object_command_id(index) == SEL_COPY_COMMAND;
}
bool (*sel_copy_tool_hook)(QwHwnd window) = sel_is_copy_tool;

// The tracking state of the thread.
struct SelTrackState {
    QwHwnd window;       // the window being tracked
    QwWndProc old_proc;  // its own procedure (set: tracking is on)
    bool moved;          // a drag has moved
    QwPoint saved;       // the cursor's text position (column, line) before the drag moved
    QwCursor cursors[4]; // SelMove, SelCopy, SelNMove, SelNCopy while tracking
};
static SelTrackState sel_track;

QwHwnd sel_tracked_window() { return sel_track.old_proc ? sel_track.window : 0; }

static TextSelection *mousesel_record(QwHwnd w) {
    auto *r = (TextSelection *)wprop_get(w, WPROP_TEXT_SELECTION);
    if (!r) r = sel_set_property(w, sel_new());
    return r;
}

// The window-table kind of a window (the session's window also without a table), -1 for none.
static int mousesel_kind(QwHwnd w) {
    Word *rec = session_record();
    if (rec && w && (QwHwnd)srec_int(rec, SR_WINDOW) == w) return WINDOW_KIND_SESSION;
    if (!w || !jwm_table()) return -1;
    int row = jwm_index_of_hwnd((int32_t)w);
    return row < 0 ? -1 : jwm_window_kind(row);
}

// Runs fn on the window's EditRecord (the window table's row).
template <class Fn> static void mousesel_with_ref(QwHwnd w, Fn fn) {
    int row = jwm_table() ? jwm_index_of_hwnd((int32_t)w) : -1;
    if (row < 0) return;
    EditWindowRef ref;
    roots_link(&ref.root, 0);
    jwm_bind_record(&ref, row);
    if (ref.root.value) fn(&ref);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

// ---- Positions ----

void sel_point_to_text(QwHwnd window, QwPoint *point, QwPoint *text, bool clamp) {
    SelWindowMetrics m;
    sel_metrics(window, &m);
    int32_t col = m.char_width > 0 ? point->x / m.char_width : 0;
    int32_t row = m.line_height > 0 ? point->y / m.line_height : 0;
    if (point->x < 0 && m.char_width > 0 && point->x % m.char_width) col--;
    if (point->y < 0 && m.line_height > 0 && point->y % m.line_height) row--;
    int32_t line = row + m.top_line;
    if (clamp) {
        int32_t last = m.last_line + (mousesel_kind(window) == WINDOW_KIND_SESSION ? 0 : 1);
        line = std::max(0, std::min(line, last));
    }
    if (text) *text = {std::max(0, col + m.first_column), line};
    *point = {std::max(0, col), std::max(0, line - m.top_line)};
}

void sel_extend_to_position(QwHwnd window, int32_t col, int32_t line, bool redraw) {
    TextSelection *r = mousesel_record(window);
    col = std::max(0, col);
    line = std::max(0, line);
    TextSelection old = *r;
    if (r->block) {
        if (col < r->anchor_col || line < r->anchor_line) {
            r->start_col = std::min(col, r->anchor_col), r->end_col = std::max(col, r->anchor_col);
            r->start_line = std::min(line, r->anchor_line), r->end_line = std::max(line, r->anchor_line);
        } else {
            r->start_col = r->anchor_col, r->start_line = r->anchor_line, r->end_col = col, r->end_line = line;
        }
    } else if (line < r->anchor_line || (line == r->anchor_line && col < r->anchor_col)) {
        r->start_col = col, r->start_line = line, r->end_col = r->anchor_col, r->end_line = r->anchor_line;
    } else {
        r->start_col = r->anchor_col, r->start_line = r->anchor_line, r->end_col = col, r->end_line = line;
    }
    sel_normalise(r);
    bool same = r->start_col == old.start_col && r->start_line == old.start_line && r->end_col == old.end_col &&
                r->end_line == old.end_line;
    if (redraw && !same) {
        // The rows between the old and the new range, both included, are painted again.
        SelWindowMetrics m;
        sel_metrics(window, &m);
        int32_t first = std::min(old.start_line, r->start_line), last = std::max(old.end_line, r->end_line);
        QwRect rc = {0, (first - m.top_line) * m.line_height, 32767, (last - m.top_line + 1) * m.line_height};
        qw_invalidate_rect(window, &rc, true);
    }
    r->last_col = col;
    r->last_line = line;
}

void sel_extend_to(QwHwnd window, QwPoint point, bool redraw) {
    QwPoint text;
    sel_point_to_text(window, &point, &text, false);
    sel_extend_to_position(window, text.x, text.y, redraw);
}

// ---- The window's cursor ----

static QwPoint mousesel_cursor(QwHwnd w) {
    QwPoint p = {0, 0};
    if (mousesel_kind(w) == WINDOW_KIND_SESSION) {
        Word *rec = session_record();
        p = {session_cursor_column(rec), srec_int(rec, SR_LINE_COUNT) - 1 - srec_int(rec, SR_CURRENT)};
    } else {
        mousesel_with_ref(w, [&](EditWindowRef *ref) {
            Word *rec = editref_record(ref);
            p = {editrec_int(rec, ER_CURSOR_COL), editrec_int(rec, ER_CURSOR_LINE)};
        });
    }
    return p;
}

static void mousesel_place(QwHwnd w, QwPoint text) {
    if (mousesel_kind(w) == WINDOW_KIND_SESSION) {
        Word *rec = session_record();
        int64_t n = std::max<int64_t>(0, (int64_t)srec_int(rec, SR_LINE_COUNT) - 1 - text.y);
        session_goto(rec, n, text.x);
    } else {
        mousesel_with_ref(w, [&](EditWindowRef *ref) {
            // Below the last line an edit window takes a blank line there (as a click does);
            // the cursor never stands beyond the lines.
            if (text.y >= editrec_int(editref_record(ref), ER_LINE_COUNT)) jedit_append_blank_line(ref);
            int32_t last = editrec_int(editref_record(ref), ER_LINE_COUNT) - 1;
            jedit_set_cursor(ref, std::max(0, std::min(text.y, last)), text.x);
        });
    }
}

// ---- Dropping ----

QwHwnd sel_drop_target(QwHwnd window, QwPoint screen) {
    int kind = mousesel_kind(window);
    bool ok = kind == WINDOW_KIND_SESSION;
    if (kind == WINDOW_KIND_EDITOR)
        mousesel_with_ref(window, [&](EditWindowRef *ref) { ok = !editrec_int(editref_record(ref), ER_READ_ONLY); });
    if (!ok) return 0;
    int64_t part = qw_send(window, WM_NCHITTEST, 0, (int64_t)(uint16_t)screen.x | (int64_t)(uint16_t)screen.y << 16);
    return part == HTCLIENT ? window : 0;
}

// Runs a command code on a window, at a text position when given.
static void mousesel_run(QwHwnd w, int code, const QwPoint *at) {
    if (mousesel_kind(w) == WINDOW_KIND_SESSION) {
        if (at) mousesel_place(w, *at);
        session_run_command(code);
        return;
    }
    mousesel_with_ref(w, [&](EditWindowRef *ref) {
        if (at) jedit_set_cursor(ref, at->y, at->x);
        int kind = jwm_window_kind(jwm_index_of_hwnd((int32_t)w));
        WindowKindOps[kind].command(ref, code, nullptr);
    });
}

// A drag copies when it starts in the session or while Ctrl is held.
static bool mousesel_copying(QwHwnd source) {
    return mousesel_kind(source) == WINDOW_KIND_SESSION || (qw_get_key_state(VK_CONTROL) & 0x8000);
}

// Whether the window table knows the window (its selected text is read through the table).
static bool mousesel_in_table(QwHwnd w) { return jwm_table() && jwm_index_of_hwnd((int32_t)w) >= 0; }

// The dragged text goes to the block buffer, where the target's paste finds it (a window
// the table does not know leaves it empty).
static void mousesel_take_payload(QwHwnd source) {
    if (mousesel_in_table(source)) sel_get_text((int32_t)source);
    else slot_release(&root_slot(RT_SELECTED_TEXT));
}

bool sel_drop(QwHwnd source, QwHwnd under, QwPoint screen) {
    if (under && sel_copy_tool_hook(under)) {
        if (mousesel_in_table(source)) sel_copy_to_clipboard(source);
        return true;
    }
    QwHwnd target = under ? sel_drop_target(under, screen) : 0;
    if (!target) {
        qw_message_beep(0);
        return false;
    }
    QwPoint p = screen, at;
    qw_screen_to_client(target, &p);
    sel_point_to_text(target, &p, &at, true);
    bool copying = mousesel_copying(source);
    if (target == source) {
        if (sel_contains(sel_get(source), at.x, at.y)) return false;
        mousesel_take_payload(source);
        mousesel_run(target, copying ? SK_DD : SK_MV, &at);
        return true;
    }
    mousesel_take_payload(source);
    if (!copying) mousesel_run(source, SK_DH, nullptr);
    if (qw_window_thread(target) == qw_window_thread(qw_get_focus() ? qw_get_focus() : target)) qw_set_focus(target);
    mousesel_run(target, SK_DD, &at);
    return true;
}

// ---- Tracking ----

static void mousesel_stop_tracking() {
    if (!sel_track.old_proc) return;
    if (qw_is_window(sel_track.window)) {
        qw_set_window_long(sel_track.window, GWL_WNDPROC, (int64_t)sel_track.old_proc);
        qw_kill_timer(sel_track.window, SEL_TRACK_TIMER);
    }
    sel_track.old_proc = nullptr;
    sel_track.window = 0;
    qw_set_cursor(qw_load_cursor(IDC_ARROW));
    for (QwCursor &c : sel_track.cursors) {
        qw_destroy_cursor(c);
        c = 0;
    }
    qw_release_capture();
}

static QwPoint mousesel_lparam_point(int64_t lp) {
    return {(int16_t)(uint16_t)lp, (int16_t)(uint16_t)((uint64_t)lp >> 16)};
}

void sel_mouse_up(QwHwnd window, uint32_t message, int64_t lparam) {
    QwPoint pt = mousesel_lparam_point(lparam), screen = pt;
    qw_client_to_screen(window, &screen);
    QwHwnd under = message ? qw_window_from_point(screen) : 0;
    bool over = message && under == window;
    TextSelection *r = mousesel_record(window);
    bool dragging = r->dragging != 0, dropped = false;
    if (message && dragging) dropped = sel_drop(window, under, screen);
    else if (message && over) sel_extend_to(window, pt, true);
    QwPoint saved = sel_track.saved;
    mousesel_stop_tracking();
    if (!qw_is_window(window)) return;
    mousesel_record(window)->dragging = 0;
    if (dropped) return;
    if (over) {
        QwPoint text;
        sel_point_to_text(window, &pt, &text, true);
        mousesel_place(window, text);
    } else if (dragging) {
        mousesel_place(window, saved);
    } else {
        return;
    }
    if (dragging) sel_clear(window, true, true);
}

// What both tracking procedures do alike: Escape ends the tracking, other keys are swallowed
// (and asked for first, so that no key command takes them), the rest goes to the window's own
// procedure.
static int64_t mousesel_other(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == 27) sel_mouse_up(h, 0, lp);
        return 0;
    case SEL_MSG_TRACKING:
    case MSG_KEY_COMMAND_ASK: return 1;
    default: return qw_call_window_proc(sel_track.old_proc, h, msg, wp, lp);
    }
}

static int64_t mousesel_extend_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc old = sel_track.old_proc;
    switch (msg) {
    case WM_MOUSEMOVE: {
        qw_set_cursor(qw_load_cursor(IDC_IBEAM));
        QwPoint p = mousesel_lparam_point(lp);
        QwRect client;
        qw_get_client_rect(h, &client);
        p.x = std::clamp(p.x, 0, std::max(0, client.right - 1));
        p.y = std::clamp(p.y, 0, std::max(0, client.bottom - 1));
        sel_extend_to(h, p, true);
        return 0;
    }
    case WM_TIMER:
        if (wp != SEL_TRACK_TIMER) return mousesel_other(h, msg, wp, lp);
        {
            QwPoint p;
            qw_get_cursor_pos(&p);
            qw_screen_to_client(h, &p);
            QwRect client;
            qw_get_client_rect(h, &client);
            QwPoint in = {std::clamp(p.x, 0, std::max(0, client.right - 1)),
                          std::clamp(p.y, 0, std::max(0, client.bottom - 1))};
            sel_extend_to(h, in, true);
            if (p.x < 0) qw_send(h, WM_HSCROLL, SB_LINEUP, 0);
            else if (p.x >= client.right) qw_send(h, WM_HSCROLL, SB_LINEDOWN, 0);
            else if (p.y < 0) qw_send(h, WM_VSCROLL, SB_LINEUP, 0);
            else if (p.y >= client.bottom) qw_send(h, WM_VSCROLL, SB_LINEDOWN, 0);
        }
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        int64_t r = qw_call_window_proc(old, h, msg, wp, lp);
        uint32_t code = (uint32_t)(wp & 0xFFFF);
        if (r && (code == SB_LINEUP || code == SB_LINEDOWN)) {
            // The moving end follows the scrolled text one step further.
            TextSelection *s = mousesel_record(h);
            int32_t step = code == SB_LINEUP ? -1 : 1;
            if (msg == WM_HSCROLL) sel_extend_to_position(h, s->last_col + step, s->last_line, false);
            else sel_extend_to_position(h, s->last_col, s->last_line + step, true);
        }
        return r;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: sel_mouse_up(h, msg, lp); return 0;
    case WM_LBUTTONDOWN: sel_mouse_up(h, msg, lp); return 0;
    default: return mousesel_other(h, msg, wp, lp);
    }
}

static int64_t mousesel_drag_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_MOUSEMOVE: {
        QwPoint screen = mousesel_lparam_point(lp);
        qw_client_to_screen(h, &screen);
        QwHwnd under = qw_window_from_point(screen);
        if (!sel_track.moved) {
            sel_track.moved = true;
            sel_track.saved = mousesel_cursor(h);
        }
        bool copying = mousesel_copying(h) || (wp & MK_CONTROL);
        bool tool = under && sel_copy_tool_hook(under);
        QwHwnd target = tool || !under ? 0 : sel_drop_target(under, screen);
        bool valid = tool || target;
        qw_set_cursor(sel_track.cursors[(valid ? 0 : 2) + (copying ? 1 : 0)]);
        if (target) {
            SelWindowMetrics m;
            sel_metrics(target, &m);
            QwPoint p = screen, cell;
            qw_screen_to_client(target, &p);
            sel_point_to_text(target, &p, &cell, true);
            qw_create_caret(target, 2, m.line_height);
            qw_set_caret_pos(p.x * m.char_width, p.y * m.line_height);
        } else {
            qw_destroy_caret();
        }
        return 0;
    }
    case WM_LBUTTONUP: sel_mouse_up(h, msg, lp); return 0;
    case WM_LBUTTONDOWN:  // a press that cannot come while the button is held ends as Escape
    case WM_RBUTTONDOWN: sel_mouse_up(h, 0, lp); return 0;
    default: return mousesel_other(h, msg, wp, lp);
    }
}

int sel_mouse_down(QwHwnd window, uint32_t message, QwPoint point, int32_t block) {
    const char16_t *const names[4] = {u"SelMove", u"SelCopy", u"SelNMove", u"SelNCopy"};
    QwCursor loaded[4];
    for (int i = 0; i < 4; i++) loaded[i] = qw_load_cursor_named(names[i]);
    QwPoint p = point, pos;
    sel_point_to_text(window, &p, &pos, false);
    TextSelection *sel = sel_get(window);
    bool inside = message == WM_LBUTTONDOWN && sel && sel_contains(sel, pos.x, pos.y);
    TextSelection *r = mousesel_record(window);
    if (inside) {
        r->anchor_col = pos.x, r->anchor_line = pos.y;
    } else {
        sel_clear(window, true, true);
        r = mousesel_record(window);
        r->start_col = r->end_col = r->last_col = r->anchor_col = pos.x;
        r->start_line = r->end_line = r->last_line = r->anchor_line = pos.y;
        r->block = block;
    }
    r->dragging = inside;
    sel_normalise(r);
    mousesel_stop_tracking();  // a window still tracked gives its procedure back first
    sel_track.window = window;
    sel_track.moved = false;
    sel_track.saved = mousesel_cursor(window);
    std::copy(loaded, loaded + 4, sel_track.cursors);
    qw_send(window, WM_CANCELMODE, 0, 0);
    sel_track.old_proc = (QwWndProc)qw_set_window_long(
        window, GWL_WNDPROC, (int64_t)(inside ? mousesel_drag_proc : mousesel_extend_proc));
    qw_set_capture(window);
    qw_set_timer(window, SEL_TRACK_TIMER, SEL_TRACK_TIMER_MS, nullptr);
    while (sel_track.old_proc && sel_track.window == window) {
        msg_pump_once();
        if (!qw_is_window(window)) mousesel_stop_tracking();
    }
    if (qw_is_window(window)) qw_kill_timer(window, SEL_TRACK_TIMER);
    qw_set_cursor(qw_load_cursor(IDC_ARROW));
    return 1;
}
