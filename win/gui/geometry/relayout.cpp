// Moves and the stored geometry that follows them. Every size change ends in gui_after_resize,
// which reads the geometry back from the window (the Root from the screen) and keeps the
// window's proportional rectangle for the layouts that scale children.
#include "gui/geometry/relayout.h"

#include <cstdlib>
#include <cstring>

#include "gui/create/create.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"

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
