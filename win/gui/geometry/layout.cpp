// Containers when they change size, and the frames they take from their windows.
//
// Laying out (gui_layout_children): a container with AutoConf bit 20 moves its following
// children (bit 19) under one deferred positioning, so that the window layer moves them all at
// the end, in order; its drawn children follow from the previous client rectangle (keys 59-62
// of its window) to the new one, or without AutoConf keep their place on the screen; its Splitters
// keep their percentages. Moving children may run callbacks that destroy the container: every
// step asks whether it is still there and stops when it is not. Without bit 20 the children
// only refresh their stored geometry. Forms, PropertySheets and minimised SubForms are never
// moved by their parent. A TabBar's drawn tabs are made again from their stored rectangles; a
// Simple combo keeps its list filling it below its field.
//
// The rectangle a follower gets (attach_relayout_rect) and the stored geometry's refresh
// (gui_after_resize) are their least forms here: a Prop child from its Posn and Size, any other
// where its window is, then the Attach codes of its AttachRecord; the stored Posn and Size read
// back from the window.
//
// Routines: gui_layout_children, gui_container_on_size (State bits, the MDI child's zoom),
// gui_layout_client, gui_restore_window, gui_keep_client_rect, gui_after_resize, gui_window_posn_size,
// attach_relayout_rect, gui_frame_insets, gui_trim_system_menu, gui_menu_line_object,
// group_invalidate_caption, combo_draw_edge, bar_draw_grip, group_is_themed, combo_redrop,
// dock_callback (the container's answers to the splitting callbacks), gui_inside_user_sizing,
// mdi_is_active_child.
#include "gui/geometry/layout.h"

#include <algorithm>

#include "controls/bars/bars.h"
#include "controls/edges.h"
#include "controls/splitbar.h"
#include "controls/splittree.h"
#include "controls/tabbar.h"
#include "gui/create/ctlservices.h"
#include "gui/events/evqueue.h"
#include "gui/create/create.h"
#include "gui/events/evsync.h"
#include "gui/geometry/rects.h"
#include "gui/grafx/rescale.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/attach.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/draw/theme.h"
#include "host/window/classes.h"
#include "host/window/nonclient.h"
#include "session/pump.h"

Word gui_user_sizing = 0;

