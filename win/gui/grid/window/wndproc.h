// The Grid window's procedure (wndproc.cpp): every message of a "QuorvaGrid" window handed to
// the code that owns its behaviour, in a fixed order: the creation and destruction steps, the
// paint (paint.cpp, buffered.cpp), the scroll-bar arithmetic, the mouse-move and left-button
// protocols, the input objects' notifications and the GUI's private messages.
//
// The Grid's behaviours that live elsewhere are reached through GridRouteTable: hit testing,
// scrolling, scroll bars, the selection, cell mouse events, keys, input placement and commit,
// the clipboard, the title and block drags. An entry's owner puts its routine there; until then
// the entry is a stand-in that counts its call (grid_route_calls) and answers the neutral value.
//
// Module-wide state, for every Grid window of the interpreter thread: the four cursors (loaded
// at the first WM_NCCREATE), the drag's auto-scroll timer, the last left-button release (point
// and time) and the hot cell.
//
// Routines: grid_wndproc, grid_cursor, qdq_mouse_held, grid_route_reset; the route stand-ins.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/cursor.h"
#include "host/window/user.h"
#include "memory/ws.h"

// Window-property keys of a Grid window used here.
const int32_t GRID_WPROP_COORD_RECT = 3, GRID_WPROP_COORD_RECT_KEEP = 42, GRID_WPROP_EDIT_WINDOW = 53,
              GRID_WPROP_BUTTON_DOWN = 64, GRID_WPROP_CELL_EXTENT = 70;
// Private messages a Grid window takes.
const uint32_t GRID_MSG_CONFIGURE = 2025, GRID_MSG_CHAR = 2144, GRID_MSG_SYSCHAR = 2146, GRID_MSG_KEYDOWN = 2148,
               GRID_MSG_REDRAW_CELLS = 2166, GRID_MSG_HOVER = 2176, GRID_MSG_MOUSE_LEFT = 2177,
               GRID_MSG_RESIZE_LOOP = 2186, GRID_MSG_BLOCK_LOOP = 2189, GRID_MSG_DROP_QUERY = 2191,
               GRID_MSG_TITLE_LOOP = 2194, GRID_MSG_INVALIDATE = 2196, GRID_MSG_INPUT_TEXT = 2197,
               GRID_MSG_LINES_CHANGED = 2212, GRID_MSG_INVALIDATE_A = 2222, GRID_MSG_INVALIDATE_C = 2224,
               GRID_MSG_WHEEL = 2228, GRID_MSG_CONTEXT_A = 2241, GRID_MSG_CONTEXT_B = 2242,
               GRID_MSG_FOCUS_MOVED = 5128, GRID_MSG_COLOUR_PICKED = 9728, GRID_MSG_COLOUR_LIST = 9729;
// Cell mouse events.
const int GRID_EV_CELL_OVER = 160, GRID_EV_CELL_DOWN = 161, GRID_EV_CELL_UP = 162, GRID_EV_CELL_DBLCLK = 163;
// The record flag of an input object whose value was changed by the user.
const uint32_t GRID_INPUT_MODIFIED = 0x8000;

// A modal loop's record as its start message carries it (lParam): the procedure to install
// and, written back, the one it replaced.
struct GridLoopRecord {
    QwWndProc previous;
    QwWndProc loop;
};

