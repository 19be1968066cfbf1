// Dragging and sizing GUI objects with the mouse (see drag.h).
#include "ide/drag.h"

#include <algorithm>
#include <utility>

#include "controls/pictures/dropshadow.h"
#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/geometry/rects.h"
#include "gui/geometry/relayout.h"
#include "gui/grafx/paint.h"
#include "gui/grafx/targets.h"
#include "gui/guiobj.h"
#include "gui/menus/popup.h"
#include "gui/windows/attach.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/winprops.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/window/input.h"
#include "ide/draghandles.h"

DragRun drag_run;

namespace {

const uint32_t DRAG_MSG_SM_CENTRE = 2027;  // an SM re-centres its screen window

void drag_offset(QwRect *r, int32_t dx, int32_t dy) { r->left += dx, r->right += dx, r->top += dy, r->bottom += dy; }

QwPoint drag_point(int64_t lp) { return QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}; }

bool drag_is_graphic(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_KIND] == GK_GRAPHIC;
}

// The outline in R2_NOT: a drawn object's own drag image, offset by the drag's movement; any
// other object a one-pixel rectangle.
void drag_draw_outline() {
    DragRun &d = drag_run;
    if (!d.dc || d.pic.kind) return;
    if (drag_is_graphic(drag_state.index)) {
        QwPoint old{};
        qw_set_viewport_org_ex(d.dc, d.origin.x + d.rect.left - d.start.left, d.origin.y + d.rect.top - d.start.top, &old);
        grafx_draw_drag_feedback(d.dc);
        qw_set_viewport_org_ex(d.dc, old.x, old.y, nullptr);
        return;
    }
    qw_rectangle(d.dc, d.rect.left, d.rect.top, d.rect.right, d.rect.bottom);
}

// The region box of a drawn object on the screen (its parent's client coordinates moved by the
// client origin of the window it is drawn in); false without a region.
bool drag_region_box(Word index, QwRect *out) {
    uint8_t *r = gui_object_find(index);
    QwGdiObj rgn = r ? (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE) : 0;
    if (!rgn || !qw_get_rgn_box_kind(rgn, out)) return false;
    QwPoint origin{0, 0};
    qw_client_to_screen(design_window_of(index), &origin);
    drag_offset(out, origin.x, origin.y);
    return true;
}

// Where a dragged picture is now: where its Image draws it, moved as the drag rectangle moved.
QwRect drag_picture_rect() {
    DragRun &d = drag_run;
    QwRect r = d.pic.rect;
    drag_offset(&r, d.origin.x + d.rect.left - d.start.left, d.origin.y + d.rect.top - d.start.top);
    return r;
}

// A Bitmap or Metafile picture moved to where the drag now puts it (draw false: taken off the
// screen) in one copy to the screen: the union of the old and the new place is copied into a
// memory bitmap, the screen saved under the old place put back there, the part under the new
// place saved and the picture drawn over it.
void drag_picture_show(bool draw) {
    DragRun &d = drag_run;
    if (!d.dc || (!draw && !d.drawn)) return;
    QwRect to = draw ? drag_picture_rect() : d.shown, u = to;
    if (d.drawn)
        u = QwRect{std::min(u.left, d.shown.left), std::min(u.top, d.shown.top), std::max(u.right, d.shown.right),
                   std::max(u.bottom, d.shown.bottom)};
    int32_t w = qw_rect_width(u), h = qw_rect_height(u), pw = qw_rect_width(to), ph = qw_rect_height(to);
    QwHdc mem = qw_create_compatible_dc(d.dc), keep = qw_create_compatible_dc(d.dc);
    QwGdiObj union_bits = qw_create_compatible_bitmap(d.dc, w, h);
    if (!d.saved) d.saved = qw_create_compatible_bitmap(d.dc, pw, ph);
    if (mem && keep && union_bits && d.saved) {
        QwGdiObj old_union = qw_select_object(mem, union_bits), old_keep = qw_select_object(keep, d.saved);
        qw_bit_blt(mem, 0, 0, w, h, d.dc, u.left, u.top, SRCCOPY);
        if (d.drawn) qw_bit_blt(mem, d.shown.left - u.left, d.shown.top - u.top, pw, ph, keep, 0, 0, SRCCOPY);
        if (draw) {
            QwRect at = to;
            drag_offset(&at, -u.left, -u.top);
            qw_bit_blt(keep, 0, 0, pw, ph, mem, at.left, at.top, SRCCOPY);
            grafx_draw_picture(mem, &at, d.pic.picture, PIC_SCALE, 0, false);
        }
        qw_bit_blt(d.dc, u.left, u.top, w, h, mem, 0, 0, SRCCOPY);
        qw_select_object(mem, old_union);
        qw_select_object(keep, old_keep);
        d.shown = to;
        d.drawn = draw;
    }
    if (union_bits) qw_delete_object(union_bits);
    if (mem) qw_delete_dc(mem);
    if (keep) qw_delete_dc(keep);
}

