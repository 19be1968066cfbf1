// The scale of a parent's children and the converters of each Coord (see scale.h).
//
// Plan: grafx_set_scale keeps the parent's extent and ranges both as the context's fields and as
// a CoordFrame, over which the converters call coords.cpp's formulas; each converter is a
// template instance for its Coord and axis, so one table row installs a Coord's four.
#include "gui/grafx/scale.h"

#include <algorithm>
#include <cmath>

#include "controls/statusbar.h"
#include "err.h"
#include "gui/glue.h"
#include "gui/grafx/model.h"
#include "gui/grid/model/sizes.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"

ScaleContext grafx_scale{};
static CoordFrame grafx_frame{};  // the context's extent and ranges, as coords.cpp reads them
static bool grafx_dpi_known;

const int GRAFX_Y = 0, GRAFX_X = 1;  // the axes of CoordFrame

// A value beyond the 32-bit range (or no number) marks the pass as clamped, in every system:
// the integer converters too, so that such a value is refused rather than drawn at the edge.
static double grafx_clamp(double p) {
    if (p >= -2147483648.0 && p <= 2147483647.0) return p;
    grafx_state.clamped = true;  // also for a value that is no number
    return p < 0 ? -2147483648.0 : 2147483647.0;
}

static int64_t grafx_origin(int axis, int is_size) {
    return is_size ? 0 : axis == GRAFX_X ? grafx_scale.origin_x : grafx_scale.origin_y;
}


// The User origin of the context is the range's low end or 0: the formula's absolute or
// relative form.
static bool grafx_user_relative(int axis) {
    return (axis == GRAFX_X ? grafx_scale.user_origin_x : grafx_scale.user_origin_y) == 0;
}

template <int AXIS> static double grafx_prop_real(double v, int is_size) {
    return grafx_clamp(coord_to_pixels(COORD_PROP, grafx_frame, v, AXIS, true) + (double)grafx_origin(AXIS, is_size));
}
template <int AXIS> static int32_t grafx_prop_int(double v, int is_size) {
    return grafx_sat(grafx_round(grafx_clamp(coord_to_pixels(COORD_PROP, grafx_frame, v, AXIS, true))) + grafx_origin(AXIS, is_size));
}
template <int AXIS> static double grafx_user_real(double v, int is_size) {
    double p = coord_to_pixels(COORD_USER, grafx_frame, v, AXIS, grafx_user_relative(AXIS));
    return grafx_clamp(p + (double)grafx_origin(AXIS, is_size));
}
template <int AXIS> static int32_t grafx_user_int(double v, int is_size) {
    double p = grafx_clamp(coord_to_pixels(COORD_USER, grafx_frame, v, AXIS, grafx_user_relative(AXIS)));
    return grafx_round(p + (double)grafx_origin(AXIS, is_size));
}
template <int AXIS> static double grafx_scaled_real(double v, int is_size) {
    return grafx_clamp(coord_to_pixels(COORD_SCALED, grafx_frame, v, AXIS, true) + (double)grafx_origin(AXIS, is_size));
}
// round(v), then its share of the percentage rounded as MulDiv rounds (half away from zero).
template <int AXIS> static int32_t grafx_scaled_int(double v, int is_size) {
    int64_t p = grafx_round(grafx_clamp(v));
    if (int32_t percent = coord_scaled_percent()) {
        int64_t n = p * percent;
        p = n < 0 ? -((-n + 50) / 100) : (n + 50) / 100;
    }
    return grafx_sat(p + grafx_origin(AXIS, is_size));
}
template <int AXIS> static double grafx_real_real(double v, int is_size) {
    return grafx_clamp(v + (double)grafx_origin(AXIS, is_size));
}
template <int AXIS> static int32_t grafx_real_int(double v, int is_size) {
    return grafx_sat((int64_t)grafx_round(grafx_clamp(v)) + grafx_origin(AXIS, is_size));
}
// Cell: column (x) or row (y) numbers on the Grid that is the scaling parent; a size runs from
// the current item's position on the axis (cell_point) and spans one pixel more than the
// difference of the two edges.
template <int AXIS> static int32_t grafx_cell_int(double v, int is_size) {
    int columns = AXIS == GRAFX_X;
    Word grid = grafx_scale.parent_index;
    if (is_size) {
        const double *at = grafx_scale.cell_point;
        double x = at ? at[0] : 0, y = at ? at[1] : 0;
        return grafx_sat((int64_t)grid_cell_span_to_pixels(grid, v, columns, x, y));
    }
    return grafx_sat((int64_t)grid_cell_to_pixel(grid, v, columns) + grafx_origin(AXIS, 0));
}
template <int AXIS> static double grafx_cell_real(double v, int is_size) { return grafx_cell_int<AXIS>(v, is_size); }

