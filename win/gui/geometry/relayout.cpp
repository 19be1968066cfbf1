// Moves and the stored geometry that follows them. Every size change ends in gui_after_resize,
// which reads the geometry back from the window (the Root from the screen) and keeps the
// window's proportional rectangle for the layouts that scale children.
#include "com/ocx/ocxsite.h"
#include "gui/geometry/relayout.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>

#include "controls/bars/bars.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/geometry/initrect.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/rects.h"
#include "gui/glue.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/pixcache.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "session/pump.h"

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

// A drawn child whose pixels its parent's new ranges moved: its pixel cache and region measured
// again, with its old and new areas repainted unless the window was scrolled under it.
static void relayout_graphic_again(Word c, QwHwnd w, bool repaint) {
    uint8_t *cr = gui_object_find(c);
    if (!cr || cr[GREC_KIND] != GK_GRAPHIC || !grafx_is_drawn_class(cr[GREC_CLASS])) return;
    QwRect box;
    if (repaint && grafx_object_box(cr, &box)) invalidate_window(w, &box, true);
    bool had = gui_rec_u64(cr, GREC_OS_HANDLE) != 0;
    grafx_release_pixel_cache(c);
    if (!had || !grafx_measure_object(c, nullptr, 1)) return;
    if (repaint && (cr = gui_object_find(c)) && grafx_object_box(cr, &box)) invalidate_window(w, &box, true);
}

