// The Grid's cell paint pass (paint.cpp): graphical children in three OnTop layers, controls drawn
// in cells, the selection, the gridlines and the cell texts in a fixed order; the comments pass;
// the two paint settings, each read once through config_value and cached.
//
// Order of the cell pass: OnTop-0 children, the control cells (ShowInput given), then the
// selection and the gridlines (the selection first in the classic look, the gridlines first
// while themes are on; an inverted selection is painted last instead), OnTop-1 children and the
// cell texts (without double buffering, clipped out of the opaque OnTop-2 children that reach
// the visible cells), OnTop-2 children. Every exit leaves the DC's save stack, registers 1-10
// and the current space as it found them.
//
// Routines: grid_paint_cells, grid_paint_comments, grid_double_buffer_on,
// grid_invert_selection_setting, grid_paint_settings_reset, grid_control_drawn_in_cell,
// grid_paint_cell_control, grid_paint_cell_text.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

void grid_paint_cells(Word grid, QwHdc dc, const QwRect *paint_rect);
void grid_paint_comments(Word grid, QwHdc dc);
// "GridDoubleBuffering" (default 1) and "GridInvertSelection" (default 0), read at first use.
int32_t grid_double_buffer_on();
int32_t grid_invert_selection_setting();
// The two settings read again at their next use, and how often they were read (tests).
void grid_paint_settings_reset();
extern int64_t grid_paint_setting_reads;
// Whether a class is drawn as a control picture in a cell.
bool grid_control_drawn_in_cell(int cls);
// The class drawn in the cell (0 when the cell is painted as text): its input's class when that
// input is a child of the Grid, ShowInput shows it and the class is drawn in cells.
int grid_cell_control_class(Word grid, int32_t col, int32_t row, Word *input);
// The two per-cell routines of the cell pass (user: the address of the DC).
void grid_paint_cell_control(Word grid, int32_t col, int32_t row, const QwRect *cell, int hot, int align_left,
                             int32_t align_width, void *user);
void grid_paint_cell_text(Word grid, int32_t col, int32_t row, const QwRect *cell, int hot, int align_left,
                          int32_t align_width, void *user);
