// Window views: buffer lines to window rows and back for the table's windows (the session
// counts its log from the bottom, editors and tracers skip folded lines), and the line records
// an editor's buffer is made of.
#include "editor/views.h"

#include <cstdint>
#include <algorithm>
#include <climits>
#include <cstring>

#include "editor/cursor.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "host/draw/gdi.h"
#include "names/external/term.h"
#include "session/logring.h"
#include "session/selection.h"
#include "session/winhelp.h"
#include "memory/pockutil.h"

// ---- Line records ----

Word *line_record_new(Word text) {
    // The text waits in a root with the caller's reference while the record is made: the
    // allocation may move it.
    LocalRoot held;
    roots_link(&held, text);
    Word *p = ws_alloc_words(LINE_RECORD_WORDS);
    text = held.value;
    roots_unlink(&held);
    memset(p + 1, 0, (LINE_RECORD_WORDS - 1) * sizeof(Word));
    p[1] = 1;
    p[2] = LINE_RECORD_TYPE;
    p[LR_FOUR] = 4;
    p[LR_TEXT] = text;  // the caller's reference becomes the record's
    // A line's text keeps its char32 type: compaction never squeezes it.
    Word *t = ws_is_block(text) ? ws_ptr(text) : nullptr;
    if (t && ws_kind(t) == BK_SIMPLE && ws_elem_type(t) == ET_CHAR32) t[2] |= TF_KEEP_TYPE;
    return p;
}

Word *views_char32_text(Word v) {
    LocalRoot held;
    ws_add_ref(v);
    roots_link(&held, v);
    pk_convert_copy(&held.value, ET_CHAR32);
    Word *text = ws_ptr(held.value);
    if (ws_rank(text) != 1) {
        Word n = ws_array_count(text);
        Word *vec = ws_alloc_array(ET_CHAR32, 1, n);
        text = ws_ptr(held.value);
        memcpy(ws_array_data(vec), ws_array_data(text), (size_t)n * sizeof(char32_t));
        slot_release(&held.value);
        held.value = ws_word(vec);
    }
    Word result = held.value;
    roots_unlink(&held);
    return ws_ptr(result);
}

Word *line_records_from_texts(Word vec) {
    LocalRoot src, out;
    ws_add_ref(vec);
    roots_link(&src, vec);
    Word *v = ws_ptr(vec);
    Word n = ws_array_count(v);
    bool nested = ws_kind(v) == BK_NESTED || (ws_kind(v) == BK_SIMPLE && ws_elem_type(v) == ET_POINTER);
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n == 0 ? 1 : n)));
    // Empty items until each is made: the records' allocations walk what the root holds.
    memset(ws_array_data(ws_ptr(out.value)), 0, (size_t)(n == 0 ? 1 : n) * sizeof(Word));
    if (n == 0) {
        ws_add_ref(src.value);
        Word *rec = line_record_new(src.value);
        ws_array_data(ws_ptr(out.value))[0] = ws_word(rec);
    }
    for (Word i = 0; i < n; i++) {
        // An item of a nested vector is a text; an item of a simple one is a character.
        LocalRoot item;
        roots_link(&item);
        if (nested) {
            item.value = ws_array_data(ws_ptr(src.value))[i];
            ws_add_ref(item.value);
        } else {
            pk_item_scalar(&item.value, ws_ptr(src.value), i);
        }
        Word *text = views_char32_text(item.value);
        slot_release(&item.value);
        roots_unlink(&item);
        Word *rec = line_record_new(ws_word(text));  // the text's reference becomes the record's
        ws_array_data(ws_ptr(out.value))[i] = ws_word(rec);
    }
    slot_release(&src.value);
    Word result = out.value;
    roots_unlink(&out);
    roots_unlink(&src);
    return ws_ptr(result);
}

