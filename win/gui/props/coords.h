// Coordinate systems and attachment (coords.cpp): the effective Coord of an object, the
// default pixel type behind I-beam 2035, re-expressing stored positions when Coord changes,
// docked bars and attached edges, and the Splitter's percentages.
//
// Positions travel as four floats in the order of the record: Posn (y, x) then Size (height,
// width); 32765 means not given. Pixel rectangles are left, top, right, bottom in the parent's
// client coordinates.
//
// Routines: gui_effective_coord; gui_pixel_type_swap (the default pixel type, I-beam 2035);
// gui_set_coord and gui_recoord_subtree; the conversions between stored positions and pixels
// (coord_reference_object, coord_reference_rect, coord_rect_to_pixels, pixels_to_coord_rect,
// coord_box_to_pixels, pixel_offset_to_coords with the Grid's cells (coord_cell_pixel,
// coord_pixel_cell), pixels_to_coord_point, coord_scale_pixels); docked bars and attached edges
// (gui_child_clip_rect, gui_attach_keep_size, gui_pixel_extent); Splitters
// (gui_splitter_move, gui_splitter_follow); converting graphical objects' coordinate arrays
// (gui_set_coord_kind, coord_system_converter, coord_convert_object with its register-save frame,
// coord_convert_value with split values, coord_rescale, coord_shift, coord_round_for_get,
// coord_frame_in for a parent's children, coord_extent_rect, coord_to_pixels: the one copy of the
// formulas to device pixels); the percentage ScaledPixel values
// are scaled by (coord_scaled_percent, from the display state of ide/dpi.h).
#pragma once

#include <cstdint>

#include "gui/guiobj.h"
#include "host/window/user.h"
#include "ide/dpi.h"

enum GuiCoord {
    COORD_PROP = 0, COORD_PIXEL = 1, COORD_INHERIT = 2, COORD_USER = 3, COORD_CELL = 4,
    COORD_SCALED = 5, COORD_REAL = 6,
};
extern const char16_t *const GuiCoordNames[7];
// The Coord number of a name (exact case), -1 for none.
int gui_parse_coord_name(const char16_t *text, size_t length);

// The default pixel type: -1 until first needed, then ScaledPixel or RealPixel.
extern int32_t gui_pixel_type;
int gui_default_pixel_type();
// I-beam 2035: Rarg names ScaledPixel or RealPixel, which becomes the default; Rslt the name of
// the previous default. DOMAIN ERROR for other names or values, RANK ERROR above rank 1.
void gui_pixel_type_swap();

// The Coord in force for an object (Pixel resolved, ScaledPixel off the screen made
// RealPixel), or -1 when no ancestor settles it.
int gui_effective_coord(uint8_t *record);
void gui_set_coord(Word index, int coord);
void gui_recoord_subtree(Word index, int coord);

// ---- Conversions between stored positions and pixels ----
//
// N: rounding half away from zero, saturated at the int32 range. S and S⁻¹: the display scale
// (MulDiv by the percentage and 100) while scaling is on, else identity.
int32_t coord_round(double v);
int32_t coord_scale_up(int32_t n);
int32_t coord_scale_down(int32_t n);
// n scaled by the display scale when the object's effective Coord is ScaledPixel (or for no
// object), else n as it is.
int32_t coord_scale_pixels(uint8_t *record, int32_t n);
// The object whose client area the record's coordinates are measured in: the Root for a Form,
// Session or PropertySheet (system error 123 when there is no Root), else the parent.
uint8_t *coord_reference_object(uint8_t *record);
// What a reference measures: the screen for the Root and for window objects without a window,
// a minimised window's restored size, a window's client rectangle, a graphical object's drawn
// box (a Bitmap its picture), else empty.
void coord_reference_rect(uint8_t *reference, QwRect *out);
// A stored position (y, x, height, width) into a pixel rectangle in the reference's client
// coordinates (reference none, or the record's parent: coord_reference_object). Pixel and
// Inherit are resolved; for Cell or an unknown value out is not written. Components not given
// count as 0.
void coord_rect_to_pixels(uint8_t *record, QwRect *out, const float *posn_size, uint8_t *reference, int coord);
// The record's own stored position with its effective Coord.
void object_pixel_rect(uint8_t *record, QwRect *out);
// The inverse: a component that cannot be measured (a reference of no extent in Prop or User)
// keeps what a window object has stored and is left as it was for other objects.
void pixels_to_coord_rect(uint8_t *record, const QwRect *in, float *posn_size, uint8_t *reference, int coord);
void pixels_to_own_coords(uint8_t *record, const QwRect *in, float *posn_size, uint8_t *reference);
// A pixel box: left, top, width, height.
struct CoordBox {
    int32_t left, top, width, height;
};
// A stored position into a box measured against ref_rect (none: the reference's own), sizes
// converted by themselves; a component not given is GUI_NOT_GIVEN in the box.
void coord_box_to_pixels(uint8_t *record, CoordBox *out, const float *posn_size, uint8_t *reference, const QwRect *ref_rect);
void coord_box_to_pixels_in_parent(uint8_t *record, CoordBox *out, const float *posn_size);
// A pixel box (an offset and an extent) in the record's units against ref_rect (none: the
// reference's own): positions get the User origin, sizes not. Cell measures on the cells of the
// Grid that holds the object (fractional display positions; a size the difference of its far
// edge and its position); without a Grid, or for an unknown system, ps stays as it is.
void pixel_offset_to_coords(uint8_t *record, const CoordBox *in, float *posn_size, uint8_t *reference, const QwRect *ref_rect);
// A Grid's pixel along one axis (is_col: horizontally) at a fractional display position, from its
// first line shown (lines before it at the cell area's edge), and the inverse: the fractional
// position under a pixel, walked backwards through the lines scrolled away for one before it.
int32_t coord_cell_pixel(Word grid, double at, int is_col);
double coord_pixel_cell(Word grid, int32_t px, int is_col);
// A pixel extent (dx, dy) in the record's units: Prop of its own extent (0 against an edge of
// 0), User of the reference's ranges without their origin; other systems leave x and y alone.
void pixels_to_coord_point(uint8_t *record, int32_t dx, int32_t dy, double *x, double *y, uint8_t *reference);
// A window's rectangle in the client coordinates of another window (screen coordinates for
// none).
QwRect gui_window_rect_in(QwHwnd client, QwHwnd w);
// An object's Posn and Size in pixels, in the Coord in force for it (object_pixel_rect).
QwRect gui_pixel_extent(uint8_t *record);
// An object's parent's client rectangle in pixels (the screen for the Root's children).
QwRect gui_parent_client_rect(uint8_t *record);

