// The Trace/Stop/Monitor column (see tsmcolumn.h).
#include "editor/tsmcolumn.h"

#include <string>

#include "app.h"
#include "config.h"
#include "controls/pictures/resources.h"
#include "editor/editkind.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/status.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "host/draw/dc.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/window/cursor.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/draw/icon.h"
#include "ide/idecommand.h"
#include "ide/textpaint.h"
#include "session/winhelp.h"

namespace {

bool tsm_loaded = false;
uint32_t tsm_mask = TSM_DEFAULT;
const uint32_t TSM_ORDER[3] = {TSM_TRACE, TSM_STOP, TSM_MONITOR};
const uint32_t TSM_ANY_KIND = 0x08, TSM_STOP_ONLY = 0x04;  // line attributes of the mark byte
const QwColor TSM_BLACK = 0x000000;

TsmTrack tsm_track{};

// What a toggling press keeps: the state the cell shows, its kind.
struct TsmClick {
    bool shown;
    uint32_t kind;
};

int tsm_visible_count() { return __builtin_popcount(tsm_kinds() & TSM_KINDS); }

// The edit record of the window's row, or null.
Word *tsm_record(QwHwnd hwnd) {
    int row = jwm_index_of_hwnd((int32_t)hwnd);
    return row < 0 ? nullptr : ws_ptr(jwm_record_word(row));
}

int tsm_row_height() { return text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16; }

// The buffer line of a window row, or -1 beyond the text.
int tsm_line_at_row(const Word *rec, int row) {
    int line = jedit_line_at_offset(rec, row);
    return line >= 0 && line < editrec_int(rec, ER_LINE_COUNT) ? line : -1;
}

uint32_t tsm_mark_byte(const Word *rec, int line) { return (jedit_line_flags(rec, line) >> 8) & 0xFF; }

// The sub-column of a visible kind (-1 when it does not show).
int tsm_sub_column(uint32_t kind) {
    int n = 0;
    for (uint32_t k : TSM_ORDER) {
        if (!(tsm_kinds() & k)) continue;
        if (k == kind) return n;
        n++;
    }
    return -1;
}

// The cell of a kind on a row, the column's left edge at left.
QwRect tsm_cell(QwHwnd hwnd, int left, int row, uint32_t kind) {
    int sub = 0, h = tsm_cell_metrics(hwnd, &sub), n = tsm_sub_column(kind);
    return QwRect{left + n * sub, row * h, left + (n + 1) * sub, (row + 1) * h};
}

// The cell drawn at once in a state, clipped to it.
void tsm_show_cell(QwHwnd hwnd, const QwRect &cell, bool filled, uint32_t kind) {
    QwHdc dc = qw_get_dc(hwnd);
    if (!dc) return;
    int saved = qw_save_dc(dc);
    qw_intersect_clip_rect(dc, cell.left, cell.top, cell.right, cell.bottom);
    tsm_draw_mark(hwnd, dc, &cell, filled, 0, kind);
    qw_restore_dc(dc, saved);
    qw_release_dc(hwnd, dc);
}

bool tsm_point_in(const QwRect &r, int64_t lp) {
    int x = (int16_t)(lp & 0xFFFF), y = (int16_t)(lp >> 16 & 0xFFFF);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Entering or leaving the cell flips the state it shows.
int tsm_track_flip(QwHwnd hwnd, const QwRect *rect, QwPoint, void *user) {
    TsmClick *c = (TsmClick *)user;
    c->shown = !c->shown;
    tsm_show_cell(hwnd, *rect, c->shown, c->kind);
    return 0;
}

int tsm_track_nothing(QwHwnd, const QwRect *, QwPoint, void *) { return 0; }

QwPoint tsm_point_of(int64_t lp) { return QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)}; }

// A callback's answer: nonzero ends the tracking.
void tsm_track_call(TsmTrackFn fn, int64_t lp) {
    TsmTrack &t = tsm_track;
    if (fn && t.running && fn(t.window, &t.rect, tsm_point_of(lp), t.user)) qw_send(t.window, TSM_TRACK_END, 0, 0);
}

// Every line of a function window with its monitor bit set or cleared, the text changed.
void tsm_all_lines(QwHwnd hwnd, bool on) {
    Word *rec = tsm_record(hwnd);
    if (!rec || !(editrec_int(rec, ER_KIND_FLAGS) & EK_FUNCTION)) return;
    int n = editrec_int(rec, ER_LINE_COUNT);
    for (int i = 0; i < n; i++) {
        uint32_t f = jedit_line_flags(rec, i);
        jedit_set_line_flags(rec, i, on ? f | TSM_LINE_MONITOR : f & ~TSM_LINE_MONITOR);
    }
    editrec_set_int(rec, ER_CHANGED, 1);
    qw_invalidate_rect(hwnd, nullptr, true);
}