namespace {

const int LAYOUT_CLASS_CURSOR = 27, LAYOUT_COMBO_SIMPLE = 9;
const int LAYOUT_EV_STARTSPLIT = 280, LAYOUT_EV_SPLITTING = 281, LAYOUT_EV_ENDSPLIT = 282;

bool layout_window_kind(int kind) { return kind == GK_WINDOW || kind == GK_OCXCONTROL || kind == GK_NETCONTROL; }

// A window object its parent may move: not a Form, a PropertySheet or a minimised SubForm.
bool layout_moved_by_parent(const uint8_t *r, QwHwnd w) {
    int cls = r[GREC_CLASS];
    if (cls == GC_FORM || cls == GC_PROPERTYSHEET) return false;
    return !(cls == GC_SUBFORM && w && qw_is_iconic(w));
}

// A drawn graphical object (not a Bitmap, Icon, Cursor or ImageList).
bool layout_is_drawn(const uint8_t *r) {
    int cls = r[GREC_CLASS];
    return r[GREC_KIND] == GK_GRAPHIC && cls != GC_BITMAP && cls != GC_ICON && cls != LAYOUT_CLASS_CURSOR &&
           cls != GC_IMAGELIST;
}

bool layout_pixel_coord(uint8_t *r) {
    int c = gui_effective_coord(r);
    return c == COORD_SCALED || c == COORD_REAL;
}

QwHwnd layout_window_of(uint8_t *r) {
    if (!layout_window_kind(r[GREC_KIND])) return 0;
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
    return w && qw_is_window(w) ? w : 0;
}

// The client rectangle before the change (keys 59-62), else the one given.
QwRect layout_previous_client(QwHwnd w, const QwRect &now) {
    if (!w) return now;
    QwRect p{(int32_t)wprop_get(w, WPROP_OLD_CLIENT_LEFT), (int32_t)wprop_get(w, WPROP_OLD_CLIENT_TOP),
             (int32_t)wprop_get(w, WPROP_OLD_CLIENT_RIGHT), (int32_t)wprop_get(w, WPROP_OLD_CLIENT_BOTTOM)};
    return p.left || p.top || p.right || p.bottom ? p : now;
}

void layout_drop_previous_client(QwHwnd w) {
    for (int k = WPROP_OLD_CLIENT_LEFT; k <= WPROP_OLD_CLIENT_BOTTOM; k++) wprop_remove(w, k);
}

struct LayoutWalk {
    Word container;
    QwRect client, before;
    QwHdwp defer;
};

int layout_count_child(Word child, void *arg, Word *) {
    if (gui_object_class(child) != GC_SESSION) ++*static_cast<int *>(arg);
    return 1;
}

void layout_defer(LayoutWalk &walk, QwHwnd w, const QwRect &to) {
    QwRect now = gui_window_rect_in(qw_get_parent(w), w);
    if (now.left == to.left && now.top == to.top && now.right == to.right && now.bottom == to.bottom) return;
    if (walk.defer)
        walk.defer = qw_defer_window_pos(walk.defer, w, 0, to.left, to.top, qw_rect_width(to), qw_rect_height(to),
                                         SWP_NOZORDER | SWP_NOACTIVATE);
    if (!walk.defer) qw_move_window(w, to.left, to.top, qw_rect_width(to), qw_rect_height(to), true);
}

int layout_child(Word child, void *arg, Word *) {
    LayoutWalk &walk = *static_cast<LayoutWalk *>(arg);
    uint8_t *r = gui_object_find(child);
    if (!r) return 1;
    QwHwnd w = layout_window_of(r);
    if (w) wprop_set(w, WPROP_LAYOUT_BUSY, 1);
    if (r[GREC_KIND] == GK_TABBTN) {
        // A drawn tab has no window to move and no Attach record: its outline is made again
        // from its stored rectangle in the bar's new extent.
        tab_btn_apply(child);
    } else if (gui_rec_flags(r) & GF_AUTOCONF_FOLLOW) {
        if (w && layout_moved_by_parent(r, w)) {
            QwRect to;
            attach_relayout_rect(child, &walk.client, &to);
            layout_defer(walk, w, to);
        } else if (layout_is_drawn(r)) {
            grafx_autoconf_resized(child, walk.before, walk.client);  // follows its parent
        } else if (r[GREC_KIND] == GC_SPLITTER) {
            gui_splitter_follow(child, &walk.client);
        }
    } else if (layout_is_drawn(r)) {
        grafx_parent_resized(child, walk.before, walk.client);  // keeps its place on the screen
    } else {
        gui_after_resize(child, nullptr);
    }
    return gui_object_find(walk.container) ? 1 : 0;
}

// A simple combo's list fills the combo below its field: after the combo was moved under the
// deferred positioning, the list is placed there again when it was left elsewhere. A ComboEx
// holds its combo as its child; a drop-down list keeps the height it has.
void layout_keep_simple_list(QwHwnd w) {
    QwHwnd combo = gui_object_class(gui_window_object(w)) == GC_COMBOEX ? (QwHwnd)qw_send(w, CBEM_GETCOMBOCONTROL, 0, 0) : w;
    if (!combo) return;
    if ((qw_get_window_long(combo, GWL_STYLE) & CBS_TYPEMASK) != CBS_SIMPLE) return;
    QwHwnd list = combo_list_control(combo);
    QwRect client;
    if (!list || !qw_get_client_rect(combo, &client)) return;
    QwRect at = gui_window_rect_in(combo, list);
    if (at.bottom == client.bottom && at.right == client.right && at.left == 0) return;
    qw_move_window(list, 0, at.top, client.right, std::max(0, client.bottom - at.top), true);
}

int layout_child_done(Word child, void *, Word *) {
    uint8_t *r = gui_object_find(child);
    QwHwnd w = r ? layout_window_of(r) : 0;
    if (!w) return 1;
    if (layout_moved_by_parent(r, w) && layout_pixel_coord(r)) gui_after_resize(child, nullptr);
    if (!(r = gui_object_find(child))) return 1;
    wprop_remove(w, WPROP_LAYOUT_BUSY);
    if (r[GREC_CLASS] == GC_COMBOEX || (r[GREC_CLASS] == GC_COMBO && r[GREC_STYLE] == LAYOUT_COMBO_SIMPLE))
        layout_keep_simple_list(w);
    return 1;
}

int layout_refresh_child(Word child, void *arg, Word *) {
    gui_after_resize(child, nullptr);
    return gui_object_find(*static_cast<Word *>(arg)) ? 1 : 0;
}

// A Splitter's new centre line (pixels in its parent) stored as its percentage along its axis.
void layout_store_split(Word s, uint8_t *r, int32_t position) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(s);
    QwHwnd parent = w ? qw_get_parent(w) : 0;
    QwRect client, bar;
    if (!parent || !qw_get_client_rect(parent, &client)) return;
    bar = gui_window_rect_in(parent, w);
    bool by_x = r[GREC_STYLE] == GUI_SPLITTER_BY_X;
    double extent = by_x ? qw_rect_width(client) : qw_rect_height(client);
    double edge = position - (by_x ? qw_rect_width(bar) : qw_rect_height(bar)) / 2;
    if (extent > 0) gui_rec_set_float(r, GREC_SPLIT_PERCENT + (by_x ? 0 : 4), (float)(edge * 100 / extent));
}

}  // namespace

