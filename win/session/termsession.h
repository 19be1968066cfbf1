// The session on a terminal: when standard input and output are a terminal whose description
// can move the cursor (and no script runs), lines are read by the terminal's line editor
// (termline.cpp) instead of the plain console reader, its keys decoded through terminfo
// (host/system/termkeys.h) and pushed into the keyboard queue as the session's windows push
// them, and the development environment runs on the terminal (IDE mode 2: )ED and ⎕ED edit
// full-screen, termedit.cpp). Redirected input and script mode keep the console reader.
//
// Keys into the queue (term_keys_fill, from the reader's wait): a typed character as a literal
// (-87022 c); Escape as the code EP and Shift+Escape as QT (-87026 code: no key of the command
// table has them); Ctrl+D as TERM_CODE_EOT; any other key by kbd_key_down with its modifiers
// held, so that the keyboard command table turns it into its command. A bracketed paste is kept
// as text (term_paste_take) and inserted whole, never typed key by key. The queue is filled
// only while it has room; what does not fit stays in the terminal's buffer. The terminal is read
// a byte at a time (a paste whole): what is typed ahead for a program the line runs ()SH) stays
// with the terminal for it.
//
// The wait (tt_queue_wait while the editor reads): through the message pump, as the console
// reader waits; answers 1 when a key is queued, TERM_CODE_PASTE when pasted text waits,
// TERM_CODE_INTERRUPT for an interrupt, 0 when the terminal is gone (end of input or a hang-up); the ⎕RTL limit raises
// TIMEOUT; SIGTERM ends the process.
#pragma once

#include <cstdint>

struct InputLine;

extern int term_session_on;  // the line editor reads the terminal
// Codes between the terminal's wait and its line editor.
const int32_t TERM_CODE_EOT = -87021;    // Ctrl+D: the end of input on an empty line
const int32_t TERM_CODE_PASTE = -87100;  // pasted text waits
const int32_t TERM_CODE_INTERRUPT = -87101;  // an interrupt came while the line was read

// Start-up (before the session and the development environment are made): turns the terminal
// session on when it can run, answers whether it did.
bool term_session_start();
// Decodes what the terminal has sent and pushes its keys into the queue while it has room.
void term_keys_fill();
int32_t term_session_wait_key();
// The next input code of the terminal session's keys (tt_input_code on stream 0 through the
// keyboard queue, whatever decoder a screen read left on).
int32_t term_session_code();
// The next character of pasted text (false when none waits).
bool term_paste_take(char32_t *c);
// The character taken last goes back.
void term_paste_unread();
// Whether pasted text waits to be taken.
bool term_paste_waiting();
// Whether the terminal hung up (SIGHUP) or its input ended.
extern volatile int term_hung_up;

// The terminal's line editor (termline.cpp): the channel's reader while the session runs on
// the terminal.
InputLine *term_read_line();
// The terminal changed its size: the line being read is drawn again; the session's size (and
// ⎕PW, with auto_pw) follow.
void term_line_resized(int32_t rows, int32_t cols);
// Output of events that ran in the wait came before the line, which was written again after
// it: the cursor goes back where the line's cursor is.
void term_line_shown_again();

// The editor on the terminal (termedit.cpp): ed_wait_hook while the session runs on a terminal
// in IDE mode 2; term_edit_on while an editor has the screen.
void term_edit_wait(int begin);
extern int term_edit_on;
