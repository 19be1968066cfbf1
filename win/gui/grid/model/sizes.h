// A Grid's sizes between its Coord and pixels, and the cell coordinates of objects drawn on a
// Grid (sizes.cpp).
//
// CellWidths, CellHeights, TitleWidth and TitleHeight are held in pixels; APL gives and reads
// them in the Grid's Coord. A size converts as the width (columns) or height of a rectangle in
// that Coord, measured against the Grid's parent: Prop of the parent's client area, User of its
// ranges, the pixel systems as pixels.
//
// Cell coordinates: x a column number, y a row number, each a double whose integer part
// (truncated toward zero) names a data line and whose fraction is the part of that line's size;
// the pixel of column c is grid_cell_x of its display position less 1 and less grid_cell_x(0).
//
// Routines: grid_map_sizes (one new item for each item of a size vector), grid_size_to_pixels, grid_pixels_to_size, grid_sizes_to_coord, grid_sizes_to_pixels,
// grid_cell_widths_converted, grid_cell_heights_converted, grid_sizes_in_place (the stored sizes
// to pixels after ⎕WC or ⎕WS), grid_cell_to_pixel, grid_pixel_to_cell, grid_pixel_span_to_cells,
// grid_cell_span_to_pixels, grid_extent.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/window/user.h"
#include "memory/regs.h"
#include "memory/ws.h"

// A new vector (Out int32_t or double) of the shape of a numeric one, item i from
// item(sizes, i); sizes is held while the result is made.
template <typename Out, typename Item>
Word *grid_map_sizes(Word *sizes, Item item) {
    LocalRoot hold;
    roots_link(&hold, ws_counted(ws_word(sizes)));
    Word n = ws_array_count(sizes);
    Word *out = ws_alloc_array(std::is_same_v<Out, double> ? ET_DOUBLE : ET_INT32, ws_rank(sizes) ? 1 : 0, n);
    sizes = ws_ptr(hold.value);
    Out *d = reinterpret_cast<Out *>(ws_array_data(out));
    for (Word i = 0; i < n; i++) d[i] = item(sizes, (int64_t)i);
    roots_unlink(&hold);
    slot_release(&hold.value);
    return out;
}

// One size in the Grid's Coord to pixels (rounded), and back (columns 1: widths).
int32_t grid_size_to_pixels(Word grid, double size, int columns);
double grid_pixels_to_size(Word grid, int32_t pixels, int columns);
// A new vector of the shape of a numeric one: pixel sizes as doubles in the Grid's Coord, or
// sizes in the Coord as int32 pixels.
Word *grid_sizes_to_coord(Word grid, Word *pixels, int columns);
Word *grid_sizes_to_pixels(Word grid, Word *sizes, int columns);
// What ⎕WG shows of CellWidths (widths 1) or CellHeights: one item per line, defaults filled
// in, in the Grid's Coord; 0 when the property is absent.
Word grid_cell_sizes_converted(Word grid, int widths);
// The stored CellHeights, CellWidths, TitleHeight, TitleWidth (those given, in that order) from
// the Grid's Coord to pixels, each slot replaced by its converted vector.
void grid_sizes_in_place(Word grid, bool heights, bool widths, bool title_height, bool title_width);

// Cell coordinates (columns 1: x, a column number; 0: y, a row number).
double grid_cell_to_pixel(Word grid, double c, int columns);
// The way back, exact wherever the Grid is scrolled and whatever its titles take: the window
// coordinate p + 1 + grid_cell_x(0) lies in the display line whose edges enclose it (found from
// the first line shown forwards or backwards); that line's data index plus the fraction.
double grid_pixel_to_cell(Word grid, double p, int columns);
double grid_pixel_span_to_cells(Word grid, double span, int columns, double origin_x, double origin_y);
double grid_cell_span_to_pixels(Word grid, double span, int columns, double origin_x, double origin_y);
// The pixel rectangle of all cells: from grid_cell_x(0), grid_cell_y(0) to the far edges of the
// last column and row (empty without Values).
void grid_extent(Word grid, QwRect *rect);
