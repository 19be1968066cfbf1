// The session form's entry points: the scroll bars, a new size in cells, and the placing of the
// cursor by the form and the terminal writer (see keycmds.h). Also the session window's view
// origin and cell as the selections read them.
//
// Routines: session_vscroll, session_hscroll, session_resize (auto_pw sets ⎕PW),
// session_set_cursor, session_move_cursor; session_view_install (the session window's view origin
// for its selection).
#include <algorithm>

#include "config.h"
#include "host/draw/gdi.h"
#include "session/keycmds.h"
#include "session/input.h"
#include "session/logring.h"
#include "session/selection.h"
#include "session/sessionctl.h"
#include "session/winhelp.h"

static QwHwnd view_window(Word *rec) { return (QwHwnd)srec_int(rec, SR_WINDOW); }

int session_vscroll(uint64_t, int kind, int amount) {
    Word *rec = session_record();
    if (!rec) return 0;
    int32_t scroll = srec_int(rec, SR_SCROLL), to = scroll, count = srec_int(rec, SR_LINE_COUNT);
    switch (kind) {
    case 0: to = amount == -1 ? scroll + 1 : amount == 1 ? scroll - 1 : scroll; break;
    case 1: to = amount == -1 ? scroll + session_rows - 1 : amount == 1 ? scroll + 1 - session_rows : scroll; break;
    case 2: to = amount == 0 ? count : amount == 1 ? 0 : scroll; break;
    case 3: to = count - session_rows - amount + 1; break;
    default: break;
    }
    session_set_scroll(rec, to);
    return 0;
}

int session_hscroll(uint64_t, int kind, int amount) {
    Word *rec = session_record();
    if (!rec) return 0;
    int32_t left = srec_int(rec, SR_LEFT_COL), to = left;
    int32_t largest = (int32_t)std::min<int64_t>(session_widest_line(rec, 0), INT32_MAX);
    switch (kind) {
    case 0: to = left + (amount == -1 ? -1 : amount == 1 ? 1 : 0); break;
    case 1: to = left + (amount == -1 ? -1 : amount == 1 ? 1 : 0) * std::max(1, session_cols / 4); break;
    case 2: to = amount == 0 ? largest : amount == 1 ? 0 : left; break;
    case 3: to = amount; break;
    default: break;
    }
    to = std::clamp(to, 0, std::max(0, largest));
    if (to == left) return 0;
    srec_set(rec, SR_LEFT_COL, to);
    srec_set(rec, SR_REDRAW, 1);
    if (QwHwnd w = view_window(rec)) qw_invalidate_rect(w, nullptr, true);
    return 1;
}

void session_resize(int32_t rows, int32_t columns) {
    int32_t old_rows = session_rows, old_cols = session_cols;
    session_rows = rows;
    session_cols = columns;
    Word *rec = session_record();
    if (rec && srec_int(rec, SR_LINE_COUNT)) {
        int32_t scroll = srec_int(rec, SR_SCROLL), count = srec_int(rec, SR_LINE_COUNT);
        if (scroll < 0) scroll = std::min(0, scroll + old_rows - rows);
        else if (rows >= count) scroll = count - rows;
        else if (rows > old_rows && scroll + old_rows >= count) scroll = std::max(0, scroll + old_rows - rows);
        srec_set(rec, SR_SCROLL, scroll);
        srec_set(rec, SR_REDRAW, 1);
    }
    if (columns != old_cols && config_value_int(u"auto_pw", 0) != 0) session_set_pw(std::max(42, columns));
}

// The screen row of the current line.
static int32_t view_current_row(Word *rec) {
    return srec_int(rec, SR_SCROLL) + session_rows - 1 - srec_int(rec, SR_CURRENT);
}

void session_set_cursor(int32_t row, int32_t column) {
    Word *rec = session_record();
    if (!rec || session_rows <= 0 || session_cols <= 0) return;
    row = std::min(row, session_rows - 1);
    column = std::min(column, session_cols - 1);
    int32_t count = srec_int(rec, SR_LINE_COUNT), scroll = srec_int(rec, SR_SCROLL);
    int32_t oldest_row = scroll + session_rows - count;
    if (row < oldest_row) row = oldest_row;
    int32_t here = view_current_row(rec);
    if (row == here && session_line_open) {
        les_items(ws_ptr(root_slot(RT_OPEN_STATE)))[LES_CURSOR] = column;
    } else if (row > scroll + session_rows - 1) {
        srec_set(rec, SR_CURSOR_COL, column);  // below the newest line: only the column
    } else {
        session_move_cursor(here - row, column - session_cursor_column(rec));
    }
    if (QwHwnd w = view_window(rec)) caret_update(w);
}

void session_move_cursor(int32_t lines, int32_t columns) {
    Word *rec = session_record();
    if (!rec) return;
    if (lines) session_commit_open(rec);
    int32_t count = srec_int(rec, SR_LINE_COUNT);
    int64_t n = std::clamp<int64_t>((int64_t)srec_int(rec, SR_CURRENT) + lines, 0, std::max(0, count - 1));
    session_goto(rec, n, session_cursor_column(rec) + columns);
    session_keep_visible(rec, false);
}

// ---- The session window's view origin for its selection ----

static void (*view_metrics_next)(QwHwnd, SelWindowMetrics *);

// Every text window's rows are painted in the session font's cells, so the mouse is read in
// the same cells whatever the font (the table's own default is a fixed 8×16).
static void view_metrics(QwHwnd window, SelWindowMetrics *out) {
    view_metrics_next(window, out);
    if (text_cell_metrics.cell_width > 0) out->char_width = text_cell_metrics.cell_width;
    if (text_cell_metrics.line_height > 0) out->line_height = text_cell_metrics.line_height;
    Word *rec = session_record();
    if (!rec || !window || view_window(rec) != window) return;
    int32_t count = srec_int(rec, SR_LINE_COUNT);
    out->top_line = count - session_rows - srec_int(rec, SR_SCROLL);
    out->last_line = count - 1;
    out->first_column = srec_int(rec, SR_LEFT_COL);
}

void session_view_install() {
    if (sel_metrics_hook == view_metrics) return;
    view_metrics_next = sel_metrics_hook;
    sel_metrics_hook = view_metrics;
}
