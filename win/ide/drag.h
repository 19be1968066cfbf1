// Dragging and sizing GUI objects with the mouse: the outline (R2_NOT on the screen) follows
// the pointer; at the drop the window under the pointer is asked whether it takes the drop
// (message 2191), DragDrop (11) or Configure (31) is raised, and unless a callback takes over
// the object is moved or sized.
//
// An Image of one Bitmap or Metafile dragged as itself is drawn at the pointer instead of an
// outline, the screen under it kept and put back at every step; one of an Icon is hidden and the
// icon is the pointer, put at the picture's centre as the drag begins.
//
// Process-wide: the one drag (drag_state in draghandles.h, with the rectangles and drawing
// context here).
//
// Routines: drag_start, drag_start_from_handle, drag_start_at_cursor, drag_move_step,
// drag_rect_step, drag_drop_at, drag_move_object, drag_window_proc (property 84).
#pragma once

#include <cstdint>

#include "gui/grafx/images.h"
#include "host/draw/dc.h"
#include "host/window/cursor.h"
#include "host/window/user.h"
#include "memory/ws.h"

struct DragRun {
    QwHwnd window;            // the nearest window ancestor, subclassed meanwhile
    QwRect start, rect;       // screen pixels
    QwPoint last;             // screen pixels
    QwHdc dc;
    QwCursor old_cursor;
    QwPoint origin;           // a drawn object: its parent's client origin on the screen
    PicDragImage pic;         // an Image dragged as its picture
    QwGdiObj saved;           // a Bitmap or Metafile picture: the screen under it
    QwRect shown;             // where it is drawn (screen pixels) while drawn
    bool drawn;
};
extern DragRun drag_run;

// Starts dragging the object (edges 0: moving it, else sizing those edges): 1 when it began. A
// Form, SubForm, the Root and a window whose parent is the Root are never dragged; moving needs
// Dragable (flag 0x1), sizing flag 0x2.
int drag_start(Word index, int edges);
// With edges, drag_start of the selection; without, drag_start_at_cursor.
int drag_start_from_handle(Word index, int edges);
// The drawn child of the object under the pointer (the last child first), else the object
// itself, dragged as a whole.
int drag_start_at_cursor(Word index);
// The pointer moved to a client point of the drag window: the outline follows (1).
int drag_move_step(QwHwnd window, QwPoint point);
// The outline erased, moved by the pointer's movement (only the sized edges while sizing) and
// drawn again; 1.
int drag_rect_step(QwPoint screen);
// The drop at a client point of the drag window (object its window's object): 1.
int drag_drop_at(QwHwnd window, Word object, QwPoint point);
// Moves and sizes an object to a screen rectangle as a drop does.
void drag_move_object(Word index, const QwRect *screen);
int64_t drag_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
