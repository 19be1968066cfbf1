// The default actions and methods that belong to particular controls (ctlmethods.cpp): one
// table of rows by event number and class, installed as qdq_more_defaults. A row reads its
// parameters from the current message (parameter k is message item k + 2, a missing one taking
// the row's default; indices less ⎕IO, "invalid" when negative after that), or from the record's
// fields (Param1…Param4, Related) when the event came from Windows, checks them, and asks its
// control to act, directly by the control's messages or through the operation table below. On
// a class other than the row's it does nothing with status 1; a "when performing" row does
// nothing with status 1 after a veto. Errors are DOMAIN ERROR and RANK ERROR from "qdq.c"; what a
// row did before an error stays done.
//
// The operation table is filled by the controls' own code: an entry left empty makes its rows
// answer status 0 with no result. The values an operation receives are the row's, converted:
// indices from 0, sizes in pixels along their axis (-1 the default size, -2 and -3 the automatic
// sizes), Booleans 0 or 1; arrays are the message's (uncounted, null when not given).
//
// Routines: qdq_control_method (installed as qdq_more_defaults) over CtlMethodTable, rows for the
// Grid, TreeView and ListView, Calendar, PropertySheet and PropertyPage, ProgressBar, MDI
// arranging, Splitter, Animation, Printer and RichEdit printing; the operation table
// CtlOperationTable the controls fill; the notification filter qdq_notify_filter.
#pragma once

#include <cstdint>

#include "memory/ws.h"

struct CtlOperations {
    // ---- Calendar ----
    // The days shown (partly shown months included); one month's size grown by the window's
    // frame (pixels); the bold days (0 for a value of the wrong rank). 0: no month calendar.
    int (*cal_visible_range)(Word calendar, int32_t *first, int32_t *last) = nullptr;
    int (*cal_min_size)(Word calendar, int32_t *height, int32_t *width) = nullptr;
    int (*cal_set_day_states)(Word calendar, Word value) = nullptr;

    // ---- PropertySheet and PropertyPage ----
    // The page's changed flag set or cleared (PSM_CHANGED or PSM_UNCHANGED to its sheet); the
    // wizard's buttons (back 1, next 2, finish 4 summed) and finish text (null: none); the sheet
    // shows the page (PSM_SETCURSEL). Each answers the status.
    int (*ppage_set_changed)(Word page, int changed) = nullptr;
    int (*psheet_set_wizard)(Word sheet, int32_t buttons, const char16_t *finish_text) = nullptr;
    int (*psheet_select_page)(Word page) = nullptr;

