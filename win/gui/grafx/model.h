// What every drawing and measuring of the drawn graphical objects shares: the classes, the slots
// their values are held in, how item i of a per-item value is read (a number, a colour, a fill),
// how many items an object has, its widest line, whether it needs an exact region, and the state
// of one pass (GraphicsDrawState, grafx_state).
//
// A per-item value is a scalar or a one-item array (one value for every item) or one value per
// item; any other length is LENGTH ERROR. Errors carry the source "grafx": LENGTH ERROR for
// lengths that disagree, RANK ERROR for a nested FStyle or Picture of rank above 1, DOMAIN ERROR
// for nested items inside one and for colour codes whose low byte is not 0 to ¯127.
//
// Routines: grafx_raise, grafx_round, grafx_sat, grafx_is_numeric, grafx_number; grafx_value (a held value
// of the pass's object); grafx_item_real, grafx_item_fill, grafx_item_color; grafx_check_length,
// grafx_length_fits, grafx_count_items; grafx_max_line_width; grafx_needs_region with
// gui_has_mouse_binding (events/objevents.cpp); the pass: GrafxPass (begins and ends one,
// putting back the pass it interrupted).
#pragma once

#include <cstdint>

#include "gui/grafx/scale.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/window/user.h"
#include "memory/ws.h"

enum GrafxClass {
    GRAFX_POLY = 18, GRAFX_ELLIPSE = 19, GRAFX_CIRCLE = 20, GRAFX_TEXT = 21, GRAFX_RECT = 22,
    GRAFX_MARKER = 23, GRAFX_PRINTER = 24, GRAFX_BITMAP = 25, GRAFX_ICON = 26, GRAFX_CURSOR = 27,
    GRAFX_IMAGE = 28, GRAFX_METAFILE = 32,
};
// The held slots of the drawn classes' values (gui_held_value; the setter's graphic_stored_slot
// fills them). Slot 0 holds a Text's Text and the others' FillCol, slot 2 a Text's VAlign, a
// Marker's Style, an Image's Picture or Bitmap and the others' FStyle.
enum GrafxSlot {
    GRAFX_S_TEXT = 0, GRAFX_S_FILLCOL = 0, GRAFX_S_LSTYLE = 1, GRAFX_S_HALIGN = 1, GRAFX_S_VALIGN = 2,
    GRAFX_S_FSTYLE = 2, GRAFX_S_PICTURE = 2, GRAFX_S_POINTS = 3, GRAFX_S_RADIUS = 4, GRAFX_S_BCOL = 5,
    GRAFX_S_FCOL = 6, GRAFX_S_LWIDTH = 8, GRAFX_S_SIZE = 9, GRAFX_S_START = 10, GRAFX_S_END = 11,
    GRAFX_S_ARCMODE = 12,
};
// Record flag bits of a graphical object read here.
const uint32_t GRAFX_F_DRAG_ITSELF = 0x40000;  // Dragable 2: the object itself is dragged

// Pass flags.
const uint32_t DRAW_COLLECT_REGION = 0x01, DRAW_DRAGGING = 0x02, DRAW_TO_METAFILE = 0x04, DRAW_TO_PRINTER = 0x08,
               DRAW_FONT_OWNED = 0x10, DRAW_FONT_GIVEN = 0x20, DRAW_ACTIVE = 0x40;
// DRAW_FONT_GIVEN: the caller set the pass's font (a trial's staged Font); a Text keeps it.
const QwRect GRAFX_EMPTY_BOUNDS{32767, 32767, -32768, -32768};

// One pass over one object. The object is kept by its index (its block may move while the pass
// allocates); dc is null while only measuring.
struct GraphicsDrawState {
    Word object;
    QwHdc dc;
    uint32_t flags;
    QwGdiObj region, scratch_region;
    QwRect bounds;
    int32_t item_count;
    QwGdiObj font, old_font;
    double text_angle;
    int16_t char_size[2];
    QwTextMetric text_metrics;
    int32_t halign, valign;
    bool clamped;
    Word trial_index;
};
extern GraphicsDrawState grafx_state;

// Item i of FStyle or of an Image's Picture: a fill style (−2 a picture), the picture's index.
struct FillItem {
    int32_t style, picture, is_picture;
};

// The errors of the drawing's values (source "grafx"): an APL error, or, while an existing
// object is measured quietly (grafx_quiet set), a GrafxQuietFailure thrown to the measuring.
extern bool grafx_quiet;
struct GrafxQuietFailure {};
[[noreturn]] void grafx_raise(uint32_t number, int line);

// Half away from zero, held within the 32-bit range; an integer held within it.
int32_t grafx_round(double v);
int32_t grafx_sat(int64_t v);
// Whether an array is simple and numeric; item i of one as a double.
bool grafx_is_numeric(const Word *a);
double grafx_number(const Word *a, Word i);
// The held value (uncounted, 0 when never given) of a slot of the pass's object.
Word grafx_value(int slot);

// Item i of a numeric value as a double; dflt for no value.
double grafx_item_real(Word value, int32_t i, double dflt);
// Item i of FStyle or Picture; names are resolved in the space of owner_index.
FillItem grafx_item_fill(Word owner_index, Word value, int32_t i, int32_t dflt);
// Item i of FCol, BCol or FillCol as a ColorSpec (byte 0 the mode; 0 the default colour).
uint32_t grafx_item_color(Word value, int32_t i);
// The item count n after one more per-item value; grafx_length_fits answers false instead of
// raising.
int32_t grafx_check_length(Word value, int32_t n);
bool grafx_length_fits(Word value, int32_t *n);
// The item count of an Ellipse or Circle from its Points count: its Start, End and LWidth (an
// Ellipse) or Radius (a Circle) taken in while measuring; n itself on a device context.
int32_t grafx_count_items(int cls, int32_t n);
// The widest of n line widths in pixels, rounded half away from zero, at least 1.
int32_t grafx_max_line_width(const double *widths, Word n);
// Whether an exact region must be built for the object: dragged as itself, bound to a mouse
// event, showing a cursor of its own, or on a Grid.
bool grafx_needs_region(Word index);

// A pass over index: the state set (object, dc, flags, empty bounds, one item, nothing clamped),
// the scale of its parent and the converters of its system installed, its pixel cache made;
// the pass it interrupted put back at the end.
struct GrafxPass {
    GraphicsDrawState saved;
    ScaleContext saved_scale;
    GrafxPass(Word index, QwHdc dc, uint32_t flags);
    ~GrafxPass();
    GrafxPass(const GrafxPass &) = delete;
    GrafxPass &operator=(const GrafxPass &) = delete;
};
