// Grid cell enumeration, backgrounds, cell fonts and colours. See cells.h.
#include "gui/grid/paint/cells.h"
#include "gui/grid/paint/paint.h"

#include "controls/fonts.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/model.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "host/draw/dc.h"
#include "host/draw/region.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

void grid_for_each_cell(Word grid, const QwRect *given, GridCellFn fn, void *user) {
    int32_t x = grid_title_width(grid);
    // Counted with ClipCells on, so that cells cut at the edges are visited too.
    uint8_t *r = gui_object_find(grid);
    uint32_t flags = gui_rec_flags(r);
    gui_rec_set_u32(r, GREC_FLAGS, flags & ~GRID_F_NO_CLIP_CELLS);
    QwRect extent, rect = *given;
    grid_cells_extent(grid, &extent);
    int32_t ncols, nrows;
    grid_visible_cells(grid, &rect, &ncols, &nrows);
    gui_rec_set_u32(gui_object_find(grid), GREC_FLAGS, flags);
    if (extent.right <= extent.left || extent.bottom <= extent.top) return;
    if (rect.right > extent.right) rect.right = extent.right;
    if (rect.bottom > extent.bottom) rect.bottom = extent.bottom;

    int32_t top_row = grid_top_row(grid), left_col = grid_left_col(grid);
    int32_t first = top_row, top = grid_title_height(grid), last_row = top_row + nrows;
    while (first < last_row) {
        int32_t h = grid_display_row_height(grid, first);
        if (top + h > rect.top) break;
        top += h;
        first++;
    }
    if (first >= last_row || rect.right <= rect.left || rect.bottom <= rect.top || x >= rect.right) return;
    int32_t hover_col, hover_row;
    grid_hover_cell(grid, &hover_col, &hover_row);
    bool button_up = !(qw_get_key_state(VK_LBUTTON) & 0x8000);
    for (int32_t c = left_col; c < left_col + ncols && x < rect.right; c++) {
        int32_t w = grid_display_col_width(grid, c);
        if (w && x + w > rect.left) {
            int32_t col = grid_position_item(grid, c, 1);
            int align_left = grid_column_align(grid, col) == 0;
            int32_t align_width = grid_align_width(grid, col, align_left);
            int32_t y = top;
            for (int32_t p = first; p < last_row && y < rect.bottom; p++) {
                int32_t h = grid_display_row_height(grid, p);
                if (h) {
                    int32_t row = grid_position_item(grid, p, 0);
                    QwRect insets, cell{x - 1, y - 1, x + w, y + h};
                    grid_cell_line_insets(grid, col, row, &insets);
                    cell.right -= insets.right;
                    cell.bottom -= insets.bottom;
                    int hot = button_up && c == hover_col && p == hover_row;
                    if (cell.right > cell.left && cell.bottom > cell.top) fn(grid, col, row, &cell, hot, align_left, align_width, user);
                }
                y += h;
                if (y >= rect.bottom) break;
            }
        }
        x += w;
    }
}

void grid_fill_cell_background(Word grid, int32_t col, int32_t row, const QwRect *cell, int, int, int32_t, void *user) {
    QwHdc dc = *static_cast<QwHdc *>(user);
    ResolvedColor rc;
    if (grid_type_colour(grid, grid_cell_type(grid, col, row), 0, true, &rc) && rc.brush) {
        qw_fill_rect(dc, cell, rc.brush);
        if (rc.owned & 1) qw_delete_object(rc.brush);
        return;
    }
    qw_fill_rect(dc, cell, qw_get_sys_color_brush(COLOR_WINDOW));
}

QwGdiObj grid_select_cell_font(QwHdc dc, Word grid, int32_t type) {
    QwGdiObj font = 0;
    FontDesc d;
    if (Word f = grid_type_font(grid, type); f && gui_font_record(f, &d) && d.handle) font = (QwGdiObj)d.handle;
    if (!font) font = gui_font_handle(grid);
    return font ? qw_select_object(dc, font) : 0;
}

QwGdiObj grid_prepare_cell_text(QwHdc dc, Word grid, int32_t col, int32_t row) {
    int32_t type = grid_cell_type(grid, col, row);
    ResolvedColor rc;
    qw_set_text_color(dc, grid_type_colour(grid, type, 1, false, &rc) ? rc.colour : qw_get_sys_color(COLOR_WINDOWTEXT));
    return grid_select_cell_font(dc, grid, type);
}

bool grid_background_colour(Word grid, QwColor *colour) {
    ResolvedColor rc;
    *colour = grid_type_colour(grid, 0, 0, false, &rc) ? rc.colour : qw_get_sys_color(COLOR_WINDOW);
    Word bcol = gui_held_value(grid, GRID_S_BCOL), types = gui_held_value(grid, GRID_S_CELLTYPES);
    if (!ws_is_block(bcol) || ws_array_count(ws_ptr(bcol)) < 2) return true;
    return !ws_is_block(types) || ws_rank(ws_ptr(types)) == 0 || ws_array_count(ws_ptr(types)) < 2;
}

bool grid_own_background(Word grid, QwColor *colour) {
    uint8_t *r = gui_object_find(grid);
    return r && gui_color_spec_value(gui_color_spec_of(r, 0), colour) == 1;
}

static void grid_fill(QwHdc dc, const QwRect *r, QwColor colour) {
    QwGdiObj brush = qw_create_solid_brush(colour);
    qw_fill_rect(dc, r, brush);
    qw_delete_object(brush);
}

// The fill rectangle outside the cells' extent in a colour.
static void grid_fill_outside(QwHdc dc, const QwRect *fill, const QwRect *extent, QwColor colour) {
    int32_t saved = qw_save_dc(dc);
    if (extent->right > extent->left && extent->bottom > extent->top)
        qw_exclude_clip_rect(dc, extent->left, extent->top, extent->right, extent->bottom);
    grid_fill(dc, fill, colour);
    qw_restore_dc(dc, saved);
}

void grid_paint_background(QwHdc dc, Word grid, const QwRect *given) {
    QwRect rect = *given;
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    if (rect.left < tw) rect.left = tw;
    if (rect.top < th) rect.top = th;
    if (rect.right < rect.left) rect.right = rect.left;
    if (rect.bottom < rect.top) rect.bottom = rect.top;
    QwRect fill{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
    QwRect extent;
    bool full = grid_cells_extent(grid, &extent);
    QwColor cell_colour, own;
    bool uniform = grid_background_colour(grid, &cell_colour);
    bool has_own = grid_own_background(grid, &own), distinct = has_own && own != cell_colour;
    qw_set_bk_color(dc, cell_colour);
    if (uniform && (full || !distinct)) {
        grid_fill(dc, &fill, cell_colour);
        return;
    }
    if (uniform) grid_fill(dc, &extent, cell_colour);  // not full, distinct
    grid_for_each_cell(grid, &rect, grid_fill_cell_background, &dc);
    if (!full) grid_fill_outside(dc, &fill, &extent, distinct ? own : cell_colour);
}

void grid_paint_cell_texts(QwHdc dc, Word grid, const QwRect *rect) {
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    grid_for_each_cell(grid, rect, grid_paint_cell_text, &dc);
    qw_set_bk_mode(dc, mode);
}
