// The mouse cursor over a Grid and its drags. See drag.h.
#include "gui/grid/window/drag.h"

#include <algorithm>
#include <cstdlib>

#include "controls/gridcomments.h"
#include "gui/events/evqueue.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/window/resize.h"
#include "gui/grid/window/selection.h"
#include "gui/guiobj.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/shapes.h"
#include "host/window/cursor.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "memory/regs.h"
#include "session/winhelp.h"
#include "host/draw/gdiobj.h"

static constexpr uint32_t TITLE_DRAG_END = 2195, BLOCK_DRAG_END = 2190;
static constexpr int GRID_EV_DROP_SELECTION = 195;
static constexpr int32_t EDGE_MARGIN = 3, OUTLINE_WIDTH = 2;
static constexpr uint32_t DRAG_WM_HSCROLL = 0x114, DRAG_WM_VSCROLL = 0x115;
static constexpr uint64_t DRAG_SB_LINEBACK = 0, DRAG_SB_LINEFORWARD = 1;

// The title hover state: the last pointer position over any Grid and where it was.
static QwPoint hover_last{-32768, -32768};
static bool hover_rows = false, hover_cols = false;
static GridTitleDrag title_drag;
static GridBlockDrag block_drag;

static bool drag_key_down(int32_t vk) { return qw_get_key_state(vk) & 0x8000; }

// The cursor position in the Grid's client coordinates.
static QwPoint drag_cursor(QwHwnd w) {
    QwPoint p{0, 0};
    qw_get_cursor_pos(&p);
    qw_screen_to_client(w, &p);
    return p;
}

static void drag_invalidate_strip(Word grid, int rows) {
    QwHwnd w = grid_window(grid);
    if (!w) return;
    QwRect r = grid_client_rect(grid);
    if (rows) r.right = std::min(r.right, grid_title_width(grid));
    else r.bottom = std::min(r.bottom, grid_title_height(grid));
    qw_invalidate_rect(w, &r, true);
}

void grid_title_hover(Word grid) {
    QwHwnd w = grid_window(grid);
    if (!w) return;
    QwPoint p = drag_cursor(w);
    if (p.x == hover_last.x && p.y == hover_last.y) return;
    hover_last = p;
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    bool rows = p.y >= th && p.x < tw, cols = p.y < th;
    if (rows || hover_rows) drag_invalidate_strip(grid, 1);
    if (cols || hover_cols) drag_invalidate_strip(grid, 0);
    hover_rows = rows, hover_cols = cols;
}

void grid_title_hover_end(Word grid) {
    if (hover_rows) drag_invalidate_strip(grid, 1);
    if (hover_cols) drag_invalidate_strip(grid, 0);
    hover_rows = hover_cols = false;
    hover_last = QwPoint{-32768, -32768};
}

int grid_block_edge_cursor(Word grid, int32_t x, int32_t y) {
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h || h->next || !grid_block_is_real(h)) return 0;
    QwRect r;
    if (!grid_selection_rect(grid, h, &r, true)) return 0;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return 0;
    if (x >= r.left + EDGE_MARGIN && x < r.right - EDGE_MARGIN && y >= r.top + EDGE_MARGIN &&
        y < r.bottom - EDGE_MARGIN)
        return 0;
    qw_set_cursor(grid_cursor(2));
    return 1;
}

static bool drag_own_cursor_class(int cls) {
    return cls == GC_BUTTON || cls == GC_COMBO || cls == GC_TRACKBAR || cls == GC_SPINNER ||
           cls == GC_DATETIMEPICKER || cls == GC_COMBOEX;
}

int grid_cell_cursor(Word grid, QwHwnd window) {
    QwHwnd w = grid_window(grid);
    if (window && window != w && comment_of_window(grid, window)) {
        qw_set_cursor(grid_cursor(3));
        return 1;
    }
    QwPoint p = w ? drag_cursor(w) : QwPoint{-1, -1};
    int32_t col = -1, row = -1;
    if (!grid_hit_test(grid, p.x, p.y, &col, &row) || col < 0 || row < 0) {
        qw_set_cursor(qw_load_cursor(IDC_ARROW));
        return 1;
    }
    Word input = grid_cell_selected(grid, col, row) ? 0 : grid_cell_input_object(grid, col, row);
    if (uint8_t *r = input ? gui_object_find(input) : nullptr) {
        int cls = r[GREC_CLASS];
        if (drag_own_cursor_class(cls)) {
            if (window != w) return 0;
            if (grid_cell_show_input(grid, col, row)) {
                qw_set_cursor(qw_load_cursor(IDC_ARROW));
                return 1;
            }
        } else if (cls == GC_EDIT && window && window == (QwHwnd)gui_object_hwnd(input)) {
            int32_t mode = grid_stored_input_mode(grid);
            const int32_t AUTO_EDIT = 4;
            if (grid_input_mode(grid) == 1 || mode == AUTO_EDIT || (gui_rec_flags(r) & GRID_INPUT_MODIFIED)) {
                QwCursor beam = qw_load_cursor(IDC_IBEAM);
                qw_set_cursor(beam);
                return beam != 0;
            }
        }
    }
    qw_set_cursor(grid_cursor(3));
    return 1;
}

