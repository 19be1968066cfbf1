// A Grid's cell geometry: title sizes, column widths and row heights with their lines, the
// visible cells and their extent. See model.h.
#include "controls/fonts.h"
#include "gui/grid/model.h"
#include "gui/objlife.h"
#include "host/draw/dc.h"
#include "host/draw/text.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "names/ns.h"

static const int32_t GRID_DEFAULT_WIDTH = 100, GRID_DEFAULT_TITLE_WIDTH = 100;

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

int32_t grid_row_height_default(Word grid) {
    uint8_t *r = gui_object_find(grid);
    if (!r) return 0;
    if (int32_t kept = (int32_t)gui_rec_u32(r, GREC_GRID_ROW_HEIGHT); kept > 0) return kept;
    int32_t h = grid_text_height(gui_font_handle(grid), u"W");
    Word fonts = gui_held_value(grid, GRID_S_CELLFONTS);
    Word n = ws_is_block(fonts) && !ns_space_of(fonts) && ws_kind(ws_ptr(fonts)) == BK_NESTED ? ws_array_count(ws_ptr(fonts)) : 1;
    for (Word i = 0; i < n; i++) {
        FontDesc d;
        if (Word f = grid_type_font(grid, (int32_t)i); f && gui_font_record(f, &d) && d.handle) {
            int32_t x = grid_text_height((QwGdiObj)d.handle, u"X");
            if (x > h) h = x;
        }
    }
    h += 8;
    gui_rec_set_u32(gui_object_find(grid), GREC_GRID_ROW_HEIGHT, (uint32_t)h);
    return h;
}

int32_t grid_title_width(Word grid) {
    Word *a = grid_numbers(grid, GRID_S_TITLEWIDTH);
    return a ? pk_item_as_int(a, 0, 0) : GRID_DEFAULT_TITLE_WIDTH;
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
    if (w < 0) w = GRID_DEFAULT_WIDTH;
    return w + grid_line_width(grid, col, 1) - 1;
}

int32_t grid_row_height(Word grid, int32_t row) {
    int32_t h = grid_item(grid_numbers(grid, GRID_S_CELLHEIGHTS), row, -1);
    if (h < 0) h = grid_row_height_default(grid);
    return h + grid_line_width(grid, row, 0) - 1;
}

int32_t grid_position_item(Word, int32_t pos, int) { return pos; }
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
