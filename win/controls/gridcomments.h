// Grid cell comments (gridcomments.cpp): the comment records of a Grid, the AddComment …
// ClickComment operations, placement beside the cell with an arrow, the red corner markers, the
// 100 ms hover that shows a comment transiently, and the upkeep when rows and columns are
// inserted, deleted, copied, resized or undone. The pop-up window is commentwin.cpp's.
//
// CellComment: a counted record block (type 0x5165: kind 5, class 5), so that the heap's
// release, compaction and check walk its next link (word 3) and its two reference slots (word 4
// holds 2: the text as given, word 5, and the display text, word 6: a NUL-ended 16-bit
// character vector whose length counts the NUL, null while the comment is not shown). The
// numbers follow, one word each. A Grid's comments are one list headed by word 34 of its object
// block; the list holds one reference to each comment, and its order is the stacking order (the
// first comment is the topmost window). A cell has at most one comment, found by (column, row);
// -1 stands for a title row or column.
//
// The comments reach the Grid through GridCommentTable (cell rectangles, client area, hit test,
// current cell, visible range, a cell's input object, the multi-cell selection, the row and
// column trees): the Grid fills it; an entry left empty answers "none". The Values' shape for
// the methods' checks is read from the Grid's held Values (grid_held_values_shape) until the
// Grid's data model gives its own.
//
// Routines: comment_add, comment_delete, comment_delete_all, comment_get, comment_show,
// comment_hide, comment_hide_all, comment_request_hide, comment_raise, comment_walk,
// comment_of_window, comment_find, comment_place, comment_arrow_rect, comment_draw_marker,
// comment_invalidate_marker, comment_paint_cell_marks, comment_draw_arrows, the hover
// (comment_hover_track, comment_hover_timer, comment_hover_cancel), comment_release_capture,
// comment_reshow_marked, comment_restore_list, the upkeep (comment_drop_beyond,
// comment_delete_line, comment_shift, comment_copy_line, comment_reanchor,
// with the removed comments handed to the caller), comment_child_subclass, comment_grid_destroyed, comment_method (the
// operation table's entry for events 220-225).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

const Word COMMENT_TYPE = 0x5165;
enum CommentWord {
    CW_NEXT = 3, CW_SLOTS = 4, CW_TEXT = 5, CW_DISPLAY = 6, CW_COLUMN = 7, CW_ROW = 8, CW_HOFFSET = 9,
    CW_VOFFSET = 10, CW_WIDTH = 11, CW_HEIGHT = 12, CW_BACKGROUND = 13, CW_WINDOW = 14, CW_FLAGS = 15,
    CW_SAVED_WIDTH = 16, CW_SAVED_HEIGHT = 17, COMMENT_WORDS = 18,
};
// Flags: transient (shown by hovering, holds the capture), casts a shadow, a temporary text or
// size for this showing, to be shown again, the display text is rich text.
const uint32_t CF_TRANSIENT = 0x20, CF_SHADOW = 0x40, CF_TEMPORARY = 0x100, CF_RESHOW = 0x200, CF_RICH = 0x1000;
const int COMMENT_HEAD_WORD = 34;  // the Grid object block's word that heads its list
const int COMMENT_DEFAULT_WIDTH = 175, COMMENT_DEFAULT_HEIGHT = 100;
const uint32_t COMMENT_BACKGROUND = 0xE7;  // ColorSpec of system colour 24 (mode byte -25)
const uint32_t COMMENT_HOVER_MS = 100;
const uint64_t COMMENT_HOVER_TIMER = 999;  // asked for; qwin chooses the id
const int COMMENT_KEY_PREVIOUS_PROC = 8, COMMENT_KEY_HOVER = 9, COMMENT_KEY_EDIT = 53;

