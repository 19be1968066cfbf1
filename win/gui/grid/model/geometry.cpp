// A Grid's cell geometry: title sizes, column widths and row heights with their lines, the
// visible cells and their extent. See model.h.
#include <algorithm>
#include <vector>

#include "controls/fonts.h"
#include "gui/props/coords.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/objlife.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/text.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "names/ns.h"

static const int32_t GRID_DEFAULT_WIDTH = 100;  // the default column and title width

static Word *grid_numbers(Word grid, int slot) {
    Word v = gui_object_find(grid) ? gui_held_value(grid, slot) : 0;
    if (!ws_is_block(v) || ns_space_of(v)) return nullptr;
    Word *a = ws_ptr(v);
    bool numeric = ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
    return numeric && ws_array_count(a) ? a : nullptr;
}
// Item i of a size or type vector: one item serves all; a missing item is dflt.
static int32_t grid_item(const Word *a, int64_t i, int32_t dflt) {
    if (!a) return dflt;
    Word n = ws_array_count(a);
    if (n == 1) return pk_item_as_int(a, 0, dflt);
    return i >= 0 && (Word)i < n ? pk_item_as_int(a, i, dflt) : dflt;
}

// The height of a text in a font (the font's character height when the extent gives 0).
static int32_t grid_text_height(QwGdiObj font, const char16_t *text) {
    QwHdc dc = font_object_dc(0);
    QwGdiObj old = font ? qw_select_object(dc, font) : 0;
    QwSize size{0, 0};
    qw_get_text_extent_point32(dc, text, 1, &size);
    int32_t h = size.cy;
    if (h == 0) {
        QwTextMetric tm{};
        qw_get_text_metrics(dc, &tm);
        h = tm.tmHeight;
    }
    if (old) qw_select_object(dc, old);
    font_release_dc(0, dc);
    return h;
}

int32_t grid_cellfonts_height(Word grid) {
    Word fonts = gui_object_find(grid) ? gui_held_value(grid, GRID_S_CELLFONTS) : 0;
    if (!ws_is_block(fonts)) return 0;
    Word n = !ns_space_of(fonts) && ws_kind(ws_ptr(fonts)) == BK_NESTED ? ws_array_count(ws_ptr(fonts)) : 1;
    int32_t h = 0;
    for (Word i = 0; i < n; i++) {
        FontDesc d;
        if (Word f = grid_type_font(grid, (int32_t)i); f && gui_font_record(f, &d) && d.handle)
            h = std::max(h, grid_text_height((QwGdiObj)d.handle, u"X"));
    }
    return h;
}

int32_t grid_row_height_default(Word grid) {
    uint8_t *r = gui_object_find(grid);
    if (!r) return 0;
    if (int32_t kept = (int32_t)gui_rec_u32(r, GREC_GRID_ROW_HEIGHT); kept > 0) return kept;
    int32_t h = std::max(grid_text_height(gui_font_handle(grid), u"W"), grid_cellfonts_height(grid)) + 8;
    gui_rec_set_u32(gui_object_find(grid), GREC_GRID_ROW_HEIGHT, (uint32_t)h);
    return h;
}

int32_t grid_default_row_height(Word grid) {
    if (uint8_t *r = gui_object_find(grid)) gui_rec_set_u32(r, GREC_GRID_ROW_HEIGHT, 0);
    return grid_row_height_default(grid);
}

int32_t grid_default_width() {
    return dpi_scaling_mode ? (int32_t)(((int64_t)GRID_DEFAULT_WIDTH * dpi_scaling_percent + 50) / 100) : GRID_DEFAULT_WIDTH;
}

int32_t grid_title_width(Word grid) {
    Word *a = grid_numbers(grid, GRID_S_TITLEWIDTH);
    return a ? pk_item_as_int(a, 0, 0) : grid_default_width();
}