void layout_set_state(uint8_t *r, uint32_t state) {
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_STATE) | state << GF_STATE_SHIFT);
}

// ---- Stored geometry ----

bool gui_window_posn_size(uint8_t *r, float ps[4]) { return gui_current_posn(r, ps); }

void attach_relayout_rect(Word child, const QwRect *client, QwRect *out) {
    uint8_t *r = gui_object_find(child);
    QwHwnd w = r ? layout_window_of(r) : 0;
    *out = QwRect{0, 0, 0, 0};
    if (!w) return;
    *out = gui_effective_coord(r) == COORD_PROP ? gui_frame_outer_rect(r, w, gui_pixel_extent(r))
                                                : gui_window_rect_in(qw_get_parent(w), w);
    attach_mirror_undo(r, out);
    gui_attach_apply(w, out, qw_rect_width(*client), qw_rect_height(*client));
    attach_mirror_mark(r, out);
}

// ---- Laying children out ----

static void layout_keep_rect(QwHwnd w, const QwRect &c) {
    wprop_set(w, WPROP_OLD_CLIENT_LEFT, (uint64_t)(uint32_t)c.left);
    wprop_set(w, WPROP_OLD_CLIENT_RIGHT, (uint64_t)(uint32_t)c.right);
    wprop_set(w, WPROP_OLD_CLIENT_TOP, (uint64_t)(uint32_t)c.top);
    wprop_set(w, WPROP_OLD_CLIENT_BOTTOM, (uint64_t)(uint32_t)c.bottom);
}

void gui_keep_client_rect(QwHwnd w) {
    if (!w || wprop_get(w, WPROP_OLD_CLIENT_RIGHT) || wprop_get(w, WPROP_OLD_CLIENT_BOTTOM)) return;
    QwRect c;
    if (qw_get_client_rect(w, &c)) layout_keep_rect(w, c);
}