static void relayout_scroll_children(Word index, QwHwnd w, int32_t dx, int32_t dy) {
    qw_scroll_window(w, dx, dy, nullptr);
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(index); c && n--; c = gui_next_sibling(c, 0)) {
        uint8_t *cr = gui_object_find(c);
        if (!cr) continue;
        if (cr[GREC_KIND] == GK_GRAPHIC) {
            relayout_graphic_again(c, w, false);
        } else if (cr[GREC_KIND] == GK_STATUSFIELD || cr[GREC_KIND] == GK_TABBTN) {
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
        if (cr && cr[GREC_KIND] == GK_GRAPHIC && gui_effective_coord(cr) == COORD_USER) {
            relayout_graphic_again(c, w, true);
            continue;
        }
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

// ---- A Combo's list ----

const int RELAYOUT_STYLE_DROPEDIT = 7, RELAYOUT_STYLE_SIMPLE = 9;

static bool relayout_is_combo(const uint8_t *r) {
    return r && r[GREC_KIND] == GK_WINDOW && (r[GREC_CLASS] == GC_COMBO || r[GREC_CLASS] == GC_COMBOEX);
}
static bool relayout_drop_down(const uint8_t *r) { return relayout_is_combo(r) && r[GREC_STYLE] != RELAYOUT_STYLE_SIMPLE; }
static int32_t relayout_char_height(uint8_t *r) { return (char_cell(r) >> 16) & 0xFFFF; }
static QwHwnd relayout_window(const uint8_t *r) {
    QwHwnd w = r && r[GREC_KIND] == GK_WINDOW ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    return w && qw_is_window(w) ? w : 0;
}

int32_t combo_list_height(uint8_t *r) {
    if (!relayout_drop_down(r)) return 0;
    int32_t rows = (int32_t)gui_rec_u32(r, GREC_COMBO_ROWS);
    return rows > 0 ? rows * relayout_char_height(r) : 0;
}

int32_t combo_rows_for_height(uint8_t *r, int32_t height) {
    if (!relayout_is_combo(r)) return 0;
    int32_t ch = relayout_char_height(r);
    if (ch <= 0) return 0;
    if (!relayout_drop_down(r)) {
        QwHwnd list = combo_list_control(relayout_window(r));
        QwRect lr{0, 0, 0, 0};
        if (list) qw_get_window_rect(list, &lr);
        return qw_rect_height(lr) / ch;
    }
    return std::max(0, (height - combo_edit_height(r)) / ch);
}

// The height a Combo's window shows, its dropped list included.
static int32_t relayout_combo_height(uint8_t *r, QwHwnd w) {
    QwRect full{0, 0, 0, 0};
    if (relayout_drop_down(r) && qw_send(w, CB_GETDROPPEDCONTROLRECT, 0, (int64_t)(intptr_t)&full) > 0)
        return qw_rect_height(full);
    qw_get_window_rect(w, &full);
    return qw_rect_height(full);
}

// After a Combo was placed at a height: the rows it shows kept, a DropEdit's face redrawn.
static void relayout_combo_placed(Word index, int32_t height) {
    uint8_t *r = gui_object_find(index);
    if (!relayout_is_combo(r)) return;
    gui_rec_set_u32(r, GREC_COMBO_ROWS, (uint32_t)combo_rows_for_height(r, height));
    if (r[GREC_STYLE] == RELAYOUT_STYLE_DROPEDIT)
        if (QwHwnd w = relayout_window(r)) invalidate_window(w, nullptr, true);
}

int32_t gui_set_combo_rows(Word index, int32_t rows) {
    uint8_t *r = gui_object_find(index);
    if (!relayout_is_combo(r)) return 0;
    gui_rec_set_u32(r, GREC_COMBO_ROWS, (uint32_t)rows);
    QwHwnd w = relayout_window(r);
    if (!w) return rows;
    QwRect rect;
    wnd_rect_in_parent(w, &rect);
    bool simple = !relayout_drop_down(r);
    rect.bottom += simple ? 2 : rows * relayout_char_height(r) + 2;
    int32_t x = rect.left, y = rect.top, cx = qw_rect_width(rect), cy = qw_rect_height(rect);
    if (qw_send(w, CB_GETDROPPEDSTATE, 0, 0)) {
        qw_send(w, CB_SHOWDROPDOWN, 0, 0);
        gui_place_window(index, &rect, true);
        if (qw_is_window(w)) qw_send(w, CB_SHOWDROPDOWN, 1, 0);
    } else if (simple) {
        qw_move_window(w, x, y, cx, cy, true);
    } else {
        const uint32_t quiet = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
        bool shown = gui_rec_flags(r) & GF_VISIBLE;
        qw_set_window_pos(w, 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | quiet);
        qw_set_window_pos(w, 0, x, y, cx, cy, quiet);
        if (shown) qw_set_window_pos(w, 0, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!(r = gui_object_find(index)) || !qw_is_window(w)) return rows;
    int32_t shown_rows = combo_rows_for_height(r, relayout_combo_height(r, w));
    gui_rec_set_u32(r, GREC_COMBO_ROWS, (uint32_t)shown_rows);
    return shown_rows;
}

// ---- Placing ----

static bool relayout_hosted(int kind) { return kind == GK_OCXCONTROL || kind == GK_NETCONTROL; }

// A windowless object placed at a rectangle keeps it as its Posn and Size.
static void relayout_store_rect(uint8_t *r, const QwRect *rect) {
    float ps[4];
    for (int i = 0; i < 4; i++) ps[i] = gui_rec_float(r, GREC_POSN + 4 * i);
    pixels_to_own_coords(r, rect, ps, nullptr);
    relayout_store(r, ps);
}

void gui_place_window(Word index, const QwRect *rect, bool repaint) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = relayout_window(r);
    if (!w) return;
    QwHwnd parent = qw_get_parent(w);
    if (parent && tc_is_tool_control_window(parent)) {
        tc_child_moved(w, *rect);
    } else {
        QwRect now;
        wnd_rect_in_parent(w, &now);
        if (now.left != rect->left || now.top != rect->top || now.right != rect->right || now.bottom != rect->bottom)
            qw_move_window(w, rect->left, rect->top, qw_rect_width(*rect), qw_rect_height(*rect), repaint);
    }
    relayout_combo_placed(index, qw_rect_height(*rect));
}

// What a rectangle becomes before a window is placed at it: a drop-down Combo's list added, a
// SubForm's client rectangle made its window rectangle.
static QwRect relayout_prepare(uint8_t *r, const QwRect *rect) {
    QwRect to = *rect;
    to.bottom += combo_list_height(r);
    if (r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_SUBFORM) window_rect_adjust(r, &to, -1);
    return to;
}

void gui_resize_object(Word index, const QwRect *rect, bool after) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    if (relayout_hosted(r[GREC_KIND])) {
        relayout_store_rect(r, rect);
        ocx_set_object_rects(index, rect, 1);  // a hosted control is told; nothing for others
        return;
    }
    QwRect to = relayout_prepare(r, rect);
    bool window = relayout_window(r) != 0;
    if (window) gui_place_window(index, &to, true);
    if (!after || !(r = gui_object_find(index))) return;
    if (window) gui_after_resize(index, nullptr);
    else if (gui_kind_is_window(r[GREC_KIND]) && r[GREC_KIND] != GK_ROOT) relayout_store_rect(r, rect);
}

QwHdwp gui_defer_resize(QwHdwp batch, Word index, const QwRect *rect) {
    uint8_t *r = gui_object_find(index);
    if (!r) return batch;
    QwHwnd w = relayout_window(r);
    if (!w || !batch) {
        gui_resize_object(index, rect, false);
        return batch;
    }
    QwRect to = relayout_prepare(r, rect);
    return qw_defer_window_pos(batch, w, 0, to.left, to.top, qw_rect_width(to), qw_rect_height(to),
                               SWP_NOACTIVATE | SWP_NOZORDER);
}

// The window rectangle an object's Posn and Size ask for, and whether its window is elsewhere
// (compared on the screen for a Form, a window measured against the Root and with top_level).
static bool relayout_wanted_rect(uint8_t *r, QwHwnd w, QwRect *want, bool top_level) {
    *want = gui_pixel_extent(r);
    window_rect_adjust(r, want, -1);
    uint8_t *ref = coord_reference_object(r);
    QwRect now;
    if (top_level || r[GREC_CLASS] == GC_FORM || (ref && ref[GREC_KIND] == GK_ROOT)) qw_get_window_rect(w, &now);
    else wnd_rect_in_parent(w, &now);
    return now.left != want->left || now.top != want->top || now.right != want->right || now.bottom != want->bottom;
}

int gui_replace_window(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = relayout_window(r);
    if (!w) return 1;
    QwRect want;
    if (relayout_wanted_rect(r, w, &want, true)) {
        bool frame = r[GREC_CLASS] == GC_FORM || r[GREC_CLASS] == GC_SUBFORM;
        if (!frame) qw_show_window(w, SW_HIDE);
        qw_move_window(w, want.left, want.top, qw_rect_width(want), qw_rect_height(want), true);
        if (!frame && qw_is_window(w) && (r = gui_object_find(index)) && (gui_rec_flags(r) & GF_VISIBLE))
            qw_show_window(w, SW_SHOWNA);
    }
    if (gui_object_find(index)) gui_after_resize(index, nullptr);  // a callback of the move may have destroyed it
    return 1;
}

int gui_apply_posn(Word index) {
    uint8_t *r = gui_object_find(index);
    if (r && relayout_hosted(r[GREC_KIND])) {
        // A hosted control moves its own window: it is told its new rectangle.
        QwRect want = gui_pixel_extent(r);
        ocx_set_object_rects(index, &want, 1);
        return 1;
    }
    QwHwnd w = relayout_window(r);
    if (!w) return 0;
    QwRect want;
    if (!relayout_wanted_rect(r, w, &want, false) && !relayout_is_combo(r)) return 0;
    gui_keep_client_rect(w);  // the size its children's Attach distances refer to
    Word placing = gui_placing_index;
    gui_placing_index = index;  // the program's own move: no Configure
    qw_move_window(w, want.left, want.top, qw_rect_width(want), qw_rect_height(want), true);
    gui_placing_index = placing;
    relayout_combo_placed(index, qw_rect_height(want));
    return 1;
}

void gui_font_relayout(Word index, bool after) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = relayout_window(r);
    if (!w) return;
    int cls = r[GREC_CLASS];
    if ((cls == GC_LIST || cls == GC_DRAGLIST) && !after) {
        QwRect now;
        wnd_rect_in_parent(w, &now);
        qw_move_window(w, now.left, now.top, qw_rect_width(now), qw_rect_height(now) + 1, false);
        if (qw_is_window(w)) qw_move_window(w, now.left, now.top, qw_rect_width(now), qw_rect_height(now), true);
    } else if (relayout_is_combo(r) && after) {
        if (!relayout_drop_down(r)) {
            relayout_combo_placed(index, 0);
            return;
        }
        QwRect now;
        wnd_rect_in_parent(w, &now);  // the new edit height, the list kept below it
        qw_move_window(w, now.left, now.top, qw_rect_width(now), combo_edit_height(r) + combo_list_height(r), true);
    }
}