Word *line_texts_from_chain(Word chain) {
    Word n = 0;
    for (Word r = chain; r; r = ws_ptr(r)[LR_NEXT]) n++;
    LocalRoot cur, out;
    ws_add_ref(chain);
    roots_link(&cur, chain);
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word i = 0; i < n; i++) {
        Word text = ws_ptr(cur.value)[LR_TEXT];
        Word *t = ws_elem_type(ws_ptr(text)) == ET_CHAR32 ? (ws_add_ref(text), ws_ptr(text))
                                                         : views_char32_text(text);
        ws_array_data(ws_ptr(out.value))[i] = ws_word(t);
        Word next = ws_ptr(cur.value)[LR_NEXT];
        ws_add_ref(next);
        slot_release(&cur.value);
        cur.value = next;
    }
    slot_release(&cur.value);
    Word result = out.value;
    roots_unlink(&out);
    roots_unlink(&cur);
    return ws_ptr(result);
}

// ---- Folded lines ----

static Word *views_line_vector(const Word *rec) { return ws_array_data(ws_ptr(rec[ER_LINES])); }

int views_fold_depth(const Word *rec, int line) {
    Word lr = views_line_vector(rec)[line];
    return lr ? (int)(ws_ptr(lr)[LR_FLAGS] & 0xFF) : 0;
}

int jedit_visible_offset(const Word *rec, int line) {
    int top = editrec_int(rec, ER_TOP_LINE), count = editrec_int(rec, ER_LINE_COUNT);
    int lo = line < top ? line : top, hi = line < top ? top : line;
    int n = 0;
    for (int l = lo; l < hi; l++) n += l >= count || views_fold_depth(rec, l) == 0;
    return line < top ? -n : n;
}

int jedit_line_at_offset(const Word *rec, int row) {
    int count = editrec_int(rec, ER_LINE_COUNT);
    int line = editrec_int(rec, ER_TOP_LINE);
    while (line < count && views_fold_depth(rec, line) != 0) line++;
    for (int k = 0; k < row && line < count; k++) {
        line++;
        while (line < count && views_fold_depth(rec, line) != 0) line++;
    }
    return line;
}

// ---- Coordinates of a table window ----

// The record of the window shown in hwnd, with its kind; system error 91 when it is not a
// table window.
static Word *views_record(int32_t hwnd, int *kind) {
    int row = jwm_index_of_hwnd(hwnd);
    *kind = jwm_window_kind(row);
    Word rec = ws_array_data(ws_ptr(jwm_table()[WT_REFS]))[WT_REFS_PER_ROW * row];
    if (!rec) jwm_bad_row(row);
    return ws_ptr(rec);
}

// What a session row shows: its lines, the scroll offset, its rows and the first column. The
// session's own record (22 words) keeps them in its fields; a stand-in EditRecord bound to row 0
// keeps them in the editor's.
struct ViewsSession {
    int count, scroll, rows, left;
};
static ViewsSession views_session(const Word *rec) {
    if (rec == session_record())
        return {srec_int(rec, SR_LINE_COUNT), srec_int(rec, SR_SCROLL), session_rows, srec_int(rec, SR_LEFT_COL)};
    return {editrec_int(rec, ER_LINE_COUNT), editrec_int(rec, ER_TOP_LINE), editrec_int(rec, ER_VIS_ROWS),
            editrec_int(rec, ER_LEFT_COL)};
}

// The session counts its log from the bottom: its lines, the lines scrolled up and its rows.
static int views_session_base(const Word *rec) {
    ViewsSession v = views_session(rec);
    return v.count - v.scroll - v.rows;
}

// The last line of a row's buffer (0 when it is empty).
static int views_last_line(const Word *rec, int kind) {
    int last = (kind == WINDOW_KIND_SESSION ? views_session(rec).count : editrec_int(rec, ER_LINE_COUNT)) - 1;
    return last < 0 ? 0 : last;
}

int jwm_line_to_row(int32_t hwnd, int line) {
    int kind;
    Word *rec = views_record(hwnd, &kind);
    if (kind == WINDOW_KIND_SESSION) return line - views_session_base(rec);
    return jedit_visible_offset(rec, line);
}

int jwm_row_to_line(int32_t hwnd, int row) {
    int kind;
    Word *rec = views_record(hwnd, &kind);
    if (kind == WINDOW_KIND_SESSION) return row + views_session_base(rec);
    return jedit_line_at_offset(rec, row);
}

int jwm_window_to_buffer_line(int32_t hwnd, int row) {
    int kind;
    Word *rec = views_record(hwnd, &kind);
    int last = views_last_line(rec, kind);
    int line = kind == WINDOW_KIND_SESSION ? row + views_session_base(rec)
                                           : jedit_line_at_offset(rec, row);
    return line > last ? last : line;
}