    // ---- Grid ----
    // Cells, moves and the Values' shape (rows and columns, without the titles).
    int (*grid_values_shape)(Word grid, int32_t *rows, int32_t *columns) = nullptr;
    int (*grid_change_cells)(Word grid, int32_t row, int32_t column, Word value, int32_t mode) = nullptr;
    // scroll: 0 or 3; from_apl: the move was asked by APL; edit 1 starts the cell's editing.
    int (*grid_move_cell)(Word grid, int32_t row, int32_t column, int32_t scroll, int32_t option, int32_t edit,
                          int from_apl) = nullptr;
    // Rows (columns 0) or columns (1): inserted after position (titles a character array or
    // null, levels a row-tree record or null), deleted, their sizes set from first (count of
    // them) to pixels or an automatic size, duplicated, changed, locked.
    int (*grid_insert)(Word grid, int columns, int32_t position, Word titles, int32_t count, int32_t option, Word levels,
                       int32_t option7) = nullptr;
    int (*grid_delete)(Word grid, int columns, int32_t position, int32_t count) = nullptr;
    int (*grid_set_sizes)(Word grid, int columns, int32_t first, int32_t count, int32_t size, int32_t flag) = nullptr;
    int (*grid_duplicate)(Word grid, int columns, int32_t source, int32_t target, const int32_t flags[3]) = nullptr;
    int (*grid_change_line)(Word grid, int columns, int32_t line, Word values) = nullptr;
    int (*grid_lock)(Word grid, int columns, Word lines, int32_t flag) = nullptr;  // 0: failed
    // SetCellType (kind 0) and SetCellSet (kind 1).
    int (*grid_set_cell_kind)(Word grid, int kind, int32_t row, int32_t column, int32_t value) = nullptr;
    // A click (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK) given to the cell logic, inside:
    // the cell lies inside the Values.
    int (*grid_cell_mouse)(Word grid, uint32_t message, int32_t row, int32_t column, int inside) = nullptr;
    // The cell under a pixel point of the Grid's window (-1 for none).
    int (*grid_cell_at_pixel)(Word grid, int32_t x, int32_t y, int32_t *row, int32_t *column) = nullptr;
    int (*grid_undo)(Word grid, int32_t count) = nullptr;
    int (*grid_set_visible_depth)(Word grid, int32_t depth) = nullptr;
    int (*grid_set_sort_mark)(Word grid, int32_t column, int32_t direction) = nullptr;
    int (*grid_expand_row)(Word grid, int32_t row, int expand) = nullptr;
    // Cut, Copy, Delete (the event number) of a range (null: the whole Values area), with the
    // copied data of a cut (null: none); Paste of values (null: the clipboard's) at a target
    // (null: the current cell) in a mode; a dropped selection (kind 0 moved or copied, 2 data
    // pasted).
    int (*grid_clipboard)(Word grid, int64_t event, Word range, Word data) = nullptr;
    int (*grid_paste)(Word grid, Word values, Word second, Word target, int32_t mode) = nullptr;
    int (*grid_drop_selection)(Word grid, const int32_t source[2], const int32_t size[2], const int32_t target[2],
                               int32_t kind, int32_t mode, Word data) = nullptr;
    // The cell (row, column as floats) under a point, and the rectangle (Y X H W) of a cell, both
    // in the Grid's coordinates; 0 when there is none.
    int (*grid_cell_from_point)(Word grid, double y, double x, double *row, double *column) = nullptr;
    int (*grid_cell_range_rect)(Word grid, int32_t row, int32_t column, double rect[4]) = nullptr;
    // The comment operations (event 220-225) on a cell checked against the Values and titles
    // (-1 a title, -2 every comment); their further parameters are the message's; perform 0
    // after a callback refused the event's default action.
    int (*grid_comment)(Word grid, int64_t event, int32_t row, int32_t column, int perform) = nullptr;

    // ---- TreeView and ListView ----
    // An item's handle (0 for an invalid item), state (-1 invalid), new state (-1 invalid), text.
    uint64_t (*view_item_handle)(Word view, int32_t item) = nullptr;
    int32_t (*view_item_state)(Word view, int32_t item) = nullptr;
    int32_t (*view_set_item_state)(Word view, int32_t item, int32_t state) = nullptr;
    int (*view_set_item_text)(Word view, int32_t item, Word text) = nullptr;
    // A TreeView's items added after an item (children 0) or as children of it (1): the first
    // added item's index, -1 when the place is invalid; deleted (-1 invalid); the parent of an
    // item (-1 none, -2 an invalid item); an item's image (-1 invalid).
    int32_t (*tree_add_items)(Word tree, int children, int32_t at, Word items, Word depths, Word images,
                              Word selected_images) = nullptr;
    int32_t (*tree_delete_items)(Word tree, int children, int32_t item, int32_t count) = nullptr;
    int32_t (*tree_parent_item)(Word tree, int32_t item) = nullptr;
    int32_t (*tree_set_item_image)(Word tree, int32_t item, int32_t image) = nullptr;

    // ---- Animation, Printer, RichEdit ----
    // AnimOpen (the source read from the message, checked), AnimPlay (repeat, first, last
    // frame), AnimClose, AnimStop: 0 when it failed.
    int (*anim_method)(Word animation, int64_t event, const int32_t numbers[3]) = nullptr;
    // Print, Setup, NewPage, Abort; the rich-edit print set-up and printing: their statuses.
    int (*prn_method)(Word printer, int64_t event) = nullptr;
    int (*rtf_print_setup)(Word index) = nullptr;
    int (*rtf_print)(Word index) = nullptr;
};
extern CtlOperations CtlOperationTable;

// The notification filter: while a row sends a control a message that makes it notify its
// parent, 1 (label editing, page notifications) or 2 (expanding); 0 otherwise. The controls'
// notification handlers report nothing while it is set.
extern int qdq_notify_filter;

// The dispatcher behind qdq_more_defaults: 1 with the row's status when a row serves the event.
int qdq_control_method(Word index, int64_t event, int perform, int from_message, int *status);
