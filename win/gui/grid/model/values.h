// A Grid's Values replaced and its cells stored (values.cpp), with every piece of state that
// depends on them kept consistent: the current cell, the scroll position, CellSet, the size
// vectors, locks, comments, the selection, the AlignChar cache; and one item of a matrix or a
// vector replaced in a copy that takes a wider element type (or becomes nested) as the item needs.
//
// Errors: LIMIT ERROR (detail 95) for Values of 2³¹ rows or columns or more, raised before
// anything but the selection's invalidation and the AlignChar cache changed.
//
// Routines: grid_set_values, grid_values_apply (⎕WC and ⎕WS of Values on a Grid),
// grid_set_cell_value, grid_set_cell_and_reload, grid_set_cellset_bit, grid_set_matrix_item,
// grid_set_vector_item, grid_set_cell_type, grid_assign_run, grid_replace_line, and the
// operation-table entries.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The value stored at count ravel positions start, start + step, … of target (both counted and
// taken over) through indexed assignment: the new array, counted. Errors unwind from here.
Word grid_assign_run(Word target, int64_t start, int64_t step, int64_t count, Word value);
// RowChange (columns 0) and ColChange: the line's cells from value (one item for all, or one per
// cell: LENGTH ERROR otherwise); 0 without Values or for a line outside it.
int grid_replace_line(Word grid, int columns, int32_t line, Word value);
// Installs the matrix in *value_slot (counted; the slot is emptied) as Values.
void grid_set_values(Word grid, Word *value_slot);
// The apply branch of Values: a Grid's staged Values installed.
int grid_values_apply(Word index, uint8_t *record, int property);
// Stores one cell (value uncounted): 0 outside Values. With record_undo the old item and CellSet
// bit go on the undo list; CellChanged is raised, the cell (its column with AlignChar) repainted
// and its CellSet bit set. old_slot, when given, is emptied.
int grid_set_cell_value(Word grid, int32_t col, int32_t row, Word value, Word *old_slot, int record_undo);
int grid_set_cell_and_reload(Word grid, int32_t col, int32_t row, Word value, int record_undo);
void grid_set_cellset_bit(Word grid, int32_t col, int32_t row, int32_t bit);
// Item (row, col) of the matrix in *slot replaced by value (a one-item array stands for its
// item) in a new matrix that replaces the slot's; 0 outside the matrix.
int grid_set_matrix_item(Word *slot, int32_t col, int32_t row, Word value);
// Item i of the numeric vector in *slot replaced by an integer in a new vector.
void grid_set_vector_item(Word *slot, int32_t i, int32_t value);
// SetCellType: CellTypes made (int16 zeros of Values' shape) when it has not that shape, the
// cell's item set; 0 outside Values.
int grid_set_cell_type(Word grid, int32_t col, int32_t row, int32_t type);
// The operation table's entries: CellChange's store (recorded for undo), SetCellType (kind 0)
// and SetCellSet (kind 1).
int grid_cell_change_method(Word grid, int32_t row, int32_t col, Word value, int32_t mode);
int grid_cell_kind_method(Word grid, int kind, int32_t row, int32_t col, int32_t value);
