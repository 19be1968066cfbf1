// The columns of an edit or trace window: line numbers, function-relative line numbers, the
// stop/trace/monitor marks, outline boxes, compiler marks, the text and a one-character strip,
// left to right. One read-only table describes them; geometry, mouse routing, tooltips and
// gutter painting walk it and ask each column for its width. Which columns show is a mask per
// kind of edited object, kept in the settings under "Editor\Columns\<kind name>".
//
// Routines: GutterColumnTable (line numbers, block line numbers, marks (tsmcolumn.cpp), outline,
// compile, text, strip, with their handlers); per-kind masks (jedit_kind_mask, jedit_column_mask_read and
// jedit_column_mask_store, jedit_gutter_mask_init, run when a mask is first asked for); geometry
// (jedit_column_enabled, jedit_column_px, jedit_gutter_cols, jedit_gutter_right_cols,
// jedit_text_cols, jedit_text_rect, jedit_column_at); mouse routing (jedit_column_click,
// jedit_column_set_cursor, jedit_column_hover, jedit_column_context_menu); tooltips and the
// columns' tools of a tooltip control (jedit_column_tooltip, jedit_column_tools);
// jedit_column_toggle; jedit_outline_switched; jwm_gutter_of_hwnd. Painting (gutterpaint.cpp):
// jedit_paint_gutter, jedit_paint_gutter_row, jwm_draw_cells, jedit_class_colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/editrec.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"

enum GutterColumnId : int32_t {
    COL_END = 0, COL_MARKS = 1, COL_LINE_NUMBERS = 2, COL_OUTLINE = 3, COL_TEXT = 4,
    COL_STRIP = 5, COL_BLOCK_LINE_NUMBERS = 6, COL_COMPILE = 7,
};
// Bit 8 of a mask is no column: the class outline tree pane beside the text.
const uint32_t GUTTER_TREE_PANE = 0x100;
const uint32_t GUTTER_TEXT_BIT = 1u << COL_TEXT;
// Separator flags: a dotted line 2 pixels inside the right edge, one just left of the left.
const uint64_t GUTTER_SEP_RIGHT = 2, GUTTER_SEP_LEFT = 4;
// The colour class of every gutter column ("Line Numbers"); the text column's is 254.
const int32_t GUTTER_CLASS = 130, TEXT_CLASS = 254;
// LineRecord flags: the compiled bit the compile column's check leaves (bit 17).
const uint32_t LINE_COMPILED = 0x20000;
// LineRecord word holding the compiler's messages for the line (a vector of char32 texts).
const int LR_MESSAGES = 7;

// A tooltip request: the column fills text (the request's line is the row's buffer line).
struct GutterTooltipRequest {
    int32_t line;
    std::u16string text;
};
struct RowPaintInfo;

// One row of the table (96 bytes); absent handlers are null.
struct GutterColumn {
    int32_t id;
    int32_t colour_class;
    uint64_t separators;
    int (*width)(EditWindowRef *ref, QwHwnd hwnd, int id);
    void (*hover)(QwHwnd hwnd, int x, int y, int x_in);
    int (*set_cursor)(QwHwnd hwnd, int x, int y, int x_in);
    void (*click)(EditWindowRef *ref, QwHwnd hwnd, int x, int y, int left);
    void (*context_menu)(QwHwnd hwnd, int x, int y, int x_in);
    void (*paint_column)(QwHwnd hwnd, QwHdc dc);
    void (*paint_row)(QwHwnd hwnd, QwHdc dc, int row, const RowPaintInfo *info);
    void (*leave)(QwHwnd hwnd);
    void (*switched)(EditWindowRef *ref, int on);
    void (*tooltip)(QwHwnd hwnd, int x, int y, GutterTooltipRequest *request);
};
static_assert(sizeof(GutterColumn) == 96, "a table row is 96 bytes");
const int GUTTER_COLUMNS = 7;
// In display order, ended by a row with id 0.
extern const GutterColumn GutterColumnTable[GUTTER_COLUMNS + 1];
const GutterColumn *gutter_column(int id);

// The character width of the window's cells in pixels.
int jedit_char_width(QwHwnd hwnd);

// ---- Masks ----