// What the comments ask of the Grid (object index first). Rectangles are in the Grid's client
// coordinates, right and bottom exclusive.
struct GridCommentServices {
    int (*cell_rect)(Word grid, int32_t column, int32_t row, QwRect *out) = nullptr;  // 0: no rectangle
    int (*client_rect)(Word grid, QwRect *out) = nullptr;  // empty: the Grid window's client area
    int (*hit_test)(Word grid, int32_t x, int32_t y, int32_t *column, int32_t *row) = nullptr;  // 0: no cell
    int (*current_cell)(Word grid, int32_t *column, int32_t *row) = nullptr;                   // 0: none
    // First and last visible column and row (titles not counted); 0 when none.
    int (*visible_range)(Word grid, int32_t *first_column, int32_t *first_row, int32_t *last_column,
                         int32_t *last_row) = nullptr;
    Word (*cell_input)(Word grid, int32_t column, int32_t row) = nullptr;  // the input object; 0 none
    int (*multi_selection)(Word grid) = nullptr;
    // A row and column through the row and column trees to their displayed positions.
    void (*map_cell)(Word grid, int32_t *column, int32_t *row) = nullptr;
    // The Grid's own handling of a mouse move over an input object that holds the capture.
    void (*captured_input_mouse)(Word grid, Word input, int32_t x, int32_t y) = nullptr;
};
extern GridCommentServices GridCommentTable;

// The Values' shape (rows, columns) of a Grid from its held Values; 0 0 when none.
int grid_held_values_shape(Word grid, int32_t *rows, int32_t *columns);

// ---- Records and operations ----

// The comment of a cell (valid until the next allocation), null when none; the first comment
// of a Grid's list and the one after a comment (null at the end).
Word *comment_find(Word grid, int32_t column, int32_t row);
Word *comment_first_of(Word grid);
Word *comment_next_of(const Word *comment);
// The rectangle of a comment's cell (row and column mapped to their displayed places), in Grid
// client coordinates; false when the Grid gives none.
bool comment_cell_rect(Word grid, int32_t column, int32_t row, QwRect *out);
// Puts the display text into the comment's window (rich text when it begins with "{") and gives
// the window the comment's size.
void comment_refresh_window(Word grid, int32_t column, int32_t row);
// Finds or makes the comment (at the front), gives it text (null or an empty array: the shared
// empty character vector), width and height (negative: 175 and 100) and refreshes its window
// when shown. Answers 1.
int comment_add(Word grid, int32_t column, int32_t row, int32_t width, int32_t height, Word text);
int comment_delete(Word grid, int32_t column, int32_t row);  // 1, or 0 when there is none
void comment_delete_all(Word grid);
// The five-item vector (row + ⎕IO, column + ⎕IO, text, height, width), counted; 0 when none.
Word comment_get(Word grid, int32_t column, int32_t row);
// Shows the comment (transient: by hovering). A text or size given (text not empty, size not
// negative) holds for this showing only. Answers 1 when there is a comment.
int comment_show(Word grid, int32_t column, int32_t row, int transient, int32_t width, int32_t height, Word text);
int comment_hide(Word grid, int32_t column, int32_t row);
void comment_hide_all(Word grid);
// Raises HideComment unless one for the cell is queued or running; hides at once when the
// event service leaves it to the caller.
void comment_request_hide(Word grid, int32_t column, int32_t row);
// To the front of the list and the top of the windows; with repaint the arrows painted again.
// Answers 1 when the comment was not first.
int comment_raise(Word grid, int32_t column, int32_t row, int repaint);
// Calls fn for each comment in list order until it answers nonzero, which the walk answers (0
// when none). The comment given is valid until fn allocates; fn may delete it. An APL error
// inside fn ends the walk, which then answers 0.
typedef Word (*CommentWalkFn)(Word grid, Word *comment, void *arg);
Word comment_walk(Word grid, CommentWalkFn fn, void *arg);
// The comment whose window (or shadow) the window is; grid 0: the Grid of the window's parent.
Word *comment_of_window(Word grid, QwHwnd window);
// The window rectangle of a comment in Grid client coordinates; 0 placed right of the cell, 2
// left of it, -1 when the cell has no rectangle.
int comment_place(Word grid, const Word *comment, QwRect *out);
// The arrow's end points: from the window's top corner nearest the cell to the cell's top-right.
bool comment_arrow_points(Word grid, const Word *comment, QwPoint *from, QwPoint *to);
// The arrow head's two back corners: 10 pixels back from to along the line, turned by +20° and
// -20°; false when the line has no length.
bool comment_head_points_of(QwPoint from, QwPoint to, QwPoint out[2]);
// The bounding rectangle of the arrow's end and head (right and bottom one past); false when
// the comment has no arrow.
bool comment_arrow_rect(Word grid, const Word *comment, QwRect *out);
// Draws the arrows of the shown comments in list order on dc, whose origin lies at (dx, dy) in
// Grid client coordinates, stopping after the comment whose window is stop.
void comment_draw_arrows(Word grid, QwHwnd stop, QwHdc dc, int32_t dx, int32_t dy);
// The marker of an input object of the current cell at its window's top-right (dc 0: a window DC).
void comment_draw_marker(Word object, QwHdc dc);
// The red triangle with its corner at (r, t), clipped to clip.
void comment_draw_marker_at(QwHdc dc, int32_t r, int32_t t, const QwRect *clip);
int comment_invalidate_marker(Word grid, int32_t column, int32_t row, int erase);
// The markers of the comments whose cells lie in the visible range (first and last column, row).
void comment_paint_cell_marks(Word grid, QwHdc dc, const int32_t range[4]);