int32_t grid_title_height(Word grid) {
    if (Word *a = grid_numbers(grid, GRID_S_TITLEHEIGHT)) return pk_item_as_int(a, 0, 0);
    QwGdiObj font = gui_font_handle(grid);
    return font ? grid_text_height(font, u"W") + 6 : grid_row_height_default(grid);
}

int32_t grid_line_width(Word grid, int32_t index, int is_col) {
    Word *widths = grid_numbers(grid, GRID_S_GRIDLINEWIDTH);
    if (!widths || index < 0) return 1;
    int32_t t = grid_item(grid_numbers(grid, is_col ? GRID_S_COLLINETYPES : GRID_S_ROWLINETYPES), index, 0) - 1;
    int32_t w = grid_item(widths, t < 0 ? 0 : t, 1);
    if (w < 0) w = grid_item(widths, 0, 1);
    return w < 1 ? 1 : w;
}

int32_t grid_col_width(Word grid, int32_t col) {
    int32_t w = grid_item(grid_numbers(grid, GRID_S_CELLWIDTHS), col, -1);
    if (w < 0) w = grid_default_width();
    return w + grid_line_width(grid, col, 1) - 1;
}

int32_t grid_row_height(Word grid, int32_t row) {
    if (Word hidden = grid_word(grid, GRID_W_TREE_HIDDEN); hidden && row >= 0) {
        Word *a = ws_ptr(hidden);
        if (ws_kind(a) == BK_SIMPLE && (Word)row < ws_array_count(a) && pk_item_as_int(a, row, 0)) return 0;
    }
    int32_t h = grid_item(grid_numbers(grid, GRID_S_CELLHEIGHTS), row, -1);
    if (h < 0) h = grid_row_height_default(grid);
    return h + grid_line_width(grid, row, 0) - 1;
}

int32_t grid_display_col_width(Word grid, int32_t pos) { return grid_col_width(grid, grid_position_item(grid, pos, 1)); }
int32_t grid_display_row_height(Word grid, int32_t pos) { return grid_row_height(grid, grid_position_item(grid, pos, 0)); }

QwRect grid_client_rect(Word grid) {
    QwRect r{0, 0, 0, 0};
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(grid)) qw_get_client_rect(w, &r);
    return r;
}

void grid_cells_rect(Word grid, QwRect *rect) {
    *rect = grid_client_rect(grid);
    rect->left = grid_title_width(grid);
    rect->top = grid_title_height(grid);
}

// With ClipCells 0, whether the cell at (left_col, top_row) fits in the client area across
// (is_col) or down; false while ClipCells is on.
static bool grid_first_cell_fits(Word grid, int is_col) {
    uint8_t *r = gui_object_find(grid);
    if (!r || !(gui_rec_flags(r) & GRID_F_NO_CLIP_CELLS)) return false;
    QwRect client = grid_client_rect(grid);
    if (is_col) return grid_title_width(grid) + grid_display_col_width(grid, grid_left_col(grid)) <= client.right + 1;
    return grid_title_height(grid) + grid_display_row_height(grid, grid_top_row(grid)) <= client.bottom + 1;
}

// One axis of grid_visible_cells: from start (the area's left or top) up to end; answers the
// count and the edge reached, and whether the lines overflow.
static bool grid_visible_line(Word grid, int is_col, int32_t start, int32_t end, int32_t *count, int32_t *edge) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    int32_t total = is_col ? cols : rows, i = is_col ? grid_left_col(grid) : grid_top_row(grid), x = start, n = 0, last = 0;
    while (x <= end && i < total) {
        last = is_col ? grid_display_col_width(grid, i) : grid_display_row_height(grid, i);
        x += last;
        n++;
        i++;
    }
    bool overflow = i < total || end + 1 < x;
    if (end + 1 < x && n > 0 && grid_first_cell_fits(grid, is_col)) {
        n--;
        x -= last;
    }
    *count = n;
    *edge = x;
    return overflow;
}

