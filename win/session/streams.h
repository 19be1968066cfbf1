// The session's stream services: which standard streams the session shows, and the log's lines
// as text and as APL values for the Session object, the selection and the remote IDE.
//
// Routines: the stream routing (session_stream_setup, SessionStreamShown, session_owns_stream);
// session_has_lines, session_lines_this_run, session_line_chars, session_line_length,
// session_log_value; session_row_render (SessionRowRender); session_lines_to_colour;
// session_match_at_cursor (0 until the editors' context analysis); session_stream_sync;
// session_reveal_for_stream (SessionStreamRevealed); session_flush_output; session_word_at_cursor;
// session_cursor_name_text and session_delete_items (the name in RootTable slot 26);
// session_term_set_cursor.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Whether output to each standard stream (0-2) is shown in the session; stream 0 never is.
extern bool SessionStreamShown[3];
// The start-up switches that force the session's use of a stream, and the output level.
struct SessionStreamSwitches {
    bool force_in, force_out, force_err;
    int32_t output_level;
};
extern SessionStreamSwitches session_stream_switches;

// Decides the routing for the start-up session mode (1 session, 2 console with session;
// anything else system error 90). Answers 0 when the session is given up, else 1.
int session_stream_setup(int32_t mode);
// 0 when the stream is not shown in the session; else 1, or 2 while the redraw flag is set.
int session_owns_stream(int32_t stream);
// When the current output stream is shown in the session: the current line kept in view, the
// cursor stored and placed, standard error flushed.
void session_stream_sync();
// The first write to a stream shown in the session shows the session window (registers 1-10
// kept); embedded, nothing while the state indicator is empty.
void session_reveal_for_stream(int32_t stream);
// Whether each stream has revealed the session window already.
extern bool SessionStreamRevealed[3];
// When the session's output hook is installed, the newest line's row is repainted at once.
void session_flush_output();
int session_has_lines();
// The lines newer than the first line of this run (flag 0x10): those written and typed in it.
int64_t session_lines_this_run();
// The completion context of the current line when its text was edited (the open text while it
// is open): the request flags of the text before the cursor (ac_syscmd_context, given flags),
// with the word to complete (ac_line_context) as a new char32 vector in *out (the old value
// released). 0, out untouched, when the line has no edited change or nothing before the cursor.
int32_t session_match_at_cursor(Word *out, int32_t flags);
// Characters from..to-1 of the line at row (from the top of the log) into buffer (when not
// null); answers how many there were.
int64_t session_line_chars(int64_t row, char32_t *buffer, int64_t from, int64_t to);
int64_t session_line_length(int64_t row);
// For the editor's name finder: the word at the cursor (the open line's cursor, one to the left
// past column 0; a new char32 vector, the caller's, 0 when there is none), the cursor column, the
// current line's row from the top of the log, and "⎕SE" (a new char16 vector) as the space.
// Answers 0 without a session.
int session_word_at_cursor(Word *word, int32_t *column, int64_t *row, Word *space);
// The name the last name-under-cursor search found (at most 255 characters), or null.
const char32_t *session_cursor_name_text();
// The IDE's Delete command: the name under the cursor erased after a Yes (a label is kept).
// Answers its name class, 0 when no name was found.
int session_delete_items();
// The open line committed, the terminal's cursor recorded and the session's cursor placed.
void session_term_set_cursor(int32_t row, int32_t column);
// The texts of the newest n lines (all for -1 or n at least the count), oldest first, each a
// private copy; with no session an empty vector whose prototype is ''.
Word *session_log_value(int64_t n);

// One painted row: the row's colour code (249 changed, 250 plain; the colour tables come with
// the colour schemes), the characters (blank padded) and a colour code per character.
const int ROW_RENDER_MAX = 2048;
struct SessionRowRender {
    int32_t row_code;
    int32_t count;
    char32_t chars[ROW_RENDER_MAX];
    uint8_t codes[ROW_RENDER_MAX];
};
// Renders count cells of a screen row from the first column (after the left column): null for
// an empty log; a row outside the log is blanks with code 250.
SessionRowRender *session_row_render(int32_t screen_row, int32_t first_column, int32_t count);
// The records of the lines among count lines from row first (from the top of the log) that need
// colouring, as a nested vector in *out: the current line and every changed line whose second
// flag byte lacks 0x10 (the changed-line record of a changed line, else the log line; an open
// line's record takes the open text). Answers how many; 0 at once while a context frame of
// subtype 3 is on the state indicator.
int64_t session_lines_to_colour(Word *out, int64_t first, int64_t count);
