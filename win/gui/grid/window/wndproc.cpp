// The Grid window's procedure. See wndproc.h.
#include "gui/grid/window/wndproc.h"

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "controls/gridcomments.h"
#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "gui/events/scrollev.h"
#include "gui/events/evsync.h"
#include "gui/events/forms.h"
#include "gui/grid/paint/buffered.h"
#include "gui/grid/paint/cells.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/paint.h"
#include "gui/grid/paint/titles.h"
#include "gui/grid/window/resize.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/windows/attach.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/formproc.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/dc.h"
#include "host/draw/region.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "gui/create/create.h"
#include "host/window/msgloop.h"
#include "session/selection.h"
#include "syserr.h"
#include "controls/edges.h"
#include "controls/pictures/preview.h"

// Messages and codes qwin's headers do not name.
static constexpr uint32_t GRID_WM_MOUSEACTIVATE = 0x21, GRID_WM_CANCELMODE = 0x1F, GRID_WM_SETCURSOR = 0x20,
                          GRID_WM_SETFONT = 0x30, GRID_WM_NOTIFY = 0x4E, GRID_WM_CONTEXTMENU = 0x7B,
                          GRID_WM_MEASUREITEM = 0x2C, GRID_WM_PRINT = 0x317, GRID_WM_PRINTCLIENT = 0x318,
                          GRID_WM_MOUSEWHEEL = 0x20A, GRID_WM_LBUTTONDBLCLK = 0x203, GRID_WM_RBUTTONDBLCLK = 0x206,
                          GRID_WM_MBUTTONDOWN = 0x207, GRID_WM_MBUTTONUP = 0x208, GRID_WM_MBUTTONDBLCLK = 0x209;
static constexpr uint32_t GRID_MA_ACTIVATE = 1, GRID_MA_ACTIVATEANDEAT = 2, GRID_DLGC_WANTALLKEYS = 4;
static constexpr uint64_t GRID_SC_MOVE = 0xF010, GRID_SC_MAXIMIZE = 0xF030, GRID_SC_RESTORE = 0xF120;
static constexpr uint32_t GRID_SB_LINEUP = 0, GRID_SB_LINEDOWN = 1, GRID_SB_PAGEUP = 2, GRID_SB_PAGEDOWN = 3,
                          GRID_SB_THUMBPOSITION = 4, GRID_SB_THUMBTRACK = 5, GRID_SB_TOP = 6, GRID_SB_BOTTOM = 7;
static constexpr uint64_t GRID_MK_LBUTTON = 1, GRID_MK_RBUTTON = 2, GRID_MK_MBUTTON = 0x10;
static constexpr int32_t GRID_VK_LBUTTON = 1, GRID_VK_RBUTTON = 2, GRID_VK_MBUTTON = 4, GRID_VK_SHIFT = 0x10,
                         GRID_VK_CONTROL = 0x11;
static constexpr uint32_t GRID_HTCLIENT = 1, GRID_SELECT_MULTI = 0x100, GRID_SELECT_MULTI_PARTIAL = 0x1000;

QwPoint grid_last_up_point{0, 0};
uint32_t grid_last_up_time = 0;
int32_t grid_hot_cell[2] = {-1, -1};
uint64_t grid_scroll_timer = 0;
int grid_loading_input = 0;
int gui_internal_change = 0;
int gui_focus_default_running = 0;
int grid_scrollbar_update_running = 0;
int64_t grid_route_calls[GRID_ROUTE_COUNT];

static QwCursor grid_cursors[4] = {0, 0, 0, 0};
static const char16_t *const GridCursorNames[4] = {u"GRIDSIZENS", u"GRIDSIZEEW", u"GRIDMOVE", u"GRIDDRAG"};

QwCursor grid_cursor(int kind) { return kind >= 0 && kind < 4 ? grid_cursors[kind] : 0; }

// ---- The stand-ins: each counts its call and answers the neutral value ----

