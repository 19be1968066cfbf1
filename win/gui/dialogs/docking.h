// Docking of GUI objects: the dock-state store of an object (window placements, saved dock
// flags and splitter layouts, keyed by the index of the object they were saved for, -1 for the
// object itself, or by a dock id), the placement records read and written through it, and the
// docking operation that floats an object as a Form or docks it as a SubForm, PropertyPage,
// CoolBand or TabControl page, converting it to an object of the new class.
//
// The store lives in the workspace, at position 3 of the object's extra-value vector, so it is
// saved and loaded with the object: a nested vector of nodes, each node three items: an int32
// pair (key, saved dock flags, -1 when none), the placement record (a 24-byte int32 vector:
// left, top, right, bottom of the normal rectangle, a flags word with PLACEMENT_RECT_VALID and
// PLACEMENT_STATE_VALID, a state word with bit 0 maximised and bit 1 minimised; 0 when none) and
// the splitter layout (an int8 vector as the split tree saves it; 0 when none). Building a node
// runs under its own error guard: a WS FULL leaves the store as it was and the caller goes on.
//
// Alternates: an object converted to another class keeps the object it was as an alternate, and
// the object of the new class is one of the family from then on (a nested vector of the members'
// blocks at position 4 of the shared extra-value vector). Every member keeps its table entry, so
// no other object gets its index, and points at the family's namespace, which is bound to the
// live member alone; table walks pass the others by. The live member's release ends them; after
// a load or copy they are registered again.
//
// Routines: placement_save, placement_load, placement_find, placement_set_flags,
// dock_layout_save, dock_layout_apply, dock_layout_rename, dock_save_forms_layout,
// dock_clear_store, dock_apply_all_saved; the alternates (dock_convert_class with its conversion
// table, dock_release_alternates, dock_reregister_alternates, dock_is_alternate) and the docking
// operation (dock_object, dock_signal_event, dock_start_event).
#pragma once

#include <climits>
#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const int DOCK_EXTRA_STORE = 3;          // position of the store in the extra-value vector
const int32_t DOCK_KEY_SELF = -1;        // the key of the object's own records
const uint32_t PLACEMENT_RECT_VALID = 0x10000000u, PLACEMENT_STATE_VALID = 0x20000000u;
const uint32_t PLACEMENT_MAXIMISED = 1, PLACEMENT_MINIMISED = 2;
// The messages a GUI window answers with placement_save and placement_load (wParam the key).
const uint32_t PLACEMENT_MSG_SAVE = 5173, PLACEMENT_MSG_LOAD = 5174;
// Asked of a GUI window before its drag begins: dock_start_event's answer.
const uint32_t DOCK_MSG_START = 3128;
const uint32_t DOCK_SAVED_FLAG_MASK = 0x608;  // the dock flags dock_apply_all_saved pushes back
const int32_t PLACEMENT_DEFAULT_RECT[4] = {100, 100, 800, 500};  // left, top, right, bottom

// A copy of a placement record and the node's saved dock flags (-1 none).
struct PlacementRecord {
    QwRect normal;
    uint32_t flags, state;
    int32_t dock_flags;
};

// Records a top-level window's normal rectangle and its maximised and minimised state for the
// object under the key (both valid bits set); a child window records nothing. Answers 1.
int placement_save(Word index, QwHwnd window, int32_t key);
// The rectangle starts as (100, 100, 800, 500); a record with a valid rectangle replaces it, one
// with a valid state sets *style to its WS_MAXIMIZE and WS_MINIMIZE bits (without one *style is
// left as it was). Answers 1 when the object has a placement record under the key, else 0.
int placement_load(Word index, int32_t key, QwRect *rect, uint32_t *style);
// The record under the key copied out (no node made): false when the object has no node there.
bool placement_find(Word index, int32_t key, PlacementRecord *out);
// Keeps dock flags in the node of the key (made when missing).
void placement_set_flags(Word index, int32_t key, int32_t flags);

// The window's splitter layout stored under the key (a window without splits stores none), and
// applied again: dock_layout_apply answers 1 when it rebuilt the window's splits.
void dock_layout_save(Word index, QwHwnd window, int32_t key);
int dock_layout_apply(Word index, QwHwnd window, int32_t key);
// The object was rebuilt under a new index: the panes of its parent's saved layouts that name
// the old index name the object.
void dock_layout_rename(Word index, Word old_index);
// Object-walk callback: a Form's window layout saved under key 0. Answers 1 (go on).
int dock_save_forms_layout(Word index, void *);
// Drops every node of the object's store.
void dock_clear_store(Word index);
// For every node of the current object's store keyed by a negative number (a dock id) with
// saved flags: those flags (mask 0x608) are put on the dock frame of that id, whose frame is
// then recomputed.
void dock_apply_all_saved();

// ---- Alternates and the docking operation ----

const int DOCK_EXTRA_FAMILY = 4;  // position of the object's alternates in the extra-value vector
const int EV_DOCKSTART = 480, EV_DOCKMOVE = 481, EV_DOCKREQUEST = 482, EV_DOCKACCEPT = 483, EV_DOCKEND = 484;
const int32_t DOCK_NO_MOVE = INT32_MIN;      // a request rectangle's left: leave the window where it is
const uint32_t DOCK_OPT_KEEP_WINDOW = 0x4;   // option bit 2: the window is not moved
const uint8_t DOCK_DEFAULT_BCOL = 240;       // the background a floated band falls back to

// A dock request: the target rectangle in screen pixels, the host window (0 to float), the
// object to move (-1: the dragged one), the options, the proposed edge (3 top, 6 left, 9
// bottom, 12 right, -1 none), the mouse position (screen) and the drag state.
struct GuiDockRequest {
    QwRect rect;
    QwHwnd host;
    int64_t target;
    uint32_t options;
    int32_t edge;
    QwPoint mouse;
    int32_t drag_state[2];
};

// Floats the object as a Form (no host window) or docks it into the host: a SubForm in a Form,
// a PropertyPage in a PropertySheet, a CoolBand in a CoolBar, a page with its own TabButton in
// a TabControl. DockRequest and DockAccept go to the host first and either may refuse; the
// object is then rebuilt in its new class (dock_convert_class) under the host, with its windows
// made again, and DockEnd follows. Answers the host window, or -1 when refused.
int64_t dock_object(Word object, GuiDockRequest *request);
// Signals a docking event on the host about the object: a host callback bound to run at once
// gets (host, event, object, edge, y, x, (y x height width)) and may refuse (a result of 0, or
// -1 as the 4th item of the message it returns) or change the edge and the rectangle (items 4
// and 7). Answers -1 refused, else 1.
int dock_signal_event(Word host, Word object, int event, GuiDockRequest *request);
// DockStart on the object, run at once: -1 when its callback answers 0, else 1.
int dock_start_event(Word object);
// The object as an object of the class: the object itself when it already is one, else its
// alternate of that class, made the first time (a copy of the object, adjusted by the
// conversion table), with the object's current properties, namespace and children moved over.
// The object leaves its parent's chain either way. Answers the index.
Word dock_convert_class(Word index, int cls);
// The object is released: the table entries of its alternates go with it.
void dock_release_alternates(Word index);
// After a load or copy: every alternate of the object without an index gets a free one and
// points at the object's namespace.
void dock_reregister_alternates(Word index);
// Whether a block is an alternate (an object that stands for another one and is not live):
// walks over the table pass them by.
bool dock_is_alternate(Word *block);
