// Cursor motions, the scroll rule and the window size of edit and trace windows. Vertical
// motions and scrolls count visible lines only: a line with a non-zero fold depth is hidden, and
// line 0 is never folded.
#include "editor/cursor.h"
#include "editor/gutter.h"

#include <cstring>

#include "config.h"
#include "editor/lines.h"
#include "editor/undo.h"
#include "editor/smallops.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "host/draw/gdi.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "names/symtab.h"
#include "names/external/term.h"

int32_t jedit_search_wrapped;

static Word *cursor_rec(EditWindowRef *ref) { return editref_record(ref); }
static int cursor_line(const Word *rec) { return editrec_int(rec, ER_CURSOR_LINE); }
static int cursor_col(const Word *rec) { return editrec_int(rec, ER_CURSOR_COL); }
static int cursor_count(const Word *rec) { return editrec_int(rec, ER_LINE_COUNT); }
static bool cursor_folded(const Word *rec, int line) { return views_fold_depth(rec, line) != 0; }

void jedit_post_status(const Word *rec, int64_t code) {
    int32_t hwnd = editrec_int(rec, ER_HWND);
    if (hwnd && jwm_kind_of_record(rec) != WINDOW_KIND_SESSION)
        qw_post((QwHwnd)hwnd, EDIT_STATUS_MESSAGE, (uint64_t)code, 0);
}

void jedit_invalidate(const Word *rec) {
    int32_t hwnd = editrec_int(rec, ER_HWND);
    if (hwnd) qw_invalidate_rect((QwHwnd)hwnd, nullptr, false);
}

int jedit_gutter_width(const Word *rec) {
    if (editrec_int(rec, ER_KIND_FLAGS) == EDIT_KIND_SESSION_LOG) return 0;
    // Nothing the width routines do allocates: the record is read through an unlinked reference.
    EditWindowRef ref;
    ref.root.value = ws_word(const_cast<Word *>(rec));
    return jedit_gutter_cols(&ref) + jedit_gutter_right_cols(&ref);
}

int jedit_text_left(const Word *rec) {
    if (editrec_int(rec, ER_KIND_FLAGS) == EDIT_KIND_SESSION_LOG) return 0;
    EditWindowRef ref;
    ref.root.value = ws_word(const_cast<Word *>(rec));
    return jedit_gutter_cols(&ref);
}

int jedit_name_length(const Word *rec) {
    Word name = rec[ER_NAME];
    if (!ws_is_block(name)) return 0;
    Word *e = ws_ptr(name);
    int n = 0;
    if (sym_name_wide(e)) {
        for (const char16_t *s = (const char16_t *)sym_name(e); s[n]; n++) {}
    } else {
        for (const char *s = (const char *)sym_name(e); s[n]; n++) {}
    }
    return n;
}

// ---- Setting the cursor and the origin ----

void jedit_set_cursor(EditWindowRef *ref, int line, int column) {
    Word *rec = cursor_rec(ref);
    if (editrec_int(rec, ER_TAGGING) && line != cursor_line(rec)) {
        int start = editrec_int(rec, ER_HILITE_START);
        editrec_set_int(rec, ER_HILITE_LEN, line >= start ? line - start + 1 : line - start - 1);
        jedit_invalidate(rec);
        editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    }
    if (editrec_int(rec, ER_PROVISIONAL) && line != cursor_count(rec) - 1) {
        jedit_drop_blank_line(ref);
        rec = cursor_rec(ref);
    }
    editrec_set_int(rec, ER_CURSOR_LINE, line);
    editrec_set_int(rec, ER_CURSOR_COL, column);
    jedit_post_status(rec, jedit_search_wrapped ? 5 : 4);
    jedit_search_wrapped = 0;
}

void jedit_set_origin(EditWindowRef *ref, int top, int left) {
    Word *rec = cursor_rec(ref);
    bool changed = editrec_int(rec, ER_LEFT_COL) != left;
    if (top < cursor_count(rec) && top != editrec_int(rec, ER_TOP_LINE)) {
        editrec_set_int(rec, ER_TOP_LINE, top);
        changed = true;
    }
    editrec_set_int(rec, ER_LEFT_COL, left);
    if (changed) jedit_invalidate(rec);
}

int scroll_origin_for(int a, int b, int c, int d, int e) {
    if (b < a) return d - c - scroll_origin_for(d - a - c, d - b - 1, c, d, e);
    if (b < a + c) return a;
    int f = b - (c + 1) / 2 + 1;
    int g = d - c < f ? d - c : f;
    if (b >= g + c) g = b - c + 1;
    if ((e & 1) || b >= a + c + c / 4) return g;
    return b - c + 1;
}

