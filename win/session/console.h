// The console line reader and the output helpers that mirror written text into TtyLine.
//
// The input channel is a pair of replaceable routines: the line reader (the line, null at end of
// input, or INPUT_ASK_AGAIN) and the character writer (one code point; 13 ends the line). The
// console pair is installed at start.
//
// The console reader edits term_line code by code: a character is stored at the cursor with
// overstriking (a blank cell takes it, two different characters make their overstrike or, when
// they have none, the new character); -46 stores the character under the cursor again, -45 moves
// the cursor left, -27 moves it left and blanks that character, -26 blanks the cell and
// advances, -21 clears to the end, -5 moves to the next multiple of 8, -108 (IS) clears what
// this read added, -4 (ER) and -44 (TC: no tracer in the console) end the line and -3 (quit)
// raises INPUT INTERRUPT; other negative codes are ignored. A 2049th character is not
// stored; with redirected input the rest of such a line is dropped and INPUT INTERRUPT raised.
//
// Routines: input_channel (the replaceable line reader and character writer); tty_read_line (the
// console line reader over term_line); its code source tty_stdin_code (the keyboard queue's typed
// keys first, tty_queue_code; CR LF one end of line, UTF-8 decoded, control bytes through the input
// table; with the link's transport enabled the end of standard input leaves the queue alone waited
// for); tty_echo_chars and tty_echo_char (writing mirrored into term_line; the console's result
// writer); keyname_to_code and keycode_to_name.
#pragma once

#include <cstdint>

#include "memory/util.h"

struct InputLine {
    const char32_t *chars;
    int64_t count;
};
extern InputLine *const INPUT_ASK_AGAIN;  // nothing was read: ask again

typedef InputLine *(*InputReaderFn)();
typedef void (*InputWriterFn)(char32_t code);
struct InputChannel {
    InputReaderFn reader;
    InputWriterFn writer;
};
extern InputChannel input_channel;
// Whether the console reader is the channel's reader.
bool input_channel_is_console();

// The source of the console reader's input codes: the keyboard queue first (the remote IDE's
// typed keys: -87022 c the character c, -87026 x the code x unprocessed, window keys taken and
// dropped), then standard input through the input translate table (CR LF is one end of line,
// SIGINT during the wait the quit code -3); both are watched in one wait. While the link's
// transport is enabled, the end of standard input ends only its reading: the queue alone is
// waited for. Tests replace it. A NUL byte comes as TTY_CODE_NUL, since code 0 is the end of
// input.
extern int32_t (*tty_code_source)();
const int32_t TTY_CODE_NUL = 0x110000;
int32_t tty_stdin_code();

InputLine *tty_read_line();
// Around a read at a terminal: while ⍞ waits for a line and ⎕RTL is above 0, the ⎕RTL timer
// runs and the read raises TIMEOUT when it expires. The reader waits for input through the
// message pump, so that messages, timers and interrupts are seen while it waits.
void tty_begin_input();
void tty_end_input();
// Set by the ⎕RTL time-out of a read at the terminal (the readers' waits stop on it).
extern volatile int tty_timed_out;

// Writes the characters through the channel's writer and mirrors them into term_line:
// backspace moves its cursor left, CR and LF clear it, at 2048 characters it is cleared first,
// anything else is stored with overstriking (an overstrike of nothing stores U+2337).
void tty_echo_chars(const char32_t *chars, int64_t n);
void tty_echo_char(char32_t c);  // the console's result writer

// Key names: the code of a key name (a character scalar or vector of at most 7 characters; an
// empty one is 32767, no key; one character is its own code): KEY CODE TYPE ERROR (63) for
// other than characters, KEY CODE RANK ERROR (62) above rank 1, KEY CODE UNRECOGNISED (61) for
// a name the input table does not know. The name of a code as a character vector (a scalar for
// one character; empty for 32767 and for a key without command).
int32_t keyname_to_code(Word value);
Word *keycode_to_name(int32_t code);