bool jwm_window_to_buffer(int32_t hwnd, int column, int row, int *buffer_column, int *line) {
    int index = jwm_index_of_hwnd(hwnd);
    if (index < 0) return false;
    *line = jwm_window_to_buffer_line(hwnd, row);
    Word *rec = ws_ptr(jwm_record_word(index));
    int shift = jwm_window_kind(index) == WINDOW_KIND_SESSION ? views_session(rec).left
                                                              : editrec_int(rec, ER_LEFT_COL) - jedit_text_left(rec);
    *buffer_column = column + shift;
    return true;
}

int jwm_next_visible_line(int32_t hwnd, int line) {
    int kind;
    Word *rec = views_record(hwnd, &kind);
    if (kind == WINDOW_KIND_SESSION) return line + 1;
    if (line < 0) return editrec_int(rec, ER_TOP_LINE);
    int count = editrec_int(rec, ER_LINE_COUNT);
    for (int l = line + 1; l < count; l++)
        if (views_fold_depth(rec, l) == 0) return l;
    return count;
}

bool jwm_view_origin(int32_t hwnd, int line, int *first_column, int *top_line, int *last_line) {
    (void)line;  // every line of a window starts at the same column
    int index = jwm_index_of_hwnd(hwnd);
    if (index < 0) return false;
    int kind = jwm_window_kind(index);
    Word *rec = ws_ptr(jwm_record_word(index));
    if (kind == WINDOW_KIND_SESSION) {
        *first_column = views_session(rec).left;
        *top_line = views_session_base(rec);
    } else {
        *first_column = editrec_int(rec, ER_LEFT_COL) - jedit_text_left(rec);
        *top_line = editrec_int(rec, ER_TOP_LINE);
    }
    *last_line = views_last_line(rec, kind);
    return true;
}

void jwm_buffer_to_window(int index, int column, int line, int *window_column, int *row) {
    int kind = jwm_window_kind(index);
    Word *rec = ws_ptr(jwm_record_word(index));
    if (kind == WINDOW_KIND_SESSION) {
        *window_column = column - views_session(rec).left;
        *row = line - views_session_base(rec);
    } else {
        *window_column = column + jedit_text_left(rec) - editrec_int(rec, ER_LEFT_COL);
        *row = jedit_visible_offset(rec, line);
    }
}

static int views_cell_width() { return text_cell_metrics.cell_width > 0 ? text_cell_metrics.cell_width : 8; }
static int views_line_height() { return text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16; }

void jwm_invalidate_from(EditWindowRef *ref, int line, int column) {
    Word *rec = editref_record(ref);
    int index = jwm_row_of_record(rec);
    if (index < 0) return;
    int32_t hwnd = jwm_row_values(index)[WR_HWND];
    int window_column, row;
    jwm_buffer_to_window(index, column, line, &window_column, &row);
    if (jwm_window_kind(index) == WINDOW_KIND_SESSION && rec == session_record()) srec_set(rec, SR_REDRAW, 1);
    if (!hwnd) return;
    int left = window_column > 0 ? window_column * views_cell_width() : 0;
    QwRect r{left, row * views_line_height(), INT32_MAX / 2, (row + 1) * views_line_height()};
    qw_invalidate_rect((QwHwnd)(uint32_t)hwnd, &r, false);
}

bool jwm_scroll_metrics(int32_t hwnd, JwmScrollMetrics *out) {
    int index = jwm_index_of_hwnd(hwnd);
    if (index < 0) return false;
    Word *rec = ws_ptr(jwm_record_word(index));
    if (jwm_window_kind(index) == WINDOW_KIND_SESSION) {
        ViewsSession v = views_session(rec);
        int top = views_session_base(rec);
        int widest = rec == session_record() ? (int)session_widest_line(rec, 0) : editrec_int(rec, ER_WIDEST);
        *out = {v.rows, std::max(v.count, top + v.rows), top, v.left + 1, session_cols,
                std::max(widest, v.left + session_cols)};
        return true;
    }
    int count = editrec_int(rec, ER_LINE_COUNT), top = editrec_int(rec, ER_TOP_LINE);
    int unfolded = 0, above = 0;
    for (int l = 0; l < count; l++)
        if (views_fold_depth(rec, l) == 0) unfolded++, above += l < top;
    int rows = editrec_int(rec, ER_VIS_ROWS), left = editrec_int(rec, ER_LEFT_COL);
    int text = editrec_int(rec, ER_VIS_COLS) - jedit_gutter_width(rec);
    *out = {rows, std::max(unfolded, top + rows), above, left + 1, text,
            std::max(editrec_int(rec, ER_WIDEST), left + text)};
    return true;
}

