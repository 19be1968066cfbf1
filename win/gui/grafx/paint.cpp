// Painting graphical children and redrawing one object (see paint.h).
//
// Plan: the paint sets the pass's DC and the parent's scale once, then visits the children
// under an error guard (err_guarded): an APL error from a child's drawing comes back here as a
// number, which is dropped after the frames pushed since the guard was armed are popped. The
// layers are the OnTop values the object keeps (a value never given is 2, the top).
#include "gui/grafx/paint.h"

#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/picobjects.h"
#include "controls/tabbar.h"
#include "err.h"
#include "gui/grafx/draw.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/model.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/scale.h"
#include "gui/grafx/targets.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/printer.h"
#include "gui/props/coords.h"
#include "gui/props/keptvals.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winutil.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "memory/regs.h"
#include "session/pump.h"
#include "sysfns/errtext.h"

const int GRAFX_TOP_LAYER = 2;

// The layer an object is painted in.
static int grafx_layer(Word index) {
    double v = gui_kept(index, KEPT_ONTOP);
    return v == GUI_KEPT_NONE ? GRAFX_TOP_LAYER : (int)v;
}

// A drawn object's region box widened by its half line width meets the region.
static bool grafx_meets(const uint8_t *r, QwGdiObj region) {
    QwRect box;
    if (!grafx_object_box(r, &box)) return true;  // no region yet: drawn to get one
    return qw_rect_in_region(region, &box);
}

int grafx_paint_child(Word child, void *request, Word *) {
    PaintChildrenRequest &q = *static_cast<PaintChildrenRequest *>(request);
    uint8_t *r = gui_object_find(child);
    if (!r) return 1;
    if (r[GREC_KIND] == GK_TABBTN) {
        tab_btn_draw(child, q.dc);
        return 1;
    }
    if (r[GREC_KIND] != GK_GRAPHIC || !(gui_rec_flags(r) & GF_VISIBLE)) return 1;
    if (q.layer != -1 && grafx_layer(child) != q.layer) return 1;
    if (q.update_region && !grafx_meets(r, q.update_region)) return 1;
    if (q.child_filter && !q.child_filter(child, q.filter_data)) return 1;
    q.drawn++;
    grafx_draw_object(child);
    return 1;
}

int32_t grafx_paint_children(Word index, QwHdc dc, const QwRect *, QwGdiObj update_region, int32_t layer,
                             GrafxChildFilter child_filter, void *filter_data) {
    if (!gui_first_child(index) || gui_teardown_flag) return 0;
    PaintChildrenRequest q{layer, update_region, filter_data, child_filter, 0, dc};
    QwHdc saved_dc = grafx_state.dc;
    ScaleContext saved_scale = grafx_scale;
    grafx_state.dc = dc;
    if (dc) qw_save_dc(dc);
    grafx_set_scale(index, dc);
    reg_save(1, 10);
    Word depth = frame_list_depth();
    if (err_guarded([&] { gui_for_each_child(index, grafx_paint_child, &q); }))
        while (frame_list_depth() > depth) frame_pop();  // what the failed drawing left
    reg_restore(1, 10);
    if (dc) qw_restore_dc(dc, -1);
    grafx_scale = saved_scale;
    grafx_state.dc = saved_dc;
    return q.drawn;
}

void wnd_update_clipped(QwHwnd hwnd, const QwRect *rect) {
    int had = wnd_add_style(hwnd, WS_CLIPCHILDREN);
    invalidate_window(hwnd, rect, true);
    qw_update_window(hwnd);
    if (!had) wnd_remove_style(hwnd, WS_CLIPCHILDREN);
}

// Draws the object onto dc with the pass flags (the parent's scale set), the pass state put back
// whatever happens; an APL error from the drawing is raised again after.
static void grafx_draw_onto(Word index, Word parent, QwHdc dc, uint32_t flags) {
    QwHdc saved_dc = grafx_state.dc;
    uint32_t saved_flags = grafx_state.flags;
    ScaleContext saved_scale = grafx_scale;
    grafx_state.dc = dc;
    grafx_state.flags = flags;
    grafx_set_scale(parent, dc);
    uint32_t error = err_guarded([&] { grafx_draw_object(index); });
    grafx_scale = saved_scale;
    grafx_state.flags = saved_flags;
    grafx_state.dc = saved_dc;
    if (error) err_raise_again(error);
}

