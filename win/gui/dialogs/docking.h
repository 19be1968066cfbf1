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
// Routines: placement_save, placement_load, placement_find, placement_set_flags,
// dock_layout_save, dock_layout_apply, dock_layout_rename, dock_save_forms_layout,
// dock_clear_store, dock_apply_all_saved.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const int DOCK_EXTRA_STORE = 3;          // position of the store in the extra-value vector
const int32_t DOCK_KEY_SELF = -1;        // the key of the object's own records
const uint32_t PLACEMENT_RECT_VALID = 0x10000000u, PLACEMENT_STATE_VALID = 0x20000000u;
const uint32_t PLACEMENT_MAXIMISED = 1, PLACEMENT_MINIMISED = 2;
// The messages a GUI window answers with placement_save and placement_load (wParam the key).
const uint32_t PLACEMENT_MSG_SAVE = 5173, PLACEMENT_MSG_LOAD = 5174;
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
