// The session's input line as a single open line: the char32 text in RootTable slot 32 and the
// session's input state in slot 33 (the LineEditState of session/logring.h: line index, left
// and right column of the input area, scroll offset, cursor column, untouched flag and the
// colour classes while untouched and after). Cursor and word moves, deletes, blanks, the cut
// buffer, screen-wide scrolling, typing under insert or replace, RT, and the visible row.
//
// The line never grows past SESSION_LINE_MAX characters and the cursor stays in 0..2048: what
// would pass them beeps and changes nothing.
//
// Routines: session_line_command (moves, IS, DB, DI, II, CT, PT through the cut buffer, LS, RS,
// typing), session_line_put, session_line_set_cursor, session_line_replace (RT),
// session_line_visible, session_line_class. The line is never longer than 2048 characters.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

const int SESSION_LINE_MAX = 2048;

// A key code or a character (above 0) on the input line: the new cursor column. The session's
// heap (2) is current during the call.
int session_line_command(EditWindowRef *ref, int code, int margin);
// Where a move of the open line's cursor would go, the cursor left where it is: RW, LW, end and
// start of line, RC and LC (their codes); -1 for any other code.
int session_line_move(int code);
// RT: 0 when the match at the cursor was replaced, 1 when not.
int session_line_replace(EditWindowRef *ref);
void session_line_set_cursor(int column, int margin);
// Types code (DP: a blank) at column: the new column, or column after a beep.
int session_line_put(int column, int code);

// The visible part of the input line: count characters from column offset + first, blanks
// after its end, with the colours of its class.
struct SessionVisibleRow {
    uint8_t foreground[3], background[3];
    int32_t count;
    char32_t chars[SESSION_LINE_MAX];
};
const SessionVisibleRow *session_line_visible(int first, int count, int32_t *offset_out);
// The class session_line_visible paints with: 255 while a search prompt is open (prompt state
// 2), the untouched class while the line is untouched, else the normal class.
int session_line_class();
