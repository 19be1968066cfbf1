// A Grid's key handler (keys.cpp): for one key with its shift state (bit 0 Shift, bit 1 Ctrl,
// bit 2 Alt), whether the Grid moves its current cell, changes the selection, toggles the input
// mode, cancels an edit, or leaves the key to the input object in the current cell.
//
// The selection's last block carries the keyboard's state: last_col and last_line are the edge
// that Shift with an arrow moved last (-1 before the first), bits 0 and 1 of extra mark a block
// of whole rows or whole columns (Shift+Space, Ctrl+Space).
//
// Routines: grid_key, grid_extend_by_key, grid_key_route (the window procedure's 2144-2148 route),
// grid_install_key_routes (the window's own keys, characters and hover notices to the GUI's handlers,
// and its wheel).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// 0 not handled (the key goes on), 1 handled, 2 not handled while a multi-line text is shown cut.
int grid_key(Word grid, uint32_t msg, int32_t key, int32_t shift);
void grid_extend_by_key(Word grid, int32_t key);
void grid_key_route(Word grid, uint32_t msg, uint64_t wp, int shift);
// The key route above, and the Grid window's key-downs, key-ups, characters and hover notices
// handed to the GUI's key and tip handlers; the wheel raises MouseWheel or scrolls the rows.
void grid_install_key_routes();