int gui_menu_height_changed(Word index, bool keep_top) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = relayout_window(r);
    if (!w || r[GREC_CLASS] == GC_SESSION || qw_is_iconic(w)) return 0;
    uint8_t *parent = gui_parent_record(r);
    if (parent && parent[GREC_CLASS] == GC_MDICLIENT) return 0;
    QwRect real;
    qw_get_window_rect(w, &real);
    if (qw_is_zoomed(w)) {
        gui_after_resize(index, nullptr);
        invalidate_window(w, nullptr, true);
        return 0;
    }
    QwRect want = gui_pixel_extent(r);
    window_rect_adjust(r, &want, 1);
    int32_t height = qw_rect_height(want);
    if (height == qw_rect_height(real)) return 0;
    QwRect to = real;
    if (keep_top) to.bottom = to.top + height;
    else to.top = to.bottom - height;
    int32_t screen = qw_get_system_metrics(SM_CYSCREEN);
    if (to.bottom > screen) to = QwRect{to.left, to.top - (to.bottom - screen), to.right, screen};
    if (to.top < 0) to = QwRect{to.left, 0, to.right, std::min(screen, height)};
    gui_place_window(index, &to, true);
    if (!gui_object_find(index)) return 1;
    gui_after_resize(index, nullptr);
    gui_layout_client(index);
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
    if (relayout_hosted(kind)) {
        relayout_store_rect(r, rect);
        ocx_set_object_rects(index, rect, 1);
        return;
    }
    if (QwHwnd w = relayout_window(r)) {
        QwRect to = *rect;
        to.bottom += combo_list_height(r);
        qw_move_window(w, to.left, to.top, qw_rect_width(to), qw_rect_height(to), true);
        if (!gui_object_find(index)) return;  // a callback may have destroyed it
        gui_after_resize(index, nullptr);
        relayout_combo_placed(index, qw_rect_height(to));
        return;
    }
    if (gui_kind_is_window(kind) && kind != GK_ROOT) relayout_store_rect(r, rect);
}
