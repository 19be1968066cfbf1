// Accelerator tables: the keys (key code and shift state: Shift 1, Ctrl 2, Alt 4) that select a
// GUI object from anywhere in its window. Each window keeps its table under key 2 of the window
// property store; the session's and the forms' keyboard handling and a hosted control's key
// translation search them through gui_find_accelerator. Interpreter thread only.
//
// Routines: AccelTable, accel_set, accel_remove, accel_find_in_window, accel_window_release,
// gui_next_enabled_ancestor, gui_find_accelerator.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int32_t WPROP_ACCEL = 2;    // the window's AccelTable
const int32_t ACCEL_GROWTH = 10;  // entries made at first and added when full

struct AccelEntry {
    int32_t object;  // object index; 0: a free entry
    int32_t key;
    int32_t shift;
};
struct AccelTable {
    AccelEntry *entries;
    uint32_t allocated;
};

// Stores key and shift for the object in the window's table (made when missing): its entry
// updated, else the first free one, the array grown by ten when none is free. 1 when stored,
// 0 when no entry could be had (the table as it was).
int accel_set(uint64_t window, Word object, int32_t key, int32_t shift);
// Removes the object's entry: later entries move down, the last becomes free. Nothing without
// a table or an entry.
void accel_remove(uint64_t window, Word object);
// The first entry with key and shift whose object exists and, with each ancestor up to the Root
// (not counted: it is never shown) or the session object, is visible and active; null when none.
const AccelEntry *accel_find_in_window(uint64_t window, int32_t key, int32_t shift);
// The nearest ancestor that is the Root or whose window is enabled: 0 for 0, 1 for the Root,
// 0 when the walk ends without one.
Word gui_next_enabled_ancestor(Word object);
// The object the key selects: the window's table, then those of the windows of its object's
// enabled ancestors up to the Root. 0 when none or for a null window.
Word gui_find_accelerator(uint64_t window, int32_t key, int32_t shift);
// The window's table (the release routine of key 2): freed, the key removed. A window object
// calls it when its window goes.
void accel_window_release(uint64_t window);