int grid_visible_cells(Word grid, QwRect *rect, int32_t *ncols, int32_t *nrows) {
    QwRect area;
    grid_cells_rect(grid, &area);
    if (rect) {
        if (rect->left > area.left) area.left = rect->left;
        if (rect->top > area.top) area.top = rect->top;
        if (rect->right < area.right) area.right = rect->right;
        if (rect->bottom < area.bottom) area.bottom = rect->bottom;
    }
    // Counted from the cell area's own edges: the first column starts there however rect cuts it.
    QwRect cells;
    grid_cells_rect(grid, &cells);
    int32_t x, y;
    int bits = grid_visible_line(grid, 1, cells.left, area.right, ncols, &x) ? 1 : 0;
    bits |= grid_visible_line(grid, 0, cells.top, area.bottom, nrows, &y) ? 2 : 0;
    if (rect) {
        if (x < rect->right) rect->right = x;
        if (y < rect->bottom) rect->bottom = y;
    }
    return bits;
}

bool grid_cells_extent(Word grid, QwRect *rect) {
    grid_cells_rect(grid, rect);
    QwRect client = *rect;
    int32_t ncols, nrows;
    grid_visible_cells(grid, rect, &ncols, &nrows);
    if (ncols == 0 || nrows == 0) rect->right = rect->left, rect->bottom = rect->top;
    return ncols > 0 && nrows > 0 && rect->right >= client.right && rect->bottom >= client.bottom;
}

void grid_cell_size(Word grid, int32_t col, int32_t row, int32_t *width, int32_t *height) {
    *width = grid_col_width(grid, col);
    *height = grid_row_height(grid, row);
}

// The edges of one axis's display lines from line 0 for the last Grid asked: edges[p] is the
// sum of the sizes of lines 0 … p − 1, grown as far as asked, kept while no held value of any
// object has been stored since and the default size is the same.
struct GridEdgeCache {
    uint64_t generation = 0;
    Word grid = 0;
    int32_t default_size = 0;
    std::vector<int64_t> edges;
};
static GridEdgeCache grid_edge_cache[2];

static int32_t grid_line_size(Word grid, int is_col, int32_t p) {
    return is_col ? grid_display_col_width(grid, p) : grid_display_row_height(grid, p);
}

// The edge of display line pos (0 … the line count) from line 0.
static int64_t grid_edge_from_zero(Word grid, int is_col, int32_t pos) {
    grid_position_item(grid, 0, is_col);  // the display map made first: it is no store
    GridEdgeCache &c = grid_edge_cache[is_col];
    int32_t dflt = is_col ? grid_default_width() : grid_row_height_default(grid);
    if (c.generation != gui_held_generation || c.grid != grid || c.default_size != dflt || c.edges.empty()) {
        c.generation = gui_held_generation, c.grid = grid, c.default_size = dflt;
        c.edges.assign(1, 0);
    }
    while ((int32_t)c.edges.size() <= pos) {
        int32_t p = (int32_t)c.edges.size() - 1;
        c.edges.push_back(c.edges.back() + grid_line_size(grid, is_col, p));
    }
    return c.edges[(size_t)pos];
}

// The edge of display line pos along an axis, from the first line shown at start: through the
// edge cache for lines inside the Values, else walked.
static int32_t grid_edge(Word grid, int is_col, int32_t pos) {
    int32_t first = is_col ? grid_left_col(grid) : grid_top_row(grid);
    int64_t x = is_col ? grid_title_width(grid) : grid_title_height(grid);
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    int32_t count = is_col ? cols : rows;
    if (first >= 0 && pos >= 0 && first <= count && pos <= count) {
        x += grid_edge_from_zero(grid, is_col, pos) - grid_edge_from_zero(grid, is_col, first);
    } else {
        for (int32_t p = first; p < pos; p++) x += grid_line_size(grid, is_col, p);
        for (int32_t p = pos; p < first; p++) x -= grid_line_size(grid, is_col, p);
    }
    return (int32_t)std::clamp<int64_t>(x, INT32_MIN, INT32_MAX);
}
int32_t grid_cell_x(Word grid, int32_t pos) { return grid_edge(grid, 1, pos); }
int32_t grid_cell_y(Word grid, int32_t pos) { return grid_edge(grid, 0, pos); }

