// Grid cell text (format.cpp): the one formatter that turns Values[row;col] into the text a
// cell shows (the default display with hyphen-minus signs, FormatString through ⎕FMT, the
// field types' formatters, dates in the DateTimePicker's own form), and the drawing of cell
// text with AlignChar alignment down a column and OverflowChar filling of numbers that do not
// fit.
//
// The text comes back in a process-wide buffer of 2048 units, or in a growable one when a
// default display needs more; it is valid until the next call. The cell's value is left in
// GridScratchReg (counted) for the caller, who releases it; nothing when the cell is empty.
// AlignChar widths are cached per column under the Grid window's property 69 (-1: measure again;
// a measured 0 stands, so that a column of whole numbers is not measured at every paint).
//
// Routines: grid_format_cell, grid_mix_value, grid_text_buffer, grid_align_split,
// grid_align_width, grid_align_width_reset, grid_draw_cell_text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/gdi.h"
#include "gui/grid/input/inputs.h"
#include "memory/ws.h"

// Format flags.
const int32_t GRID_FMT_MULTILINE = 1, GRID_FMT_NUMERIC = 2, GRID_FMT_COMPLEX = 4;
const size_t GRID_TEXT_UNITS = 2048;
const int32_t GRID_WPROP_ALIGN_WIDTHS = 69;

// The text of a cell and its length; raw asks for the field type's own text instead of the
// FormatString's. No APL error escapes: a FormatString ⎕FMT refuses gives the empty text, a
// value mix refuses its default display.
const char16_t *grid_format_cell(Word grid, int32_t col, int32_t row, int raw, int32_t *flags, int32_t *length);
// Mix of the nested value in GridScratchReg under its own guard: the result replaces it, or on
// an APL error it stays as it was.
void grid_mix_value();
// The growable buffer of at least bytes (null when it cannot grow); 0 frees it.
char16_t *grid_text_buffer(size_t bytes);
// A test's hold on growing: while set, grid_text_buffer cannot grow.
extern bool grid_text_buffer_refuse;
// The first ch of the text; without one, the place just after its last digit (searching back
// from the end, the first character not examined).
int32_t grid_align_split(const char16_t *text, int32_t length, char16_t ch);
// The widest part of a column's formatted texts before the split (left_part) or after the
// AlignChar, measured in each cell's font once and cached; -1 without AlignChar or rows.
int32_t grid_align_width(Word grid, int32_t col, int left_part);
void grid_align_width_reset(Word grid, int32_t col);
// A test's count of the columns measured.
extern int64_t grid_align_measures;
// Draws a cell's text in rect (format a DrawTextW format).
void grid_draw_cell_text(Word grid, QwHdc dc, const QwRect *rect, const char16_t *text, int32_t length,
                         uint32_t format, int numeric, int32_t align_width, int align_left);
