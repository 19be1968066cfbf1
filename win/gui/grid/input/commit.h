// A Grid's input committed (commit.cpp): the current input's value taken (by its class, parsed for
// its FieldType, a lone number of a plain text made a number), checked, shown to APL through
// CellChange and CellError, and stored into Values; the CellSet value of ⎕WG.
//
// Routines: grid_commit_input, grid_take_input_value, grid_cellset_value.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// What grid_take_input_value found.
enum GridTake {
    GRID_TAKE_EMPTY_REFUSED = -3, GRID_TAKE_EMPTY_VALID = -2, GRID_TAKE_NONE = -1, GRID_TAKE_INVALID = 0,
    GRID_TAKE_VALUE = 1,
};

// Commits the current cell's input before the current cell becomes (col, row) (the current cell
// itself when nothing moves); cause is the object whose action led here (the Grid for moves
// inside it, 0 when none). 0: the value was refused and the current cell must stay.
int grid_commit_input(Word grid, int32_t col, int32_t row, Word cause);
// The input's value (counted) into *value, and what it is.
int grid_take_input_value(Word grid, Word input, Word *value);
// ⎕WG CellSet: the held matrix, or an empty Boolean matrix (counted).
Word grid_cellset_value(Word grid);
