// The splitter bar window between the two panes of every split of a split layout tree
// (splittree.h): it paints itself, sets the sizing cursor, lets the user drag it (an inverted
// tracking bar, or the panes resized live when full-window dragging is on) and answers the
// per-bar requests. Its class is "QuorvaSplitter" (made instance-unique), its node under key 16
// of its window property store. One drag at a time for the process.
//
// Routines: split_bar_class, split_bar_create, split_bar_node, split_bar_dragging, split_bar_proc.
#pragma once

#include <cstdint>

#include "controls/splittree.h"

// Requests to a bar window.
const uint32_t SPLIT_BAR_REMOVE = 3025, SPLIT_BAR_SET_POSITION = 3026, SPLIT_BAR_GET_POSITION = 3027,
               SPLIT_BAR_SET_WIDTH = 3028, SPLIT_BAR_GET_WIDTH = 3029, SPLIT_BAR_END_DRAG = 3030,
               SPLIT_BAR_GET_ID = 3036, SPLIT_BAR_BEGIN_DRAG = 3038, SPLIT_BAR_CENTRE = 3045,
               SPLIT_BAR_GET_FLAGS = 3046, SPLIT_BAR_SET_FLAGS = 3047, SPLIT_BAR_GET_COLOUR = 3048,
               GUI_MSG_SPLITTER_COLOUR = 3049, SPLIT_BAR_SET_PANES = 3051, SPLIT_BAR_GET_PANES = 3052;
// Notifications a bar sends its host: the cursor (nonzero: the host set it), a press (nonzero:
// no drag), the tracking rectangle at the start and at each step of a drag (lParam a QwRect).
const uint32_t SPLIT_NOTE_CURSOR = 3050, SPLIT_NOTE_PRESS = 3037, SPLIT_NOTE_TRACK = 3039;

// The class name of the bars (instance-unique; registered on first use when start-up has not).
const char16_t *split_bar_class();
// A new bar window for a split node of the host, placed by the next layout; 0 when it cannot
// be made.
QwHwnd split_bar_create(QwHwnd host, SplitNode *node);
SplitNode *split_bar_node(QwHwnd bar);
// The bar being dragged, 0 when none.
QwHwnd split_bar_dragging();
int64_t split_bar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