void jedit_unfold_at(EditWindowRef *ref, int a) {
    Word *rec = cursor_rec(ref);
    int count = cursor_count(rec);
    if (a >= count) a = count - 1;
    if (a < 0) a = 0;
    while (cursor_folded(rec, a)) {
        int lo = a, hi = a;
        while (lo > 0 && cursor_folded(rec, lo - 1)) lo--;
        while (hi + 1 < count && cursor_folded(rec, hi + 1)) hi++;
        for (int l = lo; l <= hi; l++) jedit_set_line_flags(rec, l, jedit_line_flags(rec, l) - 1);
    }
    jedit_invalidate(rec);
}

void jedit_scroll_to_cursor(EditWindowRef *ref, int mode) {
    jedit_unfold_at(ref, cursor_line(cursor_rec(ref)));
    Word *rec = cursor_rec(ref);
    int top = editrec_int(rec, ER_TOP_LINE), left = editrec_int(rec, ER_LEFT_COL);
    int rows = editrec_int(rec, ER_VIS_ROWS), line = cursor_line(rec), col = cursor_col(rec);
    int below = jedit_line_at_offset(rec, rows);
    bool changed = false;
    // A view not sized yet (no rows or no text columns) keeps its origin: scrolled to the cursor
    // there, it would open scrolled once it has its size.
    if (rows > 0 && (line < top || (below < cursor_count(rec) && line >= below))) {
        top = scroll_origin_for(top, line, rows, cursor_count(rec), mode);
        if (top < 0) top = 0;
        changed = true;
    }
    int text_cols = editrec_int(rec, ER_VIS_COLS) - jedit_gutter_width(rec);
    // A window narrower than its gutter shows no text (a negative width never settles).
    if (text_cols < 0) text_cols = 0;
    if (text_cols > 0 && (col < left || col >= left + text_cols)) {
        jedit_measure_width(ref);
        rec = cursor_rec(ref);
        left = scroll_origin_for(left, col, text_cols, editrec_int(rec, ER_WIDEST), mode);
        if (left < 0) left = 0;
        changed = true;
    }
    if (changed) {
        editrec_set_int(rec, ER_TOP_LINE, top);
        editrec_set_int(rec, ER_LEFT_COL, left);
        jedit_invalidate(rec);
        if (editrec_int(rec, ER_HILITE_LEN)) editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    }
}

void jedit_autoformat_column(EditWindowRef *ref) {
    Word *rec = cursor_rec(ref);
    if (editrec_int(rec, ER_KIND_FLAGS) != 1 || !ide_options.auto_format) return;
    int line = cursor_line(rec);
    if (cursor_col(rec) != 0 || line < 0 || line >= cursor_count(rec)) return;
    Word *t = jedit_line_text(rec, line);
    if (ws_array_count(t) > 0 && ((char32_t *)ws_array_data(t))[0] == U' ')
        editrec_set_int(rec, ER_CURSOR_COL, 1);
}

// ---- Motions ----

// The visible line n visible lines from line (n < 0 upwards), stopping at the first or last
// visible line; *short_by gets the lines that could not be walked.
static int cursor_walk(const Word *rec, int line, int n, int *short_by = nullptr) {
    int count = cursor_count(rec);
    int step = n < 0 ? -1 : 1, left = n < 0 ? -n : n;
    while (left > 0) {
        int l = line + step;
        while (l >= 0 && l < count && cursor_folded(rec, l)) l += step;
        if (l < 0 || l >= count) break;
        line = l;
        left--;
    }
    if (short_by) *short_by = left;
    return line;
}

void jedit_cursor_up(EditWindowRef *ref) {
    Word *rec = cursor_rec(ref);
    jedit_set_cursor(ref, cursor_walk(rec, cursor_line(rec), -1), cursor_col(rec));
}

void jedit_cursor_down(EditWindowRef *ref, int append) {
    Word *rec = cursor_rec(ref);
    int line = cursor_line(rec);
    if (line < 0) {
        jedit_set_cursor(ref, editrec_int(rec, ER_TOP_LINE), cursor_col(rec));
        return;
    }
    int short_by;
    int next = cursor_walk(rec, line, 1, &short_by);
    if (short_by && append) jedit_append_blank_line(ref);
    else jedit_set_cursor(ref, next, cursor_col(rec));
}

void jedit_cursor_left(EditWindowRef *ref) {
    Word *rec = cursor_rec(ref);
    int col = cursor_col(rec);
    jedit_set_cursor(ref, cursor_line(rec), col > 0 ? col - 1 : 0);
}

void jedit_cursor_right(EditWindowRef *ref, int free) {
    Word *rec = cursor_rec(ref);
    int col = cursor_col(rec) + 1;
    if (!free) {
        jedit_measure_width(ref);
        rec = cursor_rec(ref);
        if (col > editrec_int(rec, ER_WIDEST)) col = editrec_int(rec, ER_WIDEST);
    }
    jedit_set_cursor(ref, cursor_line(rec), col);
}