#define GRID_COUNT(name) (grid_route_calls[GRID_ROUTE(name)]++)
static int sd_cell_mouse_event(Word, int, uint32_t, uint64_t, int32_t, int32_t) { GRID_COUNT(cell_mouse_event); return 0; }
static void sd_key(Word, uint32_t, uint64_t, int) { GRID_COUNT(key); }
static void sd_focus_input(Word) { GRID_COUNT(focus_input); }
static void sd_place_input(Word) { GRID_COUNT(place_input); }
static void sd_input_changed(Word, int) { GRID_COUNT(input_changed); }
static void sd_copy_input_text(Word, int) { GRID_COUNT(copy_input_text); }
static QwHwnd sd_current_input_window(Word) { GRID_COUNT(current_input_window); return 0; }
static Word sd_current_input(Word) { GRID_COUNT(current_input); return 0; }
static void sd_scroll_to(Word, int32_t, int32_t, int, int, int, int) { GRID_COUNT(scroll_to); }
static void sd_scroll_by(Word, int32_t, int32_t, int, int) { GRID_COUNT(scroll_by); }
static int sd_hit_test(Word, int32_t, int32_t, int32_t *, int32_t *) { GRID_COUNT(hit_test); return 0; }
static int32_t sd_locked_count(Word, int) { GRID_COUNT(locked_count); return 0; }
static void sd_update_scrollbars(Word) { GRID_COUNT(update_scrollbars); }
static int sd_current_cell(Word, int32_t *, int32_t *) { GRID_COUNT(current_cell); return 0; }
static void sd_paint_selection(Word, QwHdc, int) { GRID_COUNT(paint_selection); }
static void sd_invalidate_selection(Word) { GRID_COUNT(invalidate_selection); }
static void sd_set_selection_anchor(Word, int32_t, int32_t, int) { GRID_COUNT(set_selection_anchor); }
static void sd_extend_selection(Word, int32_t, int32_t, int) { GRID_COUNT(extend_selection); }
static void sd_raise_grid_select(Word) { GRID_COUNT(raise_grid_select); }
static int sd_invalidate_cell_if_shown(Word, int32_t, int32_t) { GRID_COUNT(invalidate_cell_if_shown); return 0; }
static uint32_t sd_cell_select(Word) { GRID_COUNT(cell_select); return 0; }
static int sd_drag_point(Word, int32_t *, int32_t *, int32_t *, int32_t *, int) { GRID_COUNT(drag_point); return 0; }
static int sd_cell_in_locked_line(Word, int32_t, int32_t) { GRID_COUNT(cell_in_locked_line); return 0; }
static int sd_block_edge_cursor(Word, int32_t, int32_t) { GRID_COUNT(block_edge_cursor); return 0; }
static void sd_block_drag_start(Word, int32_t, int32_t) { GRID_COUNT(block_drag_start); }
static int sd_cursor_steps(Word, uint64_t, int64_t) { GRID_COUNT(cursor_steps); return 0; }
static void sd_title_hover_end(Word) { GRID_COUNT(title_hover_end); }
static int64_t sd_cut_or_delete(Word, int) { GRID_COUNT(cut_or_delete); return 0; }
static int64_t sd_copy(Word) { GRID_COUNT(copy); return 0; }
static int64_t sd_paste(Word) { GRID_COUNT(paste); return 0; }
static int64_t sd_notify(Word, int64_t) { GRID_COUNT(notify); return 0; }
static int sd_key_down(QwHwnd, uint32_t, uint64_t, int64_t) { GRID_COUNT(key_down); return 0; }
static int sd_key_up(QwHwnd, uint32_t, uint64_t, int64_t) { GRID_COUNT(key_up); return 0; }
static int sd_char_hook(QwHwnd, uint32_t, uint64_t, int64_t) { GRID_COUNT(char_hook); return 0; }
static int sd_mouse_wheel(QwHwnd, uint32_t, uint64_t, int64_t) { GRID_COUNT(mouse_wheel); return 0; }
static int sd_hover(QwHwnd, uint32_t, uint64_t, int64_t) { GRID_COUNT(hover); return 0; }
static void sd_dropdown_close() { GRID_COUNT(dropdown_close); }
// The configured rectangle applied to the window (client coordinates of the parent).
static void sd_resize_object(Word grid, const QwRect *r) {
    GRID_COUNT(resize_object);
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(grid))
        qw_move_window(w, r->left, r->top, r->right - r->left, r->bottom - r->top, true);
}
static void sd_sizes_to_pixels(Word) { GRID_COUNT(sizes_to_pixels); }
static void sd_drag_timer(QwHwnd, uint32_t, uint64_t, uint64_t) { GRID_COUNT(drag_timer); }
#undef GRID_COUNT

