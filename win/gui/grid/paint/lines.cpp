// Grid gridlines. See lines.h.
#include "gui/grid/paint/lines.h"

#include <vector>

#include "controls/themes.h"
#include "gui/grid/model/model.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "host/draw/shapes.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "names/ns.h"

static const int32_t GRID_TMT_EDGEHIGHLIGHTCOLOR = 3805;

static Word *grid_line_numbers(Word grid, int slot) {
    Word v = gui_object_find(grid) ? gui_held_value(grid, slot) : 0;
    if (!ws_is_block(v) || ns_space_of(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) return nullptr;
    return ws_array_count(ws_ptr(v)) ? ws_ptr(v) : nullptr;
}
static int32_t grid_line_item(const Word *a, int64_t i, int32_t dflt) {
    if (!a) return dflt;
    Word n = ws_array_count(a);
    if (n == 1) return pk_item_as_int(a, 0, dflt);
    return i >= 0 && (Word)i < n ? pk_item_as_int(a, i, dflt) : dflt;
}

// The width of a line type: its GridLineWidth item (item 0 for a negative one), 1 without.
static int32_t grid_type_width(Word grid, int32_t type) {
    Word *widths = grid_line_numbers(grid, GRID_S_GRIDLINEWIDTH);
    if (!widths) return 1;
    int32_t w = grid_line_item(widths, type, 1);
    return w < 0 ? grid_line_item(widths, 0, 1) : w;
}

// The colour of a line type: its GridLineFCol item (item 0 when it cannot be resolved); without
// GridLineFCol the theme's edge highlight when visual styles give one, else GridFCol.
static QwColor grid_type_colour_of_line(Word grid, int32_t type) {
    Word fcol = gui_held_value(grid, GRID_S_GRIDLINEFCOL);
    if (ws_is_block(fcol) && ws_array_count(ws_ptr(fcol))) {
        for (int32_t item : {type, 0}) {
            ResolvedColor rc{};
            Word *a = ws_ptr(fcol);
            Word n = ws_array_count(a);
            bool empty_item = ws_kind(a) == BK_NESTED && n > 1 && (Word)item < n &&
                              ws_is_block(ws_array_data(a)[item]) && ws_array_count(ws_ptr(ws_array_data(a)[item])) == 0;
            if (!empty_item && gui_parse_color_item(fcol, item, &rc) && (int8_t)rc.mode != COLOR_MODE_NONE &&
                (int8_t)rc.mode != COLOR_MODE_DEFAULT)
                return rc.colour;
        }
    }
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    QwColor themed;
    if (theme_styles_on() && w &&
        qw_get_theme_color(theme_handle(THEME_WINDOW, w), 0, 0, GRID_TMT_EDGEHIGHLIGHTCOLOR, &themed) == QW_S_OK)
        return themed;
    return gui_fcol(grid);
}

int32_t grid_line_pen(Word grid, int32_t index, int is_col, GridLinePen *pen) {
    int32_t t = grid_line_item(grid_line_numbers(grid, is_col ? GRID_S_COLLINETYPES : GRID_S_ROWLINETYPES), index, 0) - 1;
    if (t < 0) t = 0;
    if (pen) {
        pen->width = grid_type_width(grid, t);
        pen->colour = grid_type_colour_of_line(grid, t);
    }
    return t;
}

void grid_cell_line_insets(Word grid, int32_t col, int32_t row, QwRect *insets) {
    *insets = QwRect{0, 0, 1, 1};
    if (!grid_line_numbers(grid, GRID_S_GRIDLINEWIDTH)) return;
    insets->right = grid_type_width(grid, grid_line_pen(grid, col, 1, nullptr));
    insets->bottom = grid_type_width(grid, grid_line_pen(grid, row, 0, nullptr));
}

void grid_draw_vertical_lines(QwHdc dc, const QwRect *rect, int32_t x, int32_t width) {
    for (int32_t i = 0; i < width; i++) {
        qw_move_to_ex(dc, x - i, rect->top, nullptr);
        qw_line_to(dc, x - i, rect->bottom);
    }
}
void grid_draw_horizontal_lines(QwHdc dc, const QwRect *rect, int32_t y, int32_t width) {
    for (int32_t i = 0; i < width; i++) {
        qw_move_to_ex(dc, rect->left, y - i, nullptr);
        qw_line_to(dc, rect->right, y - i);
    }
}

// One pass: the lines of count columns (is_col) or rows from display position first, edges
// from start on; every line drawn once, one pen per line type in order of first appearance.
static void grid_line_pass(Word grid, QwHdc dc, const QwRect *area, int is_col, int32_t first, int32_t count,
                           int32_t start, std::vector<uint8_t> &done) {
    done.assign((size_t)count, 0);
    for (int32_t s = 0; s < count; s++) {
        if (done[(size_t)s]) continue;
        GridLinePen pen;
        int32_t t = grid_line_pen(grid, grid_position_item(grid, first + s, is_col), is_col, &pen);
        QwGdiObj p = qw_create_pen(PS_SOLID, 0, pen.colour), old = qw_select_object(dc, p);
        int32_t edge = start;
        for (int32_t k = 0; k < count; k++) {
            int32_t item = grid_position_item(grid, first + k, is_col);
            edge += is_col ? grid_col_width(grid, item) : grid_row_height(grid, item);
            if (k < s || done[(size_t)k] || grid_line_pen(grid, item, is_col, nullptr) != t) continue;
            if (is_col) grid_draw_vertical_lines(dc, area, edge, pen.width);
            else grid_draw_horizontal_lines(dc, area, edge, pen.width);
            done[(size_t)k] = 1;
        }
        qw_select_object(dc, old);
        qw_delete_object(p);
    }
}

void grid_draw_lines(Word grid, QwHdc dc) {
    QwRect area;
    grid_cells_rect(grid, &area);
    int32_t ncols, nrows;
    grid_visible_cells(grid, &area, &ncols, &nrows);
    std::vector<uint8_t> done;
    grid_line_pass(grid, dc, &area, 1, grid_left_col(grid), ncols, area.left - 1, done);
    grid_line_pass(grid, dc, &area, 0, grid_top_row(grid), nrows, area.top - 1, done);
}

void grid_invalidate_areas(Word grid, int mask) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    if (!w) return;
    QwRect client = grid_client_rect(grid);
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    const QwRect areas[3] = {{tw, 0, client.right, th}, {0, th, tw, client.bottom}, {0, 0, tw, th}};
    for (int i = 0; i < 3; i++)
        if (mask & (1 << i)) qw_invalidate_rect(w, &areas[i], true);
}

void grid_lines_changed(Word grid, int property) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    if (!w) return;
    switch (property) {
    case GRID_P_GRIDLINEWIDTH: grid_invalidate_areas(grid, 7); break;
    case GRID_P_ROWLINETYPES: grid_invalidate_areas(grid, 6); break;
    case GRID_P_COLLINETYPES: grid_invalidate_areas(grid, 5); break;
    default: break;
    }
    QwRect cells;
    grid_cells_rect(grid, &cells);
    qw_invalidate_rect(w, &cells, true);
}
