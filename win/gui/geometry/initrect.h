// Where a new object's window is made (initrect.cpp): its Posn and Size as given, the missing
// parts decided from its class, its text and items, its font, the bars already on its parent
// and the parent's client area; and the measuring helpers behind it.
#pragma once

#include <climits>
#include <cstdint>

#include "gui/props/coords.h"
#include "host/window/user.h"
#include "memory/ws.h"

// The character cell of an object's font (the root's for none): the extent of "W", the
// text-metric height when that has none; height in the high 16 bits, width in the low.
int32_t char_cell(uint8_t *record);
// The height of a drop-down Combo's edit part in the object's font (a shared hidden probe;
// SM_CYSIZE + 3 while it cannot be made).
int32_t combo_edit_height(uint8_t *record);
// A list item's height for a character height h: a ComboEx with an image list at least its
// image height + 6.
int32_t combo_item_height(uint8_t *record, int32_t h);
// The text rows and columns of a value: a scalar 1 × 1, a matrix its axes (rows the default
// when 0), a nested vector one row per item and its longest item's columns, a simple vector one
// row of its length; rank 3 or more sets nothing. LIMIT ERROR for a count of 2³¹ or more.
void value_rows_cols(Word value, int64_t *cols, int64_t *rows, int64_t default_rows);
// The rows a drop-down Combo's list is made with: its visible-row count when set, else its
// Items' rows up to 10 (0 for other objects).
int32_t combo_initial_rows(uint8_t *record);
// The pixel box (left, top, width, height in the reference's client coordinates) a new
// window is made at; flags is the window style it will get. Answers 1.
int gui_initial_rect(Word index, CoordBox *box, uint32_t flags);
// The same as a rectangle, for the creators.
QwRect gui_initial_window_rect(Word index, uint32_t flags);
// A component of a box that is not set.
const int32_t INITRECT_NOT_SET = INT32_MIN;
// The window box of a Form or SubForm about to be made that holds the client box: its scroll
// bars, the frame of its style (no menu), its EdgeStyle border and a bordered SubForm's own line.
// A left or top not set counts as 0; a width or height not set stays not set.
void window_box_for_client(uint8_t *record, CoordBox *box, uint32_t style, uint32_t ex_style);
