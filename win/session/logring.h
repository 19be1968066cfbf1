// The session's log: its record (a 22-word EditRecord in RootTable slot 17, window-table row 0)
// and the ring of log-line records in area 0. A line's index counts from the newest line, 0,
// towards older lines; line L shows at screen row scroll offset + rows - 1 - L.
//
// Routines: SessionRecordWord and session_record_new (the record); LogLineWord and LogLineFlags
// (the log-line records, counted links both ways); session_log_add_line (newest or inserted,
// changed-line indices raised); session_line_at (the shorter way round); session_log_delete_line
// (indices lowered, the window's selection adjusted, the newest-line slot moved);
// session_set_scroll (clamped); session_widest_line. The changed lines in area 2:
// session_changed_line with its LineEditState, session_find_change (a look-up goes on from the
// record the last one stopped at while the list is unchanged), session_drop_change and
// session_drop_changes. session_line_text, session_keep_visible, session_create (row 0 of an empty
// window table), session_table_built; the start-up check of the development environment's mode
// (session_start_check, session_ide_start: system error 90 for no mode); session_rows,
// session_cols.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const Word SESSION_RECORD_TYPE = 0x5C05;
const Word SESSION_RECORD_WORDS = 22;
enum SessionRecordWord {
    SR_NEWEST = 3,  // counted: the newest line, the ring's entry point
    SR_SLOTS = 4,   // 8
    SR_CHANGED = 5, SR_QUEUE = 6, SR_HISTORY = 7,
    SR_KIND_FLAGS = 13, SR_WINDOW = 14, SR_MODIFIED = 15, SR_LINE_COUNT = 16, SR_CURRENT = 17,
    SR_SCROLL = 18, SR_REDRAW = 19, SR_CURSOR_COL = 20, SR_LEFT_COL = 21,
};

const Word LOG_LINE_TYPE = 0x5205;
const Word LOG_LINE_WORDS = 11;
enum LogLineWord { LL_TEXT = 3, LL_SLOTS = 4, LL_ATTRS = 5, LL_OLDER = 6, LL_NEWER = 7, LL_FLAGS = 9 };
enum LogLineFlags {
    LLF_OUTPUT = 0x01, LLF_CHANGED = 0x02, LLF_EDIT_CREATED = 0x04, LLF_PROTECTED = 0x08,
    LLF_RUN_START = 0x10,
};
// A changed-line record (11 words in area 2): the edited text, the log line's attributes
// (shared), the next record of the list (lower index), the next queued record, the line's
// LineEditState, and in word 10 the line's index.
const Word CHANGED_LINE_TYPE = 0x5215;
const Word CHANGED_LINE_WORDS = 11;
enum ChangedLineWord { CHG_TEXT = 3, CHG_ATTRS = 5, CHG_NEXT = 6, CHG_QUEUED = 7, CHG_STATE = 8, CHG_INDEX = 10 };
// The items of a LineEditState (an int32 vector of 8 in area 2).
enum LineEditItem {
    LES_ROW = 0, LES_ZERO = 1, LES_LAST_COL = 2, LES_OFFSET = 3, LES_CURSOR = 4, LES_UNCHANGED = 5,
    LES_PLAIN_CODE = 6, LES_CHANGED_CODE = 7,
};
const int LINE_EDIT_ITEMS = 8;
const int32_t COLOUR_PLAIN = 250, COLOUR_CHANGED = 249;
// RootTable slots of the open line: its edited text and its LineEditState.
const int RT_OPEN_TEXT = 32, RT_OPEN_STATE = 33;
const Word SESSION_VECTOR_FLAG = 0x1000;  // in the type words of texts and states

extern int32_t session_rows, session_cols;  // the session's size in cells (25 × 80 headless)
extern bool session_no_indent;  // the window manager's no-indent flag: input starts at column 0

inline int32_t srec_int(const Word *rec, int w) { return (int32_t)rec[w]; }
inline void srec_set(Word *rec, int w, int32_t v) { rec[w] = (Word)(uint32_t)v; }

// A new session record in the workspace heap (count 1): no lines, scroll offset -rows.
Word *session_record_new();
// Adds an empty line: at -1 as the newest, at n just older than line n. Answers the record.
Word *session_log_add_line(Word *rec, int64_t at);
// Raised whenever lines are added, removed, moved or parked: a line found before is no longer
// known to be where it was.
extern uint64_t session_log_generation;
// The record of line n (null outside the log), reached the shortest way: from the newest line
// round either way, or from the line found last while the ring is unchanged.
Word *session_line_at(Word *rec, int64_t n);
// Unlinks and releases line n.
void session_log_delete_line(Word *rec, int64_t n);
// Sets the scroll offset clamped to 1 - rows … line count - rows; repaints only on a change.
void session_set_scroll(Word *rec, int32_t offset);
// The greatest length among the lines shown and extra_rows more towards older lines.
int64_t session_widest_line(Word *rec, int32_t extra_rows);
// The session's record (RootTable slot 17), or null.
Word *session_record();
// The items of a LineEditState.
inline int32_t *les_items(Word *state) { return (int32_t *)ws_array_data(state); }
// Character i of a character vector of any character type.
char32_t session_char_at(const Word *text, Word i);
// A new char32 vector (flag 0x1000, count 1) in the current heap holding the first n characters
// of text (null: none) and extra blanks after them.
Word *session_text32(const Word *text, Word n, Word extra);

// The text of the line shown at row (counted from the top of the log): the open line's edited
// text, else the changed text, else the log text; null outside the log or for an empty line.
Word *session_line_text(Word *rec, int64_t row);
// The changed-line record of line n, made in area 2 when absent: its three blocks are reserved
// together first, so that a full area is met before any of them exists; the log text is copied,
// the attributes shared, the line gets flag 0x02 and the list stays sorted, highest index first.
Word *session_changed_line(Word *rec, int64_t n);
// The changed-line record of line n, or null.
Word *session_find_change(Word *rec, int64_t n);
// Undoes the change of line n: a line made by editing goes, another line keeps its log text.
void session_drop_change(Word *rec, int64_t n, bool repaint);
void session_drop_changes(Word *rec);
// Scrolls so that the current line is in view (always when force).
void session_keep_visible(Word *rec, bool force);

// The session's record in RootTable slot 17. At start-up (reopen 0) with the first (scratch)
// history entry, the first line of the run (flag 0x10) and, unless -b, the banner; after a load
// or clear (reopen 1) with the parked state taken back. Answers the record.
Word *session_create(int reopen);
// A window table was built: the parked session made again (session_create(1)), else the living
// session's record bound to row 0 of a table that has no rows.
void session_table_built();

// The development environment's mode at start-up: 1 windows on qwin, 2 the terminal, 0 none.
// The console program has none (session_start_mode stays 0); tests set it.
extern int32_t session_start_mode;
int session_start_check();
// Start-up after the areas are obtained: the mode from the start check (system error 90 for one
// that is no mode); with a mode, the session record and the window table with it as row 0.
// Answers the mode.
int session_ide_start();
