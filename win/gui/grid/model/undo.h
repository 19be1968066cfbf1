// A Grid's undo list (undo.cpp): the last eight changes, newest first, in the GridState; Undo
// replays their inverses and puts back the current cell and the scroll position that held when
// each was recorded.
//
// GridUndoRecord: a counted record block (type 0x52A5) whose word 3 links the next older record
// and whose six reference slots hold the sub-list (records replayed after the main action), the
// saved value, an extra value (a line's title), saved comments and, for a deleted line, its line
// type and title colour (0 where the line had none of its own); then nine integers.
//
// Kinds replayed here: 150 a cell store (the old item and CellSet bit put back), 175 and 176 a
// row's or column's size (the old CellHeights or CellWidths item, through resize.h's store). The structural kinds (152-155)
// go to the structure routine; the block kinds (190 a cleared block, 192 a pasted one, 195 a
// moved one: the target's old contents and the source's) paste their contents back.
//
// Routines: grid_push_undo, grid_trim_undo, grid_undo, grid_apply_undo, grid_undo_count,
// grid_undo_method (the operation table's entry).
#pragma once

#include <cstdint>

#include "memory/ws.h"

const Word GRID_UNDO_TYPE = 0x52A5;
enum GridUndoWord {
    GU_NEXT = 3, GU_SLOTS = 4, GU_SUB_LIST = 5, GU_VALUE = 6, GU_EXTRA = 7, GU_COMMENTS = 8, GU_LINE_TYPE = 9,
    GU_TITLE_FCOL = 10, GU_COL = 11, GU_ROW = 12, GU_KIND = 13, GU_CUR_COL = 14, GU_CUR_ROW = 15, GU_LEFT_COL = 16,
    GU_TOP_ROW = 17, GU_AUX_A = 18, GU_AUX_B = 19, GU_WORDS = 20,
};
const int GRID_UNDO_LIMIT = 8;
const int GRID_UNDO_CELL = 150, GRID_UNDO_ROW_SIZE = 175, GRID_UNDO_COL_SIZE = 176, GRID_UNDO_BLOCK_CLEAR = 190,
          GRID_UNDO_BLOCK_PASTE = 192, GRID_UNDO_BLOCK_MOVE = 195;

// A record (value and extra counted by the record, taken from the caller's references); with
// push it goes to the head of the list and the list is trimmed. Answers the record (uncounted
// when pushed), null without a GridState.
Word *grid_push_undo(Word grid, int32_t col, int32_t row, int32_t aux_a, int32_t aux_b, Word value, Word extra,
                     int32_t kind, int push);
void grid_trim_undo(Word grid);
int32_t grid_undo_count(Word grid);
// Undoes up to count changes; 1 when every step had a record and every replay succeeded.
int grid_undo(Word grid, int32_t count);
int grid_apply_undo(Word grid, Word *record, int *moved);
