// What the remote link asks of the session: whether it can take a line now, a new ⎕PW, and
// the session log's lines.
//
// Routines: session_can_accept_input (the console: session_waiting_for_line), session_set_pw (⎕PW
// through its own checks), session_log_lines (the window's log, else the console session's: the
// lines the remote IDE was shown, fed by session_console_log_char and session_console_log_line,
// bounded by SESSION_CONSOLE_LOG_LINES and SESSION_CONSOLE_LOG_CHARS; session_console_log_reset).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// 1 while the console session waits for its next line (set by the console reader).
extern int32_t session_waiting_for_line;
// 1 when the session can take input now, else 0 (the arguments are for the window session; the
// console answers session_waiting_for_line).
int session_can_accept_input(int32_t window, int32_t flags);
// Assigns ⎕PW through the system variable's own checks (DOMAIN ERROR out of range). Uses Rarg:
// the caller keeps its registers.
void session_set_pw(int32_t pw);
// The last limit lines of the session log (-1: all of them), oldest first, into the slot as a
// nested vector of character vectors (none: an empty vector of the empty text's prototype):
// the session window's log, else the console session's.
void session_log_lines(Word *slot, int64_t limit);

// The console session's log, for the program without a session window: the lines the remote
// IDE was shown (echoed input, output), at most SESSION_CONSOLE_LOG_LINES lines and
// SESSION_CONSOLE_LOG_CHARS characters, the oldest going first. A character of output (a line
// end, 10, closes the open line); an echoed input line, which replaces the open line (a ⍞
// prompt is part of the line it echoes). Both do nothing while a session window keeps the log.
const size_t SESSION_CONSOLE_LOG_LINES = 10000, SESSION_CONSOLE_LOG_CHARS = 1u << 20;
void session_console_log_char(char32_t c);
void session_console_log_line(const char32_t *chars, int64_t n);
// Empties the console session's log (the tests' reset).
void session_console_log_reset();
