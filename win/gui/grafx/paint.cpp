// Painting graphical children and redrawing one object (see paint.h).
//
// Plan: the paint sets the pass's DC and the parent's scale once, then visits the children
// under an error guard (err_guarded): an APL error from a child's drawing comes back here as a
// number, which is dropped after the frames pushed since the guard was armed are popped. The
// layers are the OnTop values the object keeps (a value never given is 2, the top).
#include "gui/grafx/paint.h"

#include "controls/tabbar.h"
#include "err.h"
#include "gui/grafx/draw.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/model.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/scale.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/keptvals.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winutil.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"
#include "memory/regs.h"
#include "session/pump.h"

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

int grafx_redraw_on_parent(Word index, Word parent) {
    uint8_t *p = gui_object_find(parent);
    if (!p || (p[GREC_KIND] != GK_ROOT && p[GREC_KIND] != GK_WINDOW)) return 0;
    QwHwnd w = (QwHwnd)gui_object_hwnd(parent);
    if (!w || qw_is_iconic(w) || !qw_is_window_visible(w)) return 0;
    int had = wnd_add_style(w, WS_CLIPCHILDREN);
    QwHdc dc = qw_get_dc(w);
    if (!dc) sys_error(122);
    QwHdc saved_dc = grafx_state.dc;
    ScaleContext saved_scale = grafx_scale;
    grafx_state.dc = dc;
    grafx_set_scale(parent, dc);
    grafx_draw_object(index);
    grafx_scale = saved_scale;
    grafx_state.dc = saved_dc;
    qw_release_dc(w, dc);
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
