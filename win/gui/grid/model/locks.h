// Locked rows and columns of a Grid (locks.cpp): lines pinned to display positions of their
// own, which move with the scroll position so that the line stays where it is on the screen.
//
// The lock record (object word GRID_W_LOCKS) is a vector of four references: the column nodes,
// the cached column display map, the row nodes, the cached row display map. A node is a record
// of eight words: size, count, type GRID_LOCK_NODE_TYPE, next node, 0, then the data index of the
// line, its flags (bit 0 locked) and its display position. A data index has at most one node and
// so has a display position; a new node is linked in ascending order of position, a node whose
// position changes later keeps its place, and the display map applies the nodes in list order.
//
// A display map of n lines is n data indices in display order (the unmoved lines ascending, each
// node's line inserted at its position), followed in the cache by its inverse (n display
// positions by data index, -1 for none), so that both ways are one lookup. Every change of a
// list or of the line counts drops both caches.
//
// columns 1 selects the columns, 0 the rows.
//
// Routines: grid_lock_method (the LockRows and LockColumns default action), grid_lock_items,
// grid_unlock_items, grid_lock_item, grid_unlock_item, grid_locked_matrix, grid_locked_count,
// grid_locked_at_position, grid_lock_moved, grid_display_map, grid_display_position (and
// grid_position_item in model.h), grid_first_free_position, grid_scroll_locks,
// grid_locked_region, grid_trim_locks, grid_locked_after_change, grid_lock_duplicate,
// grid_visible_unlocked, grid_forget_display_maps, grid_has_locked_rows, grid_has_locked_cols.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/ws.h"

const Word GRID_LOCK_NODE_TYPE = 0x5275;
const int GLN_NEXT = 3, GLN_EXTRA = 4, GLN_ITEM = 5, GLN_FLAGS = 6, GLN_POSITION = 7, GLN_WORDS = 8;

// LockRows (columns 0) and LockColumns (1) with the item list lines: lock 1 locks, 0 unlocks.
// 0 when there is no list; else the method's result is grid_locked_matrix and 1 answered.
int grid_lock_method(Word grid, int columns, Word lines, int32_t lock);
// Apply an item list (⎕IO origin; a 2-row matrix gives indices and positions); the number of
// entries examined. RANK ERROR above rank 2; indices outside the lines are skipped.
int32_t grid_lock_items(Word grid, int columns, Word lines);
int32_t grid_unlock_items(Word grid, int columns, Word lines);
// Locks a line at a display position (-1: its current one, or its own index); the node.
Word *grid_lock_item(Word grid, int32_t item, int32_t position, int columns);
void grid_unlock_item(Word grid, int32_t item, int columns);
// The 2-row int32 matrix of the locked lines (data indices, then display positions, both plus
// ⎕IO), one column per node in list order.
Word *grid_locked_matrix(Word grid, int columns);
int32_t grid_locked_count(Word grid, int columns);
Word *grid_locked_at_position(Word grid, int32_t position, int columns);
// Whether the line has a lock node.
bool grid_line_locked(Word grid, int32_t item, int columns);
// 1 when the line is locked at a position other than its own index.
int grid_lock_moved(Word grid, int32_t item, int columns);
// The display map (n data indices) and n; null when n is 0.
const int32_t *grid_display_map(Word grid, int columns, int32_t *count);
// A data index as its display position: unchanged without locks or when it is not shown.
int32_t grid_display_position(Word grid, int32_t index, int columns);
// The first display position from start not taken by a node (with allow_own, also one whose
// node is locked at its own index); start when every one is taken or nothing is locked.
int32_t grid_first_free_position(Word grid, int32_t start, int columns, int allow_own);
// Moves the locked positions with a scroll of dcols columns and drows rows; 3.
int grid_scroll_locks(Word grid, int32_t dcols, int32_t drows);
// The region (the caller's) of the screen strips of the visible locked lines (which: 1
// columns, 2 rows, 3 both); include_own also those locked at their own index; 0 when none.
QwGdiObj grid_locked_region(Word grid, int which, int include_own);
// After Values was replaced: nodes past the new counts go, positions past them fall back to
// the line's own index.
void grid_trim_locks(Word grid);
// After a line was inserted (insert 1) or deleted at position.
void grid_locked_after_change(Word grid, int insert, int32_t position, int columns);
// After a line was duplicated: the copy is locked at its own index when the source is locked.
void grid_lock_duplicate(Word grid, int32_t source, int32_t copy, int columns);
// The visible columns and rows that are not locked.
void grid_visible_unlocked(Word grid, int32_t *columns_count, int32_t *rows_count);
void grid_forget_display_maps(Word grid);
bool grid_has_locked_rows(Word grid);
bool grid_has_locked_cols(Word grid);