int tsm_invalidate_row(int row, void *) {
    QwHwnd h = (QwHwnd)(uint32_t)jwm_row_values(row)[WR_HWND];
    if (!h || !qw_is_window(h)) return 0;
    // From the column's left edge to the right: the columns after it move.
    QwRect r{}, client{};
    jedit_text_rect(h, COL_MARKS, &r);
    qw_get_client_rect(h, &client);
    r.right = client.right;
    qw_invalidate_rect(h, &r, true);
    return 0;
}

}  // namespace

void tsm_load() {
    tsm_loaded = true;
    tsm_mask = TSM_DEFAULT;
    const char16_t *text = config_value(u"TraceStopMonitor");
    if (!text || !*text) return;
    const char16_t *end = nullptr;
    int64_t v = config_decimal(text, &end);
    if (end != text && !*end) tsm_mask = (uint32_t)v;
}

uint32_t tsm_kinds() {
    if (!tsm_loaded) tsm_load();
    return tsm_mask;
}

int tsm_column_width(EditWindowRef *, QwHwnd hwnd, int) {
    if (app_preview || app_edit_only) return 0;
    int cw = jedit_char_width(hwnd), d = tsm_visible_count();
    return cw > 0 ? (d * (cw + 2) + cw - 1) / cw : 0;
}

int tsm_cell_metrics(QwHwnd hwnd, int *sub) {
    int d = tsm_visible_count();
    int px = jedit_column_px(hwnd, COL_MARKS);
    if (sub) *sub = d > 0 ? (px - 1) / d : 0;
    return tsm_row_height();
}

uint32_t tsm_hit_kind(QwHwnd hwnd, int64_t packed) {
    int32_t y = (int32_t)(packed >> 32), x = (int32_t)(packed & 0xFFFFFFFF);
    const Word *rec = tsm_record(hwnd);
    int sub = 0, h = tsm_cell_metrics(hwnd, &sub);
    if (!rec || sub <= 0 || x < 0 || y < 0) return 0;
    int line = tsm_line_at_row(rec, y / h);
    if (line < 0) return 0;
    uint32_t attr = tsm_mark_byte(rec, line);
    if (!(attr & (TSM_ANY_KIND | TSM_STOP_ONLY))) return 0;
    int n = x / sub, k = 0;
    uint32_t kind = 0;
    for (uint32_t each : TSM_ORDER)
        if ((tsm_kinds() & each) && k++ == n) kind = each;
    // A line that takes every kind (0x08) may carry the stop-only bit too.
    if (attr & TSM_ANY_KIND) return kind;
    return kind == TSM_STOP ? kind : 0;
}

void tsm_draw_mark(QwHwnd hwnd, QwHdc dc, const QwRect *cell, bool filled, uint32_t row_flags, uint32_t kind) {
    int cw = jedit_char_width(hwnd);
    if (cw < 2 || !cell) return;
    int left = cell->left + (cell->right - cell->left - cw) / 2, top = cell->top + (cell->bottom - cell->top - cw) / 2;
    QwRect square{left, top, left + cw + 1, top + cw + 1};
    if (!filled) {
        QwColor fore = 0, back = 0;
        jedit_class_colours(hwnd, gutter_column(COL_OUTLINE)->colour_class, &fore, &back);
        back = text_dim_colour((uint8_t)back, (uint8_t)(back >> 8), (uint8_t)(back >> 16), row_flags);
        QwGdiObj brush = qw_create_solid_brush(back);
        qw_fill_rect(dc, &square, brush);
        qw_delete_object(brush);
        return;
    }
    QwColor colour = kind == TSM_STOP ? QW_RGB(255, 0, 0) : kind == TSM_TRACE ? QW_RGB(255, 255, 0) : QW_RGB(255, 255, 255);
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, TSM_BLACK), brush = qw_create_solid_brush(colour);
    QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, brush);
    qw_ellipse(dc, square.left, square.top, square.right, square.bottom);
    if (kind == TSM_MONITOR) {
        // The clock's hand: down from the top to the middle, then to the left.
        int half = cw / 2, inset = cell->right - cell->left > 20 ? 3 : 2;
        qw_move_to_ex(dc, left + half, top + inset, nullptr);
        qw_line_to(dc, left + half, top + half);
        qw_line_to(dc, left + inset, top + half);
    }
    qw_select_object(dc, old_pen);
    qw_select_object(dc, old_brush);
    qw_delete_object(pen);
    qw_delete_object(brush);
}

