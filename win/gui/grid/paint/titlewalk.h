// The layout of a Grid's title bands and the one walk over its titles (titlewalk.cpp), which
// painting, hit testing, measuring and repainting one title use.
//
// With RowTitleDepth or ColTitleDepth (an int16 vector whose first item is 0) title t heads a
// group when title t + 1 is deeper, else it is a leaf; leaves stand one for one for the rows
// (columns) in display order, and a group covers the cells of its descendants. The span vector
// (the first cell each title covers, held in the Grid's span word) is rebuilt whenever a depth
// is set. Without a depth vector every title is a top-level leaf and title t covers cell t.
//
// A walk visits the top-level groups that meet the visible cells (or all), each once; within a
// group of L levels every level takes 1/L of the band's depth, a leaf the rest. Rectangles are
// client coordinates with right and bottom the last pixels (inclusive). The per-title routine
// answers GRID_WALK_ON to go on; any other value stops the whole walk and is its answer (no
// non-local jump: the stop mark returns up the recursion).
//
// Routines: grid_title_depth, grid_title_count, grid_title_spans_rebuild, grid_set_title_depth,
// grid_title_group_start, grid_title_group_walk, grid_title_walk, grid_title_hit_test,
// grid_title_measure_one, grid_title_extent.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

const int32_t GRID_WALK_ON = INT32_MIN;
typedef int32_t (*GridTitleFn)(Word grid, int32_t item, int is_col, int leaf, const QwRect *rect, void *user);

// The depth of title t (0 past the vector or without one); the number of title items the depth
// vector holds (0 without one).
int32_t grid_title_depth(Word grid, int is_col, int32_t t);
int32_t grid_title_depth_count(Word grid, int is_col);
// The span vector rebuilt from the depth vector (emptied for none).
void grid_title_spans_rebuild(Word grid, int is_col);
// ColTitleDepth (is_col) or RowTitleDepth installed (value counted by the caller), the spans
// rebuilt, the band invalidated (mask 1 or 2).
void grid_set_title_depth(Word grid, int is_col, Word value);
// The top-level title of the group that covers a cell (display position).
int32_t grid_title_group_start(Word grid, int is_col, int32_t cell);
// Walks the group covering cell within band; answers the cells it covers and sets *result to
// the stop value (GRID_WALK_ON when the walk goes on). With fill, the group's rectangle is first
// filled with it.
int32_t grid_title_group_walk(Word grid, int32_t cell, int is_col, const QwRect *band, GridTitleFn fn, void *user,
                              int32_t *result, QwHdc fill_dc = 0, QwGdiObj fill = 0);
// Walks the groups of the visible cells (all: every row or column of Values); answers a stop
// value or -1 when the walk ran to its end. fill_dc and fill as for the group walk.
int32_t grid_title_walk(Word grid, int is_col, GridTitleFn fn, void *user, int all, QwHdc fill_dc = 0,
                        QwGdiObj fill = 0);
// The band of the column titles (is_col) or row titles, inclusive.
QwRect grid_title_band(Word grid, int is_col);
// The title item (a data index) under a client point, negative for none.
int32_t grid_title_hit_test(Word grid, int32_t x, int32_t y, int is_col);
// Measuring for automatic sizes: the per-title routine over all titles keeps in its record the
// largest size × levels of every group.
struct GridTitleMeasure {
    QwHdc dc;
    int32_t size, levels, largest;
};
int32_t grid_title_measure_one(Word grid, int32_t item, int is_col, int leaf, const QwRect *rect, void *user);
// The largest product once the walk ended (the last group folded in).
int32_t grid_title_measure_result(GridTitleMeasure *m);
// The larger of Values' columns and the ColTitles items, and of its rows and the RowTitles items.
void grid_title_extent(Word grid, int32_t *cols, int32_t *rows);
