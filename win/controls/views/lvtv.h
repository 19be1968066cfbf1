// What the ListView and TreeView share beyond their items: the item under a point, the item
// mouse events (ItemDown, ItemUp, ItemDblClick) and the Calendar's mouse events (CalendarDown,
// CalendarUp, CalendarDblClick, CalendarMove), item states and their check images
// (GetItemState, SetItemState), a tree item's image (SetItemImage), the tree selection at a
// point, and the modal drag of an item (DragItems, SetItemPosition). The controls' mouse
// (gui_control_mouse) raises those events.
//
// Item numbers here are from 0. A state read answers the control's state bits (mask 0xF0FF)
// with its state image folded into 0x1000 (checked) when the item has one; a state written
// sets the state image to checked (2) with 0x1000 given, else unchecked (1).
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "host/window/cursor.h"
#include "memory/ws.h"

const int LVTV_EV_ITEMDOWN = 340, LVTV_EV_ITEMUP = 341, LVTV_EV_ITEMDBLCLICK = 342;
const int LVTV_EV_CALENDARDOWN = 271, LVTV_EV_CALENDARUP = 272, LVTV_EV_CALENDARDBLCLICK = 273,
          LVTV_EV_CALENDARMOVE = 274;
const uint32_t LVTV_CHECKED = 0x1000;  // the checked bit of a state as APL sees it

// The item event of a mouse message (340 down, 341 up, 342 double click) with its button (1
// left, 2 right, 4 middle); 0 for any other message.
int item_mouse_event_of(uint32_t message, int32_t *button);
// The item (from 0) under a client point of a ListView's or TreeView's window, with the hit
// flags when flags is given; -1 for none, another class or no window.
int32_t lvtv_hit_item(Word index, QwPoint p, uint32_t *flags);
// A mouse message over a ListView or TreeView: ItemDown, ItemUp or ItemDblClick raised with
// (0, item, button, shift state, hit flags) for the item under lParam's point; the answer of the
// raise, or -1 when no item is there (nothing raised) or the message is no button message.
int lvtv_item_mouse_event(Word index, uint32_t message, int64_t lp);
// The Calendar's mouse events for a message at lParam's point (MCM_HITTEST): raised with (0,
// value, button, shift state, hit code); answers the value (a date number for a date or week
// number, the day of the week for a day name, else 0).
int32_t calendar_mouse_event(Word index, uint32_t message, uint64_t wp, int64_t lp);
// The hit code of a month calendar's hit result (1 to 11, 0 for any other).
int32_t calendar_hit_code(uint32_t hit);

// State of item (from 0): -1 beyond the item count or without a window.
int32_t lvtv_item_state(Word index, int32_t item);
// Sets it (a TreeView's item expanded or collapsed first when the old or new state has 0x20);
// answers the old raw state, -1 beyond the count.
int32_t lvtv_set_item_state(Word index, int32_t item, int32_t state);
// A TreeView item's image: its entries of ImageIndex and SelImageIndex (when they reach it)
// replaced, and the item shows it as both images. -1 for an item that is not there.
int32_t tv_set_item_image(Word index, int32_t item, int32_t image);
// Selects the tree item under lParam's point when the point is on it (state and caret); 1 when
// it did.
int tv_select_at(Word index, int64_t lp);
// The tree item on a screen point of a tree window (0 for none, or beside the items).
QwTreeItem tv_hit_item_at(QwPoint screen, QwHwnd w);
// Selects, as tv_select_at, the item under the pointer when the pointer is over the tree window;
// 1 when it did.
int tv_select_under_cursor(QwHwnd w);

// A begin-drag notice of item (from 0; right: the right button): with DragItems on, the modal
// drag of the item — the control subclassed, its drag image following the pointer, until the
// button that began it is released (the other one's release is ignored) — and then
// SetItemPosition (322) raised: a ListView's with (button, item, y, x, shift state) at the drop
// point less where in the item the pointer took it, and the item moved there unless the event
// is bound (its default action moves it later); a TreeView's with (button, item, the item
// dropped on or 0, its hit flags or 0, shift state). Answers 0 with DragItems off (the control
// keeps the notice), else 1. The control's procedure and the capture are put back however the
// drag ends.
int lvtv_begin_drag(Word index, QwHwnd w, int32_t item, int right);

// An image-list drag of a list or tree view item: drag_track_run subclasses the control with
// drag_track_proc, sends it DRAG_BEGIN (wParam the record) and pumps messages until the button
// that began the drag is released (the other button's release is ignored) or the control goes;
// then the control's procedure comes back and the capture and the drag image go, however the
// drag ended. While it runs the image follows the pointer, every move is told to the callback
// (when there is one) with the pointer on the screen and the record's value, and the pointer
// shows the copy cursor while Ctrl is held, else the move cursor (the arrow for either that is 0).
// Keys pass to the control's own procedure. One drag runs at a time.
const uint32_t DRAG_BEGIN = 2201;
typedef int64_t (*DragTrackCallback)(QwPoint screen, uint32_t value);
struct DragTrackRecord {
    DragTrackCallback callback;
    QwPoint hotspot;      // the pointer less the image's corner
    QwImageList image;    // the record's owner destroys it
    QwPoint origin;       // the pointer on the screen: at the start, then at each move
    QwPoint offset;       // the pointer less the item's position, at the start (client)
    uint32_t value;
    int right;            // the right button began it
    bool dragging;        // cleared at the release
    QwWndProc previous;
    QwCursor move_cursor, copy_cursor;
    QwPoint release;      // where the button was released (client)
};
int64_t drag_track_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The drag of d (image, hot spot, offset, value, button, callback and cursors given): 0 when it
// ran to the release or the control went, -1 while another drag runs, else the number of the
// APL error that ended it (its record kept as the last error).
uint32_t drag_track_run(QwHwnd w, DragTrackRecord *d);

// Walks: tv_walk visits from the first child of parent (the root items for 0) each item and, when
// the visitor answers non-zero, its subtree, then the next sibling; answers the items visited.
// tv_count_items: the items below parent (all for 0). lv_for_each_selected: visit for each
// selected item in turn until one answers non-zero; answers that, or 0.
typedef int (*TvVisit)(QwHwnd w, QwTreeItem item, void *data);
typedef int64_t (*LvVisit)(QwHwnd w, int32_t item, void *data);
int tv_walk(QwHwnd w, QwTreeItem parent, TvVisit visit, void *data);
int32_t tv_count_items(QwHwnd w, QwTreeItem parent);
int64_t lv_for_each_selected(QwHwnd w, LvVisit visit, void *data);