void gui_store_rect(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r && r[GREC_KIND] == GK_WINDOW ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    if (!w) return;
    QwRect c{};
    switch (r[GREC_CLASS]) {
    case GC_FORM: case GC_STATIC: case GC_GROUP: case GC_SESSION: case GC_SUBFORM:
        if (!qw_get_client_rect(w, &c)) return;
        break;
    default: {
        QwHwnd parent = qw_get_window_long(w, GWL_STYLE) & WS_CHILD ? qw_get_parent(w) : 0;
        c = gui_window_rect_in(parent, w);
        break;
    }
    }
    if (c.right > c.left && c.bottom > c.top) layout_keep_rect(w, c);
}

int gui_layout_children(Word index, const QwRect *client) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    if (client->left >= client->right || client->top >= client->bottom) return 1;
    QwHwnd w = layout_window_of(r);
    if (!(gui_rec_flags(r) & GF_AUTOCONF_LAYOUT)) {
        gui_for_each_child(index, layout_refresh_child, &index);
        if (w && gui_object_find(index)) layout_drop_previous_client(w);
        return gui_object_find(index) ? 1 : 0;
    }
    int count = 0;
    gui_for_each_child(index, layout_count_child, &count);
    LayoutWalk walk{index, *client, layout_previous_client(w, *client), qw_begin_defer_window_pos(count)};
    gui_for_each_child(index, layout_child, &walk);
    if (walk.defer) qw_end_defer_window_pos(walk.defer);
    if (!gui_object_find(index)) return 0;
    gui_for_each_child(index, layout_child_done, nullptr);
    if (w) layout_drop_previous_client(w);
    return gui_object_find(index) ? 1 : 0;
}

int gui_layout_client(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? layout_window_of(r) : 0;
    QwRect client;
    if (!w || !qw_get_client_rect(w, &client)) return r ? 1 : 0;
    return gui_layout_children(index, &client);
}

int gui_container_on_size(Word index, uint32_t size_type) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? layout_window_of(r) : 0;
    if (!w) return r ? 1 : 0;
    int cls = r[GREC_CLASS];
    QwRect client;
    qw_get_client_rect(w, &client);
    if (cls == GC_GROUP) {
        if (!gui_layout_children(index, &client)) return 0;
        if (!wprop_get(w, WPROP_LAYOUT_BUSY)) gui_after_resize(index, nullptr);
        return gui_object_find(index) ? 1 : 0;
    }
    if (size_type == SIZE_MINIMIZED) {
        layout_set_state(r, 1);
        return 1;
    }
    if (size_type != SIZE_RESTORED && size_type != SIZE_MAXIMIZED) return 1;
    layout_set_state(r, size_type == SIZE_MAXIMIZED ? 2 : 0);
    if (cls == GC_TOOLBAR || cls == GC_STATUSBAR) {
        QwRect outer;
        qw_get_window_rect(w, &outer);
        client = QwRect{0, 0, qw_rect_width(outer), qw_rect_height(outer)};
    }
    if (!gui_layout_children(index, &client)) return 0;
    if (!wprop_get(w, WPROP_LAYOUT_BUSY)) gui_after_resize(index, nullptr);
    if (!(r = gui_object_find(index))) return 0;
    if (cls == GC_MDICLIENT && !(gui_rec_flags(r) & GF_AUTOCONF_LAYOUT)) {
        Word child = mdi_active_child(index);
        QwHwnd cw = child ? (QwHwnd)gui_object_hwnd(child) : 0;
        if (cw && qw_is_zoomed(cw)) {
            QwRect area;
            qw_get_client_rect(w, &area);
            qdq_configure_event(child, GUI_REASON_ZOOMED, &area);
        }
    }
    return gui_object_find(index) ? 1 : 0;
}

