// Dragging objects out of an object list to another IDE window of the process: every mouse move
// tells the drop target under the cursor (WSM_DRAGOVER with a DragOverBlock), the drop hands it
// the dragged names (WSM_DROP with a DropBlock, wstree.h). The target is the first window up the
// chain from the one under the cursor that answers WSM_IS_DROP_TARGET. The blocks live only while
// their message is sent.
//
// Routines: drag_key_flags, explorer_drop_target, explorer_send_drop, explorer_drag_over.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// Names of this many characters or more are left out of a drop block.
const int OBJDRAG_NAME_LIMIT = 260;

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
