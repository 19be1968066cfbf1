// Rescaling drawn objects when their parent changes size (see rescale.h).
//
// Plan: one converter over coords.cpp's formulas takes each stored value to the pixels it had
// against the old extent (coord_to_pixels) and back against the new one (coord_from_pixels);
// coord_convert_object walks the arrays of each class in whatever shape they were given.
#include "gui/grafx/rescale.h"

#include <cmath>

#include "gui/grafx/measure.h"
#include "gui/grafx/model.h"
#include "gui/grafx/pixcache.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/windows/repaint.h"
#include "host/draw/gdi.h"
#include "session/pump.h"

// The converter's old extents travel in its factors (vertical, horizontal); an axis with no
// extent before or after is left as it is.
static double grafx_keep_fn(const CoordConverter &c, const CoordFrame &f, double v, int axis, bool relative) {
    if (c.factor[axis] == 0 || f.extent[axis] == 0) return v;
    CoordFrame before = f;
    before.extent[0] = c.factor[0], before.extent[1] = c.factor[1];
    return coord_from_pixels(c.from, f, coord_to_pixels(c.from, before, v, axis, relative), axis, relative);
}
// LWidth: only the negative items are in the object's units.
static double grafx_keep_width_fn(const CoordConverter &c, const CoordFrame &f, double v, int axis, bool) {
    return v >= 0 ? v : -std::fabs(grafx_keep_fn(c, f, -v, axis, true));
}

// The Coord an object keeps its pixels in by re-expressing them: Prop or User.
static int grafx_relative_coord(Word index) {
    uint8_t *r = gui_object_find(index);
    int coord = r ? gui_effective_coord(r) : -1;
    return coord == COORD_PROP || coord == COORD_USER ? coord : -1;
}

static CoordConverter grafx_keep_converter(int coord, const QwRect &old_rect) {
    return CoordConverter{grafx_keep_fn, coord, coord, {(double)qw_rect_height(old_rect), (double)qw_rect_width(old_rect)}, {0, 0}};
}

// A frame of the new extent with the parent's ranges.
static CoordFrame grafx_new_frame(Word index, const QwRect &new_rect) {
    CoordFrame f = coord_frame_of(index);
    f.extent[0] = qw_rect_height(new_rect), f.extent[1] = qw_rect_width(new_rect);
    return f;
}

void grafx_rescale_line_widths(Word index, const QwRect &old_rect, const QwRect &new_rect) {
    int coord = grafx_relative_coord(index);
    int cls = gui_object_class(index);
    bool lines = cls == GRAFX_POLY || cls == GRAFX_ELLIPSE || cls == GRAFX_CIRCLE || cls == GRAFX_RECT;
    Word widths = lines ? gui_held_value(index, GRAFX_S_LWIDTH) : 0;
    if (coord < 0 || !ws_is_block(widths)) return;
    CoordConverter c = grafx_keep_converter(coord, old_rect);
    c.fn = grafx_keep_width_fn;
    gui_held_set(index, GRAFX_S_LWIDTH, coord_convert_value(grafx_new_frame(index, new_rect), widths, c, true, COORD_LAYOUT_X));
}

void grafx_keep_pixels(Word index, const QwRect &old_rect, const QwRect &new_rect) {
    int coord = grafx_relative_coord(index);
    if (coord < 0) return;  // pixel values keep their pixels as they are
    grafx_rescale_line_widths(index, old_rect, new_rect);
    coord_convert_object(index, grafx_keep_converter(coord, old_rect));
}

// The pixel cache dropped and, when the object had a region, a new one measured.
static void grafx_measure_again(Word index, bool had_region) {
    grafx_release_pixel_cache(index);
    if (had_region) grafx_measure_object(index, nullptr, 1);
}

static bool grafx_had_region(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && gui_rec_u64(r, GREC_OS_HANDLE);
}

void grafx_parent_resized(Word index, const QwRect &old_rect, const QwRect &new_rect) {
    if (!gui_object_find(index)) return;
    bool had = grafx_had_region(index);
    grafx_keep_pixels(index, old_rect, new_rect);
    grafx_measure_again(index, had);
}

void grafx_autoconf_resized(Word index, const QwRect &old_rect, const QwRect &new_rect) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    bool had = gui_rec_u64(r, GREC_OS_HANDLE) != 0;
    if (had) {
        // The old area repainted with its background erased; the region goes with it.
        QwRect box;
        uint64_t w = gui_parent_window(r);
        if (w && grafx_object_box(r, &box)) {
            gui_paint_cache_mark(w);
            invalidate_window((QwHwnd)w, &box, true);
        }
        r = gui_object_get(index);
        qw_delete_object((QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE));
        gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
    }
    int coord = gui_effective_coord(gui_object_get(index));
    if (coord == COORD_SCALED || coord == COORD_REAL) coord_rescale(index, old_rect, new_rect);
    grafx_measure_again(index, had);
}