void gui_restore_window(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? layout_window_of(r) : 0;
    if (!w) return;
    bool minimised = qw_is_iconic(w), maximised = qw_is_zoomed(w);
    int reason = minimised ? GUI_REASON_FROM_MINIMISED : maximised ? GUI_REASON_FROM_MAXIMISED : 0;
    gui_user_sizing = 1;
    wprop_set(w, WPROP_PENDING_SHOW, (uint64_t)reason + 1);
    layout_set_state(r, 0);
    wnd_restore(index);
    // Until the form procedure raises Configure from key 48 on the move, the restored
    // rectangle is reported here.
    if (reason && gui_object_find(index) && qw_is_window(w)) {
        QwRect now = gui_window_rect_in(qw_get_window_long(w, GWL_STYLE) & WS_CHILD ? qw_get_parent(w) : 0, w);
        now = gui_frame_inner_rect(r, w, now);
        qdq_configure_event(index, reason, &now);
    }
    if (qw_is_window(w)) wprop_remove(w, WPROP_PENDING_SHOW);
    gui_user_sizing = 0;
}

// ---- Frames ----

Word gui_menu_line_object(Word parent) {
    for (Word c = gui_first_child(parent), n = gui_object_vector_length() + 1; c && n--; c = gui_next_sibling(c, 0)) {
        uint8_t *r = gui_object_find(c);
        if (!r || r[GREC_KIND] != GK_WINDOW || r[GREC_ALIGN] != 1) continue;
        int cls = r[GREC_CLASS];
        if (cls == GC_TOOLBAR || cls == GC_COOLBAR || cls == GC_TOOLCONTROL) return c;
    }
    return 0;
}

void gui_frame_insets(Word index, QwRect *rect, bool client) {
    uint8_t *r = gui_object_find(index);
    if (!r || !gui_kind_is_window(r[GREC_KIND])) return;
    int cls = r[GREC_CLASS];
    if (gui_session_bar_in_frame(r, cls)) {
        if (cls == GC_STATUSBAR) rect->top += 4;
        else rect->bottom -= 4;
    }
    int style = (int)((gui_rec_flags(r) & GF_EDGE) >> GF_EDGE_SHIFT);
    int edge = gui_edge_border_width(gui_edge_style(index));
    if (style != EDGE_NONE && style != EDGE_DEFAULT) {
        Word parent = gui_parent_index(index);
        QwHwnd pw = parent ? (QwHwnd)gui_object_hwnd(parent) : 0;
        if (gui_menu_line_object(parent) == index) {
            if (pw && qw_get_menu(pw)) rect->top += 2;
        } else {
            rect->left += edge, rect->top += edge, rect->right -= edge, rect->bottom -= edge;
        }
    }
    if (cls == GC_SUBFORM && (gui_rec_flags(r) & GF_BORDER) && !(gui_rec_flags(r) & GF_SIZEABLE) &&
        gui_parent_class(r) != GC_MDICLIENT) {
        rect->left += 1, rect->top += 1, rect->right -= 1, rect->bottom -= 1;
    }
    if (!client || (cls != GC_TOOLBAR && cls != GC_STATUSBAR && cls != GC_TABBAR)) return;
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
    int32_t arrows = 2 * edge + 65;
    if (w && wprop_get(w, WPROP_HSCROLL_BAR) && (int32_t)gui_rec_u32(r, GREC_VSCROLL) < 0) rect->left += arrows;
    if (w && wprop_get(w, WPROP_VSCROLL_BAR) && (int32_t)gui_rec_u32(r, GREC_HSCROLL) < 0) rect->bottom -= arrows;
}

// ---- The system menu ----

void gui_trim_system_menu(QwHwnd window, Word index) {
    uint8_t *r = gui_object_find(index);
    QwMenu m = r ? qw_get_system_menu(window, false) : 0;
    if (!m) return;
    uint32_t flags = gui_rec_flags(r);
    qw_delete_menu(m, 7, MF_BYPOSITION);
    int removed = 0;
    auto drop = [&](uint32_t command) {
        if (qw_delete_menu(m, command, MF_BYCOMMAND)) removed++;
    };
    if (!(flags & GF_BIT11)) {  // MaxButton
        drop(SC_MAXIMIZE);
        if (!(flags & GF_MINBUTTON)) drop(SC_RESTORE);
    }
    if (!(flags & GF_MINBUTTON)) drop(SC_MINIMIZE);
    if (!(flags & GF_MOVEABLE)) drop(SC_MOVE);
    if (!(flags & GF_SIZEABLE)) drop(SC_SIZE);
    if (removed > 3) qw_delete_menu(m, (uint32_t)(5 - removed), MF_BYPOSITION);
    qw_delete_menu(m, SC_TASKLIST, MF_BYCOMMAND);
}

