// The session's stand-ins for a console program: the streams, the line reader with its
// system commands (syscmd_run_line) and end of input, and the error display.
//
// Streams: results go to the result stream (standard error when standard output and standard
// error are the same file, else standard output); prompts, messages and error reports go to
// standard error. Each stream is flushed before the other is written, so what a reader of
// both sees keeps its order. A failed write on standard error ends the process: exit code 2
// within an error report, else 1.
//
// Lines: one UTF-8 line a read (invalid bytes become U+FFFD; CR, LF or CR LF end it; a tab
// goes to the next multiple of 8 counting the prompt's six columns; lines of blanks are
// skipped). A line of more than 2048 characters raises INPUT INTERRUPT. Script mode writes
// no prompt.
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
// Writes n bytes of UTF-8 to the result stream / to standard error (in_report: within an
// error report).
void session_write_result(const char *text, size_t n);
void session_write_error(const char *text, size_t n, int in_report);
// The same for a NUL-terminated text on standard error, outside error reports.
void session_write_error_text(const char *text);
// Flushes both streams.
void session_flush();

const int SESSION_PROMPT_WIDTH = 6;  // the six blanks of the immediate-execution prompt

// Reads the next line: 0 when its TokenLine is in the current-line register under an FnFrame
// of subtype 4 pushed for it (the caller pops the frame), 1 at end of input. Evaluated input
// (quad_input) prompts "⎕:" on a line of its own; continuing skips the prompt. System
// commands run here. INPUT INTERRUPT ("aplio" 241) for a line over 2048 characters.
int session_read_line(int quad_input, int continuing);
// The same reading and system commands without the frame and the tokeniser: the line's text
// as a char32 vector in Rarg (answers 1), or 0 at end of input.
int session_read_text_rarg(int quad_input, int continuing);
// One line of standard input into out (2048 characters at most) expanded as above, starting
// at column col; answers its length, -1 at end of input, -2 when it is too long (the rest of
// the line is consumed).
long session_read_text(char32_t *out, int col);
// End of input: the quiet switch goes on; script mode ends the program with the stored exit
// code; otherwise EOF INTERRUPT ("iofun" 973), and the next read ends it with exit code 2.
[[noreturn]] void input_eof();
// The error display: the message of error n on standard error. Ends the process when the
// interpreter is exiting, or input is redirected and the quiet switch is on.
void session_show_error(uint32_t n);
