// Split layout trees: any window can become a split host whose client area is divided by a
// binary tree of splits into panes, each pane holding one child window, neighbouring panes
// separated by a draggable bar (splitbar.h). Positions are kept from the near or the far edge as
// the host is resized; panes have minimum and maximum sizes; a bar stopped by a limit is pinned
// to that side; a moving bar pushes parallel, overlapping bars out of its way and lets them
// return; the tree answers the docking hit test and is saved and restored as a byte string.
//
// The host record lives under key 17 of the host's window property store (its first part is
// the list of bar areas the Splitter creator reads, splitter_areas), the host's previous window
// procedure under key 19, the sorted bar lists of a move under key 18; a bar window keeps its
// node under key 16.
//
// Routines: splitter_install, split_uninstall, split_has_splits, split_host_of, split_root,
// split_add, split_remove_pane, split_remove_bar, split_layout, split_node_rect, split_position,
// split_bar_rect, split_bar_width, split_move, split_set_position, split_set_flags, split_pin,
// split_relayout_all, split_reread_positions, split_lists_begin, split_lists_end, dock_hit_test,
// split_save, split_restore, split_layout_check, splitter_areas, splitter_clip, split_host_proc.
#pragma once

#include <cstdint>
#include <string>

#include "host/window/user.h"

// ---- Requests and notifications ----

// Requests to a split host.
const uint32_t GUI_MSG_SPLITTER_NEW = 3024, SPLIT_MSG_BAR_OF = 3035, SPLIT_MSG_REMOVE_PANE = 3055,
               SPLIT_MSG_DOCK_HIT = 3056, SPLIT_MSG_RELAYOUT = 3057, SPLIT_MSG_COUNT_NODES = 3058,
               SPLIT_MSG_COUNT_BARS = 3059, SPLIT_MSG_PANE_SIZE = 3060, SPLIT_MSG_PANE_MIN = 3061,
               SPLIT_MSG_PANE_MAX = 3062, SPLIT_MSG_PANE_FLAGS = 3063, SPLIT_MSG_REPLACE = 3064,
               SPLIT_MSG_PREVIOUS_PANE = 3068, SPLIT_MSG_REREAD = 3069;
// Notifications to the host's procedure: the area the tree may cover (lParam a QwRect to
// shrink), before and after a split moves (wParam the split id, lParam a SplitMoveNote), the
// layout about to go with the host (to the previous procedure); to pane windows: the tree changed
// around them, their split's pins changed (wParam old flags, lParam new flags); the identity of a
// pane's window, and the window the host gives a restored node (wParam its record number, lParam
// its identity).
const uint32_t SPLIT_NOTE_AREA = 3031, SPLIT_NOTE_MOVING = 3053, SPLIT_NOTE_MOVED = 3043,
               SPLIT_NOTE_SAVE = 3067, SPLIT_NOTE_CHANGED = 3065, SPLIT_NOTE_PINS = 3066,
               SPLIT_MSG_IDENTITY = 5122, SPLIT_MSG_RESTORE_WINDOW = 5124;

// Flags of a split node.
const uint32_t SPLIT_VERTICAL = 0x1, SPLIT_HIDDEN = 0x2, SPLIT_COLOUR = 0x10, SPLIT_DISABLED = 0x20,
               SPLIT_FAR_EDGE = 0x40, SPLIT_PIN_NEAR = 0x80, SPLIT_PIN_FAR = 0x100, SPLIT_NOZORDER = 0x400,
               SPLIT_HAS_MIN = 0x800, SPLIT_PUSHED_NEAR = 0x1000, SPLIT_PUSHED_FAR = 0x2000,
               SPLIT_MOVING = 0x4000, SPLIT_HAS_MAX = 0x10000, SPLIT_SECOND_PANE = 0x20000;
const uint32_t SPLIT_PINS = SPLIT_PIN_NEAR | SPLIT_PIN_FAR, SPLIT_PUSHES = SPLIT_PUSHED_NEAR | SPLIT_PUSHED_FAR;
const int32_t SPLIT_NO_MAX = 0x70000000;
// The modes of a move: final, a live drag step, pushed by another bar.
enum SplitMoveMode { SPLIT_MOVE_FINAL = 0, SPLIT_MOVE_LIVE = 1, SPLIT_MOVE_PUSHED = 2 };

// The add request (lParam of 3024): a window given as -1 is the visible window under the point.
struct SplitterRequest {
    uint32_t flags;
    int32_t thickness;  // the bar width code: -2 the frame width, -1 three pixels, else pixels
    int64_t window1, window2;
    int32_t x, y;  // the point, host client coordinates
    int32_t object;  // the split id
    int32_t min_size;  // the minimum size of the split node itself (flag SPLIT_HAS_MIN)
};
struct SplitMoveNote {
    int32_t id, position, mode;
};
// The docking hit test's request (lParam of 3056): the point in screen coordinates; answered
// with the side (3 top, 6 left, 9 bottom, 12 right; -1 no pane) and the pane's screen rectangle.
struct SplitDockRequest {
    int32_t code;
    QwPoint point;
    QwRect pane;
};

