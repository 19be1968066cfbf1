// Small shared pieces of the IDE browsers: the explorer's process-wide counters (notification
// suppression, the wait cursor), the class image of a symbol, and the comparison of two list items'
// texts.
//
// Routines: explorer_suppress_notify (the count), explorer_wait_cursor_raise,
// explorer_wait_cursor_lower, explorer_wait_cursor_count; explorer_image_index;
// objlist_compare_names.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// While non-zero the tree and list containers ignore WM_NOTIFY (raised around selection changes
// the program makes).
extern int explorer_suppress_notify;

// The wait-cursor count: raising it shows the wait cursor (the arrow when it was -1); lowering it
// never goes below 0 and shows the arrow at 0, the wait cursor otherwise.
void explorer_wait_cursor_raise();
void explorer_wait_cursor_lower();
int explorer_wait_cursor_count();

// Images of the class strip.
enum ExplorerImage : int32_t {
    EXPLORER_IMAGE_NONE = 0, EXPLORER_IMAGE_VARIABLE = 1, EXPLORER_IMAGE_FUNCTION = 2,
    EXPLORER_IMAGE_OPERATOR = 3, EXPLORER_IMAGE_NAMESPACE = 4, EXPLORER_IMAGE_GUI = 5,
    EXPLORER_IMAGE_METHOD = 10, EXPLORER_IMAGE_PROPERTY = 11, EXPLORER_IMAGE_INSTANCE = 12,
};
// The symbol's image in the class strip (null: 0).
int explorer_image_index(Word *symbol);

// LVM_SORTITEMSEX's comparison of two items' labels (the datum the list), code unit by code unit;
// -1, 0 or 1.
int32_t objlist_compare_names(int64_t item1, int64_t item2, int64_t list);