int grid_cursor_steps(Word grid, uint64_t wp, int64_t lp) {
    if ((lp & 0xFFFF) != HTCLIENT) return 0;
    QwHwnd w = grid_window(grid);
    if (!w) return 0;
    grid_title_hover(grid);
    QwPoint p = drag_cursor(w);
    if (grid_block_edge_cursor(grid, p.x, p.y)) return 1;
    int32_t index;
    if (grid_title_border_at(grid, p.x, p.y, &index) >= 0) return 1;
    return grid_cell_cursor(grid, (QwHwnd)wp);
}

// One axis of grid_drag_point: scrolls one line when the pointer left the cell area and answers
// whether the selection follows on this axis.
static bool drag_axis(Word grid, QwHwnd w, int is_col, int32_t *p, int32_t *line, int timer) {
    QwRect client = grid_client_rect(grid);
    int32_t title = is_col ? grid_title_width(grid) : grid_title_height(grid);
    int32_t end = is_col ? client.right : client.bottom;
    uint32_t scroll = is_col ? DRAG_WM_HSCROLL : DRAG_WM_VSCROLL;
    int32_t ncols = 0, nrows = 0;
    if (*p < title) {
        qw_send(w, scroll, DRAG_SB_LINEBACK, 0);
        *p = 0;
        *line = grid_position_item(grid, is_col ? grid_left_col(grid) : grid_top_row(grid), is_col);
    } else if (*p > end) {
        qw_send(w, scroll, DRAG_SB_LINEFORWARD, 0);
        *p = end;
        grid_visible_cells(grid, nullptr, &ncols, &nrows);
        int32_t n = is_col ? ncols : nrows;
        *line = grid_position_item(grid, (is_col ? grid_left_col(grid) : grid_top_row(grid)) + std::max(n - 1, 0), is_col);
    }
    if (*line < 0 || !grid_line_locked(grid, *line, is_col)) return true;
    if (!timer) return false;
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h) return true;
    int32_t pos = grid_display_position(grid, *line, is_col);
    int32_t first = grid_display_position(grid, is_col ? h->start_col : h->start_line, is_col);
    int32_t last = grid_display_position(grid, is_col ? h->end_col : h->end_line, is_col);
    if (first >= pos) qw_send(w, scroll, DRAG_SB_LINEBACK, 0);
    else if (pos >= last) qw_send(w, scroll, DRAG_SB_LINEFORWARD, 0);
    return true;
}

int grid_drag_point(Word grid, int32_t *x, int32_t *y, int32_t *col, int32_t *row, int flags) {
    QwHwnd w = grid_window(grid);
    if (!w) return 0;
    if (!grid_hit_test(grid, *x, *y, col, row) && (*col < 0 || *row < 0)) *col = *row = -1;
    int result = 3;
    if ((flags & 1) && !drag_axis(grid, w, 1, x, col, flags & 4)) result &= ~1;
    if ((flags & 2) && !drag_axis(grid, w, 0, y, row, flags & 4)) result &= ~2;
    return result;
}

void grid_drag_timer(QwHwnd h, uint32_t, uint64_t, uint64_t) {
    Word grid = gui_window_object_or((uint64_t)h, 0);
    if (!grid) return;
    QwPoint p = drag_cursor(h);
    int32_t col = -1, row = -1;
    if (int k = grid_drag_point(grid, &p.x, &p.y, &col, &row, 7)) grid_extend_selection(grid, col, row, k);
}

// ---- Dragging along the titles ----

void grid_title_drag_start(Word grid, int dimension, int32_t index) {
    QwHwnd w = grid_window(grid);
    if (!w || grid_loop_active) return;
    GridTitleDrag d{};
    d.loop.loop = grid_title_drag_proc;
    d.grid = grid;
    d.dimension = dimension;
    d.anchor = d.current = index;
    qw_send(w, GRID_MSG_TITLE_LOOP, 0, (int64_t)(intptr_t)&d);
}