// Both tables are constant-initialised, so that the owners' installers (run at start-up from
// their own files) always find the stand-ins already in place.
#define GRID_ROUTE_STAND_INS                                                                                            \
    {sd_hit_test, sd_scroll_to, sd_scroll_by, sd_locked_count, sd_update_scrollbars, sd_cell_mouse_event, sd_key,       \
     sd_focus_input, sd_place_input, sd_input_changed, sd_copy_input_text, sd_current_input_window, sd_current_input,   \
     sd_current_cell, sd_paint_selection, sd_invalidate_selection, sd_set_selection_anchor, sd_extend_selection,       \
     sd_raise_grid_select, sd_drag_point, sd_cell_in_locked_line, sd_invalidate_cell_if_shown, sd_block_edge_cursor,    \
     sd_block_drag_start, sd_cursor_steps, sd_title_hover_end, sd_cut_or_delete, sd_copy, sd_paste, sd_notify,          \
     sd_key_down, sd_key_up, sd_char_hook, sd_mouse_wheel, sd_hover,                                                  \
     sd_dropdown_close, sd_resize_object, sd_sizes_to_pixels, sd_cell_select,                   \
     sd_drag_timer}
static constexpr GridRoutes GridRouteStandIns = GRID_ROUTE_STAND_INS;
constinit GridRoutes GridRouteTable = GRID_ROUTE_STAND_INS;
#undef GRID_ROUTE_STAND_INS

void grid_route_reset() {
    GridRouteTable = GridRouteStandIns;
    for (int64_t &n : grid_route_calls) n = 0;
    grid_install_routes();
}

int qdq_mouse_held(Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index), capture = qw_get_capture();
    if (!w || !capture) return 0;
    int rel = wnd_relation((uint64_t)w, (uint64_t)capture);
    if (rel != 1 && rel != 3 && rel != 6) return 0;
    for (int32_t key : {GRID_VK_LBUTTON, GRID_VK_RBUTTON, GRID_VK_MBUTTON})
        if (qw_get_key_state(key) & 0x8000) return 1;
    return 0;
}

// ---- Helpers ----

static int32_t lp_x(int64_t lp) { return (int16_t)(lp & 0xFFFF); }
static int32_t lp_y(int64_t lp) { return (int16_t)((lp >> 16) & 0xFFFF); }

// Whether a window is the Grid's own or one of its descendants.
static bool grid_holds(QwHwnd h, QwHwnd w) {
    int rel = w ? wnd_relation((uint64_t)h, (uint64_t)w) : 0;
    return rel == 1 || rel == 3 || rel == 6;
}

static void grid_drop_coord_rect(QwHwnd h) {
    if (!wprop_get((uint64_t)h, GRID_WPROP_COORD_RECT_KEEP)) wprop_remove((uint64_t)h, GRID_WPROP_COORD_RECT);
}

static void grid_invalidate_cells(Word grid) {
    QwRect r;
    grid_cells_rect(grid, &r);
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(grid)) qw_invalidate_rect(w, &r, true);
}

// ---- Creation and destruction ----

static void grid_nc_create(QwHwnd h, int64_t lp) {
    if (gui_creating_index > 0 && !gui_window_object(h)) gui_attach_hwnd(h, (int64_t)gui_creating_index);
    Word grid = gui_window_object(h);
    // The record holds its window from here on: the WM_SIZE of the window's making sets the
    // scroll bars of the Values given to ⎕WC, and that asks the record for the window.
    if (uint8_t *r = grid ? gui_object_find(grid) : nullptr) gui_rec_set_u64(r, GREC_HWND, (uint64_t)h);
    if (grid) gui_record_attach((uint64_t)h, 0);
    if (grid && lp) GridRouteTable.sizes_to_pixels(grid);  // qwin's lParam is the creation parameter
    sel_attach(h);
    if (grid) grid_row_height_default(grid);
    if (!grid_cursors[0])
        for (int i = 0; i < 4; i++) grid_cursors[i] = qw_load_cursor_named(GridCursorNames[i]);
}

// The brushes answered to the inputs' WM_CTLCOLOR: each lives until a few more were made, so
// that the control has painted with it.
static QwGdiObj grid_ctlcolor_brushes[4];
static size_t grid_ctlcolor_next = 0;
static void grid_ctlcolor_brush_keep(QwGdiObj brush) {
    QwGdiObj &slot = grid_ctlcolor_brushes[grid_ctlcolor_next];
    if (slot) qw_delete_object(slot);
    slot = brush;
    grid_ctlcolor_next = (grid_ctlcolor_next + 1) % 4;
}
// Gone with a Grid: whatever its inputs painted with them is painted.
static void grid_ctlcolor_brushes_release() {
    for (QwGdiObj &slot : grid_ctlcolor_brushes)
        if (slot) qw_delete_object(slot), slot = 0;
    grid_ctlcolor_next = 0;
}

