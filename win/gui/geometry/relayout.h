// Moving and sizing objects after they were made (relayout.cpp): placing an object at a pixel
// rectangle by kind, and bringing its stored Posn and Size (and a window's proportional
// rectangle) up to date after every size change, so that what ⎕WG reads is where it is.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// ---- A Combo's list ----

// The height of a Combo's or ComboEx's dropped list: its visible-row count (GREC_COMBO_ROWS;
// none set counts 0) × the character height; 0 for a Simple combo and for other classes.
int32_t combo_list_height(uint8_t *record);
// The rows a Combo shows at a window height (its list included): (height − the edit height) /
// the character height; a Simple combo its list part's height / the character height.
int32_t combo_rows_for_height(uint8_t *record, int32_t height);
// Rows of a drop-down Combo: the count kept and the window's list sized for it (a dropped list
// closed and opened again round it; a hidden combo sized without redraw); answers the rows the
// window now shows.
int32_t gui_set_combo_rows(Word index, int32_t rows);

// ---- Placing ----

// Places a window at a pixel rectangle of its parent's client area: a child of a ToolControl
// through its bar, another only when it is not already there; a Combo then takes its
// visible-row count from the rectangle's height.
void gui_place_window(Word index, const QwRect *rect, bool repaint);
// An object sized to a rectangle: a drop-down Combo with its list, a SubForm's client rectangle
// made its window rectangle, the window placed with repaint; after set, the stored Posn and Size
// brought up to date (a window object without a window stores the rectangle).
void gui_resize_object(Word index, const QwRect *rect, bool after);
// The same preparation, the window's move added to a deferred positioning (answered); hosted
// controls and windowless objects are placed at once.
QwHdwp gui_defer_resize(QwHdwp batch, Word index, const QwRect *rect);
// The window of an object placed where its Posn and Size say (a drop-down Combo always, other
// windows only when they are elsewhere): 1 when it was moved.
int gui_apply_posn(Word index);
// The same for a top-level window, compared on the screen: a window elsewhere is moved (hidden
// meanwhile and shown again by its Visible, unless a Form or SubForm); its stored geometry is
// brought up to date in any case. Answers 1.
int gui_replace_window(Word index);
// After a font change: a List moved one pixel taller and back (not after), so that it measures
// its lines again; a Combo (after) its rows counted again (Simple) or its edit height taken.
void gui_font_relayout(Word index, bool after);
// After a Form's menu bar changed: the window's height made to hold its client area and the
// menu's rows, keeping its top (keep_top) or its bottom, kept on the screen. 1 when the window
// changed.
int gui_menu_height_changed(Word index, bool keep_top);

// Window key 3: a window's rectangle in Prop units of its reference (four floats: y, x,
// height, width), refreshed after every size change unless the window carries the layout mark
// (key 42) and already has one.
const int WPROP_PROP_RECT = 3;

// After XRange or YRange of a window object changed from old (XRange then YRange): when only
// the origins moved and every window-like child measures in User units, the content is
// scrolled by whole pixels; otherwise each User child window is placed again under one deferred
// positioning (the parent clipping its children meanwhile). Answers 1.
int gui_scale_changed(Word index, const double old[4]);
// Moves an object to a rectangle in its parent's client coordinates: a window moved (with
// repaint) and measured again; a StatusField or TabBtn repainted where it was and where it
// goes; any other window object stores the rectangle as its Posn and Size.
void gui_move_object(Word index, const QwRect *rect);