bool drag_draws_picture() { return drag_run.pic.kind == GRAFX_BITMAP || drag_run.pic.kind == GRAFX_METAFILE; }

bool drag_never(Word index, const uint8_t *r) {
    if (index == GUI_ROOT) return true;
    if (r[GREC_KIND] == GK_WINDOW && (r[GREC_CLASS] == GC_FORM || r[GREC_CLASS] == GC_SUBFORM)) return true;
    return gui_kind_is_window(r[GREC_KIND]) && gui_parent_index(index) == GUI_ROOT;
}

void drag_end() {
    DragRun &d = drag_run;
    Word dragged = drag_state.index;
    qw_set_cursor(d.old_cursor);
    pic_drag_end(&d.pic);
    if (d.saved) qw_delete_object(d.saved);
    if (d.dc) screen_dc_release(d.dc);
    qw_release_capture();
    if (qw_is_window(d.window))
        if (uint64_t previous = wprop_get((uint64_t)d.window, WPROP_DRAG_WINDOW))
            qw_set_window_long(d.window, GWL_WNDPROC, (int64_t)previous);
    if (d.window) wprop_remove((uint64_t)d.window, WPROP_DRAG_WINDOW);
    grafx_drag_object = 0;
    drag_state = DragState{};
    d = DragRun{};
    if (dragged && dragged != drag_handles.selection && gui_object_find(dragged)) draghandles_attach(dragged);
}

// Whether a drawn child takes part in a drag at a point (any visible one: the hit test of
// gui_child_at_point already asks for visibility).
bool drag_any_child(Word) { return true; }

}  // namespace