// ---- The tree ----

// One node; also the record of a saved layout, whose links are record numbers (-1 none) and
// whose content field is the pane's identity.
struct SplitNode {
    SplitNode *parent, *first, *second;
    uint64_t content;  // the pane's window (the host for the root)
    uint64_t bar;      // the bar window of a split
    int32_t width;     // bar width code
    int32_t position;  // the centre line; from the far edge with SPLIT_FAR_EDGE
    uint32_t flags;
    uint32_t colour;
    int32_t id;
    int32_t min_size, max_size;
    int32_t saved_position;    // before the split was pushed
    SplitNode *pushed_from_near;  // the split that pushed this one towards the far side
    SplitNode *pushed_from_far;   // the split that pushed this one towards the near side
    uint32_t saved_pins;          // low half a near pin, high half a far pin
    uint32_t unused;
};
static_assert(sizeof(SplitNode) == 96, "a saved layout's record is 96 bytes");
const int32_t SPLIT_RECORD_SIZE = 96;

// The areas of the host's bars (in its client coordinates) as the Splitter creator reads them:
// the first 16 bars in visiting order.
const int WPROP_SPLITTER_AREAS = 17, WPROP_SPLIT_LISTS = 18, WPROP_SPLIT_OLD_PROC = 19, WPROP_SPLIT_NODE = 16;
const int SPLITTER_AREAS_MAX = 16;
struct SplitterAreas {
    int32_t count;
    QwRect area[SPLITTER_AREAS_MAX];
    QwHwnd bar[SPLITTER_AREAS_MAX];
};
struct SplitHost {
    SplitterAreas areas;  // first: what splitter_areas answers
    QwHwnd window;
    SplitNode *root;
    QwRect last_client;  // the client area at the last layout
    int minimised, asking_area;
};

// Makes a window a split host (1 when it was not one): a root pane holding the host itself.
int splitter_install(QwHwnd host);
// Frees every node (destroying the bar windows) and puts the host's procedure back.
void split_uninstall(QwHwnd host);
bool split_has_splits(QwHwnd host);
SplitHost *split_host_of(QwHwnd host);
QwHwnd split_host_window(const SplitNode *node);
// The areas of the host's bars, null when it has none.
const SplitterAreas *splitter_areas(QwHwnd host);
// Removes the area of another splitter from a rectangle: an area crossing it from edge to edge
// leaves the larger of the two parts (the far one when they are equal); any other area leaves it.
void splitter_clip(const QwRect *area, QwRect *rect);

// The requests. split_add answers the new bar window (0, nothing changed, when a node or the
// bar cannot be made); split_remove_pane 1 when the window had a pane.
QwHwnd split_add(QwHwnd host, const SplitterRequest *q);
int split_remove_pane(QwHwnd host, QwHwnd window);
// Removes a split and everything below it (the root: the whole tree; the host keeps a bare root).
void split_remove_bar(SplitNode *node);
// A GUI Splitter going: its split alone goes, the sibling of a bare pane taking its place (a
// split between two splits goes with everything below it).
void split_remove_one(SplitNode *node);
SplitNode *split_pane_of(QwHwnd host, QwHwnd window);

// Geometry (host client coordinates).
QwRect split_host_area(SplitHost *host);
QwRect split_node_rect(const SplitNode *node);
int32_t split_bar_width(const SplitNode *node);  // in pixels
int32_t split_position(const SplitNode *node);   // effective position
QwRect split_bar_rect(const SplitNode *node);
void split_layout(SplitNode *node);

// Moves: a drag step, a change of limits, a pin; and a plain set of the position.
void split_move(SplitNode *node, int32_t a, int mode, uint32_t clear);
void split_set_position(SplitNode *node, int32_t a, bool unpin);
void split_set_flags(SplitNode *node, uint32_t flags, bool layout);
void split_pin(SplitNode *node, uint32_t state);
void split_relayout_all(SplitHost *host);
void split_reread_positions(SplitHost *host);
// The sorted bar lists of a move (a drag keeps them from its start to its end).
void split_lists_begin(QwHwnd host);
void split_lists_end(QwHwnd host);

// Docking: 1 when a side of a pane was found and allowed.
int dock_hit_test(QwHwnd host, SplitDockRequest *request, QwHwnd dragged);
// Saved layouts. split_save answers an empty string for a tree of one node; split_layout_check
// whether a stored string is a well-formed layout; split_restore answers 1 when it rebuilt the
// tree (0: refused or not done, the tree as it was).
std::string split_save(QwHwnd host);
bool split_layout_check(const std::string &layout);
int split_restore(QwHwnd host, const std::string &layout);

int64_t split_host_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
