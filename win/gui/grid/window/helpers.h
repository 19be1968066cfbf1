// Small routines around a Grid's window (helpers.cpp): mouse buttons of an input control handed
// on to its Grid (two clicks across the two windows made a double click), the capture handed
// back to the Grid when a drag leaves an input, the cursor shown again after ResizeRows or
// ResizeCols changed, the graphical children's pixels dropped after the cells moved and their
// opaque regions clipped out of the cell pass, the ClipCells test of a size change, the caret
// test that tells whether an arrow key stays in an edit input, and a combo input's edit field
// centred in it.
//
// Routines: mouse_forward_to_parent, grid_input_capture_release, grid_refresh_cursor,
// grid_release_child_pixels, grid_clip_child_regions, grid_first_cell_fits,
// grid_input_caret_at_edge, grid_place_combo_edit.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

// A mouse-button message of an input control of a Grid, sent on to the Grid in its client
// coordinates (a right-button release is not; a left release close enough in place and time
// to the last one over a Grid becomes WM_LBUTTONDBLCLK).
void mouse_forward_to_parent(QwHwnd h, uint32_t msg, int64_t lp);
// WM_MOUSEMOVE of a control holding the capture: when its Grid selects by mouse and the point
// left the control, the control lets go (a Button's pushed look, a combo's list) and the Grid
// takes the capture; 1 then.
int grid_input_capture_release(Word control, uint64_t wp, int64_t lp);
void grid_refresh_cursor(Word grid);
// The hit regions and pixel caches of the graphical children dropped; answers how many are Visible.
int grid_release_child_pixels(Word grid);
// Excludes the regions of the opaque OnTop-2 children that reach the block (first column, first
// row, columns, rows) from the DC's clip; answers how many.
int grid_clip_child_regions(Word grid, QwHdc dc, const int32_t block[4]);
// With ClipCells 0: bit 1 when the first shown cell ends inside the client area across, bit 2
// down; 0 with ClipCells 1.
int grid_first_cell_fits(Word grid);
// 1 when the key moves the caret inside the current cell's edit input rather than to another cell.
int grid_input_caret_at_edge(Word grid, int32_t key);
// Centres a combo's edit field vertically; 1 when it has one.
int grid_place_combo_edit(QwHwnd combo);