int drag_start(Word index, int edges) {
    uint8_t *r = gui_object_find(index);
    if (!r || drag_never(index, r)) return 0;
    if (!(gui_rec_flags(r) & (edges ? DRAG_F_SIZEABLE : DRAG_F_MOVEABLE))) return 0;
    QwHwnd window = design_window_of(index);
    if (!window) return 0;
    DragRun &d = drag_run;
    if (drag_state.in_progress) return 0;  // at most one
    QwPoint at{};
    qw_get_cursor_pos(&at);
    QwRect rect{};
    Word parent = gui_parent_index(index);
    d.origin = QwPoint{0, 0};
    qw_client_to_screen(window, &d.origin);
    if (r[GREC_KIND] == GK_GRAPHIC) {
        gui_object_screen_rect(parent, &rect);
    } else {
        gui_object_screen_rect(index, &rect);
        rect.left--, rect.top--;
    }
    drag_state = DragState{index, edges, 0, true};
    d.window = window;
    d.start = d.rect = rect;
    d.last = at;
    QwCursor icon = 0;
    if (!d.dc) {
        // An Image dragged as itself may drag as its picture; an Icon's is the pointer, put at
        // the picture's centre (the hot spot of an icon is its centre).
        if (!edges && pic_drag_image(index, &d.pic) == GRAFX_ICON && (icon = (QwCursor)pic_drag_icon(index))) {
            QwRect p = drag_picture_rect();
            d.last = QwPoint{(p.left + p.right) / 2, (p.top + p.bottom) / 2};
            qw_set_cursor_pos(d.last.x, d.last.y);
        }
        d.dc = screen_dc_get();
    }
    qw_set_capture(window);
    int64_t previous = qw_set_window_long(window, GWL_WNDPROC, (int64_t)(intptr_t)drag_window_proc);
    wprop_set((uint64_t)window, WPROP_DRAG_WINDOW, (uint64_t)previous);
    drag_state.cursor = icon ? icon : draghandle_cursor(index);
    d.old_cursor = drag_state.cursor ? qw_set_cursor(drag_state.cursor) : qw_get_cursor();
    if (d.dc) {
        qw_set_rop2(d.dc, R2_NOT);
        qw_set_bk_mode(d.dc, TRANSPARENT);
        qw_select_object(d.dc, qw_get_stock_object(NULL_BRUSH));
        qw_select_object(d.dc, qw_get_stock_object(BLACK_PEN));
    }
    if (drag_is_graphic(index)) grafx_drag_object = index;
    drag_draw_outline();  // a picture is drawn at the first move
    return 1;
}

int drag_start_at_cursor(Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    QwPoint p{};
    if (w && qw_get_cursor_pos(&p) && qw_screen_to_client(w, &p))
        if (Word child = gui_child_at_point(index, p, drag_any_child))
            if (drag_is_graphic(child)) return drag_start(child, 0);
    return drag_start(index, 0);
}

int drag_start_from_handle(Word index, int edges) {
    return edges ? drag_start(drag_handles.selection, edges) : drag_start_at_cursor(index);
}

int drag_rect_step(QwPoint p) {
    DragRun &d = drag_run;
    drag_draw_outline();
    int32_t dx = p.x - d.last.x, dy = p.y - d.last.y;
    int edges = drag_state.edges;
    if (!edges) {
        drag_offset(&d.rect, dx, dy);
    } else {
        if (edges & DRAG_EDGE_LEFT) d.rect.left += dx;
        if (edges & DRAG_EDGE_RIGHT) d.rect.right += dx;
        if (edges & DRAG_EDGE_TOP) d.rect.top += dy;
        if (edges & DRAG_EDGE_BOTTOM) d.rect.bottom += dy;
    }
    drag_draw_outline();
    return 1;
}

int drag_move_step(QwHwnd window, QwPoint point) {
    qw_client_to_screen(window, &point);
    if (point.x == drag_run.last.x && point.y == drag_run.last.y) return 1;
    drag_rect_step(point);
    if (drag_draws_picture()) drag_picture_show(true);
    drag_run.last = point;
    return 1;
}

void drag_move_object(Word index, const QwRect *screen) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    if (r[GREC_KIND] == GK_GRAPHIC) {
        QwRect box{};
        if (drag_region_box(index, &box)) grafx_move_by(index, screen->left - box.left, screen->top - box.top);
        return;
    }
    QwRect rect = *screen;
    design_rect_to_client(design_window_of(index), &rect);
    gui_move_object(index, &rect);
    if (!(r = gui_object_find(index))) return;
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (w && r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] != GC_FORM)
        qw_set_window_pos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (w && r[GREC_CLASS] == GC_SM) qw_send(w, DRAG_MSG_SM_CENTRE, 0, 0);
    if (w) gui_record_attach((uint64_t)w, gui_rec_u32(r, GREC_ATTACH));
}

