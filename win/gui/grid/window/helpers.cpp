// Small routines around a Grid's window. See helpers.h.
#include "gui/grid/window/helpers.h"

#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/grafx/pixcache.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/childgraphics.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/draw/font.h"
#include "host/draw/region.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/dialogbox.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "err.h"

static constexpr uint32_t HELPERS_RELEASE_PUSHED = 2162;
static constexpr uint32_t HELPERS_SELECT_BY_MOUSE = 0x1 | 0x10 | 0x100 | 0x1000;
static constexpr int HELPERS_EDIT_FIELD_STYLE = 7;  // a combo's Style "DropEdit"

static int32_t helpers_lp_x(int64_t lp) { return (int16_t)(lp & 0xFFFF); }
static int32_t helpers_lp_y(int64_t lp) { return (int16_t)((lp >> 16) & 0xFFFF); }
static bool helpers_key_down(int32_t vk) { return qw_get_key_state(vk) & 0x8000; }

void mouse_forward_to_parent(QwHwnd h, uint32_t msg, int64_t lp) {
    if (!h || !gui_window_object((uint64_t)h) || !grid_in_grid_window(h)) return;
    uint64_t keys = (helpers_key_down(VK_CONTROL) ? MK_CONTROL : 0) | (helpers_key_down(VK_SHIFT) ? MK_SHIFT : 0) |
                    (helpers_key_down(VK_RBUTTON) ? MK_RBUTTON : 0) | (helpers_key_down(VK_MBUTTON) ? MK_MBUTTON : 0);
    QwHwnd parent = (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) ? qw_get_parent(h) : 0;
    if (!parent) return;
    QwPoint p{helpers_lp_x(lp), helpers_lp_y(lp)};
    qw_client_to_screen(h, &p);
    qw_screen_to_client(parent, &p);
    int64_t at = (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x);
    if (msg == WM_RBUTTONUP) return;
    if (msg == WM_LBUTTONUP) {
        QwPoint now{0, 0};
        qw_get_cursor_pos(&now);
        int32_t dx = now.x - grid_last_up_point.x, dy = now.y - grid_last_up_point.y;
        uint32_t since = (uint32_t)qw_now_ms() - grid_last_up_time;
        if (dx < 5 && dx > -5 && dy < 5 && dy > -5 && since <= qw_get_double_click_time()) {
            grid_last_up_time = 0;
            qw_send(parent, WM_LBUTTONDBLCLK, keys, at);
            return;
        }
    }
    qw_send(parent, msg, keys, at);
}

int grid_input_capture_release(Word control, uint64_t wp, int64_t lp) {
    QwHwnd h = (QwHwnd)gui_object_hwnd(control);
    Word grid = gui_parent_index(control);
    if (!h || gui_object_class(grid) != GC_GRID || !(grid_cell_select(grid) & HELPERS_SELECT_BY_MOUSE)) return 0;
    QwRect client{0, 0, 0, 0};
    qw_get_client_rect(h, &client);
    QwPoint p{helpers_lp_x(lp), helpers_lp_y(lp)};
    if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom) return 0;
    switch (gui_object_class(control)) {
    case GC_BUTTON: qw_send(h, HELPERS_RELEASE_PUSHED, 0, 0); break;
    case GC_EDIT: break;
    case GC_COMBO: case GC_DATETIMEPICKER: case GC_COMBOEX: {
        bool close = true;
        if (qw_send(h, CB_GETDROPPEDSTATE, 0, 0)) {
            QwRect list{0, 0, 0, 0};
            qw_send(h, CB_GETDROPPEDCONTROLRECT, 0, (int64_t)(intptr_t)&list);
            QwPoint s = p;
            qw_client_to_screen(h, &s);
            close = !(s.x >= list.left && s.x < list.right && s.y >= list.top && s.y < list.bottom);
        }
        if (close) qw_send(h, CB_SHOWDROPDOWN, 0, 0);
        break;
    }
    default: qw_send(h, WM_LBUTTONUP, wp, lp); break;
    }
    qw_release_capture();
    qw_set_capture(qw_get_parent(h));
    return 1;
}

void grid_refresh_cursor(Word grid) {
    QwHwnd w = grid_window(grid);
    QwPoint p{0, 0};
    if (!w || !qw_get_cursor_pos(&p) || qw_window_from_point(p) != w) return;
    int64_t at = (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x);
    if (qw_send(w, WM_NCHITTEST, 0, at) == HTCAPTION)
        qw_send(w, WM_SETCURSOR, (uint64_t)w, (int64_t)(HTCAPTION | ((int64_t)WM_MOUSEMOVE << 16)));
}

static bool helpers_picture_class(int cls) {
    return cls == GC_BITMAP || cls == GC_ICON || cls == GC_CURSOR || cls == GC_IMAGELIST;
}

