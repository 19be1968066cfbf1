// Drawing one graphical object (see draw.h).
//
// Plan: the pass (GrafxPass) makes the object current under its parent's scale; the region the
// pass collects is owned by a guard until the record takes it, so an error in the class drawing
// leaves nothing behind; the DC's raster operation is put back after the object.
#include "gui/grafx/draw.h"

#include <algorithm>
#include <cstdlib>

#include "err.h"
#include "gui/grafx/ellipse.h"
#include "gui/grafx/images.h"
#include "gui/grafx/model.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/shapes.h"
#include "gui/grafx/text.h"
#include "gui/guiobj.h"
#include "gui/props/keptvals.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/region.h"

enum GrafxDrawLine { GRAFX_L_NO_SIZE = 31, GRAFX_L_NO_TEXT = 32 };

static void grafx_draw_polylines(int cls, const uint8_t *) { grafx_poly_setup(cls); }
static void grafx_draw_rects(int, const uint8_t *) { grafx_rect_setup(); }
static void grafx_draw_ellipses(int cls, const uint8_t *) { grafx_ellipse_setup(cls); }
static void grafx_draw_texts(int, const uint8_t *) { grafx_text_setup(); }
static void grafx_draw_images(int, const uint8_t *) { grafx_image_items(); }

GrafxClassDraw grafx_class_draw[GRAFX_CLASS_ROWS] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    grafx_draw_polylines,  // Poly
    grafx_draw_ellipses,   // Ellipse
    grafx_draw_ellipses,   // Circle
    grafx_draw_texts,      // Text
    grafx_draw_rects,      // Rect
    grafx_draw_polylines,  // Marker
    nullptr, nullptr, nullptr, nullptr,
    grafx_draw_images,     // Image
};

// Whether a class draws lines (has LWidth).
static bool grafx_has_lines(int cls) { return cls == GRAFX_POLY || cls == GRAFX_ELLIPSE || cls == GRAFX_CIRCLE || cls == GRAFX_RECT; }

int grafx_draw_class(int cls, const uint8_t *record) {
    GraphicsDrawState &s = grafx_state;
    s.item_count = 1;
    if (s.flags & DRAW_FONT_OWNED) {
        if (s.font) qw_delete_object(s.font);
        s.flags &= ~DRAW_FONT_OWNED;
        s.font = 0;
    }
    if (record) s.flags = gui_rec_flags(record) & GF_ACTIVE ? s.flags | DRAW_ACTIVE : s.flags & ~DRAW_ACTIVE;
    s.bounds = GRAFX_EMPTY_BOUNDS;
    grafx_ensure_pixel_cache(s.object);
    if (grafx_has_lines(cls) && ws_is_block(grafx_value(GRAFX_S_LWIDTH))) {
        Word n = 0;
        grafx_scalars_to_pixels(grafx_value(GRAFX_S_LWIDTH), 0, GRAFX_CACHE_LWIDTH, &n);
    }
    s.clamped = false;
    if ((cls == GRAFX_ELLIPSE || cls == GRAFX_RECT) && !ws_is_block(grafx_value(GRAFX_S_SIZE)))
        grafx_raise(EN_DOMAIN, GRAFX_L_NO_SIZE);
    if (cls == GRAFX_TEXT && !ws_is_block(grafx_value(GRAFX_S_TEXT))) grafx_raise(EN_DOMAIN, GRAFX_L_NO_TEXT);
    if (cls >= 0 && cls < GRAFX_CLASS_ROWS && grafx_class_draw[cls]) grafx_class_draw[cls](cls, record);
    return s.clamped ? 0 : 1;
}

// The region a pass collects, deleted unless the record took it.
struct GrafxHeldRegion {
    QwGdiObj region = 0;
    ~GrafxHeldRegion() {
        if (region) qw_delete_object(region);
    }
};

