// The dock drag: the modal loop in which the user drags a dockable window's outline (an XOR
// frame on the screen) and drops it into a dock host or onto the desktop, and the search for
// the window under the pointer that may take the drop.
//
// Routines: dock_drag_loop, dock_target_at_cursor, dock_drop, dock_drag_outline.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "ide/docknode.h"

// Runs until the button is released or the drag is cancelled (Esc, WM_CANCELMODE).
void dock_drag_loop(QwHwnd window, uint32_t dock_id, int32_t drag_token);
// The deepest visible window of the calling thread under the pointer that may be offered the
// drop, skipping the dragged window, its descendants and its ancestors (those that answer 5171
// nonzero excepted); 0 for none.
QwHwnd dock_target_at_cursor(QwHwnd dragged);
// The dragged window's answer to a drop (3126): 1 placed, 0 nothing to do, 2 the host refused.
int64_t dock_drop(QwHwnd h, DockNode *node, QwHwnd host, DockRequest *request);
// Draws (or, drawn again, erases) the drag outline: a frame SM_CXFRAME pixels wide of the
// brush's pattern, XORed (R2_XORPEN).
void dock_drag_outline(QwHdc dc, QwRect r, QwGdiObj brush);
