// The session's stand-ins for a console program: the streams, the line reader with its
// system commands (syscmd_run_line) and end of input, and the error display.
//
// Streams: results go to the result stream (standard error when standard output and standard
// error are the same file, else standard output); prompts, messages and error reports go to
// standard error. Each stream is flushed before the other is written, so what a reader of
// both sees keeps its order. A failed write on standard error ends the process: exit code 2
// within an error report, else 1.
//
// Lines come from the input channel (session/console.h): the prompt's six blanks stand in
// term_line; lines of blanks prompt again; a line with a quote left open is answered "open quote
// error" and, at a terminal, comes back for correction. ⍞ continues the line that output left in
// term_line. Script mode writes no prompt.
//
// Routines: the writers of the result stream (session_write_result and session_write_error, both
// also to the remote IDE; session_write_local for the prompt and echoed reports), session_file_load
// (the session file that SESSION_FILE names, read into ⎕SE at start). The line reading and the
// error display declared here live in session/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern FILE *session_result;   // the result stream
extern int session_exiting;    // the interpreter is ending: the next read ends the process
extern int session_redirected; // standard input is not a terminal

// Chooses the result stream and makes standard error unbuffered unless it is the result
// stream.
void session_streams_init();
// Results go through the terminal layer's current stream (tt_put_char), the result stream with
// the stream writer: started 0 while the program starts (a failed write ends it with exit code
// 1), 1 afterwards (the internal output-failure error).
void session_output_open(int started);
// The window program's session window shows results, reports and prompts (its log takes them):
// session_window_streams routes them there, before the session is made.
bool session_in_window();
void session_window_streams();
// Writes n bytes of UTF-8 to the result stream / to standard error (in_report: within an
// error report).
void session_write_result(const char *text, size_t n);
void session_write_error(const char *text, size_t n, int in_report);
// As session_write_error, without passing the text to the remote IDE: the prompt, which the
// IDE shows itself, and reports that reach it by a route of their own.
void session_write_local(const char *text, size_t n, int in_report);
// The same for a NUL-terminated text on standard error, outside error reports.
void session_write_error_text(const char *text);
// Loads the session file that the setting SESSION_FILE names into ⎕SE; nothing is reported
// when the setting is unset or the file cannot be loaded.
void session_file_load();
// Flushes both streams.
void session_flush();

const int SESSION_PROMPT_WIDTH = 6;  // the six blanks of the immediate-execution prompt

// Reads the next line: 0 when its TokenLine is in the current-line register under an FnFrame
// of subtype 4 pushed for it (the caller pops the frame), 1 at end of input. Evaluated input
// (quad_input) prompts "⎕:" on a line of its own; continuing skips the prompt. System
// commands run here. INPUT INTERRUPT ("aplio" 241) for a line over 2048 characters.
int session_read_line(int quad_input, int continuing);
// The same reading and system commands without the frame and the tokeniser: the line's text
// as a char32 vector in Rarg (answers 1), or 0 at end of input. With back_after_command a
// system command that ran answers 2 (nothing to run) instead of prompting again, so that the
// caller passes its idle point before the next prompt.
int session_read_text_rarg(int quad_input, int continuing, int back_after_command = 0);
// One read through the input channel (check_commands: a ")" line is a system command, a "]"
// line a user command): READ_LINE with the line's text as a char32 vector in Rarg, READ_COMMAND
// with the command in term_line, READ_END at end of input, READ_EMPTY for a line of blanks,
// READ_AGAIN when nothing was read.
enum ReadAnswer { READ_LINE = 0, READ_COMMAND = 1, READ_END = 2, READ_EMPTY = 3, READ_AGAIN = 4 };
int read_input_line(int check_commands);
// 1 while read_input_line runs: an error raised there belongs to no statement.
extern int session_reading;
// 1 while a ⍞ read waits for its line: the session window's input line starts where ⍞'s
// output left it (column 0 after none), not at the immediate-execution indent.
extern int session_quote_quad_read;
// Rewrites the user command in term_line ("]tool args") into a call of ⎕SE.Wexa with the text
// after the "]" quoted (⎕THIS as its left argument when it takes one). VALUE ERROR without
// ⎕SE.Wexa, SYNTAX ERROR when it is no function; an operator, or a function taking no right
// argument, leaves the line alone. INPUT INTERRUPT ("aplio" 148) when the call would be too long.
void user_command_rewrite();
// Writes a diagnostic line ("open quote error") in its canonical form through the channel's
// writer, unless the program is a quiet runtime.
void session_write_diagnostic(const char *text);
// Whether a quote of the line is left open (a comment ends the search).
bool session_open_quote(const char32_t *line, int64_t n);
// End of input: the quiet switch goes on; script mode ends the program with the stored exit
// code; otherwise EOF INTERRUPT ("iofun" 973), and the next read ends it with exit code 2.
[[noreturn]] void input_eof();
// The error display: the message of error n on standard error. Ends the process when the
// interpreter is exiting, or input is redirected and the quiet switch is on.
void session_show_error(uint32_t n);