// Draws the object into its parent Bitmap's picture and stores the result as the picture. A
// 32-bit picture keeps its alpha where nothing was drawn: the object is drawn on a transparent
// layer (what is drawn there becomes opaque), which is then blended over the picture.
static int grafx_redraw_on_bitmap(Word index, Word parent) {
    QwGlobal dib = (QwGlobal)pic_image(parent);
    int32_t w = 0, h = 0;
    if (!dib || !dib_size(dib, &w, &h)) return 0;
    bool alpha = dib_bit_count(dib) == 32 && gui_object_class(index) != GRAFX_IMAGE;
    QwHdc screen = qw_get_dc(0);
    QwHdc mem = qw_create_compatible_dc(screen);
    qw_release_dc(0, screen);
    // Drawn on in colour whatever the picture's depth (there are no palettes to select here).
    QwGdiObj layer = alpha ? qw_create_bitmap(w, h, 1, 32, std::vector<uint32_t>((size_t)w * h, 0).data())
                           : dib_colour_bitmap(dib);
    QwGdiObj old_bitmap = layer ? qw_select_object(mem, layer) : 0;
    uint32_t error = 0;
    if (old_bitmap) error = err_guarded([&] { grafx_draw_onto(index, parent, mem, 0); });
    // The picture with the layer blended over it.
    QwGdiObj result = old_bitmap && !error && alpha ? dib_colour_bitmap(dib) : 0;
    if (result) {
        QwHdc over = qw_create_compatible_dc(mem);
        QwGdiObj old = over ? qw_select_object(over, result) : 0;
        if (old) {
            qw_alpha_blend(over, 0, 0, w, h, mem, 0, 0, w, h, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
            qw_select_object(over, old);
        }
        if (over) qw_delete_dc(over);
    }
    if (old_bitmap) qw_select_object(mem, old_bitmap);
    bool drawn = old_bitmap && !error && (!alpha || result);
    if (drawn) bmp_adopt_bitmap(mem, gui_object_get(parent), alpha ? result : layer);
    for (QwGdiObj g : {result, layer})
        if (g) qw_delete_object(g);
    qw_delete_dc(mem);
    if (error) err_raise_again(error);
    if (drawn) gui_notify_resource_users(parent, false);
    return drawn ? 1 : 0;
}

int grafx_redraw_on_parent(Word index, Word parent) {
    uint8_t *p = gui_object_find(parent);
    if (!p) return 0;
    switch (p[GREC_CLASS]) {
    case GRAFX_BITMAP: return grafx_redraw_on_bitmap(index, parent);
    case GRAFX_PRINTER: {
        if (!prn_start_job(parent)) return 0;
        QwHdc dc = gui_object_dc(parent);
        if (!dc) return 0;
        grafx_scale.aspect = 0;  // worked out again for the printer
        grafx_draw_onto(index, parent, dc, DRAW_TO_PRINTER);
        grafx_scale.aspect = 0;
        gui_release_object_dc(parent, dc);
        return 1;
    }
    case GRAFX_METAFILE: {
        QwHdc dc = gui_object_dc(parent);
        if (!dc) return 0;
        grafx_draw_onto(index, parent, dc, DRAW_TO_METAFILE);
        gui_notify_resource_users(parent, false);
        return 1;
    }
    default: break;
    }
    if (p[GREC_KIND] != GK_ROOT && p[GREC_KIND] != GK_WINDOW) return 0;
    QwHwnd w = (QwHwnd)gui_object_hwnd(parent);
    if (!w || qw_is_iconic(w) || !qw_is_window_visible(w)) return 0;
    int had = wnd_add_style(w, WS_CLIPCHILDREN);
    QwHdc dc = gui_object_dc(parent);
    if (!dc) sys_error(122);
    grafx_draw_onto(index, parent, dc, grafx_state.flags & DRAW_DRAGGING);
    gui_release_object_dc(parent, dc);
    if (!had) wnd_remove_style(w, WS_CLIPCHILDREN);
    return 1;
}

void grafx_invalidate_on_parent(Word index) {
    uint8_t *r = gui_object_find(index);
    uint64_t w = r ? gui_parent_window(r) : 0;
    if (!w) return;
    QwRect box;
    bool known = grafx_object_box(r, &box) || grafx_measure_object(index, &box, 0);
    invalidate_window((QwHwnd)w, known ? &box : nullptr, true);
}

// Where an object of a layer goes among its siblings: before the first graphical one of a
// higher layer.
struct GrafxLayerWalk {
    Word self, position, seen;
    int layer;
};

static int grafx_layer_visit(Word child, void *arg, Word *) {
    auto *walk = static_cast<GrafxLayerWalk *>(arg);
    if (child == walk->self) return 1;
    uint8_t *r = gui_object_find(child);
    if (r && r[GREC_KIND] == GK_GRAPHIC && grafx_layer(child) > walk->layer) {
        walk->position = walk->seen;
        return 0;
    }
    walk->seen++;
    return 1;
}

void grafx_set_on_top(Word index, int on_top, int show_now) {
    gui_kept_set(index, KEPT_ONTOP, on_top);
    Word parent = gui_parent_index(index);
    GrafxLayerWalk walk{index, GUI_APPEND, 0, on_top};
    if (on_top < GRAFX_TOP_LAYER) gui_for_each_child(parent, grafx_layer_visit, &walk);  // the top layer ends the list
    gui_link_child_at(index, walk.position);
    if (!show_now) return;
    if (on_top == GRAFX_TOP_LAYER) grafx_redraw_on_parent(index, parent);
    else grafx_invalidate_on_parent(index);
}

void grafx_release_handles(Word index) { gui_for_each_child(index, grafx_drop_child_regions, nullptr); }

int grafx_drop_child_regions(Word index, void *arg, Word *) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    if (r[GREC_KIND] == GK_GRAPHIC && grafx_is_drawn_class(r[GREC_CLASS])) {
        if (uint64_t old = gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_object((QwGdiObj)old);
        gui_rec_set_u64(gui_object_get(index), GREC_OS_HANDLE, 0);
        grafx_release_pixel_cache(index);
    } else if (r[GREC_CLASS] == GC_STATIC) {
        gui_for_each_child(index, grafx_drop_child_regions, arg);
    }
    return 1;
}

Word grafx_drag_object = 0;

void grafx_draw_drag_feedback(QwHdc dc) {
    uint8_t *r = grafx_drag_object ? gui_object_find(grafx_drag_object) : nullptr;
    if (!r || r[GREC_KIND] != GK_GRAPHIC || !dc) return;
    if (gui_rec_flags(r) & GRAFX_F_DRAG_ITSELF) {
        // Drawn as itself in drag mode: the drag code's raster operation and pen apply.
        grafx_draw_onto(grafx_drag_object, gui_parent_index(grafx_drag_object), dc, DRAW_DRAGGING);
        return;
    }
    QwGdiObj region = (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE);
    QwRect b;
    if (!region || !qw_get_rgn_box(region, &b)) return;
    int32_t h = grafx_half_line_width(r);
    int32_t x0 = b.left - h + 1, y0 = b.top - h + 1, x1 = b.right + h - 2, y1 = b.bottom + h - 2;
    qw_move_to_ex(dc, x0, y0, nullptr);
    qw_line_to(dc, x1, y0);
    qw_line_to(dc, x1, y1);
    qw_line_to(dc, x0, y1);
    qw_line_to(dc, x0, y0);
}

void grafx_repaint_area(Word index) {
    uint8_t *r = gui_object_find(index);
    uint64_t w = r ? gui_parent_window(r) : 0;
    QwRect box;
    if (!w || !grafx_object_box(r, &box)) return;
    gui_paint_cache_drop(w);
    gui_paint_cache_mark(w);
    invalidate_window((QwHwnd)w, &box, true);
    qw_update_window((QwHwnd)w);
}

void grafx_move_by(Word index, int32_t dx, int32_t dy) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GK_GRAPHIC || !grafx_is_drawn_class(r[GREC_CLASS])) return;
    // Moved in pixels: the object is put in RealPixel for the time, then back in its own system.
    int coord = gui_effective_coord(r);
    gui_set_coord_kind(index, COORD_REAL);
    coord_convert_object(index, coord_shift(dy, dx));
    grafx_release_pixel_cache(index);
    r = gui_object_get(index);
    if (QwGdiObj region = (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE)) {
        // The old image goes: its area repainted at once with the object hidden.
        uint32_t flags = gui_rec_flags(r);
        gui_rec_set_u32(r, GREC_FLAGS, flags & ~GF_VISIBLE);
        grafx_repaint_area(index);
        r = gui_object_get(index);
        qw_delete_object(region);
        gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
        gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_VISIBLE) | (flags & GF_VISIBLE));
    }
    if (coord >= 0) gui_set_coord_kind(index, coord);
    grafx_set_on_top(index, grafx_layer(index), 1);
}