int drag_drop_at(QwHwnd window, Word, QwPoint point) {
    DragRun &d = drag_run;
    Word dragged = drag_state.index;
    bool moved = d.rect.left != d.start.left || d.rect.top != d.start.top || d.rect.right != d.start.right ||
                 d.rect.bottom != d.start.bottom;
    drag_state.in_progress = false;
    QwPoint at = point;
    qw_client_to_screen(window, &at);
    // The target: the object of the window under the drop (or of its nearest window with one)
    // when that window takes the drop there, then its drawn child at the point.
    Word target = 0;
    for (QwHwnd under = qw_window_from_point(at); under; under = qw_get_parent(under)) {
        Word o = (Word)wprop_get((uint64_t)under, WPROP_OBJECT);
        if (!o || !gui_object_find(o)) continue;
        QwPoint client = at;
        qw_screen_to_client(under, &client);
        if (qw_send(under, CTL_MSG_DROP_HERE, 0, (int64_t)(((uint32_t)(uint16_t)client.y << 16) | (uint16_t)client.x))) {
            Word child = gui_child_at_point(o, client, drag_any_child);
            target = child ? child : o;
        }
        break;
    }
    drag_draw_outline();
    drag_picture_show(false);
    QwRect rect = d.rect;
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
    if (drag_is_graphic(dragged)) {
        QwRect box{};
        grafx_drag_object = 0;
        pic_drag_end(&d.pic);  // an Icon's Image shown again
        if (drag_region_box(dragged, &box)) {
            drag_offset(&box, rect.left - d.start.left, rect.top - d.start.top);
            box.right -= 2, box.bottom -= 2;
            rect = box;
        }
    } else {
        rect.left++, rect.top++;
    }
    int edges = drag_state.edges;
    QwHwnd drag_window = d.window;
    drag_end();  // the state is cleared before any callback runs
    if (!moved || !gui_object_find(dragged)) return 1;
    if (edges) {
        QwPoint a{rect.left, rect.top};
        qw_screen_to_client(drag_window, &a);
        if (!qdq_signal_event(EV_CONFIGURE, dragged, 0, a.y, a.x, qw_rect_height(rect), qw_rect_width(rect)))
            drag_move_object(dragged, &rect);
        return 1;
    }
    if (!target) return 1;
    if (target == dragged) target = gui_parent_index(dragged);
    int64_t place = ((int64_t)(uint16_t)rect.left << 16) | (uint16_t)rect.top;
    int64_t extent = ((int64_t)(uint16_t)qw_rect_width(rect) << 16) | (uint16_t)qw_rect_height(rect);
    if (!qdq_signal_event(EV_DRAGDROP, target, (int64_t)dragged, place, extent, evi_key_shift()) &&
        target == gui_parent_index(dragged))
        drag_move_object(dragged, &rect);
    return 1;
}

int64_t drag_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)(intptr_t)wprop_get((uint64_t)h, WPROP_DRAG_WINDOW);
    if (drag_state.in_progress) switch (msg) {
        case WM_SETCURSOR:
            if (!drag_state.cursor) break;
            qw_set_cursor(drag_state.cursor);
            return 1;
        case WM_MOUSEMOVE: drag_move_step(h, drag_point(lp)); return 0;
        case WM_LBUTTONDOWN: return 0;
        case WM_LBUTTONUP: {
            Word dragged = drag_state.index;
            uint8_t *r = gui_object_find(dragged);
            bool window_object = r && gui_kind_is_window(r[GREC_KIND]);
            QwHwnd own = (QwHwnd)gui_object_hwnd(dragged);
            drag_drop_at(h, gui_find_window_object((uint64_t)h), drag_point(lp));
            if (window_object && own && qw_is_window(own)) {
                QwPoint p = drag_point(lp);
                qw_client_to_screen(h, &p);
                qw_screen_to_client(own, &p);
                qw_send(own, WM_LBUTTONUP, wp, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
            }
            return 0;
        }
        default:
            if (msg >= WM_LBUTTONDBLCLK && msg <= WM_MBUTTONDBLCLK) return 0;  // the other buttons and double clicks
            break;
        }
    return qw_call_window_proc(previous ? previous : qw_def_window_proc, h, msg, wp, lp);
}