// The current mask of the kind flags' EditKind row (the session's 2048 uses the function row).
uint32_t jedit_kind_mask(int32_t kind_flags);
// The stored value of "Editor\Columns\<name>" (decimal), else the kind's current mask; always
// with the text column's bit.
uint32_t jedit_column_mask_read(int32_t kind_flags);
// Writes the mask as decimal text unless setting writes are suppressed (a quiet runtime).
void jedit_column_mask_store(int32_t kind_flags, uint32_t mask);
// Reads every kind's mask at start-up; the session's flag reads "Session" into the function row.
void jedit_gutter_mask_init();
// The built-in masks again (tests).
void jedit_gutter_masks_reset();

// ---- Geometry ----

int jedit_column_enabled(EditWindowRef *ref, int id);
int jedit_column_px(QwHwnd hwnd, int id);
int jedit_gutter_cols(EditWindowRef *ref);
int jedit_gutter_right_cols(EditWindowRef *ref);
int jedit_text_cols(EditWindowRef *ref);
int jedit_line_number_cols(EditWindowRef *ref);
// The width in characters of the window's left gutter (0 for the session).
int jwm_gutter_of_hwnd(QwHwnd hwnd);
// The client rectangle narrowed to the column: left past every enabled column before it.
void jedit_text_rect(QwHwnd hwnd, int id, QwRect *r);
// The column under x and its left edge; beyond the last column, COL_STRIP.
int jedit_column_at(QwHwnd hwnd, int x, int *left);
bool jedit_column_hidden(int id, QwHwnd hwnd);

// ---- Mouse and tooltips ----

// The id of the column whose click handler ran, or 0 (wanted -1: any column).
int jedit_column_click(QwHwnd hwnd, int x, int y, int wanted);
int jedit_column_set_cursor(QwHwnd hwnd, int x, int y);
// Hover routing: the leave handler of the column hovered before when the column changed.
void jedit_column_hover(QwHwnd hwnd, int x, int y);
void jedit_column_context_menu(QwHwnd hwnd, int x, int y);
// The tooltip text of the column under x (empty when it has no tooltip handler).
std::u16string jedit_column_tooltip(QwHwnd hwnd, int x, int y);
// For every column, its tool of the tooltip control deleted and added again: the column id as
// the tool id, the column's strip of the client rectangle, TTF_SUBCLASS, a callback text.
void jedit_column_tools(QwHwnd hwnd, QwHwnd tooltip);

// ---- Switching ----

// state 1 shows, 0 hides, -1 flips the column for the kind of the window in that row.
void jedit_column_toggle(int id, int row, int state);

// ---- Painting (gutterpaint.cpp) ----

void jedit_column_separators(QwHdc dc, const GutterColumn *c, int width, int height);
// Characters first..first + count - 1 of text drawn one to a cell of cell_width pixels from
// (x, y), in the DC's font, colours and mode; flags must be 0.
void jwm_draw_cells(QwHdc dc, int x, int y, const char32_t *text, int first, int count, int cell_width, int flags);
// The foreground and background colours of a colour class of the window.
void jedit_class_colours(QwHwnd hwnd, int colour_class, QwColor *fore, QwColor *back);
void jedit_paint_gutter(QwHwnd hwnd, QwHdc dc);
void jedit_paint_gutter_row(QwHwnd hwnd, QwHdc dc, int row, const RowPaintInfo *info);

// ---- The compile column ----

// Checks the function (a script: the outermost function block round the cursor line) when the
// column is enabled; answers 1 when every line compiled.
int jedit_compile_check(EditWindowRef *ref);
// A script window with the compile column shown: every function block checked (at opening);
// 1 when every block compiled.
int jedit_compile_all_blocks(EditWindowRef *ref);
// Fixes lines first..last (from 1) in a scratch space and compiles the function.
int jedit_compile_lines(EditWindowRef *ref, int first, int last);
// The compiler's messages of a line in one tooltip text, at most 256 characters; empty when
// the line compiled or has none.
std::u16string compile_column_tip_text(const Word *rec, int line);
// Column 7's row painter, the failure marker: a red two-pixel bar half a cell in beside a line
// the compiler refused; nothing while failure_marker_visible is false.
void compile_column_paint_row(QwHwnd hwnd, QwHdc dc, int row, const RowPaintInfo *info);