static void title_drag_move(QwHwnd h, int64_t lp) {
    GridTitleDrag &d = title_drag;
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    if (p.x == d.last.x && p.y == d.last.y) return;
    d.last = p;
    Word grid = d.grid;
    int32_t col = -1, row = -1, rows = 0, cols = 0;
    int k = grid_drag_point(grid, &p.x, &p.y, &col, &row, d.dimension ? 1 : 2);
    grid_values_count(grid, &rows, &cols);
    TextSelection *s = grid_cell_rect_array(grid);
    if (!s) return;
    int is_col = d.dimension == 1;
    int32_t line = is_col ? col : row;
    if (line >= (is_col ? cols : rows) || !(k & (is_col ? 1 : 2))) return;
    int32_t c = std::max(line, 0);
    if (c == d.current) return;
    d.current = c;
    TextSelection *old = sel_copy_chain(s);
    if (is_col) s->start_col = std::min(c, d.anchor), s->end_col = std::max(c, d.anchor);
    else s->start_line = std::min(c, d.anchor), s->end_line = std::max(c, d.anchor);
    grid_invalidate_selection_change(grid, old, s);
    sel_free(old);
    free(old);
    (void)h;
}

int64_t grid_title_drag_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    GridTitleDrag &d = title_drag;
    switch (msg) {
    case GRID_MSG_TITLE_LOOP:
        title_drag = *reinterpret_cast<const GridTitleDrag *>(lp);
        grid_loop_active = 1;
        qw_set_capture(h);
        d.dc = qw_get_dc(h);
        d.running = 1;
        d.last = drag_cursor(h);
        while (d.running)
            if (!grid_loop_pump() && d.running) qw_send(h, TITLE_DRAG_END, 0, 0);
        return d.result;
    case WM_MOUSEMOVE: title_drag_move(h, lp); return 0;
    case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: return 0;
    case WM_LBUTTONUP:
        grid_cell_mouse_event(d.grid, GRID_EV_CELL_UP, WM_LBUTTONUP, wp, (int16_t)(lp & 0xFFFF),
                              (int16_t)((lp >> 16) & 0xFFFF));
        qw_send(h, TITLE_DRAG_END, 0, 0);
        return 1;
    case TITLE_DRAG_END: case WM_DESTROY: {
        QwWndProc previous = d.loop.previous;
        if (d.running) {
            d.running = 0;
            qw_release_dc(h, d.dc);
            d.dc = 0;
            if (qw_get_capture() == h) qw_release_capture();
            if (previous) qw_set_window_long(h, GWL_WNDPROC, (int64_t)previous);
            grid_loop_active = 0;
        }
        if (msg == WM_DESTROY && previous) return qw_call_window_proc(previous, h, msg, wp, lp);
        return 1;
    }
    default: return d.loop.previous ? qw_call_window_proc(d.loop.previous, h, msg, wp, lp) : 0;
    }
}

// ---- Moving a block ----

int grid_clamp_block(Word grid, GridBlock *b) {
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    int32_t w = b->col1 - b->col0, hgt = b->row1 - b->row0;
    if (b->col0 < 0) b->col0 = 0, b->col1 = std::max(w, 0);
    if (b->row0 < 0) b->row0 = 0, b->row1 = std::max(hgt, 0);
    if (b->col1 >= cols) b->col1 = std::max(cols - 1, 0), b->col0 = std::max(b->col1 - w, 0);
    if (b->row1 >= rows) b->row1 = std::max(rows - 1, 0), b->row0 = std::max(b->row1 - hgt, 0);
    return b->col1 >= b->col0 && b->row1 >= b->row0;
}

static GridBlock drag_block_of(const TextSelection &s) { return GridBlock{s.start_col, s.start_line, s.end_col, s.end_line}; }

// The moving block's outline (drawn twice it is gone).
static void block_outline(const GridBlockDrag &d) {
    QwRect r;
    if (!d.dc || !grid_selection_rect(d.grid, &d.block, &r, true)) return;
    QwGdiObj pen = qw_create_pen(PS_INSIDEFRAME, OUTLINE_WIDTH, 0);
    QwGdiObj old_pen = qw_select_object(d.dc, pen), old_brush = qw_select_object(d.dc, qw_get_stock_object(NULL_BRUSH));
    qw_rectangle(d.dc, r.left, r.top, r.right, r.bottom);
    qw_select_object(d.dc, old_brush);
    qw_select_object(d.dc, old_pen);
    qw_delete_object(pen);
}

