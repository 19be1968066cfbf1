// A Grid's scroll bars and what a change makes stale (scrollbars.cpp), and scrolling to a
// position (scroll.cpp).
//
// The Grid scrolls by whole lines: left_col and top_row of GridState are the bars' positions.
// VScroll and HScroll of the record: -1 shows a bar only when lines are out of view, -3 always
// (with nothing out of view it cannot move), anything else leaves the bar alone. The vertical
// bar counts only rows that have a height.
//
// Routines: grid_update_scrollbars, grid_refresh_cells, grid_invalidate_range,
// grid_scroll_to_current, grid_hide_scrollbar, grid_scrollbar_tracking, grid_count_shown_rows;
// grid_scroll_to, grid_scroll_by, grid_make_cell_visible. While the bars are shown, hidden and
// set, the window procedure's grid_scrollbar_update_running is set.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// Recomputes both bars; 1.
int grid_update_scrollbars(Word grid);
// The whole cell area (erasing with erase), the title strips of mask (1 column titles, 2 row
// titles, 4 corner; 8 also drops the AlignChar widths).
void grid_refresh_cells(Word grid, int mask, bool erase);
// The part of the cell area that shows the block of display positions, then the title strips
// of mask; nothing for a block beyond the displayed part.
void grid_invalidate_range(Word grid, int32_t row0, int32_t row1, int32_t col0, int32_t col1, int mask);
// Scrolls the current cell into view unless it is wholly visible.
void grid_scroll_to_current(Word grid);
// Removes a bar (SB_HORZ or SB_VERT), cancelling a drag of it first.
void grid_hide_scrollbar(Word grid, int32_t bar);
// 2 when the left button is down on the window's horizontal bar, 1 on its vertical bar, else 0.
int grid_scrollbar_tracking(QwHwnd window);
// The rows of display positions start … end − 1 that have a height.
int32_t grid_count_shown_rows(Word grid, int32_t start, int32_t end);

// Makes (col, row) the first column and row shown; 0 when nothing changed. update repaints at
// once, notify raises IndexChanged, force allows scrolling on although everything fits.
bool grid_scroll_to(Word grid, int32_t col, int32_t row, int update, int notify, int force, int place);
// Scrolls by lines (skip_hidden steps over rows of no height).
bool grid_scroll_by(Word grid, int32_t dcols, int32_t drows, int place, int skip_hidden);
// Scrolls as little as possible to show the cell (data indices; -1 for an axis not asked for)
// on the axes of bit 0 (across) and bit 1 (down).
void grid_make_cell_visible(Word grid, int32_t col, int32_t row, int axes, int update);
