// The session's log: its record (a 22-word EditRecord in RootTable slot 17, window-table row 0)
// and the ring of log-line records in area 0. A line's index counts from the newest line, 0,
// towards older lines; line L shows at screen row scroll offset + rows - 1 - L.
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
// A changed-line record: word 6 links the next (lower index), word 10 the line's index.
enum ChangedLineWord { CHG_NEXT = 6, CHG_INDEX = 10 };

extern int32_t session_rows, session_cols;  // the session's size in cells (25 × 80 headless)

inline int32_t srec_int(const Word *rec, int w) { return (int32_t)rec[w]; }
inline void srec_set(Word *rec, int w, int32_t v) { rec[w] = (Word)(uint32_t)v; }

// A new session record in the workspace heap (count 1): no lines, scroll offset -rows.
Word *session_record_new();
// Adds an empty line: at -1 as the newest, at n just older than line n. Answers the record.
Word *session_log_add_line(Word *rec, int64_t at);
// The record of line n (null outside the log), reached the shorter way round.
Word *session_line_at(Word *rec, int64_t n);
// Unlinks and releases line n.
void session_log_delete_line(Word *rec, int64_t n);
// Sets the scroll offset clamped to 1 - rows … line count - rows; repaints only on a change.
void session_set_scroll(Word *rec, int32_t offset);
// The greatest length among the lines shown and extra_rows more towards older lines.
int64_t session_widest_line(Word *rec, int32_t extra_rows);