bool grid_cell_origin(Word grid, int32_t col, int32_t row, int32_t *x, int32_t *y) {
    if (col < grid_left_col(grid) || row < grid_top_row(grid)) return false;
    *x = grid_cell_x(grid, col);
    *y = grid_cell_y(grid, row);
    return true;
}

bool grid_data_cell_origin(Word grid, int32_t col, int32_t row, int32_t *x, int32_t *y) {
    if (col >= 0) col = grid_display_position(grid, col, 1);
    if (row >= 0) row = grid_display_position(grid, row, 0);
    return grid_cell_origin(grid, col, row, x, y);
}

bool grid_cell_rect(Word grid, int32_t col, int32_t row, QwRect *rect) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    if (col < 0 || col > cols || row < 0 || row > rows) return false;
    int32_t x = grid_cell_x(grid, col), y = grid_cell_y(grid, row);
    *rect = QwRect{x - 1, y - 1, x + grid_display_col_width(grid, col), y + grid_display_row_height(grid, row)};
    return true;
}

// The span slot of the row titles or the column titles (an integer vector), null when none.
static Word *grid_spans(Word grid, int is_col, Word *count) {
    Word v = grid_word(grid, is_col ? GRID_W_COL_SPANS : GRID_W_ROW_SPANS);
    Word *a = v ? ws_ptr(v) : nullptr;
    bool ok = a && ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC) &&
              ws_array_count(a) > 0;
    *count = ok ? ws_array_count(a) : 0;
    return ok ? a : nullptr;
}

int32_t grid_title_first_cell(Word grid, int is_col, int32_t t) {
    Word n;
    Word *spans = grid_spans(grid, is_col, &n);
    if (!spans) return t;
    if (t >= 0 && (Word)t < n) return pk_item_as_int(spans, t, t);
    return pk_item_as_int(spans, (int64_t)n - 1, 0) + t - (int32_t)n + 1;
}

int32_t grid_title_of_cell(Word grid, int is_col, int32_t cell, int tie) {
    Word n;
    Word *spans = grid_spans(grid, is_col, &n);
    if (!spans) return cell;
    if (tie == -1 && cell == 0) return 0;
    int64_t lo = 0, hi = (int64_t)n - 1, found = -1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        int32_t v = pk_item_as_int(spans, mid, 0);
        if (v < cell) lo = mid + 1;
        else if (v > cell) hi = mid - 1;
        else {
            found = mid;
            if (tie == -1) hi = mid - 1;
            else if (tie == 1) lo = mid + 1;
            else break;
        }
    }
    if (found >= 0) return (int32_t)found;
    return cell + (int32_t)n - pk_item_as_int(spans, (int64_t)n - 1, 0) - 1;
}

// The rectangle of a title: the lines it covers along its axis, the title strip across.
static bool grid_title_rect(Word grid, int is_col, int32_t t, QwRect *rect) {
    if (t < 0) return false;
    int32_t first = grid_title_first_cell(grid, is_col, t), next = grid_title_first_cell(grid, is_col, t + 1);
    if (next <= first) next = first + 1;
    int32_t a = grid_display_position(grid, first, is_col), b = grid_display_position(grid, next - 1, is_col);
    if (is_col) {
        int32_t x = grid_cell_x(grid, a);
        *rect = QwRect{x - 1, 0, grid_cell_x(grid, b) + grid_display_col_width(grid, b), grid_title_height(grid)};
    } else {
        int32_t y = grid_cell_y(grid, a);
        *rect = QwRect{0, y - 1, grid_title_width(grid), grid_cell_y(grid, b) + grid_display_row_height(grid, b)};
    }
    return true;
}

