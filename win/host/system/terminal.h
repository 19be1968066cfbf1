// The terminal under the console: the one descriptor the screen manager draws on, its output
// buffer, full-screen modes, its size and SIGWINCH, and the decoder of its keys and mouse
// reports into the screen manager's key codes.
//
// The descriptor is taken once (terminal_open) and remembered with its identity: output goes
// to it only while the same terminal is still open on it, never to whatever a later open puts
// on that number. Output collects in a buffer that terminal_flush writes in one go.
//
// Full-screen mode: termios without ICANON and ECHO (ISIG kept, so the interrupt key still
// interrupts), the caller's enter text written; leaving writes the leave text and puts the
// modes found on entry back. terminal_exit_restore does the same from any exit, the crash
// handler included (plain write and tcsetattr only).
//
// Keys: the bytes read from the terminal are decoded through its terminfo description
// (host/system/termkeys.h): terminal_next_event gives the next key, paste marker or mouse report,
// a lone ESC decided when no further byte comes within terminal_esc_wait_ms (on the virtual clock
// that wait moves the clock on). terminal_key serves the screen manager's reads with its codes.
//
// Holds: the one descriptor drawn on, checked to be the terminal found (terminal_open), buffered
// output (terminal_write, terminal_flush), full-screen and line modes
// (terminal_full_screen_enter/_leave, terminal_line_mode_enter/_leave, terminal_exit_restore for
// every exit), the size (terminal_size), SIGWINCH through a watched pipe (terminal_winch_install,
// terminal_resized_take), the terminal's bytes (terminal_key_fill, a byte at a time where a program
// may inherit the terminal) decoded into events through its description (terminal_next_event; a
// lone ESC after terminal_esc_wait_ms, on the virtual clock in tests; terminal_key_buffered; its
// wait through terminal_key_wait, the session pump's), and the screen manager's codes of them
// (terminal_key).
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

extern int terminal_fd;  // -1 when there is no terminal
// Takes fd as the terminal when it is one; answers 0, or -1 (nothing taken).
int terminal_open(int fd);
// Forgets the terminal (leaving full-screen mode first).
void terminal_close();

// ---- Output ----

void terminal_write(const char *p, size_t n);
void terminal_puts(const char *s);
void terminal_put_char(char32_t c);  // UTF-8; a character below 32 as a blank
// Writes the buffer; nothing when the descriptor no longer holds the terminal found.
void terminal_flush();
// Bytes handed to terminal_write since the start (tests and the cost rules).
extern uint64_t terminal_bytes_out;

// ---- Modes ----

// Enters full-screen mode writing enter (the leave text is kept for every way out); answers
// false when the modes cannot be set.
bool terminal_full_screen_enter(const char *enter, const char *leave);
// Leaves full-screen mode: the leave text, then the modes found on entry.
void terminal_full_screen_leave();
// In full-screen mode: whether the suspend key (Ctrl+Z) suspends, or comes as a key.
void terminal_suspend_key(bool on);
extern int terminal_in_full_screen;
// Line mode, while the session's line editor reads: termios without ICANON, ECHO and IEXTEN
// (ISIG kept) and without translating CR and LF on input, the enter text written; leaving writes the leave text and puts the modes found
// on entry back (entering again while in line mode changes nothing). False when the modes
// cannot be set.
bool terminal_line_mode_enter(const std::string &enter, const std::string &leave);
void terminal_line_mode_leave();
extern int terminal_in_line_mode;
// From any exit (signal-safe): the leave texts and the modes of line and full-screen mode.
void terminal_exit_restore();

// ---- Size ----

// The terminal's rows and columns (TIOCGWINSZ); false when they cannot be read.
bool terminal_size(int32_t *rows, int32_t *cols);
// SIGWINCH: the handler sets a flag and writes a pipe that the message loop watches; the
// watch calls terminal_resized_take, which answers the new size to the hook.
void terminal_winch_install();
void terminal_winch_remove();
extern volatile sig_atomic_t terminal_resize_flag;
extern void (*terminal_resize_hook)(int32_t rows, int32_t cols);
// When the flag is up: clears it, drains the pipe, reads the size and calls the hook.
void terminal_resized_take();

// ---- Keys ----

struct TermEvent;

// The key decoder of tt_read_key: on stream terminal_key_stream while keys are on, the next
// key (a character, or a negative key code, TT_CODE_NOTHING for a report that is no key, 0 at
// the end of input); TT_CODE_AS_IS for any other stream.
int32_t terminal_key(int stream);
extern int terminal_key_stream;
extern int terminal_esc_wait_ms;
// The cell of the last mouse report (from 0).
extern int32_t terminal_mouse_row, terminal_mouse_col;
// Starts and stops decoding: a key loop (the screen read) runs between the two; leaving
// full-screen mode stops it. The decoder reads the descriptor itself, past any C stream; what
// it read and has not decoded stays for the next reader.
void terminal_keys(bool on);
// Whether bytes already read from the terminal wait in the decoder (a wait on the descriptor
// would not see them).
bool terminal_key_buffered();
// The next event of the terminal: 1, or 0 at the end of input (the terminal hung up); without
// wait -1 when no byte is there to decode. Each read takes at most most bytes.
int terminal_next_event(TermEvent *e, bool wait, size_t most);
// Reads what the terminal has, at most most bytes, into the decoder's buffer: wait_ms -1 waits
// for it (through terminal_key_wait), else at most that long. 1 when bytes came (or the buffer
// is full), 0 when none came in time, -1 at the end of input. A reader that may hand the
// terminal to another program reads a byte at a time, so that nothing typed ahead for that
// program is taken from it.
int terminal_key_fill(int wait_ms, size_t most);
const size_t TERMINAL_READ_ALL = ~(size_t)0;
// The bytes read and not yet decoded, and taking n of them (a paste's text is taken so).
const uint8_t *terminal_key_bytes(size_t *n);
void terminal_key_consume(size_t n);
// Where the decoder waits for a key when none has come (the session's pump serving messages and
// external threads meanwhile); null: the read itself waits.
extern int (*terminal_key_wait)(int fd);
