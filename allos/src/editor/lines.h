// The text model of an edit or trace window and the primitives that change it: the vector of
// LineRecords in the EditRecord's line slot, the one open line (a private char32 copy in
// RootTable slot 32 while the LineRecord keeps the old text), typing in insert, replace and
// overstrike modes, deleting, splitting and joining lines, inserting and cutting whole lines,
// tabs and Enter with automatic indentation. Each primitive records what it changed in the undo
// history (undo.h) and discards the redo history.
//
// Every primitive reserves the words it will allocate before it changes anything, so that a
// WS FULL leaves the line vector, the open-line slot and both chains as they were.
//
// Routines: the open line in RootTable slot 32 (OPEN_LINE_SLOT; texts flagged to keep their char32
// type) with jedit_open_current_line and jedit_close_line; line_put_char (insert, replace,
// overstrike; system error 410), line_delete_char, line_truncate_at (the cut-tail buffer); typing,
// delete, backspace, tab; jedit_enter (automatic indentation), jedit_open_line; whole lines
// (jedit_cut_lines, jedit_insert_lines_at with LIMIT ERROR past 4294967295 lines,
// jedit_delete_lines, jedit_split_line, jedit_join_lines, jedit_insert_split_lines);
// jedit_measure_width. Each primitive reserves its words first, so that a WS FULL changes nothing.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

const int OPEN_LINE_SLOT = 32;        // RootTable slot of the open line
// In the type word of the open line's private text: TF_KEEP_TYPE, so that compaction never
// squeezes it; the texts of the LineRecords keep it too (every reader sees char32 texts).
const Word OPEN_LINE_FLAG = TF_KEEP_TYPE;
const int32_t KEY_DP = -26;           // the DP code: types a blank that erases
const uint32_t LINE_FOLD_MASK = 0xFF; // LineRecord flags: the fold depth (0 visible)
const int LINE_CONTEXT_SHIFT = 24;    // LineRecord flags: the line-context byte
const uint64_t LINE_COUNT_MAX = 4294967295u;
enum { LR_COLOURS = 5, LR_ATTRS = 6 };  // colour classes; per-character attribute bytes
const int CUT_TAIL_MAX = 256;

// Set whenever characters of the open line change; the autocomplete window clears it.
extern int32_t jedit_line_changed;
// The cut-tail buffer: characters cut from the end of a line.
struct CutTailBuffer {
    char32_t chars[CUT_TAIL_MAX];
    int32_t count;
};
extern CutTailBuffer jedit_cut_tail;

// ---- Reading the text (nothing allocates) ----

// The char32 text open in the slot, or null when no line is open.
Word *jedit_open_text();
// The text of a line: the open line's private copy when the line is open.
Word *jedit_line_text(const Word *rec, int line);
int jedit_line_length(const Word *rec, int line);
Word *jedit_line_record(const Word *rec, int line);
uint32_t jedit_line_flags(const Word *rec, int line);
void jedit_set_line_flags(Word *rec, int line, uint32_t flags);
// The column of the first non-blank character of a line, or its length when it is blank.
int jedit_line_indent(const Word *rec, int line);
// Digits of max(line count - 1, 1) + 3: room for "[", the digits, "]" and a blank.
int jedit_number_width(int64_t line_count);
// A new line vector holding one new empty LineRecord.
Word *jedit_one_empty_line();
// The text becomes one empty line (the open line, when any, dropped), the cursor on it.
void jedit_lines_one_empty(EditWindowRef *ref);
// The line vector of texts (each counted into a new LineRecord) becomes the record's text; the
// open line (when any) is dropped, the cursor and origin go to line 0. For loading and tests.
void jedit_set_text(EditWindowRef *ref, Word texts);

// ---- The open line ----

int jedit_open_current_line(EditWindowRef *ref);  // 1 when it opened a line
void jedit_close_line(EditWindowRef *ref);
// Writes the character (KEY_DP: a blank that erases) at the column of the char32 text in slot
// under the process-wide insert mode; answers column + 1. System error 410 for a negative column.
int line_put_char(int32_t ch, Word *slot, int column);
void line_delete_char(Word *slot, int column);
void line_truncate_at(Word *slot, int column);

// ---- Commands on characters ----

void jedit_type_char(EditWindowRef *ref, int32_t ch);
void jedit_insert_space(EditWindowRef *ref);
void jedit_delete_char(EditWindowRef *ref);
void jedit_backspace(EditWindowRef *ref);
void jedit_tab(EditWindowRef *ref);
void jedit_enter(EditWindowRef *ref, int indent);
void jedit_open_line(EditWindowRef *ref, int after);
void jedit_cut_line_tail(EditWindowRef *ref);

// ---- Whole lines ----

// Moves min(n, line count - index) LineRecords into a new vector in the open-line slot.
void jedit_cut_lines(EditWindowRef *ref, int index, int n);
// Inserts every LineRecord of the vector source at index (each gains a reference and takes the
// line-context byte of the line before index); LIMIT ERROR past LINE_COUNT_MAX lines.
void jedit_insert_lines_at(EditWindowRef *ref, int index, Word source);
// jedit_insert_lines_at with the slot's vector, which is then released.
void jedit_insert_lines(EditWindowRef *ref, int index);
void jedit_delete_lines(EditWindowRef *ref, int index, int n, int keep);
int jedit_split_line(EditWindowRef *ref);  // 1 when the cursor was inside the text
void jedit_join_lines(EditWindowRef *ref);
int jedit_insert_split_lines(EditWindowRef *ref);
void jedit_new_open_line(EditWindowRef *ref);
void lines_unshare();
void jedit_measure_width(EditWindowRef *ref);

// The refresh level raised to at least level.
void jedit_refresh_at_least(Word *rec, int level);