// ---- Hover ----

void comment_hover_track(Word grid, int32_t x, int32_t y);
void comment_hover_timer();
void comment_hover_cancel(Word grid);
// The pending hover: 1 with its cell while one is waiting.
int comment_hover_pending(Word *grid, int32_t *column, int32_t *row);
// A transient comment stays shown for good: capture released, hover rectangle dropped.
void comment_release_capture(Word grid, int32_t column, int32_t row);

// ---- Upkeep ----

void comment_reshow_marked(Word grid);
void comment_restore_list(Word grid, Word list);
enum CommentAxis { COMMENT_ROWS = 0, COMMENT_COLUMNS = 1 };
void comment_drop_beyond(Word grid, int axis, int32_t count);
// Before a line is deleted: its comments leave the list (their windows go; a shown one keeps
// flag 0x200 to be shown again) and are answered as one counted chain through their next links
// (0 for none), for the Grid's undo record to keep and comment_restore_list to put back.
Word comment_delete_line(Word grid, int axis, int32_t position);
void comment_shift(Word grid, int inserting, int axis, int32_t position);
void comment_copy_line(Word grid, int32_t source, int32_t target, int axis);
void comment_reanchor(Word grid);
// Re-derives a comment's offsets from its window's position (x, y in Grid client coordinates).
void comment_rederive(Word grid, int32_t column, int32_t row, int32_t x, int32_t y);
// The part of r (Grid client coordinates) that lies in each shown comment window but except and
// in each visible child of the Grid is painted again; with ..._everywhere on the Grid too.
void comment_invalidate_crossing(Word grid, const QwRect &r, QwHwnd except);
void comment_invalidate_arrow_everywhere(Word grid, const QwRect &r, QwHwnd except);
// Whether the bulk flag holds off the Grid's update after each window goes.
bool comment_bulk_running();

// ---- The Grid's side ----

void comment_child_subclass(QwHwnd window);
// The Grid window goes: its hover stops and its comment windows go (the comments stay).
void comment_grid_destroyed(Word grid);
// The operation table's entry for events 220-225 (row and column checked, from 0; -1 a title,
// -2 every comment); perform 0 after a callback vetoed the event.
int comment_method(Word grid, int64_t event, int32_t row, int32_t column, int perform);