static int release_child_visit(Word child, void *arg, Word *) {
    uint8_t *r = gui_object_find(child);
    if (!r) sys_error(123);
    if (r[GREC_KIND] != GK_GRAPHIC) return 1;
    if (!helpers_picture_class(r[GREC_CLASS]))
        if (QwGdiObj region = (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE)) {
            qw_delete_object(region);
            gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
            grafx_release_pixel_cache(child);
            r = gui_object_find(child);
        }
    if (gui_rec_flags(r) & GF_VISIBLE) ++*static_cast<int *>(arg);
    return 1;
}

int grid_release_child_pixels(Word grid) {
    int visible = 0;
    if (gui_first_child(grid)) gui_for_each_child(grid, release_child_visit, &visible);
    return visible;
}

struct ClipChildWalk {
    QwHdc dc;
    const int32_t *block;
    int clipped;
};

static int clip_child_visit(Word child, void *arg, Word *) {
    auto *walk = static_cast<ClipChildWalk *>(arg);
    uint8_t *r = gui_object_find(child);
    if (!r || r[GREC_KIND] != GK_GRAPHIC || !(gui_rec_flags(r) & GF_VISIBLE)) return 1;
    if (grid_child_on_top(child) != 2 || !grafx_is_opaque(child)) return 1;
    if (!grafx_meets_cells(child, walk->block[0], walk->block[1], walk->block[2], walk->block[3])) return 1;
    QwGdiObj region = (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE);
    if (!region) return 1;  // no region yet: nothing is known to cover cells
    qw_ext_select_clip_rgn(walk->dc, region, RGN_DIFF);
    walk->clipped++;
    return 1;
}

int grid_clip_child_regions(Word grid, QwHdc dc, const int32_t block[4]) {
    ClipChildWalk walk{dc, block, 0};
    if (gui_first_child(grid)) gui_for_each_child(grid, clip_child_visit, &walk);
    return walk.clipped;
}

int grid_first_cell_fits(Word grid) {
    uint8_t *r = gui_object_find(grid);
    if (!r || !(gui_rec_flags(r) & GRID_F_NO_CLIP_CELLS)) return 0;
    QwRect cell{0, 0, 0, 0}, client = grid_client_rect(grid);
    if (!grid_cell_rect(grid, grid_left_col(grid), grid_top_row(grid), &cell)) return 0;
    return (cell.right <= client.right ? 2 : 0) | (cell.bottom <= client.bottom ? 4 : 0);
}

// The edit field of the current cell's input (0: none).
static QwHwnd caret_edit(Word grid) {
    int32_t col = 0, row = 0;
    grid_current_cell(grid, &col, &row);
    Word input = grid_cell_input_object(grid, col, row);
    uint8_t *r = input ? gui_object_find(input) : nullptr;
    QwHwnd w = input ? (QwHwnd)gui_object_hwnd(input) : 0;
    if (!r || !w) return 0;
    switch (r[GREC_CLASS]) {
    case GC_EDIT: return w;
    case GC_SPINNER: return qw_get_dlg_item(w, 1);
    case GC_COMBO: case GC_COMBOEX: return r[GREC_STYLE] == HELPERS_EDIT_FIELD_STYLE ? combo_edit_control(w) : 0;
    default: return 0;
    }
}

int grid_input_caret_at_edge(Word grid, int32_t key) {
    QwHwnd e = caret_edit(grid);
    if (!e) return 0;
    uint32_t s = 0, end = 0;
    qw_send(e, EM_GETSEL, (uint64_t)(uintptr_t)&s, (int64_t)(intptr_t)&end);
    int64_t length = qw_send(e, WM_GETTEXTLENGTH, 0, 0);
    switch (key) {
    case VK_PRIOR: case VK_UP: return qw_send(e, EM_LINELENGTH, 0, 0) < (int64_t)s;
    case VK_NEXT: case VK_DOWN: return (int64_t)end < length - qw_send(e, EM_LINELENGTH, (uint64_t)length, 0);
    case VK_END: case VK_RIGHT: return (int64_t)end != length;
    case VK_HOME: case VK_LEFT: return s != 0;
    default: return 0;
    }
}

int grid_place_combo_edit(QwHwnd combo) {
    QwHwnd e = combo ? combo_edit_control(combo) : 0;
    if (!e) return 0;
    QwHdc dc = qw_get_dc(e);
    QwGdiObj font = (QwGdiObj)qw_send(e, WM_GETFONT, 0, 0), old = font ? qw_select_object(dc, font) : 0;
    QwSize x{0, 0};
    qw_get_text_extent_point32(dc, u"X", 1, &x);
    if (old) qw_select_object(dc, old);
    qw_release_dc(e, dc);
    QwRect cc{0, 0, 0, 0}, ec{0, 0, 0, 0};
    qw_get_client_rect(combo, &cc);
    qw_get_client_rect(e, &ec);
    qw_move_window(e, ec.left, (cc.bottom - cc.top - x.cy) / 2, ec.right - ec.left - 1 - ec.left, x.cy, true);
    return 1;
}
