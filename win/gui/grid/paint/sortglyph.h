// Column sort glyphs of a Grid (sortglyph.cpp): the sort state of each column (-1 down, 0 none,
// 1 up; columns past the vector 0), set by ColSorted's default action, and the glyph a column
// title shows at its right: ColSortImages' Bitmap for the state (down, none, up), else the
// program's own triangles (none for an unsorted column), keyed out by their transparent colour.
//
// Routines: grid_set_sort_state, grid_sort_state, grid_images_glyph, grid_sort_glyph, grid_draw_sort_glyph,
// grid_sort_mark (ColSorted's default action through the operation table).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

void grid_set_sort_state(Word grid, int32_t col, int32_t state);
int32_t grid_sort_state(Word grid, int32_t col);
// The glyph of a column's state (0 none) and its transparent colour (CLR_INVALID for none).
QwGdiObj grid_sort_glyph(Word grid, int32_t col, QwColor *transparent);
// The glyph a held list of Bitmaps (slot) gives for index: decided when the list holds an item
// for it (a name that is no Bitmap gives none), the Bitmap's MaskCol its transparent colour.
QwGdiObj grid_images_glyph(Word grid, int slot, int index, bool *decided, QwColor *transparent);
// Draws the glyph at the right of rect (right exclusive); answers the text's right limit.
int32_t grid_draw_sort_glyph(QwHdc dc, QwGdiObj glyph, const QwRect *rect, QwColor transparent);
// ColSorted's default action through the operation table (column from 0, direction checked).
int grid_sort_mark(Word grid, int32_t column, int32_t direction);
