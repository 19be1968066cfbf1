// Rows and columns of a Grid added and deleted (structure.cpp): Values, CellTypes, CellSet, the
// size vector of the axis (when it has more than one item) and the titles (when present and a
// title is given for a new line) rebuilt in step, all built before any is installed; the change
// recorded for undo, comments and locks moved, the Grid window told (message 2212 with {insert,
// position, rows}), the changed lines repainted with their title strip and the parent told
// (WM_COMMAND, code 64).
//
// Routines: grid_change_lines, grid_insert_method and grid_delete_method (AddRow, AddCol,
// DelRow and DelCol through the operation table), grid_duplicate_line, grid_delete_current_row,
// grid_insert_row_after_current.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The record of message 2212.
struct GridLineChange {
    int32_t insert, position, rows;
};

// A line inserted (insert 1) at position (clamped to 0 … count) or deleted (clamped to
// 0 … count − 1) along columns or rows. A new line takes its cells from items (a vector of one
// item per cell, uncounted; 0: none), else from line source (-1 none), else the fill (0 for
// numeric Values, else the empty character vector). title (uncounted, 0 none) is the new line's
// title; size (-1 none) its CellHeights or CellWidths item. Answers 0 when there was nothing to
// delete, else 1.
// Tests: 3 raises WS FULL once Values, CellTypes and CellSet are built, before anything is installed.
extern int grid_change_fail_after;
int grid_change_lines(Word grid, int columns, int32_t position, int insert, int32_t source, Word items, Word title,
                      int32_t size, int undo);
// The same with the new title's level (its RowTitleDepth or ColTitleDepth item, where those hold
// more than one item).
int grid_change_lines_at_depth(Word grid, int columns, int32_t position, int insert, int32_t source, Word items,
                               Word title, int32_t size, int32_t depth, int undo);
// Undo of a deletion: the line put back with its cells, title, size, level, line type and title
// colour (0 for either: taken from the neighbour).
int grid_restore_line(Word grid, int columns, int32_t position, Word items, Word title, int32_t size, int32_t depth,
                      Word line_type, Word title_fcol);
int grid_insert_method(Word grid, int columns, int32_t position, Word titles, int32_t count, int32_t option,
                       Word levels, int32_t option7);
int grid_delete_method(Word grid, int columns, int32_t position, int32_t count);
// DuplicateRow (columns 0) and DuplicateColumn: the copy goes in at target (clamped to
// 0 … count) and takes that index, with the source's cells, types, size and title; with flags[0]
// the source's comments and with flags[1] its lock go to the copy too.
int grid_duplicate_line(Word grid, int columns, int32_t source, int32_t target, const int32_t flags[3]);
// The parameter-list dialog's entries: DelRow at the current row; AddRow after it (answered).
int grid_delete_current_row(Word grid);
int32_t grid_insert_row_after_current(Word grid);