void tsm_paint_line(QwHwnd hwnd, QwHdc dc, int, const RowPaintInfo *info) {
    const Word *rec = tsm_record(hwnd);
    if (!rec || !info || info->line < 0 || info->line >= editrec_int(rec, ER_LINE_COUNT)) return;
    uint32_t marks = tsm_mark_byte(rec, info->line);
    if (marks < TSM_TRACE) return;
    int sub = 0;
    tsm_cell_metrics(hwnd, &sub);
    QwRect cell{0, info->top, sub, info->top + info->height};
    for (uint32_t kind : TSM_ORDER) {
        if (!(tsm_kinds() & kind)) continue;
        if (marks & kind) tsm_draw_mark(hwnd, dc, &cell, true, info->flags, kind);
        cell.left += sub;
        cell.right += sub;
    }
}

QwCursor tsm_kind_cursor(uint32_t kind) {
    static QwCursor loaded[3];
    int n = kind == TSM_TRACE ? 0 : kind == TSM_STOP ? 1 : kind == TSM_MONITOR ? 2 : -1;
    if (n < 0) return qw_load_cursor(IDC_ARROW);
    if (!loaded[n] || !qw_is_icon(loaded[n])) {
        // The resource library's, kept for the process; a program without the library shows
        // its named shape.
        const char16_t *name = n == 0 ? u"TSM_T_CUR" : n == 1 ? u"TSM_S_CUR" : u"TSM_M_CUR";
        loaded[n] = res_load_cursor(name);
        if (!loaded[n]) loaded[n] = qw_load_cursor_named(name);
    }
    return loaded[n];
}

int tsm_set_cursor(QwHwnd hwnd, int, int y, int x_in) {
    qw_set_cursor(tsm_kind_cursor(tsm_hit_kind(hwnd, (int64_t)y << 32 | (uint32_t)x_in)));
    return 1;
}

void tsm_click(EditWindowRef *ref, QwHwnd hwnd, int x, int y, int left) {
    uint32_t kind = tsm_hit_kind(hwnd, (int64_t)y << 32 | (uint32_t)(x - left));
    if (!kind) return;
    Word *rec = editref_record(ref);
    int row = y / tsm_row_height(), line = tsm_line_at_row(rec, row);
    if (line < 0) return;
    QwRect cell = tsm_cell(hwnd, left, row, kind);
    uint32_t marks = tsm_mark_byte(rec, line) & TSM_KINDS, all = tsm_mark_byte(rec, line);
    bool had = marks & kind;
    tsm_show_cell(hwnd, cell, !had, kind);
    TsmClick click{!had, kind};
    if (!tsm_track.running) {
        TsmTrack t{};
        t.rect = cell;
        t.enter = t.leave = tsm_track_flip;
        t.release = tsm_track_nothing;
        t.user = &click;
        tsm_track_start(hwnd, t);
    }
    bool shown = click.shown;
    if (shown == had) return;
    rec = editref_record(ref);
    if (line >= editrec_int(rec, ER_LINE_COUNT)) return;
    jedit_set_line_marks(ref, line, had ? all & ~kind : all | kind);
    tsm_invalidate_column(hwnd);
}

bool tsm_track_running() { return tsm_track.running; }

void tsm_track_start(QwHwnd hwnd, const TsmTrack &setup) {
    if (tsm_track.running || !qw_is_window(hwnd)) return;
    tsm_track = setup;
    tsm_track.window = hwnd;
    tsm_track.running = false;
    tsm_track.previous = (QwWndProc)qw_set_window_long(hwnd, GWL_WNDPROC, (int64_t)(intptr_t)tsm_track_proc);
    qw_send(hwnd, TSM_TRACK_BEGIN, 0, 0);
    if (setup.options & TSM_TRACK_NO_WAIT) return;
    // The messages taken one at a time until the release. A tracking with nothing left to come
    // (no message waiting, the button up) ends.
    while (tsm_track.running) {
        QwMsg m{};
        if (!qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
            if (qw_get_key_state(VK_LBUTTON) < 0 && qw_wait(-1) != QW_WAIT_NEVER) continue;
            qw_send(hwnd, TSM_TRACK_END, 0, 0);
            break;
        }
        if (m.message == WM_QUIT) {
            qw_post_quit((int32_t)m.wparam);
            qw_send(hwnd, TSM_TRACK_END, 0, 0);
            break;
        }
        qw_dispatch(&m);
    }
}

