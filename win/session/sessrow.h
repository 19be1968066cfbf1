// The session's row of the window manager's kind table: whether the session may become the
// current window (and the pending reset of the input line), leaving it, the name under the
// cursor, the word at a position and a line's text by row. The key commands (slot 1) are
// installed by session_keys_install.
//
// Routines: session_row_install (the row of WindowKindOps, from session_create); may the session
// become current (refused while an editor system function waits; session_reset_pending puts the
// cursor at the indent of an empty newest line); leaving (the open line committed); the name under
// the cursor selected; session_name_span (the word at a row and column, walking names with
// name_prefix_length); a line's text by row; session_store_cursor (the cursor written into the
// window row).
#pragma once

#include <cstdint>

#include "editor/editrec.h"
#include "memory/ws.h"

// Set by whoever wants the input line reset when the session next becomes current: the cursor
// goes to the indent of an empty newest line (slot 0 clears it).
extern bool session_reset_pending;

int session_row_can_activate(EditWindowRef *ref);
void session_row_leave(EditWindowRef *ref);
void session_row_select_name(EditWindowRef *ref);
// A new char32 vector (the caller's reference) with the name covering column of the line shown
// at row (counted from the top of the log), else the character there; 0 past the line's end.
Word session_row_word_at(EditWindowRef *ref, int column, int row);
// The same for the session's record.
Word session_word_at(Word *rec, int column, int row);
// The text of the line shown at row (uncounted), 0 outside the log or for an empty line.
Word session_row_line_at(EditWindowRef *ref, int row);

// The start and length of the name that covers column in text (names walked one after the
// other with every prefix kind allowed); false when the column holds no name.
bool session_name_span(const char32_t *text, Word n, Word column, Word *from, Word *length);
// Stores the cursor's screen row and its column less the left column in the session's window
// row (when the session has one).
void session_store_cursor(Word *rec);
// Puts the session's operations into row 0 of the kind table (once is enough; again is harmless).
void session_row_install();