static void grid_destroy(Word grid, QwHwnd h) {
    if (void *extent = (void *)wprop_remove((uint64_t)h, GRID_WPROP_CELL_EXTENT)) free(extent);
    if (grid) comment_grid_destroyed(grid);
    sel_detach(h);
    if (QwHwnd edit = (QwHwnd)wprop_get((uint64_t)h, GRID_WPROP_EDIT_WINDOW)) qw_destroy_window(edit);
    if (grid) gui_clear_child_edge(grid);
    grid_ctlcolor_brushes_release();
    wprop_remove_window(h);
    grid_text_buffer(0);
}

static void grid_invalidate_region(QwHwnd h, QwGdiObj rgn) {
    std::vector<uint8_t> data(qw_get_region_data(rgn, 0, nullptr));
    if (data.empty() || !qw_get_region_data(rgn, (uint32_t)data.size(), data.data())) return;
    const auto *head = reinterpret_cast<const QwRgnDataHeader *>(data.data());
    const auto *rects = reinterpret_cast<const QwRect *>(data.data() + head->size);
    for (uint32_t i = 0; i < head->count; i++) qw_invalidate_rect(h, &rects[i], true);
}

// With ClipCells 0: the client area less what the new and the previous cell extent share.
static void grid_size_clip_repaint(Word grid, QwHwnd h) {
    uint8_t *r = gui_object_find(grid);
    if (!r || !(gui_rec_flags(r) & GRID_F_NO_CLIP_CELLS)) return;
    QwRect extent;
    grid_cells_extent(grid, &extent);
    auto *kept = reinterpret_cast<QwRect *>(wprop_get((uint64_t)h, GRID_WPROP_CELL_EXTENT));
    if (kept) {
        QwRect shared = extent;
        if (kept->right < shared.right) shared.right = kept->right;
        if (kept->bottom < shared.bottom) shared.bottom = kept->bottom;
        QwRect client = grid_client_rect(grid);
        QwGdiObj all = qw_create_rect_rgn_indirect(&client), keep = qw_create_rect_rgn_indirect(&shared);
        qw_combine_rgn(all, all, keep, RGN_DIFF);
        grid_invalidate_region(h, all);
        qw_delete_object(keep);
        qw_delete_object(all);
        *kept = extent;
        return;
    }
    kept = static_cast<QwRect *>(malloc(sizeof(QwRect)));
    if (!kept) return;
    *kept = extent;
    grid_invalidate_cells(grid);
    wprop_set((uint64_t)h, GRID_WPROP_CELL_EXTENT, (uint64_t)kept);
}

// ---- Paint ----

static void grid_paint(Word grid, QwHwnd h) {
    if (grid_double_buffer_on()) {
        grid_paint_buffered(grid);
        return;
    }
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    grid_paint_cells(grid, dc, &ps.paint);
    grid_paint_titles(grid, dc, 7);
    grid_paint_comments(grid, dc);
    qw_end_paint(h, &ps);
}

static void grid_erase(Word grid, QwHwnd h, QwHdc dc) {
    if (grid_double_buffer_on() && qw_window_from_dc(dc) == h) return;
    QwRect clip;
    qw_get_clip_box(dc, &clip);
    grid_paint_background(dc, grid, &clip);
}

// ---- Scroll bars ----

static void grid_step(Word grid, int32_t d, int is_col) {
    bool locked = GridRouteTable.locked_count(grid, is_col) > 0;
    if (locked && d != 0) {
        int32_t n = d < 0 ? -d : d, unit = d < 0 ? -1 : 1;
        for (int32_t i = 0; i < n; i++)
            GridRouteTable.scroll_by(grid, is_col ? unit : 0, is_col ? 0 : unit, i == n - 1, 1);
        return;
    }
    GridRouteTable.scroll_by(grid, is_col ? d : 0, is_col ? 0 : d, 1, 1);
}

// The row at which thumb positions of nonzero height have been passed.
static int32_t grid_thumb_row(Word grid, int32_t thumb) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    int32_t passed = 0;
    for (int32_t pos = 0; pos < rows; pos++) {
        if (grid_display_row_height(grid, pos) == 0) continue;
        if (passed == thumb) return pos;
        passed++;
    }
    return rows;
}