// Runs op on the record of a table window's row (held for the call); false when hwnd is none.
template <class Op> static bool views_with_window(int32_t hwnd, Op op) {
    int index = jwm_index_of_hwnd(hwnd);
    if (index < 0) return false;
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, index);
    op(&ref, jwm_window_kind(index));
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return true;
}

void jwm_set_view_size(int32_t hwnd, int rows, int columns) {
    views_with_window(hwnd, [&](EditWindowRef *ref, int kind) {
        if (kind == WINDOW_KIND_SESSION) return;
        Word *rec = editref_record(ref);
        int old = editrec_int(rec, ER_REQ_COLS), gutter = jedit_gutter_width(rec);
        editrec_set_int(rec, ER_REQ_ROWS, rows);
        editrec_set_int(rec, ER_REQ_COLS, columns);
        jedit_apply_size(ref, 1, (gutter < old) != (gutter < columns));
    });
}

void jwm_mark_user_sized(int32_t hwnd) {
    views_with_window(hwnd, [](EditWindowRef *ref, int kind) {
        if (kind != WINDOW_KIND_SESSION) editrec_set_int(editref_record(ref), ER_USER_SIZED, 1);
    });
}

Word jwm_first_line_text(int32_t hwnd) {
    int index = jwm_index_of_hwnd(hwnd);
    if (index < 0 || jwm_window_kind(index) != WINDOW_KIND_EDITOR) return 0;
    Word *rec = ws_ptr(jwm_record_word(index));
    if (editrec_int(rec, ER_LINE_COUNT) <= 0) return 0;
    return ws_word(jedit_line_text(rec, 0));
}

void jwm_select_range(EditWindowRef *ref, int line, int column, int end_line, int end_column) {
    Word *rec = editref_record(ref);
    int index = jwm_row_of_record(rec);
    if (index < 0) return;
    bool session = jwm_window_kind(index) == WINDOW_KIND_SESSION;
    int gutter = session ? 0 : jedit_text_left(rec);
    if (jwm_state.current >= 0 && jwm_state.current < jwm_state.count) {
        int32_t *v = jwm_row_values(jwm_state.current);
        v[WR_CURSOR_ROW] = line;
        v[WR_CURSOR_COL] = column + gutter;
    }
    if (int32_t hwnd = jwm_row_values(index)[WR_HWND])
        sel_set((QwHwnd)(uint32_t)hwnd, line, column, end_line, end_column, 0, true);
}

bool jwm_is_selection_start(EditWindowRef *ref, int line, int column) {
    Word *rec = editref_record(ref);
    int index = jwm_row_of_record(rec);
    if (index < 0) return false;
    int32_t hwnd = jwm_row_values(index)[WR_HWND];
    const TextSelection *sel = hwnd ? sel_get((QwHwnd)(uint32_t)hwnd) : nullptr;
    if (!sel || sel_empty(sel)) return false;
    // The session's selection counts its lines from the top of the log, the line here from the
    // newest line.
    if (jwm_window_kind(index) == WINDOW_KIND_SESSION) line = views_session(rec).count - 1 - line;
    return sel->start_line == line && sel->start_col == column;
}

// ---- The caret and the cursor ----

int jwm_caret_repaint;
bool (*jwm_prompt_caret_hook)(int32_t *row, int32_t *column);
int32_t jwm_caret_row = -1, jwm_caret_col = -1;

