// Output channels of the session on Linux: the console character writer, the line writers of
// listings, and the services the display driver asks of the session and the message pump.
//
// The console writer sends UTF-8 to the result stream (standard error when standard output
// and standard error are the same file, else standard output); code 13 ends the line with
// "\n"; a code UTF-8 cannot carry (a surrogate, above U+10FFFF) is written as U+FFFD. The
// error channel does the same on standard error. Both are pointers that a session (or a test)
// may replace.
//
// Line writers (LineWriter): writer(n, blank_before) writes n characters from
// line_writer_chars, after one blank when blank_before is set; (0, 1) writes one blank;
// (0, 0) answers the writer's position: the session writer the width left on its line (with
// line_writer_chars null it starts a new line and answers ⎕PW), the growing-buffer writer the
// characters collected. tty_put_run, the session writer, starts a run that does not fit the
// rest of the line on a continuation line indented by six blanks (breaking a run longer than a
// line where the line is full) and holds blanks back
// until a non-blank follows them on the line (no line ends in blanks); a backspace moves its
// column back (not past the line start), a line feed starts a new line continuing under the same
// column, a carriage return (13) a new line at full width. outbuf_reserve collects into a
// character vector that starts at 128 characters and doubles.
//
// Routines: channel_put_char and channel_put_error_char (UTF-8 on the result stream, standard
// error; error reports also to a remote IDE), stream_flush, the LineWriters tty_put_run (wraps at
// ⎕PW) and outbuf_reserve (a growing text vector), the interrupt tests of output.
#pragma once

#include <cstdint>
#include <cstdio>

#include "memory/ws.h"

typedef void (*ChannelPutCharFn)(char32_t code);
extern ChannelPutCharFn channel_put_char;        // results: the console's result stream
extern ChannelPutCharFn channel_put_error_char;  // error displays: standard error

// One code point as UTF-8 on f (13 as a line end): 1, or -1 when the stream failed.
int stream_put_utf8(FILE *f, char32_t code);
// UTF-8 on the result stream, on standard error.
void console_put_char(char32_t code);
void console_put_error_char(char32_t code);
// The result stream, chosen on first use; tests and start-up may set it.
FILE *channel_result_stream();
void channel_set_result_stream(FILE *f);
void stream_flush(FILE *f);

// Interrupts during output: handles the window messages already waiting (heap 4 current,
// registers 1 to 10 kept aside; none while the pump interval is 0) and answers the SIGINT-set
// flag.
bool pump_check_interrupt();
bool thread_interrupt_pending();

// ---- Line writers ----

typedef int64_t (*LineWriter)(int64_t n, int blank_before);
extern const char32_t *line_writer_chars;  // the shared character pointer

int64_t tty_put_run(int64_t n, int blank_before);
// The session writer's column (characters on its current line).
extern int64_t session_writer_column;

// The growing buffer: outbuf_open makes an empty ET_CHAR32 vector in the slot (a register or
// a local root, whose old value it releases); outbuf_reserve appends; outbuf_close cuts the
// vector to the characters collected and leaves it in the slot. One buffer at a time.
void outbuf_open(Word *slot);
int64_t outbuf_reserve(int64_t n, int blank_before);
void outbuf_close();