static int64_t grid_scroll(Word grid, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    Word child = lp ? gui_window_object((QwHwnd)lp) : 0;
    if (lp && child && child != grid) {
        gui_on_scroll(grid, msg, wp, (QwHwnd)lp);
        qw_send(h, WM_COMMAND, (uint64_t)((child & 0xFFFF) | (100u << 16)), lp);
        return 0;
    }
    bool vertical = msg == WM_VSCROLL;
    uint32_t code = (uint32_t)(wp & 0xFFFF);
    int32_t thumb = (int32_t)((wp >> 16) & 0xFFFF);
    QwScrollInfo si{};
    si.mask = SIF_ALL;
    if (qw_get_scroll_info(h, vertical ? SB_VERT : SB_HORZ, &si) && si.max - si.min > 0xFFFF) thumb = si.track_pos;
    int32_t ncols = 0, nrows = 0;
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    int32_t top = grid_top_row(grid), left = grid_left_col(grid);
    qw_def_window_proc(h, msg, wp, 0);
    int32_t n = (vertical ? nrows : ncols) - GridRouteTable.locked_count(grid, vertical ? 0 : 1), d = 0;
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    switch (code) {
    case GRID_SB_LINEUP: d = -1; break;
    case GRID_SB_LINEDOWN: d = 1; break;
    case GRID_SB_PAGEUP: d = n - 1 < 1 ? -1 : -(n - 1); break;
    case GRID_SB_PAGEDOWN: d = n - 1 < 1 ? 1 : n - 1; break;
    case GRID_SB_THUMBPOSITION: case GRID_SB_THUMBTRACK:
        if (vertical) GridRouteTable.scroll_to(grid, left, grid_thumb_row(grid, thumb), 1, 1, 0, 1);
        else GridRouteTable.scroll_to(grid, thumb, top, 1, 1, 0, 1);
        return 0;
    case GRID_SB_TOP:
        if (vertical) GridRouteTable.scroll_to(grid, left, 0, 0, 1, 0, 1);
        else GridRouteTable.scroll_to(grid, 0, top, 0, 1, 0, 1);
        return 0;
    case GRID_SB_BOTTOM:
        if (vertical) GridRouteTable.scroll_to(grid, left, rows - 1, 0, 1, 0, 1);
        else GridRouteTable.scroll_to(grid, cols - 1, top, 0, 1, 0, 1);
        d = -1;
        break;
    default: return 0;
    }
    grid_step(grid, vertical ? 0 : d, 1);
    grid_step(grid, vertical ? d : 0, 0);
    qw_update_window(h);
    return 0;
}

// ---- Mouse ----

static void grid_hot_cell_follow(Word grid, QwHwnd h, bool over, int32_t col, int32_t row) {
    if (!over) {
        GridRouteTable.invalidate_cell_if_shown(grid, grid_hot_cell[0], grid_hot_cell[1]);
        grid_hot_cell[0] = grid_hot_cell[1] = -1;
        return;
    }
    if (grid_hot_cell[0] == col && grid_hot_cell[1] == row) return;
    int a = GridRouteTable.invalidate_cell_if_shown(grid, grid_hot_cell[0], grid_hot_cell[1]);
    grid_hot_cell[0] = col;
    grid_hot_cell[1] = row;
    int b = GridRouteTable.invalidate_cell_if_shown(grid, col, row);
    if (a || b) qw_update_window(h);
}

static void grid_mouse_move(Word grid, QwHwnd h, uint64_t wp, int64_t lp) {
    if (grid_scrollbar_update_running || qw_dropped_combo()) return;
    int32_t x = lp_x(lp), y = lp_y(lp), col = -1, row = -1;
    bool over = GridRouteTable.hit_test(grid, x, y, &col, &row) && col >= 0 && row >= 0;
    bool pressed_here = wprop_get((uint64_t)h, GRID_WPROP_BUTTON_DOWN) == WM_LBUTTONDOWN;
    if ((wp & GRID_MK_LBUTTON) && (pressed_here || grid_holds(h, qw_get_capture()))) {
        if (over) {
            qw_set_capture(h);
            grid_scroll_timer = qw_set_timer(h, 1, 100, GridRouteTable.drag_timer);
            qw_set_cursor(grid_cursors[3]);
            if (int k = GridRouteTable.drag_point(grid, &x, &y, &col, &row, 3))
                GridRouteTable.extend_selection(grid, col, row, k);
        }
    } else {
        GridRouteTable.cell_mouse_event(grid, GRID_EV_CELL_OVER, WM_MOUSEMOVE, wp, x, y);
    }
    if (wp == 0) comment_hover_track(grid, x, y);
    grid_hot_cell_follow(grid, h, over, col, row);
}

