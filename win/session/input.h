// The session's input line and output: the writer that puts output at the bottom of the log,
// opening, closing and committing the edited line, the reset after an error, the execution
// queue that ER fills and the line reader drains, the input history and QT.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int SESSION_READER_MAX = 2048;  // characters handed to the reader; history entries too

extern bool session_line_open;      // slots 32 and 33 hold the open line's text and state
extern int32_t session_prompt_mode;  // 0; 3 a quote-quad prompt comes, 7 it is written; bit 0 no wrap
extern int32_t session_prompt_width; // the width of the quote-quad prompt the reader announced
extern int32_t session_history_pos;  // entries recalled back (0: not recalling)
// Where output goes: a stream the session does not show is written by this (the terminal writer).
extern int32_t session_output_stream;        // the current output stream (1 or 2)
extern void (*session_tt_put_char_hook)(char32_t ch);
// The reader buffer: the line handed to the reader by session_next_input.
struct SessionReaderBuffer {
    char32_t chars[SESSION_READER_MAX];
    int64_t count;
};
extern SessionReaderBuffer session_reader_buffer;

void session_put_char(char32_t ch, bool track);
void session_output_hook(char32_t ch);

int session_open_line(Word *rec);
void session_close_line(Word *rec);
void session_commit_open(Word *rec);
void session_commit_input();
// Before a line is read and by )ED: the open line committed, the input reset and the cursor
// stored; when another window is current the session's window is posted EDIT_STATUS_MESSAGE
// with 4 (its position part).
void session_prepare_input();
void session_on_error(uint32_t number);
// ER: answers 1 with the next line in session_reader_buffer, 0 when nothing was queued.
int session_enter(Word *rec);
// The next queued line into the reader buffer (1), or 0 when the queue is empty; with
// empty_only the queue is emptied instead.
int session_next_input(Word *rec, bool empty_only = false);
void session_quit_line(Word *rec);

// The session's pair of the input channel: the reader hands over the next line an earlier ER
// queued, else reads keys until ER gives one: through the window manager's key loop when the
// session has its row in the window table (keys to the current window; INPUT_ASK_AGAIN when
// another window ended the loop, none at a closed input), else straight into the session. The
// writer is session_output_hook; installing the pair makes session_read_start the key loop's
// read-start step.
struct InputLine;
InputLine *session_read_input();
void session_channel_install();
// The key loop's read-start step: 1 (out 0) when a line an earlier ER queued is now in the
// reader buffer.
int session_read_start(Word *out);
// The input reset: the cursor on the empty newest line goes to column 6 (0 without indent).
void session_reset_input(Word *rec);

// A new empty scratch entry in front of the history.
void session_history_push(Word *rec);
// The start-up banner: the version through the output hook, then the edition and the time.
void session_banner();

void session_history_add(Word *rec, const Word *text);
void session_history_back(Word *rec);
int session_history_recall(Word *rec, int n, bool forward);
// The text of the entry n steps older than the scratch entry (1 the newest line), or null when
// the chain ends first or the entry has no text; *steps gets the steps that could be made.
Word *session_history_entry(Word *rec, int n, int *steps);
// The scratch entry's text becomes a copy of text (what was being typed when recalling began).
void session_history_keep_scratch(Word *rec, const Word *text);
// The history as a nested vector of texts, oldest first, the scratch entry last.
Word *session_history_value();