// The routes to the Grid's behaviours that other code owns (object index first).
struct GridRoutes {
    int (*hit_test)(Word grid, int32_t x, int32_t y, int32_t *col, int32_t *row);  // 0: no hit
    void (*scroll_to)(Word grid, int32_t col, int32_t row, int f0, int f1, int f2, int f3);
    void (*scroll_by)(Word grid, int32_t dx, int32_t dy, int place, int skip_hidden);
    int32_t (*locked_count)(Word grid, int is_col);
    void (*update_scrollbars)(Word grid);
    int (*cell_mouse_event)(Word grid, int event, uint32_t msg, uint64_t wp, int32_t x, int32_t y);
    void (*key)(Word grid, uint32_t msg, uint64_t wp, int shift);
    void (*focus_input)(Word grid);
    void (*place_input)(Word grid);
    void (*input_changed)(Word input, int flag);
    void (*copy_input_text)(Word grid, int flag);
    QwHwnd (*current_input_window)(Word grid);
    Word (*current_input)(Word grid);
    int (*current_cell)(Word grid, int32_t *col, int32_t *row);  // 0: none
    void (*paint_selection)(Word grid, QwHdc dc, int inverted);
    void (*invalidate_selection)(Word grid);
    void (*set_selection_anchor)(Word grid, int32_t col, int32_t row, int add);
    void (*extend_selection)(Word grid, int32_t col, int32_t row, int k);
    void (*raise_grid_select)(Word grid);
    int (*drag_point)(Word grid, int32_t *x, int32_t *y, int32_t *col, int32_t *row, int flags);
    int (*cell_in_locked_line)(Word grid, int32_t col, int32_t row);
    int (*invalidate_cell_if_shown)(Word grid, int32_t col, int32_t row);
    int (*block_edge_cursor)(Word grid, int32_t x, int32_t y);  // nonzero: on the block's edge
    void (*block_drag_start)(Word grid, int32_t x, int32_t y);
    int (*cursor_steps)(Word grid, uint64_t wp, int64_t lp);  // title hover, border and cell cursors: 1 when set
    void (*title_hover_end)(Word grid);
    int64_t (*cut_or_delete)(Word grid, int cut);
    int64_t (*copy)(Word grid);
    int64_t (*paste)(Word grid);
    int64_t (*notify)(Word grid, int64_t lp);
    // The window-procedure services the Grid passes messages to (0: not handled, so default).
    int (*key_down)(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
    int (*key_up)(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
    int (*char_hook)(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
    int (*mouse_wheel)(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
    int (*hover)(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
    void (*dropdown_close)();
    void (*resize_object)(Word grid, const QwRect *rect);
    void (*sizes_to_pixels)(Word grid);   // CellHeights, CellWidths, TitleHeight, TitleWidth
    uint32_t (*cell_select)(Word grid);   // the CellSelect bits
    void (*drag_timer)(QwHwnd h, uint32_t msg, uint64_t id, uint64_t time);  // the drag's timer 1
};
extern GridRoutes GridRouteTable;
// The calls each stand-in took, by entry position in GridRoutes.
const int GRID_ROUTE_COUNT = (int)(sizeof(GridRoutes) / sizeof(void *));
extern int64_t grid_route_calls[GRID_ROUTE_COUNT];
// The entry position of a route, for grid_route_calls.
#define GRID_ROUTE(name) ((int)(offsetof(GridRoutes, name) / sizeof(void *)))
// Every entry back to its stand-in, every count to 0, then the owners' routines installed again
// (grid_install_routes).
void grid_route_reset();

int64_t grid_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// The cursors by kind: 0 GRIDSIZENS, 1 GRIDSIZEEW, 2 GRIDMOVE, 3 GRIDDRAG (0 before a Grid was made).
QwCursor grid_cursor(int kind);
// Whether a mouse button is held down over the object's window (its least form: qwin's key
// states of the three buttons while the window or one of its children has the capture).
int qdq_mouse_held(Word index);

// The last left-button release over any Grid (screen point, message time) and the hot cell.
extern QwPoint grid_last_up_point;
extern uint32_t grid_last_up_time;
extern int32_t grid_hot_cell[2];
extern uint64_t grid_scroll_timer;
// Set while an input's value is being loaded into it (its notifications then mark nothing);
// the input code owns it once it lands.
extern int grid_loading_input;
// Set while the interpreter itself moves, sizes or makes windows; while a control's own focus
// handling runs; while the Grid's scroll bars are being updated.
extern int gui_internal_change;
extern int gui_focus_default_running;
extern int grid_scrollbar_update_running;
