// Cursor motions of an edit or trace window over its lines (folded lines are skipped), the
// scroll rule that keeps the cursor visible, and the window's size. Every motion ends in
// jedit_set_cursor, the one routine that moves the cursor.
//
// Routines: jedit_set_cursor (tagging, the provisional last line, status posts 4/5 of
// EDIT_STATUS_MESSAGE), jedit_set_origin, the scroll rule scroll_origin_for,
// jedit_scroll_to_cursor, jedit_unfold_at, the motions over folded lines, paging, the AutoFormat
// column rule, the provisional line (jedit_append_blank_line, jedit_drop_blank_line),
// jedit_shift_refs, jedit_cursor_after_delete; the window size (jedit_initial_size from edit_rows
// and edit_cols read once, jedit_apply_size, jedit_resize_step, jedit_zoom).
#pragma once

#include <cstdint>

#include "editor/editrec.h"

const uint32_t EDIT_STATUS_MESSAGE = 2231;
// Set by a search that wrapped; the next cursor move posts status code 5 and clears it.
extern int32_t jedit_search_wrapped;

// Posts EDIT_STATUS_MESSAGE with code to the record's window: only for a record that is not the
// session's and has a window handle.
void jedit_post_status(const Word *rec, int64_t code);
void jedit_invalidate(const Word *rec);
// The summed width of the enabled gutter columns, text excluded (0 for the session).
int jedit_gutter_width(const Word *rec);
// The window column where the text's left column stands: the width of the gutter columns
// before the text (the strip after it moves nothing; 0 for the session).
int jedit_text_left(const Word *rec);

void jedit_set_cursor(EditWindowRef *ref, int line, int column);
void jedit_set_origin(EditWindowRef *ref, int top, int left);
void jedit_scroll_to_cursor(EditWindowRef *ref, int mode);
int scroll_origin_for(int origin, int position, int size, int total, int mode);
void jedit_unfold_at(EditWindowRef *ref, int line);
// The AutoFormat column rule: in a function window a cursor at column 0 of a line beginning
// with a blank goes to column 1.
void jedit_autoformat_column(EditWindowRef *ref);

void jedit_cursor_up(EditWindowRef *ref);
void jedit_cursor_down(EditWindowRef *ref, int append);
void jedit_cursor_left(EditWindowRef *ref);
void jedit_cursor_right(EditWindowRef *ref, int free);
void jedit_page_up(EditWindowRef *ref);
void jedit_page_down(EditWindowRef *ref);
void jedit_screen_left(EditWindowRef *ref);
void jedit_screen_right(EditWindowRef *ref);
void jedit_line_start(EditWindowRef *ref);
void jedit_line_end(EditWindowRef *ref);
void jedit_text_start(EditWindowRef *ref);
void jedit_text_end(EditWindowRef *ref);
void jedit_goto_start(EditWindowRef *ref);
void jedit_enter_readonly(EditWindowRef *ref);

void jedit_append_blank_line(EditWindowRef *ref);
void jedit_drop_blank_line(EditWindowRef *ref);
void jedit_shift_refs(EditWindowRef *ref, int n);
void jedit_cursor_after_delete(EditWindowRef *ref, int index, int n);

// Size: edit_rows and edit_cols are read once per process (jedit_size_forget reads them again).
void jedit_initial_size(EditWindowRef *ref, int fit);
void jedit_size_forget();
void jedit_apply_size(EditWindowRef *ref, int move, int repaint);
void jedit_resize_step(EditWindowRef *ref, int code);
void jedit_zoom(EditWindowRef *ref);
// The length of the edited object's name (0 without one).
int jedit_name_length(const Word *rec);