const GrafxConverterSet GrafxScaleConverters[7] = {
    {grafx_prop_real<GRAFX_X>, grafx_prop_real<GRAFX_Y>, grafx_prop_int<GRAFX_X>, grafx_prop_int<GRAFX_Y>},
    {nullptr, nullptr, nullptr, nullptr},  // Pixel: the default pixel type's
    {nullptr, nullptr, nullptr, nullptr},  // Inherit: the parent's, already installed
    {grafx_user_real<GRAFX_X>, grafx_user_real<GRAFX_Y>, grafx_user_int<GRAFX_X>, grafx_user_int<GRAFX_Y>},
    {grafx_cell_real<GRAFX_X>, grafx_cell_real<GRAFX_Y>, grafx_cell_int<GRAFX_X>, grafx_cell_int<GRAFX_Y>},
    {grafx_scaled_real<GRAFX_X>, grafx_scaled_real<GRAFX_Y>, grafx_scaled_int<GRAFX_X>, grafx_scaled_int<GRAFX_Y>},
    {grafx_real_real<GRAFX_X>, grafx_real_real<GRAFX_Y>, grafx_real_int<GRAFX_X>, grafx_real_int<GRAFX_Y>},
};

void grafx_select_converters(int coord) {
    if (coord == COORD_PIXEL) coord = gui_default_pixel_type();
    if (coord < 0 || coord > COORD_REAL || coord == COORD_INHERIT) return;
    const GrafxConverterSet &set = GrafxScaleConverters[coord];
    grafx_scale.coord = coord;
    grafx_scale.to_px_x_real = set.x_real, grafx_scale.to_px_y_real = set.y_real;
    grafx_scale.to_px_x = set.x, grafx_scale.to_px_y = set.y;
}

void grafx_require_converters() {
    if (!grafx_scale.to_px_x_real) grafx_select_converters(COORD_REAL);
}

// The aspect of the target: dc's, else that of the parent's window (the screen's without one).
static double grafx_aspect(QwHdc dc, QwHwnd window) {
    QwHdc held = dc ? 0 : qw_get_dc(window);
    QwHdc d = dc ? dc : held;
    int32_t ax = d ? qw_get_device_caps(d, ASPECTX) : 0, ay = d ? qw_get_device_caps(d, ASPECTY) : 0;
    if (held) qw_release_dc(window, held);
    return ax > 0 && ay > 0 ? (double)ax / ay : 1;
}

// Whether a StatusBar holds a drawn object (a graphical child other than a picture or an image
// list), which its fields are then kept clear of.
static bool grafx_bar_has_drawing(Word bar) {
    for (Word c = gui_first_child(bar), n = gui_object_vector_length() + 1; c && n--; c = gui_next_sibling(c, 0)) {
        uint8_t *r = gui_object_find(c);
        if (!r || r[GREC_KIND] != GK_GRAPHIC) continue;
        int cls = r[GREC_CLASS];
        if (cls != GC_BITMAP && cls != GC_ICON && cls != GC_CURSOR && cls != GC_IMAGELIST) return true;
    }
    return false;
}

void grafx_set_scale(Word parent_index, QwHdc dc) {
    if (!grafx_dpi_known) {
        dpi_init();
        grafx_dpi_known = true;
    }
    ScaleContext &s = grafx_scale;
    QwRect e{0, 0, 0, 0};
    if (gui_object_class(parent_index) == GC_GRID) grid_extent(parent_index, &e);
    else e = coord_extent_rect(parent_index);
    double ranges[4];
    gui_object_ranges(parent_index, ranges);  // XRange, then YRange; 0 100 where it keeps none
    s.parent_index = parent_index;
    s.origin_x = e.left, s.origin_y = e.top;
    s.extent_x = qw_rect_width(e), s.extent_y = qw_rect_height(e);
    s.range_x_lo = ranges[0], s.range_x_span = ranges[1] - ranges[0];
    s.range_y_lo = ranges[2], s.range_y_span = ranges[3] - ranges[2];
    uint8_t *p = gui_object_find(parent_index);
    int cls = p ? p[GREC_CLASS] : -1;
    grafx_state.flags &= ~(DRAW_TO_METAFILE | DRAW_TO_PRINTER);
    if (cls == GRAFX_METAFILE) grafx_state.flags |= DRAW_TO_METAFILE;
    if (cls == GRAFX_PRINTER) grafx_state.flags |= DRAW_TO_PRINTER;
    s.parent_hwnd = p && p[GREC_KIND] != GK_ROOT && gui_kind_is_window(p[GREC_KIND]) ? (QwHwnd)gui_rec_u64(p, GREC_HWND) : 0;
    const int push_style = 0;
    if (p && p[GREC_KIND] == GK_WINDOW && cls == GC_BUTTON && p[GREC_STYLE] == push_style)
        s.extent_x = std::max(0, s.extent_x - 3), s.extent_y = std::max(0, s.extent_y - 3);
    if (dc && p && cls == GC_STATUSBAR && grafx_bar_has_drawing(parent_index)) sbar_clip_fields(parent_index, dc);
    if (s.aspect == 0) s.aspect = grafx_aspect(dc, s.parent_hwnd);
    grafx_frame.extent[GRAFX_X] = s.extent_x, grafx_frame.extent[GRAFX_Y] = s.extent_y;
    grafx_frame.lo[GRAFX_X] = ranges[0], grafx_frame.hi[GRAFX_X] = ranges[1];
    grafx_frame.lo[GRAFX_Y] = ranges[2], grafx_frame.hi[GRAFX_Y] = ranges[3];
    s.user_origin_x = s.range_x_lo, s.user_origin_y = s.range_y_lo;
    s.cell_point = nullptr;
}