// Scrolls and moves by view rows - 1 visible lines up (dir -1) or down (1); downwards the top
// line stays at most line count - view rows.
static void cursor_page(EditWindowRef *ref, int dir) {
    Word *rec = cursor_rec(ref);
    int rows = editrec_int(rec, ER_VIS_ROWS), n = (rows - 1) * dir;
    int top = cursor_walk(rec, editrec_int(rec, ER_TOP_LINE), n);
    if (dir > 0 && top > cursor_count(rec) - rows) top = cursor_count(rec) - rows;
    if (top < 0) top = 0;
    int line = cursor_walk(rec, cursor_line(rec), n);
    jedit_set_origin(ref, top, editrec_int(rec, ER_LEFT_COL));
    rec = cursor_rec(ref);
    if (editrec_int(rec, ER_HILITE_LEN)) editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    jedit_set_cursor(ref, line, cursor_col(rec));
}
void jedit_page_up(EditWindowRef *ref) { cursor_page(ref, -1); }
void jedit_page_down(EditWindowRef *ref) { cursor_page(ref, 1); }

void jedit_screen_left(EditWindowRef *ref) {
    Word *rec = cursor_rec(ref);
    int n = editrec_int(rec, ER_VIS_COLS) - 1;
    int left = editrec_int(rec, ER_LEFT_COL) - n, col = cursor_col(rec) - n;
    jedit_set_origin(ref, editrec_int(rec, ER_TOP_LINE), left < 0 ? 0 : left);
    jedit_set_cursor(ref, cursor_line(cursor_rec(ref)), col < 0 ? 0 : col);
}

void jedit_screen_right(EditWindowRef *ref) {
    jedit_measure_width(ref);
    Word *rec = cursor_rec(ref);
    int cols = editrec_int(rec, ER_VIS_COLS), widest = editrec_int(rec, ER_WIDEST);
    int limit = widest - cols < 0 ? 0 : widest - cols;
    int left = editrec_int(rec, ER_LEFT_COL) + cols - 1;
    int col = cursor_col(rec) + cols - 1;
    jedit_set_origin(ref, editrec_int(rec, ER_TOP_LINE), left < limit ? left : limit);
    if (col > widest - 1) col = widest - 1;
    jedit_set_cursor(ref, cursor_line(cursor_rec(ref)), col < 0 ? 0 : col);
}

void jedit_line_start(EditWindowRef *ref) { jedit_set_cursor(ref, cursor_line(cursor_rec(ref)), 0); }

void jedit_line_end(EditWindowRef *ref) {
    Word *rec = cursor_rec(ref);
    jedit_set_cursor(ref, cursor_line(rec), jedit_line_length(rec, cursor_line(rec)));
}

void jedit_text_start(EditWindowRef *ref) { jedit_set_cursor(ref, 0, 0); }

void jedit_text_end(EditWindowRef *ref) {
    Word *rec = cursor_rec(ref);
    int last = cursor_count(rec) - 1;
    if (last < 0) last = 0;
    jedit_set_cursor(ref, last, jedit_line_length(rec, last));
}

void jedit_goto_start(EditWindowRef *ref) {
    Word *rec = cursor_rec(ref);
    int line = editrec_int(rec, ER_START_LINE), last = cursor_count(rec) - 1;
    jedit_set_cursor(ref, line < last ? line : last, editrec_int(rec, ER_START_COL));
    jedit_autoformat_column(ref);
}

void jedit_enter_readonly(EditWindowRef *ref) {
    jedit_cursor_down(ref, 1);
    jedit_set_cursor(ref, cursor_line(cursor_rec(ref)), 0);
    jedit_autoformat_column(ref);
}

// ---- The provisional last line ----

void jedit_append_blank_line(EditWindowRef *ref) {
    Word *rec = cursor_rec(ref);
    if (editrec_int(rec, ER_READ_ONLY) || editrec_int(rec, ER_PROVISIONAL) ||
        jwm_kind_of_record(rec) == WINDOW_KIND_TRACER)
        return;
    int col = cursor_col(rec);
    jedit_set_cursor(ref, cursor_count(rec) - 1, col);
    jedit_open_line(ref, 1);
    jedit_set_cursor(ref, cursor_line(cursor_rec(ref)), col);
    jedit_set_modified(ref, 1, 1);
    editrec_set_int(cursor_rec(ref), ER_PROVISIONAL, 1);
}

void jedit_drop_blank_line(EditWindowRef *ref) {
    int last = cursor_count(cursor_rec(ref)) - 1;
    jedit_cut_lines(ref, last, 1);
    slot_release(&root_slot(OPEN_LINE_SLOT));
    undo_drop_newest(ref);
    Word *rec = cursor_rec(ref);
    if (cursor_line(rec) == last) editrec_set_int(rec, ER_CURSOR_LINE, last - 1);
    editrec_set_int(rec, ER_PROVISIONAL, 0);
    jedit_set_modified(ref, 1, 1);
}

