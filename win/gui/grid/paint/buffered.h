// The Grid's buffered paint (buffered.cpp): the update region painted into an off-screen bitmap
// one rectangle at a time (every rectangle while the focus is in the Grid, else their bounding
// box), each copied to the window in one blit; a TrackBar or DateTimePicker input shown from its
// snapshot meanwhile; the focus kept where it was. Key-down messages wait while a paint runs.
//
// Routines: grid_paint_buffered, grid_paint_rect, grid_input_snapshot, grid_input_restore,
// grid_painting_depth.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

void grid_paint_buffered(Word grid);
// One rectangle (client coordinates) through the memory DC, copied to dc; answers 1.
int grid_paint_rect(Word grid, QwHdc dc, QwHdc memdc, const QwRect *rect);
// The title mask a rectangle's paint uses (0: no title pass).
int grid_rect_title_mask(Word grid, const QwRect *rect);
QwGdiObj grid_input_snapshot(Word grid);
void grid_input_restore(Word grid, QwGdiObj bitmap);
// Raised while a buffered paint runs.
extern int32_t grid_painting_depth;