static void grid_left_down(Word grid, QwHwnd h, uint64_t wp, int64_t lp) {
    if (qdq_mouse_held(grid) && wprop_get((uint64_t)h, GRID_WPROP_BUTTON_DOWN)) return;
    int32_t x = lp_x(lp), y = lp_y(lp);
    QwPoint screen{x, y};
    qw_client_to_screen(h, &screen);
    if (qw_window_from_point(screen) == h) GridRouteTable.dropdown_close();
    if (GridRouteTable.block_edge_cursor(grid, x, y)) {
        GridRouteTable.block_drag_start(grid, x, y);
        return;
    }
    int32_t col = -1, row = -1;
    if (GridRouteTable.hit_test(grid, x, y, &col, &row) && col >= 0 && row >= 0 &&
        !GridRouteTable.cell_in_locked_line(grid, col, row)) {
        uint32_t select = GridRouteTable.cell_select(grid);
        int add = (qw_get_key_state(GRID_VK_CONTROL) & 0x8000) && (select & (GRID_SELECT_MULTI | GRID_SELECT_MULTI_PARTIAL));
        GridRouteTable.set_selection_anchor(grid, col, row, add);
    }
    GridRouteTable.cell_mouse_event(grid, GRID_EV_CELL_DOWN, WM_LBUTTONDOWN, wp, x, y);
    if (!qw_dropped_combo()) wprop_set((uint64_t)h, GRID_WPROP_BUTTON_DOWN, WM_LBUTTONDOWN);
}

static void grid_button_up(Word grid, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (grid_scroll_timer) {
        qw_kill_timer(h, grid_scroll_timer);
        grid_scroll_timer = 0;
    }
    GridRouteTable.cell_mouse_event(grid, GRID_EV_CELL_UP, msg, wp, lp_x(lp), lp_y(lp));
    wprop_remove((uint64_t)h, GRID_WPROP_BUTTON_DOWN);
}

static void grid_left_up(Word grid, QwHwnd h) {
    qw_get_cursor_pos(&grid_last_up_point);
    grid_last_up_time = (uint32_t)qw_now_ms();
    if (qw_get_capture() == h) {
        qw_set_cursor(qw_load_cursor(IDC_ARROW));
        qw_release_capture();
        GridRouteTable.raise_grid_select(grid);
    }
}

// ---- Input objects ----

static void grid_mark_modified(Word input) {
    if (!input || grid_loading_input) return;
    uint8_t *r = gui_object_find(input);
    if (!r) return;
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GRID_INPUT_MODIFIED);
    GridRouteTable.input_changed(input, 1);
    pending_change_index = input;
}

// Answers true with the parent's answer for the codes passed to the parent.
static bool grid_command(Word grid, QwHwnd h, uint64_t wp, int64_t lp, int64_t *answer) {
    if (gui_focus_default_running) return false;
    Word input = lp ? gui_window_object((QwHwnd)lp) : 0;
    if (input == grid) input = 0;
    switch ((uint32_t)((wp >> 16) & 0xFFFF)) {
    case 0: case 1:
        grid_mark_modified(input);
        if (input) qdq_select_event((uint64_t)lp, input);
        return false;
    case 5: case 0x300: grid_mark_modified(input); return false;
    case 7: case 8: *answer = qw_send(qw_get_parent(h), WM_COMMAND, wp, lp); return true;
    case 99: case 100:
        if (uint8_t *r = gui_object_find(input)) {
            gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GRID_INPUT_MODIFIED);
            GridRouteTable.input_changed(input, 1);
        }
        return false;
    default: return false;
    }
}

static int64_t grid_ctlcolor(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    Word c = lp ? gui_window_object((QwHwnd)lp) : 0;
    if (!c || (QwHwnd)lp == h) return qw_def_window_proc(h, msg, wp, lp);
    QwHdc dc = (QwHdc)wp;
    QwGdiObj brush = gui_bcol_brush(c, dc, (int)c);
    qw_set_text_color(dc, gui_fcol(c));
    if (brush) grid_ctlcolor_brush_keep(brush);
    return (int64_t)brush;
}

// The ColorButton input picked a colour: ColorChange, and without a binding the colour stored.
static void grid_colour_picked(uint64_t wp, int64_t lp) {
    Word c = (Word)wp;
    colorbutton_notify(c, GRID_MSG_COLOUR_PICKED, lp);
    grid_mark_modified(c);
}

static void grid_focus_moved(QwHwnd h, int64_t lp) {
    const QwHwnd *pair = reinterpret_cast<const QwHwnd *>(lp);
    if (!pair) return;
    if (grid_holds(h, pair[0]) != grid_holds(h, pair[1])) qw_post(h, WM_USER, 0, 0);
}

static int64_t grid_loop_start(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto *loop = reinterpret_cast<GridLoopRecord *>(lp);
    if (!loop || grid_loop_active) return 0;  // one loop at a time
    loop->previous = loop->loop ? (QwWndProc)qw_set_window_long(h, GWL_WNDPROC, (int64_t)loop->loop) : nullptr;
    return qw_send(h, msg, wp, lp);
}

