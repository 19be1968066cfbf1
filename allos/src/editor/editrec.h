// The workspace records behind the text windows: the EditRecord of an edit or trace window
// (and of the session), the LineRecord of one buffer line, and the window reference that a
// routine holds on an EditRecord while it works on a row of the window table.
//
// An EditRecord is a record block (kind 5, class 5) of 49 words: word 3 is an empty link, word
// 4 counts the references that follow from word 5, so that compaction, the release cascade and
// the slot walkers find them; the plain fields follow, each in one word, integers in its low 32
// bits.
//
// Holds the EditRecord word numbers (49 words, type 0x5C05, the nine references first and counted
// in word 4), the LineRecord words and the window reference EditWindowRef.
#pragma once

#include <cstdint>

#include "memory/regs.h"
#include "memory/ws.h"

const Word EDIT_RECORD_TYPE = 0x5C05;
const Word EDIT_RECORD_WORDS = 49;
const Word EDIT_RECORD_REFS = 9;

enum EditRecordWord {
    ER_LINK = 3,          // always 0
    ER_REF_COUNT = 4,     // EDIT_RECORD_REFS
    // References (counted, but the source record).
    ER_LINES = 5,         // pointer vector of LineRecords
    ER_REDO = 6,          // newest undo record of the redo history
    ER_UNDO = 7,          // newest undo record of the undo history
    ER_NAME = 8,          // the symbol entry being edited
    ER_SPACE = 9,         // namespace of the edit
    ER_INSTANCE = 10,     // instance or class item of the edit
    ER_OUTLINE = 11,      // chain of outline nodes
    ER_SAVED_POS = 12,    // stack of {line, column} records that EP pops
    ER_SOURCE = 13,       // the source-file record of a script linked to a file
    // Plain fields.
    ER_KIND_FLAGS = 14,   // object kind flags (EditKind)
    ER_HWND = 15,         // the window that shows the record
    ER_REFRESH = 16,      // 0 nothing, 1 the cursor line, 2 around the cursor, 4 the whole text
    ER_TOP_LINE = 17,
    ER_LEFT_COL = 18,
    ER_LINE_COUNT = 19,
    ER_WIDEST = 20,
    ER_CURSOR_LINE = 21,
    ER_CURSOR_COL = 22,
    ER_HILITE_LEN = 23,
    ER_HILITE_START = 24,
    ER_TAGGING = 25,
    ER_REQ_ROWS = 26,
    ER_REQ_COLS = 27,
    ER_VIS_ROWS = 28,
    ER_VIS_COLS = 29,
    ER_MODIFIED = 30,
    ER_CHANGED = 31,
    ER_GUTTER_REPAINT = 32,
    ER_START_LINE = 33,
    ER_START_COL = 34,
    ER_OPEN_LINE = 35,
    ER_TRACE_RETURN = 36,
    ER_READ_ONLY = 37,
    ER_PROVISIONAL = 38,
    ER_USER_SIZED = 39,
    ER_EDITOR_CALLS = 40,
    ER_HEADER_OFFSET = 41,
    ER_BLOCK_LENGTH = 42,
    ER_NUMBER_WIDTH = 43,
    ER_COLOURING = 44,    // 0 none, 1 APL, 2 JSON, 3 XML
    ER_FIX_MODE = 45,
    ER_BUSY = 46,
    ER_LINE_SEP = 47,
    ER_MARKS_CHANGED = 48,  // 1: marks changed since the last fix (the fix writes them)
};
static_assert(ER_LINES + EDIT_RECORD_REFS == ER_KIND_FLAGS, "the references come first");
static_assert(ER_MARKS_CHANGED + 1 == EDIT_RECORD_WORDS, "49 words");

// Object kind flags of ER_KIND_FLAGS that the window manager reads.
const int32_t EDIT_KIND_SESSION_LOG = 2048;

// A LineRecord: 10 words (kind 5, class 5); the line's text (a char32 vector, counted) in word
// 3, the number 4 in word 4 (the references of words 5 to 8; word 5 links a chain of records),
// the line's flags in word 9: the fold depth in the low byte (0 visible), attributes in bits
// 8-23.
const Word LINE_RECORD_TYPE = 0x5005;
const Word LINE_RECORD_WORDS = 10;
enum LineRecordWord { LR_TEXT = 3, LR_FOUR = 4, LR_NEXT = 5, LR_FLAGS = 9 };

// A new EditRecord, count 1, every reference empty and every plain field 0.
Word *editrec_new();
inline int32_t editrec_int(const Word *rec, int word) { return (int32_t)rec[word]; }
inline void editrec_set_int(Word *rec, int word, int32_t v) { rec[word] = (Word)(uint32_t)v; }

// A window reference: a local root holding one counted reference to an EditRecord. Link it
// before binding (jwm_bind_record) and release and unlink it on every exit.
struct EditWindowRef {
    LocalRoot root;
};
inline Word *editref_record(const EditWindowRef *r) { return ws_ptr(r->root.value); }