void gui_child_clip_rect(Word parent, QwRect *rect, Word child);
void gui_attach_keep_size(uint8_t *record, QwRect *rect, int32_t width, int32_t height);
bool gui_is_free_or_attached(Word index);
// The four numbers are left, top, width and height in the Splitter's Coord.
void gui_splitter_move(Word index, const float *numbers);
void gui_splitter_follow(Word index, const QwRect *parent);
// A Splitter's record: its stored percentages (x, y, width, height of the parent).
const int GREC_SPLIT_PERCENT = GREC_HEAD + 8;
const int GUI_SPLITTER_BY_X = 18;  // the style of a Splitter placed by its horizontal position

// ---- Converting the coordinate arrays of graphical objects ----
//
// The percentage ScaledPixel values are scaled by: the I-beam's while its scaling is on, else the
// display's while its mode is not 0; 0 when nothing is scaled.
int32_t coord_scaled_percent();

// What a conversion measures against: the parent's extent along each axis (0 vertical, 1
// horizontal) in pixels, and its user ranges (lo, hi) along each axis.
struct CoordFrame {
    double extent[2];
    double lo[2], hi[2];
};
// A converter: one value along an axis (0 vertical, 1 horizontal); relative values (sizes,
// radii) carry no origin. from/to are the systems of a system change, factor the multipliers of
// a rescale, offset the distances of a shift. A change to or from Cell measures on the Grid
// that holds the object, a relative value from its item's position: points the object's Points
// as they were before the change (a holder's slot), at that item's position (y, x) in the old
// system, set before each relative item is converted.
struct CoordConverter {
    double (*fn)(const CoordConverter &c, const CoordFrame &f, double v, int axis, bool relative);
    int from, to;
    double factor[2], offset[2];
    Word grid = 0;
    const Word *points = nullptr;
    mutable double at[2] = {0, 0};
};
// The converter from one resolved system to another: NONCE ERROR (source "coords") when either
// is Pixel or Inherit, and (from coord_convert_object) for Cell on an object whose parent is not
// a Grid.
CoordConverter coord_system_converter(int from, int to);
// Layouts of a simple value: items horizontal, vertical, or in (vertical, horizontal) pairs.
enum CoordLayout { COORD_LAYOUT_X = 1, COORD_LAYOUT_Y = 2, COORD_LAYOUT_PAIRS = 3 };
// A split value: a vector of two simple numeric vectors (y values, then x values).
bool coord_is_split(Word *a);
// The frame of an object's parent: its client extent and user ranges.
CoordFrame coord_frame_of(Word index);
// The frame of the children of parent (what a new child is measured against).
CoordFrame coord_frame_in(Word parent);
// What the children of parent are measured against: its client rectangle (a Bitmap's picture
// from 0 0, the screen for an object without a window).
QwRect coord_extent_rect(Word parent);
// One value along an axis of a frame in device pixels, without an origin: Prop of the extent,
// User of the span from the range's low end (relative: from 0), ScaledPixel by
// coord_scaled_percent, RealPixel as it is.
double coord_to_pixels(int code, const CoordFrame &f, double v, int axis, bool relative);
// The inverse: device pixels along an axis of a frame in a system (an axis of no extent gives 0
// in Prop and User; relative values carry no low end).
double coord_from_pixels(int code, const CoordFrame &f, double v, int axis, bool relative);
// A converted copy (count 1) of a value: a split value (a y vector and an x vector) converted
// as one, another nested value item by item, a simple numeric value into doubles of its shape
// by the layout; any other value is answered as it is (counted once more).
Word coord_convert_value(const CoordFrame &f, Word value, const CoordConverter &c, bool relative, int layout);
// Converts the stored arrays of a graphical object (Points, Size, Radius by class) with one
// converter, each replaced as soon as it is converted; registers 1 to 4 held in a register-save
// frame meanwhile. An error leaves the later arrays unconverted and propagates.
void coord_convert_object(Word index, const CoordConverter &c);
// Changes an object's Coord, converting its stored coordinates (a Bitmap passes the code to its
// children). Answers 1.
int gui_set_coord_kind(Word index, int coord);
// Multiplies an object's coordinates by the ratio of the new rectangle to the old, per axis (an
// axis of zero old size left alone).
void coord_rescale(Word index, const QwRect &old_rect, const QwRect &new_rect);
// The shift converter: positions moved by dy, dx; relative values left alone.
CoordConverter coord_shift(double dy, double dx);
// The getter's rounding: when the object's effective system is RealPixel, the value in the
// property-value register is replaced by its items rounded to integers, halves away from zero.
void coord_round_for_get(Word index, int layout);
