// A Grid's cell mouse events and its own response to the mouse (mouse.cpp): CellOver, CellDown,
// CellUp and CellDblClick raised for mouse messages over the Grid, the Grid's default response
// (focus, selecting by titles and the corner, moving the current cell, InCell on a double
// click), the input mode's accessors and the wheel's target.
//
// Routines: grid_cell_mouse_event, grid_mouse_default, grid_input_mode (the effective mode),
// grid_set_input_mode, grid_set_multiline_cut, grid_wheel_target, grid_cell_in_locked_line,
// focus_within.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// Raises one cell mouse event (GRID_EV_CELL_OVER … of wndproc.h) for a mouse message (keys its wParam, x and y its client point)
// and runs the default response unless a bound event takes it; 0 when the event's default
// action will run it.
int grid_cell_mouse_event(Word grid, int event, uint32_t message, uint64_t keys, int32_t x, int32_t y);
// The Grid's own response at a hit-tested place; 1.
int grid_mouse_default(Word grid, uint32_t message, int in_range, int32_t col, int32_t row, int32_t x, int32_t y);
// The effective input mode: 5 while only the first line of a multi-line text is in the input;
// AlwaysScroll reads 0, AlwaysInCell 1, the others as stored.
int32_t grid_input_mode(Word grid);
// Scroll and InCell may change (the others are fixed); the previous stored mode.
int32_t grid_set_input_mode(Word grid, int32_t mode);
void grid_set_multiline_cut(Word grid, int value);
// The Grid that gets the wheel over one of its inputs; 0 for none.
Word grid_wheel_target(Word object);
// 1 when a click on this cell behaves like a click on a title.
int grid_cell_in_locked_line(Word grid, int32_t col, int32_t row);
// Whether the focus is the window or one of its descendants.
bool focus_within(QwHwnd window);
