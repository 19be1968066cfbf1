// Automatic row heights and column widths of a Grid (autosize.cpp): a row takes its tallest cell
// text, a column its widest (with AlignChar the widest parts before and after the character
// and the character itself), the titles' text included when asked; the titles' own band takes
// the largest title. The size found goes through the drag's end (grid_resize_finish), so the
// same SetRowSize or SetColSize is raised with it.
//
// A measure is packed into one word: height in the upper 16 bits, width in the lower 16.
//
// Routines: grid_autosize, grid_measure_cell, grid_measure_title.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

// The size found for the line (index -1: the titles; dimension 0 rows, 1 columns), -1 when
// nothing was measured.
int32_t grid_autosize(Word grid, int32_t index, int dimension, int titles, int user);
// A cell's measure; parts (when given) the widths before and after the AlignChar and its own.
uint32_t grid_measure_cell(Word grid, QwHdc dc, int32_t col, int32_t row, int32_t *parts);
// The measure of a column title (row -1) or a row title (col -1): height + 2, width + 10 of
// the largest title item that starts at the line; 0 when none starts there.
uint32_t grid_measure_title(Word grid, QwHdc dc, int32_t col, int32_t row);
