// Moves and the stored geometry that follows them. Every size change ends in gui_after_resize,
// which reads the geometry back from the window (the Root from the screen) and keeps the
// window's proportional rectangle for the layouts that scale children.
#include "gui/geometry/relayout.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "gui/create/create.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/rects.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/gdi.h"

static void relayout_store(uint8_t *r, const float ps[4]) {
    for (int i = 0; i < 4; i++) gui_rec_set_float(r, GREC_POSN + 4 * i, ps[i]);
}

// The window's rectangle in Prop units of its reference, under key 3.
static void relayout_keep_prop_rect(uint8_t *r, QwHwnd w) {
    if (wprop_get((uint64_t)w, WPROP_LAYOUT_BUSY) && wprop_get((uint64_t)w, WPROP_PROP_RECT)) return;
    QwRect rect;
    gui_window_or_posn_rect(r, &rect);
    uint8_t *ref = coord_reference_object(r);
    if (!(ref && ref[GREC_KIND] == GK_ROOT)) {
        QwHwnd parent = qw_get_window_long(w, GWL_STYLE) & WS_CHILD ? qw_get_parent(w) : 0;
        if (parent) {
            QwPoint a{rect.left, rect.top}, b{rect.right, rect.bottom};
            qw_screen_to_client(parent, &a);
            qw_screen_to_client(parent, &b);
            rect = QwRect{a.x, a.y, b.x, b.y};
        }
    }
    float *prop = static_cast<float *>(malloc(4 * sizeof(float)));
    if (!prop) return;
    for (int i = 0; i < 4; i++) prop[i] = 0;
    pixels_to_coord_rect(r, &rect, prop, nullptr, COORD_PROP);
    wprop_set_owned((uint64_t)w, WPROP_PROP_RECT, prop);
}

int gui_after_resize(Word index, const QwRect *) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    if (r[GREC_KIND] == GK_ROOT) {
        int c = gui_effective_coord(r);
        bool pixels = c == COORD_SCALED || c == COORD_REAL;
        gui_rec_set_float(r, GREC_SIZE, pixels ? (float)qw_get_system_metrics(SM_CYSCREEN) : 100);
        gui_rec_set_float(r, GREC_SIZE + 4, pixels ? (float)qw_get_system_metrics(SM_CXSCREEN) : 100);
        return 1;
    }
    int kind = r[GREC_KIND];
    if (kind != GK_WINDOW && kind != GK_OCXCONTROL && kind != GK_NETCONTROL) return 1;
    QwHwnd w = kind == GK_WINDOW ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    if (w) relayout_keep_prop_rect(r, w);
    float ps[4];
    if (gui_current_posn(r, ps)) relayout_store(r, ps);
    return 1;
}

// Every window-like and drawn child measures in User units (false for none at all).
static bool relayout_children_user(Word index) {
    bool any = false;
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(index); c && n--; c = gui_next_sibling(c, 0)) {
        uint8_t *cr = gui_object_find(c);
        if (!cr || !(gui_kind_is_window(cr[GREC_KIND]) || cr[GREC_KIND] == GK_GRAPHIC)) continue;
        if (gui_effective_coord(cr) != COORD_USER) return false;
        any = true;
    }
    return any;
}

static void relayout_scroll_children(Word index, QwHwnd w, int32_t dx, int32_t dy) {
    qw_scroll_window(w, dx, dy, nullptr);
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(index); c && n--; c = gui_next_sibling(c, 0)) {
        uint8_t *cr = gui_object_find(c);
        if (!cr) continue;
        if (cr[GREC_KIND] == GK_STATUSFIELD || cr[GREC_KIND] == GK_TABBTN) {
            QwRect p = gui_part_rect(cr);
            gui_part_set_rect(cr, QwRect{p.left + dx, p.top + dy, p.right + dx, p.bottom + dy});
        } else if (QwHwnd cw = cr[GREC_KIND] == GK_WINDOW ? (QwHwnd)gui_rec_u64(cr, GREC_HWND) : 0) {
            QwRect p;
            wnd_rect_in_parent(cw, &p);
            qw_move_window(cw, p.left + dx, p.top + dy, qw_rect_width(p), qw_rect_height(p), false);
        }
    }
    qw_update_window(w);
}

int gui_scale_changed(Word index, const double old[4]) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r && r[GREC_KIND] == GK_WINDOW ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    if (!w) return 1;
    double now[4];
    gui_object_ranges(index, now);
    QwRect client{0, 0, 0, 0};
    qw_get_client_rect(w, &client);
    bool same_extents = now[1] - now[0] == old[1] - old[0] && now[3] - now[2] == old[3] - old[2];
    if (same_extents && relayout_children_user(index)) {
        double sx = old[1] - old[0], sy = old[3] - old[2];
        int32_t dx = sx ? coord_round((old[0] - now[0]) * qw_rect_width(client) / sx) : 0;
        int32_t dy = sy ? coord_round((old[2] - now[2]) * qw_rect_height(client) / sy) : 0;
        relayout_scroll_children(index, w, dx, dy);
        return 1;
    }
    QwHdwp batch = qw_begin_defer_window_pos(32);
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(index); c && n--; c = gui_next_sibling(c, 0)) {
        uint8_t *cr = gui_object_find(c);
        QwHwnd cw = cr && cr[GREC_KIND] == GK_WINDOW ? (QwHwnd)gui_rec_u64(cr, GREC_HWND) : 0;
        if (!cw || cr[GREC_CLASS] == GC_FORM || gui_effective_coord(cr) != COORD_USER) continue;
        QwRect to{0, 0, 0, 0};
        object_pixel_rect(cr, &to);
        if (cr[GREC_CLASS] == GC_SUBFORM) window_rect_adjust(cr, &to, -1);
        if (to.right < to.left) std::swap(to.left, to.right);
        if (to.bottom < to.top) std::swap(to.top, to.bottom);
        if (batch)
            batch = qw_defer_window_pos(batch, cw, 0, to.left, to.top, qw_rect_width(to), qw_rect_height(to),
                                        SWP_NOACTIVATE | SWP_NOZORDER);
        else
            qw_move_window(cw, to.left, to.top, qw_rect_width(to), qw_rect_height(to), false);
    }
    if (!batch) return 1;
    int64_t style = qw_get_window_long(w, GWL_STYLE);
    if (!(style & WS_CLIPCHILDREN)) qw_set_window_long(w, GWL_STYLE, style | WS_CLIPCHILDREN);
    qw_end_defer_window_pos(batch);
    if (!(style & WS_CLIPCHILDREN) && qw_is_window(w)) qw_set_window_long(w, GWL_STYLE, qw_get_window_long(w, GWL_STYLE) & ~WS_CLIPCHILDREN);
    return 1;
}

void gui_move_object(Word index, const QwRect *rect) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    int kind = r[GREC_KIND];
    if (kind == GK_STATUSFIELD || kind == GK_TABBTN) {
        gui_repaint_window(index, false, true);
        if (!(r = gui_object_find(index))) return;
        gui_part_set_rect(r, *rect);
        gui_repaint_window(index, false, true);
        return;
    }
    QwHwnd w = kind == GK_WINDOW ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    if (w) {
        qw_move_window(w, rect->left, rect->top, qw_rect_width(*rect), qw_rect_height(*rect), true);
        if (gui_object_find(index)) gui_after_resize(index, nullptr);  // a callback may have destroyed it
        return;
    }
    if (!gui_kind_is_window(kind)) return;
    float ps[4];
    pixels_to_own_coords(r, rect, ps, nullptr);
    relayout_store(r, ps);
}
