// Window views: buffer lines and window rows of the table's windows, and the line records of an
// editor's buffer.
//
// Routines: views_char32_text (char32 texts of simple arrays); line records (line_record_new,
// line_records_from_texts, line_texts_from_chain); folded lines (jedit_visible_offset,
// jedit_line_at_offset); buffer lines and window rows of a table window (jwm_line_to_row,
// jwm_row_to_line, jwm_window_to_buffer_line, jwm_window_to_buffer, jwm_next_visible_line; the
// session's row read from its own 22-word record); jwm_view_origin, jwm_buffer_to_window,
// jwm_invalidate_from, jwm_scroll_metrics, jwm_set_view_size, jwm_mark_user_sized,
// jwm_first_line_text, jwm_select_range, jwm_is_selection_start; the caret (jwm_place_caret with
// the caret repaint request jwm_caret_repaint and the session prompt's jwm_prompt_caret_hook),
// jwm_set_cursor_row; clicks (jwm_click_to_cursor, jwm_click_hwnd: the gutter as the first text
// column, a blank line appended below the last); jwm_line_length; jwm_paste_at (the drop target's
// paste).
#pragma once

#include <cstdint>

#include "editor/editrec.h"

// A new char32 vector holding the characters of the simple array v (a scalar gives one item).
Word *views_char32_text(Word v);
// A new LineRecord holding text (the caller's reference, which nothing else holds, passes to
// the record).
Word *line_record_new(Word text);
// One new LineRecord per item of the vector, each holding a char32 copy of its item (a simple
// scalar item becomes a one-item text); an empty vector gives one record holding it.
Word *line_records_from_texts(Word vec);
// The texts of a chain of LineRecords (linked through word 5), each made char32 when it is not.
Word *line_texts_from_chain(Word chain);

// The fold depth of a line of an editor's or tracer's record (0: visible).
int views_fold_depth(const Word *rec, int line);
// Visible lines between the top line and line (negative above the top line).
int jedit_visible_offset(const Word *rec, int line);
// The line shown in a row: the row-th unfolded line from the top line (the line count beyond).
int jedit_line_at_offset(const Word *rec, int row);

// For the window shown in hwnd (system error 91 when it is not a table window).
int jwm_line_to_row(int32_t hwnd, int line);
int jwm_row_to_line(int32_t hwnd, int row);
// The buffer line of a row, at most the last line.
int jwm_window_to_buffer_line(int32_t hwnd, int row);
int jwm_next_visible_line(int32_t hwnd, int line);
// A window cell (column, row) as a buffer column and line, the line at most the last; false
// when hwnd is not a table window. Editors and tracers count the gutter and skip folded lines.
bool jwm_window_to_buffer(int32_t hwnd, int column, int row, int *buffer_column, int *line);

// The first column, top line and last line (at least 0) shown in a table window; false for an
// hwnd not in the table.
bool jwm_view_origin(int32_t hwnd, int line, int *first_column, int *top_line, int *last_line);
// A buffer column and line of the row's window as a window column and row.
void jwm_buffer_to_window(int index, int column, int line, int *window_column, int *row);
// Repaints the row of a buffer line from a column to the right edge (the session's redraw flag
// set too).
void jwm_invalidate_from(EditWindowRef *ref, int line, int column);

// A table window's scroll bars: visible rows; the total (unfolded lines, at least top line +
// visible rows); unfolded lines above the top line; left column + 1; the visible text width;
// the horizontal range (the widest line, at least left column + text width).
struct JwmScrollMetrics {
    int rows, total, above, left, text_width, range;
};
bool jwm_scroll_metrics(int32_t hwnd, JwmScrollMetrics *out);
// The requested rows and columns stored and applied to the frame (repainted when the gutter
// lies below only one of the old and the new column counts).
void jwm_set_view_size(int32_t hwnd, int rows, int columns);
void jwm_mark_user_sized(int32_t hwnd);
// An editor's line 0 (the open text when line 0 is open), uncounted; 0 for other kinds.
Word jwm_first_line_text(int32_t hwnd);
// Text found by a search: the place in the current row's cursor fields and the range selected.
void jwm_select_range(EditWindowRef *ref, int line, int column, int end_line, int end_column);
// Whether the window's non-empty selection starts at the place (the session's line counted
// from the newest line).
bool jwm_is_selection_start(EditWindowRef *ref, int line, int column);

// ---- The caret and the cursor ----

// What the caret's placing repaints next: 1 the caret row from the caret column, 2 the whole
// caret row, 0 nothing (cleared by jwm_place_caret).
extern int jwm_caret_repaint;
// The caret cell of the session's open prompt (row, column in the session window); false when
// no prompt is open. Null until the session's input line provides it.
extern bool (*jwm_prompt_caret_hook)(int32_t *row, int32_t *column);
// The caret cell last placed (-1 before the first).
extern int32_t jwm_caret_row, jwm_caret_col;
// Places the caret of the current window; mode is the terminal cursor mode (insert mode + 1).
void jwm_place_caret(int mode);
// Moves the window's cursor to the buffer line and column and places the caret there.
void jwm_set_cursor_row(EditWindowRef *ref, int line, int column);
// A click on a window cell: a column inside the gutter counts as the first text column; below
// the last line a blank line is appended and the caret goes there.
void jwm_click_to_cursor(EditWindowRef *ref, int row, int column);
void jwm_click_hwnd(int32_t hwnd, int row, int column);

// The length of a line of the window shown in hwnd (an editor's open line with its open text),
// 0 beyond the last line; system error 91 when hwnd is no table window.
int64_t jwm_line_length(int32_t hwnd, int line);
// The drop target's paste: the window of hwnd made current, its cursor put at the line and
// column (below the last line: an editor's new blank line, a tracer's last line), PT run
// there and the dropped text in Rarg released; then the window current before comes back.
void jwm_paste_at(int32_t hwnd, int column, int line);
const int JWM_PT = -22;