int64_t tsm_track_proc(QwHwnd hwnd, uint32_t msg, uint64_t wp, int64_t lp) {
    TsmTrack &t = tsm_track;
    QwWndProc previous = t.previous;
    switch (msg) {
    case TSM_TRACK_BEGIN: {
        qw_set_capture(hwnd);
        QwPoint p{};
        qw_get_cursor_pos(&p);
        qw_screen_to_client(hwnd, &p);
        t.inside = p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top && p.y < t.rect.bottom;
        t.running = true;
        if ((t.options & TSM_TRACK_ENTER_AT_START) && t.inside)
            tsm_track_call(t.enter, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
        return 1;
    }
    case WM_MOUSEMOVE: {
        bool in = tsm_point_in(t.rect, lp);
        bool was = t.inside;
        t.inside = in;
        if (was && !in) tsm_track_call(t.leave, lp);
        else if (!was && in) tsm_track_call(t.enter, lp);
        tsm_track_call(t.move, lp);
        if (t.options & TSM_TRACK_SWALLOW_MOVES) return 1;
        break;
    }
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN:
        if (tsm_point_in(t.rect, lp)) tsm_track_call(t.press, lp);
        return 0;
    case WM_RBUTTONUP: return 0;
    case WM_LBUTTONUP:
        if (tsm_point_in(t.rect, lp)) tsm_track_call(t.release, lp);
        qw_send(hwnd, TSM_TRACK_END, 0, 0);
        return 0;
    case WM_CANCELMODE: case TSM_TRACK_END:
        if (!t.running) return 1;
        t.running = false;
        if (qw_get_capture() == hwnd) qw_release_capture();
        qw_set_window_long(hwnd, GWL_WNDPROC, (int64_t)(intptr_t)t.previous);
        return 1;
    default: break;
    }
    return previous ? qw_call_window_proc(previous, hwnd, msg, wp, lp) : qw_def_window_proc(hwnd, msg, wp, lp);
}

void tsm_context_menu(QwHwnd hwnd, int, int, int) {
    QwPoint at{};
    qw_get_cursor_pos(&at);
    QwHwnd form = qw_get_ancestor_root(hwnd);
    int64_t command = popup_menu_choose(form ? form : hwnd, u"TSMMenu", at.x, at.y);
    if (command > 0) tsm_menu_command(hwnd, command);
}

void (*tsm_properties_hook)(QwHwnd hwnd, Word *function, int64_t command);

void tsm_menu_command(QwHwnd hwnd, int64_t command) {
    switch (command) {
    case TSM_CMD_TRACE: case TSM_CMD_STOP: case TSM_CMD_MONITOR: tsm_toggle_kind((int32_t)command); break;
    case TSM_CMD_RESULTS: case TSM_CMD_RESET: {
        // The Object Properties sheet's monitor page and the counters' reset belong to the
        // properties tool.
        Word *rec = tsm_record(hwnd);
        Word name = rec ? rec[ER_NAME] : 0;
        if (tsm_properties_hook && ws_is_block(name)) tsm_properties_hook(hwnd, ws_ptr(name), command);
        else ide_command_requests.push_back((int32_t)command);
        break;
    }
    case TSM_CMD_ALL_LINES: case TSM_CMD_CLEAR: tsm_all_lines(hwnd, command == TSM_CMD_ALL_LINES); break;
    default: break;
    }
}

int tsm_toggle_kind(int32_t command) {
    if (command < TSM_CMD_TRACE || command > TSM_CMD_MONITOR) return 0;
    tsm_mask = tsm_kinds() ^ (TSM_TRACE << (command - TSM_CMD_TRACE));
    jwm_for_each_window(tsm_invalidate_row, nullptr);
    if (config_quiet_runtime() || app_runtime) return 0;
    // Stored as decimal text.
    std::string digits = std::to_string((int32_t)tsm_mask);
    std::u16string text(digits.begin(), digits.end());
    return config_write_string(u"TraceStopMonitor", text.c_str()) ? 1 : 0;
}

void tsm_check_menu(QwMenu menu) {
    for (int i = 0; i < 3; i++)
        qw_check_menu_item(menu, (uint32_t)(TSM_CMD_TRACE + i),
                           MF_BYCOMMAND | ((tsm_kinds() & (TSM_TRACE << i)) ? MF_CHECKED : MF_UNCHECKED));
}

void tsm_invalidate_column(QwHwnd hwnd) {
    QwRect r{};
    jedit_text_rect(hwnd, COL_MARKS, &r);
    r.right -= 2;
    if (r.right > r.left) qw_invalidate_rect(hwnd, &r, false);
}