void grid_block_drag_start(Word grid, int32_t x, int32_t y) {
    QwHwnd w = grid_window(grid);
    int32_t col = -1, row = -1;
    TextSelection *s = grid_cell_rect_array(grid);
    if (!w || !s || grid_loop_active || !grid_hit_test(grid, x, y, &col, &row) || col < 0 || row < 0) return;
    GridBlockDrag d{};
    d.loop.loop = grid_block_drag_proc;
    d.start_col = d.current_col = col;
    d.start_row = d.current_row = row;
    d.block = *s;
    d.block.next = nullptr;
    d.grid = grid;
    qw_send(w, GRID_MSG_BLOCK_LOOP, 0, (int64_t)(intptr_t)&d);
}

static void block_drag_move(int64_t lp) {
    GridBlockDrag &d = block_drag;
    int32_t col = -1, row = -1;
    if (!grid_hit_test(d.grid, (int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF), &col, &row) || col < 0 ||
        row < 0)
        return;
    if (col == d.current_col && row == d.current_row) return;
    block_outline(d);
    if (!grid_line_locked(d.grid, col, 1)) {
        d.block.start_col += col - d.current_col, d.block.end_col += col - d.current_col;
        d.current_col = col;
    }
    if (!grid_line_locked(d.grid, row, 0)) {
        d.block.start_line += row - d.current_row, d.block.end_line += row - d.current_row;
        d.current_row = row;
    }
    GridBlock b = drag_block_of(d.block);
    grid_clamp_block(d.grid, &b);
    d.block.start_col = b.col0, d.block.start_line = b.row0, d.block.end_col = b.col1, d.block.end_line = b.row1;
    if (grid_block_is_real(&d.block)) block_outline(d);
}

int64_t grid_block_drag_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    GridBlockDrag &d = block_drag;
    switch (msg) {
    case GRID_MSG_BLOCK_LOOP:
        block_drag = *reinterpret_cast<const GridBlockDrag *>(lp);
        grid_loop_active = 1;
        qw_set_capture(h);
        focus_if_same_thread((uint64_t)h);
        d.dc = qw_get_dc(h);
        qw_set_rop2(d.dc, R2_NOT);
        d.running = 1;
        block_outline(d);
        while (d.running)
            if (!grid_loop_pump() && d.running) qw_send(h, BLOCK_DRAG_END, (uint64_t)VK_ESCAPE, 0);
        return d.result;
    case WM_MOUSEMOVE: block_drag_move(lp); return 0;
    case WM_KEYDOWN:
        if (wp == (uint64_t)VK_ESCAPE) qw_send(h, BLOCK_DRAG_END, (uint64_t)VK_ESCAPE, 0);
        return 0;
    case WM_KEYUP: case WM_CHAR: return 0;
    case WM_LBUTTONUP: qw_send(h, BLOCK_DRAG_END, 0, 0); return 1;
    case BLOCK_DRAG_END: case WM_DESTROY: {
        QwWndProc previous = d.loop.previous;
        if (d.running) {
            block_outline(d);
            d.running = 0;
            qw_release_dc(h, d.dc);
            d.dc = 0;
            d.result = msg == BLOCK_DRAG_END && wp != (uint64_t)VK_ESCAPE;
            if (d.result) grid_block_drop(d);
            if (qw_get_capture() == h) qw_release_capture();
            if (previous) qw_set_window_long(h, GWL_WNDPROC, (int64_t)previous);
            grid_loop_active = 0;
        }
        if (msg == WM_DESTROY && previous) return qw_call_window_proc(previous, h, msg, wp, lp);
        return 1;
    }
    default: return d.loop.previous ? qw_call_window_proc(d.loop.previous, h, msg, wp, lp) : 0;
    }
}

void grid_block_drop(const GridBlockDrag &d) {
    TextSelection *s = grid_cell_rect_array(d.grid);
    if (!s) return;
    GridBlock source = drag_block_of(*s), target = drag_block_of(d.block);
    reg_save(1, 10);
    grid_copy_block(d.grid, source, 1);
    if (ws_is_block(Rslt())) {
        int32_t shift = (drag_key_down(VK_SHIFT) ? 1 : 0) | (drag_key_down(VK_CONTROL) ? 2 : 0) |
                        (drag_key_down(VK_MENU) ? 4 : 0);
        if (!qdq_signal_event(GRID_EV_DROP_SELECTION, d.grid, shift + 65536, target.row0, target.col0, source.row0,
                              source.col0, Rslt()))
            grid_drop_block(d.grid, source, &target, shift);
    }
    slot_release(&Rslt());
    reg_restore(1, 10);
}