QwRect grafx_widened_bounds(int cls) {
    QwRect b = grafx_state.bounds;
    if (!grafx_has_lines(cls) || b.left > b.right || b.top > b.bottom) return b;
    Word n = 0;
    const double *w = grafx_scalars_to_pixels(grafx_value(GRAFX_S_LWIDTH), 0, GRAFX_CACHE_LWIDTH, &n);
    int32_t wide = grafx_max_line_width(w, w ? n : 0);
    return QwRect{grafx_sat((int64_t)b.left - wide), grafx_sat((int64_t)b.top - wide), grafx_sat((int64_t)b.right + wide),
                  grafx_sat((int64_t)b.bottom + wide)};
}

// What is drawn into a Metafile grows its recorded size to cover the bounds' far corner, taken
// from device pixels (the screen's, MM_TEXT) to hundredths of a millimetre.
static void grafx_grow_metafile(Word metafile, const QwRect &bounds) {
    if (bounds.left > bounds.right || bounds.top > bounds.bottom) return;
    QwHdc screen = qw_get_dc(0);
    if (!screen) return;
    int32_t mode = qw_set_map_mode(screen, MM_HIMETRIC);
    QwPoint corner{bounds.right, bounds.bottom};
    qw_dp_to_lp(screen, &corner, 1);
    qw_set_map_mode(screen, mode);
    qw_release_dc(0, screen);
    uint8_t *m = gui_object_get(metafile);
    uint32_t w = (uint32_t)std::abs((int64_t)corner.x), h = (uint32_t)std::abs((int64_t)corner.y);
    gui_rec_set_u32(m, GREC_METAFILE_WIDTH, std::max(gui_rec_u32(m, GREC_METAFILE_WIDTH), w));
    gui_rec_set_u32(m, GREC_METAFILE_HEIGHT, std::max(gui_rec_u32(m, GREC_METAFILE_HEIGHT), h));
}

int grafx_draw_object(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || !(gui_rec_flags(r) & GF_VISIBLE)) return 0;
    int cls = r[GREC_CLASS];
    bool has_region = gui_rec_u64(r, GREC_OS_HANDLE) != 0;
    bool collect = !has_region && grafx_needs_region(index);
    QwHdc dc = grafx_state.dc;
    uint32_t flags = (grafx_state.flags & (DRAW_DRAGGING | DRAW_TO_METAFILE | DRAW_TO_PRINTER)) | (collect ? DRAW_COLLECT_REGION : 0);
    GrafxHeldRegion held;
    QwRect box{0, 0, 0, 0};
    int drawn = 0;
    int32_t old_rop = 0;
    {
        GrafxPass pass(index, dc, flags);
        if (collect) grafx_state.region = held.region = qw_create_rect_rgn(0, 0, 0, 0);
        if (dc && !(flags & DRAW_DRAGGING)) {
            double mode = gui_kept(index, KEPT_DRAWMODE);
            old_rop = qw_set_rop2(dc, mode == GUI_KEPT_NONE ? R2_COPYPEN : (int32_t)mode);
        }
        struct RopBack {
            QwHdc dc;
            int32_t &rop;
            ~RopBack() {
                if (rop) qw_set_rop2(dc, rop);
            }
        } rop_back{dc, old_rop};
        drawn = grafx_draw_class(cls, gui_object_get(index));
        if (!collect) box = grafx_widened_bounds(cls);
        grafx_state.region = 0;
        Word parent = gui_parent_index(index);
        if (dc && gui_object_class(parent) == GRAFX_METAFILE) grafx_grow_metafile(parent, grafx_state.bounds);
    }
    r = gui_object_find(index);
    if (r && !gui_rec_u64(r, GREC_OS_HANDLE)) {
        QwGdiObj region = held.region;
        held.region = 0;
        if (!collect) {
            if (box.left > box.right || box.top > box.bottom) box = QwRect{0, 0, 0, 0};
            region = qw_create_rect_rgn_indirect(&box);
        }
        gui_rec_set_u64(r, GREC_OS_HANDLE, (uint64_t)region);
    }
    return drawn;
}