// ---- Drawing: Group captions, Combo edges, bar grips ----

void group_invalidate_caption(Word index, QwHwnd window) {
    if (!window) return;
    QwSize x{0, 0};
    if (QwHdc dc = qw_get_dc(window)) {
        QwGdiObj font = (QwGdiObj)qw_send(window, WM_GETFONT, 0, 0);
        QwGdiObj old = font ? qw_select_object(dc, font) : 0;
        qw_get_text_extent_point32(dc, u"X", 1, &x);
        if (old) qw_select_object(dc, old);
        qw_release_dc(window, dc);
    }
    QwRect client;
    qw_get_client_rect(window, &client);
    QwRect strip{client.left, client.top, client.right, client.top + x.cy};
    invalidate_window(window, &strip, true);
    QwHwnd parent = qw_get_parent(window);
    if (!parent) return;
    int edge = gui_edge_border_width(gui_edge_style(index));
    QwRect box = gui_window_rect_in(parent, window);
    QwRect top{box.left - edge, box.top - edge, box.right + edge, box.top + x.cy};
    invalidate_window(parent, &top, true);
}

void combo_draw_edge(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? layout_window_of(r) : 0;
    QwHwnd parent = w ? qw_get_parent(w) : 0;
    int style = w ? gui_edge_style(index) : EDGE_NONE;
    if (!parent || style == EDGE_NONE || !qw_is_window_visible(w)) return;
    if (r[GREC_CLASS] != GC_COMBOEX && r[GREC_STYLE] != LAYOUT_COMBO_SIMPLE) {
        gui_draw_child_edge(parent, w, style);
        return;
    }
    // Round the combo and its list together.
    QwRect box = gui_window_rect_in(parent, w);
    if (QwHwnd list = combo_list_control(w); list && qw_is_window_visible(list))
        box.bottom = std::max(box.bottom, gui_window_rect_in(parent, list).bottom);
    QwHdc dc = qw_get_dc_ex(parent, 0, DCX_CLIPSIBLINGS | DCX_CLIPCHILDREN | DCX_CACHE);
    if (!dc) return;
    QwGdiObj old = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
    gdi_draw_edge(dc, &box, style, gui_edge_border_width(style), -1, 0);
    qw_select_object(dc, old);
    qw_release_dc(parent, dc);
}

void dialog_frame_paint(QwHwnd window) {
    int32_t frame = qw_nc_layout(window).frame;
    QwRect box;
    if (frame <= 0 || !qw_get_window_rect(window, &box)) return;
    QwHdc dc = qw_get_window_dc(window);
    if (!dc) return;
    QwRect ring{0, 0, qw_rect_width(box), qw_rect_height(box)};
    QwGdiObj face = qw_create_solid_brush(qw_get_sys_color(COLOR_BTNFACE));
    for (int32_t k = 0; k < frame && ring.right - ring.left > 1 && ring.bottom - ring.top > 1; k++) {
        qw_frame_rect(dc, &ring, face);
        ring = QwRect{ring.left + 1, ring.top + 1, ring.right - 1, ring.bottom - 1};
    }
    qw_delete_object(face);
    QwRect outside{0, 0, qw_rect_width(box), qw_rect_height(box)};
    qw_draw_edge(dc, &outside, EDGE_RAISED, BF_RECT);
    qw_release_dc(window, dc);
}