// ---- Line references ----

void jedit_shift_refs(EditWindowRef *ref, int n) {
    Word *rec = cursor_rec(ref);
    int cur = cursor_line(rec);
    int32_t len = editrec_int(rec, ER_HILITE_LEN), start = editrec_int(rec, ER_HILITE_START);
    if (len != 0) {
        int lo = len > 0 ? start : start + len + 1, hi = len > 0 ? start + len - 1 : start;
        if (start >= cur) {
            editrec_set_int(rec, ER_HILITE_START, start + n);
        } else if (lo <= cur && cur <= hi) {
            editrec_set_int(rec, ER_HILITE_LEN, len > 0 ? len + n : len - n);
            editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
        }
    }
    int header = editrec_int(rec, ER_HEADER_OFFSET);
    if (header >= cur && header > 0) editrec_set_int(rec, ER_HEADER_OFFSET, header + n);
    editrec_set_int(rec, ER_NUMBER_WIDTH, jedit_number_width(cursor_count(rec)));
}

void jedit_cursor_after_delete(EditWindowRef *ref, int index, int n) {
    Word *rec = cursor_rec(ref);
    int c = cursor_line(rec);
    if (c >= index + n) c -= n;
    else if (c >= index) c = index;
    if (c > cursor_count(rec) - 1) c = cursor_count(rec) - 1;
    if (c < 0) c = 0;
    editrec_set_int(rec, ER_CURSOR_LINE, c);
}

// ---- Size ----

static int32_t size_rows = -1, size_cols = -1;

void jedit_size_forget() { size_rows = size_cols = -1; }

// A setting through the whole chain read as an integer; -1 when absent.
static int32_t cursor_setting(const char16_t *name) {
    const char16_t *v = config_get(name);
    if (!v) return -1;
    int64_t n = 0;
    bool any = false;
    for (; *v >= u'0' && *v <= u'9' && n < 100000; v++, any = true) n = n * 10 + (*v - u'0');
    return any ? (int32_t)n : -1;
}

void jedit_initial_size(EditWindowRef *ref, int fit) {
    if (size_rows < 0) {
        int32_t r = cursor_setting(u"edit_rows"), c = cursor_setting(u"edit_cols");
        size_rows = r >= 2 && r <= 1023 ? r : term_geometry.session_rows;
        size_cols = c >= 16 && c <= 1023 ? c : term_geometry.session_cols;
    }
    Word *rec = cursor_rec(ref);
    int rows = size_rows, cols = size_cols;
    if (fit) {
        jedit_measure_width(ref);
        rec = cursor_rec(ref);
        if (cursor_count(rec) < rows) rows = cursor_count(rec);
        int want = editrec_int(rec, ER_WIDEST) + jedit_gutter_width(rec) + 3;
        if (want < cols) cols = want;
        if (cols < jedit_name_length(rec) + 24) cols = jedit_name_length(rec) + 24;
    }
    editrec_set_int(rec, ER_REQ_ROWS, rows);
    editrec_set_int(rec, ER_REQ_COLS, cols);
}

// The window's form is placed by the trace forms; none here yet.
void jedit_apply_size(EditWindowRef *ref, int move, int repaint) {
    (void)move;
    Word *rec = cursor_rec(ref);
    jedit_invalidate(rec);
    editrec_set_int(rec, ER_VIS_ROWS, editrec_int(rec, ER_REQ_ROWS));
    editrec_set_int(rec, ER_VIS_COLS, editrec_int(rec, ER_REQ_COLS));
    if (editrec_int(rec, ER_HWND) == 0) jedit_scroll_to_cursor(ref, 0);
    int row = jwm_row_of_record(cursor_rec(ref));
    if (row >= 0) jwm_row_values(row)[WR_BORDER] = 1;
    if (repaint) jedit_invalidate(cursor_rec(ref));
}

void jedit_resize_step(EditWindowRef *ref, int code) {
    Word *rec = cursor_rec(ref);
    static const struct { int code, word, delta; } steps[] = {
        {-1015, ER_REQ_COLS, -1}, {-1014, ER_REQ_COLS, 1}, {-1013, ER_REQ_ROWS, 1},
        {-1012, ER_REQ_ROWS, -1}};
    for (const auto &s : steps)
        if (s.code == code) editrec_set_int(rec, s.word, editrec_int(rec, s.word) + s.delta);
    jedit_apply_size(ref, 1, 1);
}

void jedit_zoom(EditWindowRef *ref) {
    jedit_set_origin(ref, 0, 0);
    jedit_apply_size(ref, 1, 1);
}
