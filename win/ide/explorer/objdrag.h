// Dragging objects out of an object list to another IDE window of the process: every mouse move
// tells the drop target under the cursor (WSM_DRAGOVER with a DragOverBlock), the drop hands it
// the dragged names (WSM_DROP with a DropBlock, wstree.h). The target is the first window up the
// chain from the one under the cursor that answers WSM_IS_DROP_TARGET. The blocks are page-file
// mappings handed by handle (lParam); they live only while their message is sent. A receiver
// takes a block through drop_block_take or drag_over_block_take, which check it first: a block
// comes from another window and is read only as far as its own offset and NULs go.
//
// Routines: objlist_drag (the drag itself, from the list's begin-drag notice), drag_key_flags,
// explorer_drop_target, explorer_send_drop, explorer_drag_over, drop_block_take,
// drag_over_block_take.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/user.h"
#include "ide/explorer/wstree.h"

// Names of this many characters or more are left out of a drop block.
const int OBJDRAG_NAME_LIMIT = 260;
// The commands of the right-button drag's menu ("WSlistDrag").
const int64_t OBJDRAG_MOVE = 13, OBJDRAG_COPY = 14, OBJDRAG_CANCEL = 34;

// A drag of the list's selected items begun on item by the left or the right button: the item's
// drag image follows the pointer (the cursors "Copy", or "ExMulti" and "ExMultiC" for several
// items, while Ctrl is held or not), each move is told with explorer_drag_over, and at the release
// the command is taken: a right drag's from the first menu of "WSlistDrag" (Move the default),
// a left drag's Copy with Ctrl held, else Move. Cancel (or no choice) ends it. A move within the
// list itself only moves the item's icon to the drop point; anything else is handed to the window
// under the drop point with explorer_send_drop. Answers the drop's reply, 0 when nothing was
// dropped.
int64_t objlist_drag(QwHwnd list, int32_t item, bool right, uint32_t scope);

// The key flags of a drop: 8 when copying (copy, or Ctrl held), 4 with Shift held.
uint32_t drag_key_flags(bool copy);
// The first window from w up its parents that answers WSM_IS_DROP_TARGET; 0 when none does.
QwHwnd explorer_drop_target(QwHwnd w);
// The drop: the source list's selected names handed to the drop target of the window under the
// drop point (screen coordinates) with the key flags and the scope flag. The target's reply, 0
// when there is no window, no target or nothing selected.
int64_t explorer_send_drop(QwHwnd under, QwHwnd source_list, uint32_t keys, QwPoint at, uint32_t scope);
// A mouse move of a drag at the cursor (screen coordinates): the reply of the target under it,
// 0 when there is none.
int64_t explorer_drag_over(QwPoint at, uint32_t scope);

// The bytes of the drop block behind a WSM_DROP's handle, copied out once checked: empty (nothing
// taken) for a stale handle, a block shorter than its head, a name list whose offset points past
// the block's end, or a list that is not ended by a NUL after each name and a NUL after the last.
std::vector<uint8_t> drop_block_take(int64_t handle);
// The block behind a WSM_DRAGOVER's handle; false for a stale handle or a block too short.
bool drag_over_block_take(int64_t handle, DragOverBlock *out);