static void grid_drain(QwHwnd h, uint32_t msg) {
    QwMsg m;
    while (qw_peek(&m, h, msg, msg, PM_REMOVE)) {
    }
}

int64_t grid_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (sys_error_active()) return qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCCREATE) {
        grid_nc_create(h, lp);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    Word grid = h ? (Word)wprop_get((uint64_t)h, WPROP_OBJECT) : 0;
    switch (msg) {
    case WM_CREATE: {
        int64_t answer = qw_def_window_proc(h, msg, wp, lp);
        if (grid) comment_reshow_marked(grid);
        return answer;
    }
    case WM_DESTROY: grid_destroy(grid, h); break;
    case WM_MOVE: grid_drop_coord_rect(h); break;
    case WM_SIZE:
        grid_drop_coord_rect(h);
        GridRouteTable.update_scrollbars(grid);
        grid_size_clip_repaint(grid, h);
        break;
    case WM_SETFOCUS:
        GridRouteTable.focus_input(grid);
        gui_select_default_button(gui_enclosing_form(grid), grid);
        break;
    case WM_ENABLE: grid_invalidate_areas(grid, 7); break;
    case WM_PAINT:
        grid_paint(grid, h);
        preview_invalidate(h);
        return 1;
    case WM_ERASEBKGND: grid_erase(grid, h, (QwHdc)wp); return 1;
    case WM_SHOWWINDOW:
        if (!wp) gui_clear_child_edge(grid);
        break;
    case GRID_WM_CANCELMODE:
        qw_release_capture();
        if (grid_scroll_timer) qw_kill_timer(h, grid_scroll_timer);
        grid_scroll_timer = 0;
        break;
    case GRID_WM_SETCURSOR:
        if ((lp & 0xFFFF) != GRID_HTCLIENT) break;
        if (GridRouteTable.cursor_steps(grid, wp, lp)) return 1;
        break;
    case GRID_WM_MOUSEACTIVATE: {
        QwHwnd fg = qw_get_active_window();
        return fg && fg == wnd_top_level(h) ? GRID_MA_ACTIVATE : GRID_MA_ACTIVATEANDEAT;
    }
    case GRID_WM_SETFONT:
        wprop_remove((uint64_t)h, GRID_WPROP_ALIGN_WIDTHS);
        if (uint8_t *r = gui_object_find(grid)) gui_rec_set_u32(r, GREC_GRID_ROW_HEIGHT, 0);
        grid_row_height_default(grid);
        GridRouteTable.place_input(grid);
        GridRouteTable.update_scrollbars(grid);
        grid_invalidate_cells(grid);
        break;
    case GRID_WM_NOTIFY: return GridRouteTable.notify(grid, lp);
    case GRID_WM_CONTEXTMENU:
        if (gui_context_menu_event(grid, lp, 1)) return 1;
        break;
    case WM_STYLECHANGED: GridRouteTable.invalidate_selection(grid); break;
    case WM_GETDLGCODE: return GRID_DLGC_WANTALLKEYS;
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
        if (gui_internal_change || grid_painting_depth) return 0;
        if (GridRouteTable.key_down(h, msg, wp, lp)) return 0;
        break;
    case WM_KEYUP: case WM_SYSKEYUP: GridRouteTable.key_up(h, msg, wp, lp); break;
    case WM_CHAR: case WM_SYSCHAR: GridRouteTable.char_hook(h, msg, wp, lp); return 0;
    case WM_COMMAND: {
        int64_t answer = 0;
        if (grid_command(grid, h, wp, lp, &answer)) return answer;
        break;
    }
    case WM_SYSCOMMAND: {
        uint64_t sc = wp & 0xFFF0;
        if (sc == GRID_SC_MOVE || sc == GRID_SC_MAXIMIZE || sc == GRID_SC_RESTORE) return 0;
        break;
    }
    case WM_TIMER: case GRID_MSG_HOVER: GridRouteTable.hover(h, msg, wp, lp); break;
    case WM_HSCROLL: case WM_VSCROLL: return grid_scroll(grid, h, msg, wp, lp);
    case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: return grid_ctlcolor(h, msg, wp, lp);
    case WM_MOUSEMOVE: grid_mouse_move(grid, h, wp, lp); break;
    case WM_LBUTTONDOWN: grid_left_down(grid, h, wp, lp); break;
    case WM_LBUTTONUP:
        grid_left_up(grid, h);
        grid_button_up(grid, h, msg, wp, lp);
        break;
    case WM_RBUTTONUP: case GRID_WM_MBUTTONUP: grid_button_up(grid, h, msg, wp, lp); break;
    case GRID_WM_LBUTTONDBLCLK: case GRID_WM_RBUTTONDBLCLK: case GRID_WM_MBUTTONDBLCLK:
        GridRouteTable.cell_mouse_event(grid, GRID_EV_CELL_DBLCLK, msg, wp, lp_x(lp), lp_y(lp));
        break;
    case WM_RBUTTONDOWN: case GRID_WM_MBUTTONDOWN:
        if (!gui_object_find(grid)) break;
        GridRouteTable.dropdown_close();
        GridRouteTable.cell_mouse_event(grid, GRID_EV_CELL_DOWN, msg, wp, lp_x(lp), lp_y(lp));
        wprop_set((uint64_t)h, GRID_WPROP_BUTTON_DOWN, msg);
        break;
    case GRID_WM_MOUSEWHEEL: case GRID_MSG_WHEEL: GridRouteTable.mouse_wheel(h, msg, wp, lp); return 0;
    case WM_PARENTNOTIFY:
        if ((wp & 0xFFFF) == WM_CREATE) comment_child_subclass((QwHwnd)lp);
        break;
    case WM_CUT: return GridRouteTable.cut_or_delete(grid, 1);
    case WM_COPY: return GridRouteTable.copy(grid);
    case WM_PASTE: return GridRouteTable.paste(grid);
    case GRID_WM_PRINTCLIENT: {
        QwRect r;
        grid_cells_rect(grid, &r);
        grid_paint_cells(grid, (QwHdc)wp, &r);
        grid_paint_titles(grid, (QwHdc)wp, 7);
        grid_paint_comments(grid, (QwHdc)wp);
        break;
    }
    case GRID_WM_PRINT: {
        int32_t saved = qw_save_dc((QwHdc)wp);
        grid_paint_titles(grid, (QwHdc)wp, 7);
        qw_restore_dc((QwHdc)wp, saved);
        break;
    }
    case WM_USER:
        GridRouteTable.invalidate_selection(grid);
        return 0;
    case GRID_MSG_CONFIGURE:
        gui_internal_change = 1;
        if (lp) GridRouteTable.resize_object(grid, reinterpret_cast<const QwRect *>(lp));
        gui_internal_change = 0;
        return 0;
    case GRID_MSG_CHAR: case GRID_MSG_SYSCHAR: case GRID_MSG_KEYDOWN: {
        uint32_t as = msg == GRID_MSG_CHAR ? WM_CHAR : msg == GRID_MSG_SYSCHAR ? WM_SYSCHAR : WM_KEYDOWN;
        GridRouteTable.key(grid, as, wp, (qw_get_key_state(GRID_VK_SHIFT) & 0x8000) != 0);
        return 0;
    }
    case GRID_MSG_REDRAW_CELLS: grid_invalidate_cells(grid); break;
    case GRID_MSG_MOUSE_LEFT:
        GridRouteTable.title_hover_end(grid);
        GridRouteTable.invalidate_cell_if_shown(grid, grid_hot_cell[0], grid_hot_cell[1]);
        grid_hot_cell[0] = grid_hot_cell[1] = -1;
        GridRouteTable.hover(h, msg, wp, lp);
        break;
    case GRID_MSG_RESIZE_LOOP: case GRID_MSG_BLOCK_LOOP: case GRID_MSG_TITLE_LOOP: return grid_loop_start(h, msg, wp, lp);
    case GRID_MSG_DROP_QUERY: return 1;
    case GRID_MSG_INVALIDATE: grid_invalidate_areas(grid, (int)wp); break;
    case GRID_MSG_INPUT_TEXT: GridRouteTable.copy_input_text(grid, 1); break;
    case GRID_MSG_INVALIDATE_A: case GRID_MSG_INVALIDATE_A + 1: case GRID_MSG_INVALIDATE_C:
        grid_invalidate_areas(grid, (int)lp);
        grid_drain(h, msg);
        return 1;
    case GRID_MSG_CONTEXT_A: case GRID_MSG_CONTEXT_B: {
        // The default action of a ContextMenu event: the system's own menu, raising nothing again.
        gui_context_menu_default++;
        int64_t answer = qw_def_window_proc(h, GRID_WM_CONTEXTMENU, wp, lp);
        gui_context_menu_default--;
        return answer;
    }
    case GRID_MSG_FOCUS_MOVED: grid_focus_moved(h, lp); return 0;
    case GRID_MSG_COLOUR_PICKED: grid_colour_picked(wp, lp); return 0;
    case GRID_MSG_COLOUR_LIST: return colorbutton_notify((Word)wp, msg, lp);
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}
