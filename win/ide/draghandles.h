// The mouse cursor over a GUI object (gui_set_cursor, which the window procedures' WM_SETCURSOR
// calls) and the cursors of a drag (draghandle_cursor, with the table of the eight drag
// handles' edges and stock cursors).
//
// Process-wide: the one drag that may run at a time (drag_state: the object, the edges it
// sizes, its cursor).
//
// Routines: gui_set_cursor, draghandle_cursor; DragHandleTable, drag_state.
#pragma once

#include <cstdint>

#include "host/window/cursor.h"
#include "host/window/user.h"
#include "memory/ws.h"

// Edges a drag moves: 1 top, 2 left, 4 right, 8 bottom (0: the whole object moves).
const int DRAG_EDGE_TOP = 1, DRAG_EDGE_LEFT = 2, DRAG_EDGE_RIGHT = 4, DRAG_EDGE_BOTTOM = 8;

struct DragState {
    Word index;       // the dragged object (0 none)
    int edges;
    QwCursor cursor;  // shown while the drag runs (0 none)
    bool in_progress;
};
extern DragState drag_state;

// The handles in their order (top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left): the edges each moves and its stock cursor.
struct DragHandleRow {
    int edges;
    uint32_t cursor_id;
};
extern const DragHandleRow DragHandleTable[8];

// Sets the cursor for the object under the pointer (window the one it is over, code its part):
// a running drag's cursor, the Locator's while one tracks, IDC_SIZENWSE over a StatusBar's size
// grip, else the object's cursor for that part (its CursorObj, a Root CursorObj first). 1 when
// it set one, 0 leaves the choice to the window's class.
int gui_set_cursor(Word index, QwHwnd window, int code);
// The cursor of a drag of the object: its own cursor; while edges are sized, the stock cursor
// of the handle that moves them; IDC_SIZE when it may be dragged and the left button is down;
// else 0.
QwCursor draghandle_cursor(Word index);
