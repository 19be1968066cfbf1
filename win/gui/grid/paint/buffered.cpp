// The Grid's buffered paint. See buffered.h.
#include "gui/grid/paint/buffered.h"

#include <vector>

#include "gui/events/forms.h"
#include "gui/grid/paint/cells.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/paint.h"
#include "gui/grid/paint/titles.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/region.h"
#include "host/window/classes.h"
#include "session/winhelp.h"

int32_t grid_painting_depth = 0;

int grid_rect_title_mask(Word grid, const QwRect *rect) {
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    if (rect->left < tw) return rect->top < th ? 7 : 6;
    return rect->top < th ? 5 : 0;
}

int grid_paint_rect(Word grid, QwHdc dc, QwHdc memdc, const QwRect *rect) {
    QwPoint old{0, 0};
    qw_offset_window_org_ex(memdc, rect->left, rect->top, &old);
    if (rect->bottom > grid_title_height(grid) || rect->right > grid_title_width(grid)) {
        grid_paint_background(memdc, grid, rect);
        grid_paint_cells(grid, memdc, rect);
    }
    if (int mask = grid_rect_title_mask(grid, rect)) grid_paint_titles(grid, memdc, mask);
    grid_paint_comments(grid, memdc);
    qw_set_window_org_ex(memdc, old.x, old.y, nullptr);
    qw_bit_blt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, memdc, 0, 0, SRCCOPY);
    return 1;
}

// The current input when it is one that lends its window to be printed into cells.
static QwHwnd grid_snapshot_window(Word grid) {
    Word input = GridRouteTable.current_input(grid);
    int cls = gui_object_class(input);
    if (cls != GC_TRACKBAR && cls != GC_DATETIMEPICKER) return 0;
    return (QwHwnd)gui_object_hwnd(input);
}

QwGdiObj grid_input_snapshot(Word grid) {
    QwHwnd w = grid_snapshot_window(grid);
    if (!w) return 0;
    QwRect r;
    qw_get_window_rect(w, &r);
    QwHdc wdc = qw_get_window_dc(w);
    QwHdc mem = qw_create_compatible_dc(wdc);
    QwGdiObj bitmap = qw_create_compatible_bitmap(wdc, r.right - r.left, r.bottom - r.top);
    QwGdiObj old = qw_select_object(mem, bitmap);
    qw_send(w, WM_SETREDRAW, 0, 0);
    qw_bit_blt(mem, 0, 0, r.right - r.left, r.bottom - r.top, wdc, 0, 0, SRCCOPY);
    qw_select_object(mem, old);
    qw_delete_dc(mem);
    qw_release_dc(w, wdc);
    return bitmap;
}

void grid_input_restore(Word grid, QwGdiObj bitmap) {
    Word input = GridRouteTable.current_input(grid);
    QwHwnd w = (QwHwnd)gui_object_hwnd(input);
    if (!input || !bitmap || !w) return;
    qw_send(w, WM_SETREDRAW, 1, 0);
    QwRect r;
    qw_get_window_rect(w, &r);
    QwHdc wdc = qw_get_window_dc(w);
    QwHdc mem = qw_create_compatible_dc(wdc);
    QwGdiObj old = qw_select_object(mem, bitmap);
    qw_bit_blt(wdc, 0, 0, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
    qw_select_object(mem, old);
    qw_delete_dc(mem);
    qw_release_dc(w, wdc);
}

static bool grid_inside(QwHwnd grid_window, QwHwnd w) {
    int rel = w ? wnd_relation((uint64_t)grid_window, (uint64_t)w) : 0;
    return rel == 1 || rel == 3 || rel == 6;
}

void grid_paint_buffered(Word grid) {
    QwHwnd h = (QwHwnd)gui_object_hwnd(grid);
    QwGdiObj rgn = qw_create_rect_rgn(0, 0, 0, 0);
    qw_get_update_rgn(h, rgn);
    grid_painting_depth++;
    QwRect box;
    if (qw_get_rgn_box_kind(rgn, &box) == NULLREGION) {
        QwPaint ps;
        qw_begin_paint(h, &ps);
        qw_end_paint(h, &ps);
    } else {
        QwHdc dc = qw_get_dc(h);
        QwHdc mem = qw_create_compatible_dc(dc);
        QwGdiObj bitmap = qw_create_compatible_bitmap(dc, box.right - box.left, box.bottom - box.top);
        QwGdiObj old = qw_select_object(mem, bitmap);
        std::vector<uint8_t> data(qw_get_region_data(rgn, 0, nullptr));
        if (QwHwnd input = GridRouteTable.current_input_window(grid)) qw_update_window(input);
        QwGdiObj snapshot = grid_input_snapshot(grid);
        bool focus_inside = grid_inside(h, qw_get_focus());
        QwHwnd moved_from = 0;
        int32_t cc, cr;
        if (Word input = GridRouteTable.current_input(grid); input && GridRouteTable.current_cell &&
            GridRouteTable.current_cell(grid, &cc, &cr) && grid_cell_show_input(grid, cc, cr) &&
            qw_get_focus() == (QwHwnd)gui_object_hwnd(input)) {
            moved_from = qw_get_focus();
            focus_if_same_thread((uint64_t)h);
        }
        if (focus_inside && !data.empty() && qw_get_region_data(rgn, (uint32_t)data.size(), data.data())) {
            const auto *head = reinterpret_cast<const QwRgnDataHeader *>(data.data());
            const auto *rects = reinterpret_cast<const QwRect *>(data.data() + head->size);
            for (uint32_t i = head->count; i-- > 0;) grid_paint_rect(grid, dc, mem, &rects[i]);
        } else {
            grid_paint_rect(grid, dc, mem, &box);
        }
        qw_validate_rect(h, &box);
        qw_select_object(mem, old);
        qw_delete_object(bitmap);
        qw_delete_dc(mem);
        qw_release_dc(h, dc);
        if (moved_from) focus_if_same_thread((uint64_t)moved_from);
        grid_input_restore(grid, snapshot);
        if (snapshot) qw_delete_object(snapshot);
    }
    qw_delete_object(rgn);
    grid_painting_depth--;
}
