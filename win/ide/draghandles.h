// The mouse cursor over a GUI object (gui_set_cursor, which the window procedures' WM_SETCURSOR
// calls) and the cursors of a drag (draghandle_cursor, with the table of the eight drag
// handles' edges and stock cursors).
//
// Process-wide: the one drag that may run at a time (drag_state: the object, the edges it
// sizes, its cursor).
//
// Routines: gui_set_cursor, draghandle_cursor; DragHandleTable, drag_state; the design-mode
// selection and its eight handle windows (draghandles_attach, draghandles_show,
// draghandles_place, draghandles_create, draghandles_remove, design_window_of,
// draghandle_owner_proc, draghandle_proc; class QuorvaDragHandle).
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

// ---- Drag handles (design mode) ----

const int WPROP_DRAG_WINDOW = 84, WPROP_DESIGN_SELECTION = 85;
const uint32_t DRAG_F_MOVEABLE = 0x1, DRAG_F_SIZEABLE = 0x2;
const int DRAG_HANDLE_SIZE_DEFAULT = 5;

// The design-mode selection: its object (0 none) and window, the eight handle windows, their
// size (DragHandleSize, read when their class is registered).
struct DragHandles {
    Word selection;
    QwHwnd window;
    QwHwnd handle[8];
    int32_t size;
    bool showing;
};
extern DragHandles drag_handles;

// Makes the object the selection (1; a drawn object on a Grid selects the Grid; the selection
// answers 1 at once): the old selection's handles go, the object's window is subclassed and the
// handles shown. 0 for a Form, ToolBar, StatusBar or SubForm, an ActiveXControl on the Root, an
// object that may not be sized, one without a window.
int draghandles_attach(Word index);
// The selection's handles made (first time) and placed, shown without activation.
void draghandles_show(Word index);
// The eight handles moved in one deferred move: squares of the handle size centred on the
// selection's corners and edge midpoints, in their parent's client coordinates.
void draghandles_place(Word index);
// The handle class registered (first time) and the eight handles made as children of parent.
void draghandles_create(QwHwnd parent);
// When the object is the selection: its window's procedure back (while it lives), the handles
// destroyed, the selection cleared; whether it was.
bool draghandles_remove(Word index);
// The window of the nearest ancestor that is a window object (0 none).
QwHwnd design_window_of(Word index);
// A screen rectangle into the client coordinates of a window (left as it is for none and for
// the hidden parent window).
void design_rect_to_client(QwHwnd window, QwRect *r);
// The selection's window (property 85) and the handles' own procedure.
int64_t draghandle_owner_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t draghandle_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
