// Layout of the default display: where every character of a value's display goes.
//
// Plan: two passes over the value. disp_measure builds a tree of DispLayout blocks (kind 12)
// holding, for every array in the value, its column formats, its number of lines and, for a
// nested array, the heights of its rows of items and the formats of its columns; disp_emit then
// walks the value again line by line and writes every character through the DisplayState's
// put_char, end_line and put_blanks, the cells by the writers of numcell.h.
//  - Simple arrays are squeezed first, measured cell by cell into the ColumnFormat of their
//    column, and written a row of cells at a time.
//  - Nested arrays note every item in its column (numbers, non-scalars), measure their scalar
//    items straight into the column set's formats (no layout block of their own) and every
//    other item into a layout of its own; each row of items is as high as its highest item,
//    items are top-aligned, non-scalars right-aligned in numeric columns and left-aligned
//    elsewhere, with the separator blanks of disp_nested_width.
//  - Planes of rank-3 arrays are one blank line apart, rank-3 blocks of rank 4 two, and so on.
//  - No recursion on the machine stack at any depth: every nested level being measured or
//    written is a DispWorkFrame on the interpreter's frame list, where compaction and error
//    unwinding see its array and layout.
// Lines and item heights are limited to 2^32 - 1 and columns to 2^60 (LIMIT ERROR).
//
// Ownership: a layout owns its row set and column set and its items' layouts; a scalar item's
// record holds a counted reference to the column set until the item is written. The driver
// releases the top layout, and with it the tree, at the end of the display.
#pragma once

#include <cstdint>

#include "display/numcell.h"
#include "memory/ws.h"

// Kind bytes of a layout (type-word bits 8-15): an element type 0-13 for a simple array, and:
const int LK_NESTED = 6;    // a nested array
const int LK_COLUMNS = 14;  // the column set of a nested array
const int LK_ROWS = 15;     // the row set of a nested array
const int LK_BLANK = 17;    // blank lines of a width

// Words of a DispLayout. Records are two words each from DL_RECORDS on: a ColumnFormat for a
// simple layout and a column set; the item's layout (a block pointer) and 0 for a nested
// layout; the row's height and 0 for a row set. Word 8 is spare, so records are the pairs the
// kind's walker expects.
enum DispLayoutWord {
    DL_N = 3,        // records
    DL_INDEX = 4,    // cells written; a nested layout's first item of its row; the current row
    DL_LINES = 5,    // lines (remaining while writing); a nested layout's row set
    DL_WIDTH = 6,    // total width; a nested layout's column set
    DL_SUMMARY = 7,  // the column set's 0x100; other layouts their columns' template format
    DL_RECORDS = 9,
};
const Word DL_BLANKS_SHIFT = 16;  // type-word bits 16-19: blank lines due before the next row

// A display work frame (type word 0x50C5): words 5 and 6 (the array and its layout, both
// counted) are its value slots, then the item count and the item being worked on.
const int DISP_FRAME_SUBTYPE = 0x0C;
enum DispFrameWord { DW_ARRAY = 5, DW_LAYOUT = 6, DW_COUNT = 7, DW_COLUMN = 8, DW_ITEM = 9 };

inline int disp_layout_kind(const Word *l) { return (int)((l[2] >> 8) & 0xFF); }
inline ColumnFormat *disp_columns(Word *l) {
    return reinterpret_cast<ColumnFormat *>(l + DL_RECORDS);
}
inline Word *disp_record(Word *l, Word k) { return l + DL_RECORDS + 2 * k; }

// The two passes. disp_measure measures the value in ds->value into ds->top; disp_emit writes
// it, data characters with the colour class cls.
void disp_measure(DisplayState *ds);
void disp_emit(DisplayState *ds, int cls);

// The steps. disp_layout_open makes the layout of the array in ds->cur into ds->lay;
// disp_layout_alloc answers a new layout of n records from the kind's template.
void disp_layout_open(DisplayState *ds);
Word *disp_layout_alloc(Word n, int kind);
// A simple layout's total width; an array without items makes it a blank layout.
void disp_layout_width(DisplayState *ds);
// Completes the nested layout in ds->lay from its items' layouts (a blank layout when every
// item has height 0).
void disp_nested_finish(DisplayState *ds);
// The column set's total width by the separator rule, and its summary word.
void disp_nested_width(Word *columns, Word n);
// The column flags one item of a nested array sets: numbers (after the exponent decision),
// non-scalars. NONCE ERROR for a null item.
void disp_note_item(DisplayState *ds, ColumnFormat *f, Word item);
// Adds the blank lines due after rows_done rows of cells (or of items) of the array.
void disp_row_breaks(Word *layout, const Word *array, Word rows_done);
// Loads item k of the nested array into ds->cur (counted; a simple array squeezed); answers
// its kind and leaves its colour class in *cls. NONCE ERROR for a null item or a value with
// no display.
int disp_next_item(DisplayState *ds, const Word *array, Word k, int *cls);

// Lines of a layout (a nested one's from its row set); LIMIT ERROR beyond 2^32 - 1.
Word disp_layout_lines(Word *layout);
// Total width of a layout (a nested one's from its column set).
Word disp_layout_total_width(Word *layout);

// The no-op end of line of the buffered modes.
void disp_end_line_none(DisplayState *ds, int more);

// Source name and lines of this module's errors.
constexpr char LAYOUT_SOURCE[] = "layout";
enum LayoutLine {
    LAYOUT_LINE_ROWS = 1,     // LIMIT ERROR 95: rows or lines beyond 2^32 - 1
    LAYOUT_LINE_COLUMNS = 2,  // LIMIT ERROR 31: columns beyond 2^60
    LAYOUT_LINE_HEIGHT = 3,   // LIMIT ERROR: an item or a nested layout beyond 2^32 - 1 lines
    LAYOUT_LINE_WIDTH = 4,    // LIMIT ERROR: a width beyond 32 bits
    LAYOUT_LINE_NULL = 5,     // NONCE ERROR: a null item
    LAYOUT_LINE_KIND = 6,     // NONCE ERROR: an item with no display
};
const int32_t LAYOUT_DETAIL_LINES = 95, LAYOUT_DETAIL_COLUMNS = 31;