bool grid_cell_range_rect(Word grid, int32_t col, int32_t row, QwRect *rect) {
    bool ok = col == -1 ? grid_title_rect(grid, 0, row, rect)
            : row == -1 ? grid_title_rect(grid, 1, col, rect)
                        : grid_cell_rect(grid, col, row, rect);
    if (!ok) return false;
    if (col >= 0) rect->right -= grid_line_width(grid, grid_position_item(grid, col, 1), 1) - 1;
    if (row >= 0) rect->bottom -= grid_line_width(grid, grid_position_item(grid, row, 0), 0) - 1;
    return true;
}

bool grid_data_range_rect(Word grid, int32_t col, int32_t row, QwRect *rect) {
    // A title's number is no line: only cells are made display positions.
    if (col >= 0 && row >= 0) col = grid_display_position(grid, col, 1), row = grid_display_position(grid, row, 0);
    return grid_cell_range_rect(grid, col, row, rect);
}

bool grid_cell_visible(Word grid, int32_t col, int32_t row, int32_t *x, int32_t *y) {
    int32_t c = grid_display_position(grid, col, 1), r = grid_display_position(grid, row, 0), ncols, nrows;
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    int32_t left = grid_left_col(grid), top = grid_top_row(grid);
    if (c < left || c >= left + ncols || r < top || r >= top + nrows) return false;
    *x = grid_cell_x(grid, c);
    *y = grid_cell_y(grid, r);
    return true;
}

bool grid_input_rect(Word grid, int32_t text_width, int32_t text_height, QwRect *rect) {
    int32_t col, row, x, y;
    grid_current_cell(grid, &col, &row);
    if (!grid_cell_visible(grid, col, row, &x, &y)) return false;
    int32_t w = grid_col_width(grid, col), h = grid_row_height(grid, row);
    if (text_width || text_height) w = std::max(w, text_width + 10), h = std::max(h, text_height + 10);
    *rect = QwRect{x, y, x + w - grid_line_width(grid, col, 1), y + h - grid_line_width(grid, row, 0)};
    return true;
}

void grid_invalidate_cell(Word grid, int32_t col, int32_t row) {
    int32_t x, y;
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    if (!w || !grid_cell_visible(grid, col, row, &x, &y)) return;
    QwRect r{x, y, x + grid_col_width(grid, col) - 1, y + grid_row_height(grid, row) - 1};
    qw_invalidate_rect(w, &r, true);
}

int grid_invalidate_cell_if_shown(Word grid, uint64_t packed) {
    int32_t col = (int32_t)(uint32_t)packed, row = (int32_t)(uint32_t)(packed >> 32);
    if (col < 0 || row < 0 || !grid_cell_show_input(grid, col, row)) return 0;
    grid_invalidate_cell(grid, col, row);
    return 1;
}

void grid_invalidate_column(Word grid, int32_t col) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    int32_t pos = grid_display_position(grid, col, 1);
    if (!w || pos < grid_left_col(grid)) return;
    QwRect extent;
    grid_cells_extent(grid, &extent);
    int32_t x = grid_cell_x(grid, pos);
    QwRect r{x, grid_cell_y(grid, grid_top_row(grid)), x + grid_display_col_width(grid, pos), extent.bottom};
    qw_invalidate_rect(w, &r, true);
}

void grid_invalidate_empty_area(Word grid, int flag) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    if (!w) return;
    QwRect area, extent;
    grid_cells_rect(grid, &area);
    grid_cells_extent(grid, &extent);
    QwRect right{extent.right, area.top, area.right, area.bottom}, below{area.left, extent.bottom, extent.right, area.bottom};
    if (right.left < right.right && right.top < right.bottom) qw_invalidate_rect(w, &right, true);
    if (below.left < below.right && below.top < below.bottom) qw_invalidate_rect(w, &below, true);
    if (flag) grid_invalidate_areas(grid, 7);
}
