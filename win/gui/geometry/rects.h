// The rectangles of every kind of object (rects.cpp): the area its children are measured in
// (gui_object_extent), where it sits on the screen, its box in its parent, its current Posn and
// Size read back, the window rectangle that holds a wanted client rectangle, storing a new Posn
// and Size by kind, and the screen position of popup menus.
//
// Pixel rectangles are left, top, right, bottom; stored positions (y, x, height, width) in the
// object's Coord as the record keeps them.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The pixel rectangle a StatusField or TabBtn keeps in its record.
QwRect gui_part_rect(const uint8_t *record);
// The area an object's children are measured in: 1, or 0 with out emptied for kinds without
// one.
int gui_object_extent(Word index, QwRect *out);
// Where an object is on the screen (answers 0): the Root the screen, a window its window
// rectangle, a Bitmap its picture, a drawn object its bounds and StatusField, TabBtn and hosted
// controls their pixel rectangles mapped through their window ancestor; else empty.
int gui_object_screen_rect(Word index, QwRect *out);
// The object under a screen point: the window there, then the last of its children without a
// window of their own whose screen rectangle holds the point; 0 when no object is there.
Word gui_object_at_point(QwPoint screen);
// The current rectangle of an object in its parent's client area: a window's window rectangle
// (a Form's on the screen), a SubForm's client area; the pixel rectangle a StatusField, TabBtn
// or hosted control keeps; other kinds leave out as it is.
void gui_object_window_rect(uint8_t *record, QwRect *out);
// A minimised Form: the rectangle of its Posn and Size; else its window rectangle, the
// client area of a Form, Session or SubForm (the frame's insets off).
void gui_window_or_posn_rect(uint8_t *record, QwRect *out);
// The object's current Posn and Size in its own units (what ⎕WG reads): windows measured on their
// windows, the kinds without a window from their records or extents. False (ps untouched) for a
// kind without a position and for a window not placed yet.
bool gui_current_posn(uint8_t *record, float ps[4]);
// Where a popup Menu keeps its position: two floats (y, x) after the menu fields, each -1 or
// GUI_NOT_GIVEN while not set. A Menu record too short for them (made before they were kept)
// has none: reads answer not set and writes do nothing.
const int GREC_MENU_POPUP_POSN = 43;
float menu_popup_posn(uint8_t *record, int i);
void menu_set_popup_posn(uint8_t *record, int i, float v);
// Writes the given components (below GUI_NOT_GIVEN) of a new Posn and Size into the record, by
// kind: window objects, StatusField, TabBtn and hosted controls all four; a Menu inside a MenuBar
// or Menu, a MenuItem and a Separator take the vertical one as their place among their menu's
// items; a popup Menu keeps both position values.
void gui_store_given_posn(uint8_t *record, const float ps[4]);
// The client rectangle a Form, Session or SubForm should have turned into its window rectangle:
// scroll bars, the menu bar (mode 0: above, never past the screen's top; below 0: above; above 0:
// below), the frame and what the window adds itself (2225), the EdgeStyle border and a SubForm's
// own line.
void window_rect_adjust(uint8_t *record, QwRect *rect, int mode);
// What a Form, Session or SubForm's window is given around its client rectangle beyond its frame
// and menu bar: the room of its scroll bars of -1 (x right, y bottom), and on every side (Form and
// SubForm) its EdgeStyle border with a bordered, fixed SubForm's own line outside an MDIClient.
QwPoint gui_form_scroll_room(uint8_t *record);
int32_t gui_form_edge_room(uint8_t *record);
// How tall the menu bar is for a window of that style at the rectangle's width, wrapping
// included: 0 without a menu or a window, or for a minimised window.
int32_t menu_bar_height(QwMenu menu, const QwRect *rect, QwHwnd window);
// A window-like child's pixel rectangle in its parent (a window's widened by its EdgeStyle border
// when widen is set); false for other kinds and for a window not made.
bool gui_child_pixel_rect(Word child, QwRect *out, bool widen = false);
// Widens rect to hold every window-like child (window children widened by their EdgeStyle
// border); whether there was one.
bool children_bounds(Word index, QwRect *rect);
// The largest pixel height among the window-like children; -1 for none.
int32_t tallest_child(Word index);
// A point on the screen in the object's units, measured in its window (a Locator's parent's,
// another kind's enclosing form's): 1, or 0 for a Locator.
int screen_point_to_coords(Word index, QwPoint point, float ps[4]);
// Whether a Menu pops up (its parent is neither a MenuBar nor a Menu).
bool menu_is_popup(const uint8_t *record);
// Where a popup Menu shows on the screen (a box of no size): its stored position in its owner's
// units (the nearest Form, ToolBar, StatusBar, TabBar, Session, Grid or SubForm), the owner's
// origin for a position it cannot convert. A window answers its window rectangle, any other
// kind the empty box.
void menu_screen_position(QwRect *out, uint8_t *record);
// A popup Menu's stored position re-expressed in a new Coord, components not set kept; nothing
// inside a MenuBar or when the Coord is the one it has.
void menu_posn_recode(uint8_t *record, int coord);