void bar_draw_grip(QwHdc dc, const QwRect *rect) {
    if (!dc || rect->left >= rect->right || rect->top >= rect->bottom) return;
    const GdiSharedPens &p = gdi_pens();
    bool below_top = rect->top > 0;
    int32_t l = rect->left, t = rect->top, r = rect->right - 1, b = rect->bottom - 1;
    auto line = [&](QwGdiObj pen, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        QwGdiObj old = qw_select_object(dc, pen);
        qw_move_to_ex(dc, x0, y0, nullptr);
        qw_line_to(dc, x1, y1);
        qw_select_object(dc, old);
    };
    line(p.face, l, t, l, b + 1);
    line(p.face, r, t, r, b + 1);
    line(below_top ? p.face : p.shadow, l, b, r + 1, b);
    line(below_top ? p.highlight : p.face, l, t, r + 1, t);
}

bool group_is_themed(Word index) {
    static QwTheme theme;
    if (!qw_is_themed()) return false;
    if (!theme) theme = qw_open_theme_data((QwHwnd)gui_object_hwnd(index), u"BUTTON");
    return theme != 0;
}

void combo_redrop(QwHwnd window) {
    for (QwHwnd c = qw_get_window(window, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        int cls = gui_object_class(gui_window_object(c));
        if ((cls != GC_COMBO && cls != GC_COMBOEX) || !qw_send(c, CB_GETDROPPEDSTATE, 0, 0)) continue;
        qw_send(c, CB_SHOWDROPDOWN, 0, 0);
        qw_send(c, CB_SHOWDROPDOWN, 1, 0);
    }
}

// ---- Docking and splitting callbacks ----

int64_t dock_callback(Word index, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case SPLIT_NOTE_AREA: {
        QwRect *area = reinterpret_cast<QwRect *>((intptr_t)lp);
        QwHwnd w = (QwHwnd)gui_object_hwnd(index);
        if (!area || !w) return -1;
        qw_get_client_rect(w, area);
        gui_child_clip_rect(index, area, 0);
        return -1;
    }
    case SPLIT_NOTE_PRESS: {
        Word s = (Word)wp;
        if (gui_object_find(s) && gui_object_class(s) == GC_SPLITTER) qdq_signal_event(LAYOUT_EV_STARTSPLIT, s, 0, 0, 0, 0, 0);
        return 0;
    }
    case SPLIT_NOTE_MOVED: {
        const SplitMoveNote *n = reinterpret_cast<const SplitMoveNote *>((intptr_t)lp);
        Word s = n ? (Word)n->id : 0;
        uint8_t *r = s ? gui_object_find(s) : nullptr;
        if (!r || r[GREC_KIND] != GC_SPLITTER) return -1;
        layout_store_split(s, r, n->position);
        if (QwHwnd w = (QwHwnd)gui_object_hwnd(s)) wprop_remove(w, WPROP_PENDING_SHOW);
        qdq_signal_event(n->mode == 1 ? LAYOUT_EV_SPLITTING : LAYOUT_EV_ENDSPLIT, s, 0, 0, 0, 0, 0);
        return -1;
    }
    case SPLIT_NOTE_CURSOR: return 0;  // no cursor of the object's yet
    case SPLIT_NOTE_MOVING: {
        const SplitMoveNote *n = reinterpret_cast<const SplitMoveNote *>((intptr_t)lp);
        QwHwnd w = n ? (QwHwnd)gui_object_hwnd((Word)n->id) : 0;
        if (w) wprop_remove(w, WPROP_PENDING_SHOW);
        return -1;
    }
    default: return -1;
    }
}

// ---- Questions of the other procedures ----

bool gui_inside_user_sizing(Word index) {
    Word target = gui_user_sizing >= 2 ? gui_user_sizing : gui_user_sizing == 0 && qdq_tracking_object > 1 ? qdq_tracking_object : 0;
    return target && gui_is_inside(target, index);
}

bool mdi_is_active_child(Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    QwHwnd parent = w ? qw_get_parent(w) : 0;
    return parent && (QwHwnd)qw_send(parent, WM_MDIGETACTIVE, 0, 0) == w;
}