void jwm_place_caret(int mode) {
    if (!jwm_table() || jwm_state.current < 0 || jwm_state.current >= jwm_state.count) return;
    const int32_t *v = jwm_row_values(jwm_state.current);
    int32_t row = v[WR_CURSOR_ROW] + v[WR_BORDER], col = v[WR_CURSOR_COL] + v[WR_BORDER];
    if (jwm_state.prompt && jwm_prompt_caret_hook) jwm_prompt_caret_hook(&row, &col);
    if (jedit_ide_mode == 2) term_set_cursor_mode(mode);  // the GUI's caret is qwin's own
    jwm_caret_row = row;
    jwm_caret_col = col;
    int32_t hwnd = v[WR_HWND];
    if (jwm_caret_repaint && hwnd) {
        int32_t width = text_cell_metrics.cell_width > 0 ? text_cell_metrics.cell_width : 8;
        int32_t height = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
        int32_t left = jwm_caret_repaint == 1 && col > 0 ? (col - 1) * width : 0;
        QwRect r{left, row * height, INT32_MAX / 2, (row + 1) * height};
        qw_invalidate_rect((QwHwnd)(uint32_t)hwnd, &r, false);
    }
    jwm_caret_repaint = 0;
}

void jwm_set_cursor_row(EditWindowRef *ref, int line, int column) {
    jedit_set_cursor(ref, line, column);
    Word *rec = editref_record(ref);
    int row = jwm_row_of_record(rec);
    if (row >= 0) {
        int32_t *v = jwm_row_values(row);
        v[WR_CURSOR_ROW] = jedit_visible_offset(rec, editrec_int(rec, ER_CURSOR_LINE));
        v[WR_CURSOR_COL] = editrec_int(rec, ER_CURSOR_COL) + jedit_text_left(rec) - editrec_int(rec, ER_LEFT_COL);
    }
    jwm_place_caret(jwm_state.insert_mode + 1);
}

void jwm_click_to_cursor(EditWindowRef *ref, int row, int column) {
    Word *rec = editref_record(ref);
    int gutter = jedit_text_left(rec);
    int text_col = (column < gutter ? gutter : column) - gutter + editrec_int(rec, ER_LEFT_COL);
    int line = jedit_line_at_offset(rec, row < 0 ? 0 : row);
    if (line < editrec_int(rec, ER_LINE_COUNT)) {
        jwm_set_cursor_row(ref, line, text_col);
        return;
    }
    jedit_append_blank_line(ref);
    rec = editref_record(ref);
    jwm_set_cursor_row(ref, editrec_int(rec, ER_CURSOR_LINE), editrec_int(rec, ER_CURSOR_COL));
}

void jwm_click_hwnd(int32_t hwnd, int row, int column) {
    int index = jwm_index_of_hwnd(hwnd);
    jwm_window_kind(index);  // system error 91 when hwnd is not a table window
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, index);
    jwm_click_to_cursor(&ref, row, column);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

// ---- Lengths and the drop target's paste ----

int64_t jwm_line_length(int32_t hwnd, int line) {
    int index = jwm_index_of_hwnd(hwnd);
    int kind = jwm_window_kind(index);
    return jwm_with_ref(index, [&](EditWindowRef *r) {
        Word text = WindowKindOps[kind].line_at(r, line);
        return text ? (int64_t)ws_array_count(ws_ptr(text)) : (int64_t)0;
    });
}

void jwm_paste_at(int32_t hwnd, int column, int line) {
    int index = jwm_index_of_hwnd(hwnd);
    int kind = jwm_window_kind(index);  // system error 91 when hwnd is not a table window
    int32_t before = jwm_focus_changed(hwnd);
    jwm_with_ref(jwm_index_of_hwnd(hwnd), [&](EditWindowRef *r) {
        // Below the last line: an editor gets a blank line there, a tracer takes the last.
        int count = kind == WINDOW_KIND_SESSION ? INT_MAX : editrec_int(editref_record(r), ER_LINE_COUNT);
        if (line >= count && kind == WINDOW_KIND_EDITOR) {
            jedit_append_blank_line(r);
            line = editrec_int(editref_record(r), ER_CURSOR_LINE), column = 0;
        } else if (line >= count) {
            line = count > 0 ? count - 1 : 0;
        }
        jwm_set_cursor_row(r, line, column);
        Word out = 0;
        return WindowKindOps[kind].command(r, JWM_PT, &out);
    });
    jwm_place_caret(jwm_state.insert_mode + 1);
    slot_release(&Rarg());  // the dropped text
    jwm_focus_changed(before);
}
