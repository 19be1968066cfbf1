// A Grid's sizes between its Coord and pixels, and cell coordinates. See sizes.h.
#include "gui/grid/model/sizes.h"

#include <cmath>

#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

// ---- Sizes ----

// The Grid's Coord as one that sizes convert through; -1 for pixels as they are.
static int grid_size_coord(Word grid) {
    uint8_t *r = gui_object_find(grid);
    int c = r ? gui_effective_coord(r) : -1;
    return c == COORD_PROP || c == COORD_USER || c == COORD_SCALED ? c : -1;
}

static double grid_size_convert(Word grid, double v, int columns, bool to_pixels) {
    int c = grid_size_coord(grid);
    if (c < 0) return v;
    CoordFrame f = coord_frame_of(grid);
    CoordConverter k = to_pixels ? coord_system_converter(c, COORD_REAL) : coord_system_converter(COORD_REAL, c);
    return k.fn(k, f, v, columns ? 1 : 0, true);
}

int32_t grid_size_to_pixels(Word grid, double size, int columns) {
    return coord_round(grid_size_convert(grid, size, columns, true));
}
double grid_pixels_to_size(Word grid, int32_t pixels, int columns) { return grid_size_convert(grid, pixels, columns, false); }

Word *grid_sizes_to_coord(Word grid, Word *pixels, int columns) {
    return grid_map_sizes<double>(pixels, [&](Word *p, int64_t i) {
        return grid_pixels_to_size(grid, pk_item_as_int(p, i, 0), columns);
    });
}

Word *grid_sizes_to_pixels(Word grid, Word *sizes, int columns) {
    return grid_map_sizes<int32_t>(sizes, [&](Word *p, int64_t i) {
        double v = pk_item_as_double(p, i, -1);
        return v < 0 ? coord_round(v) : grid_size_to_pixels(grid, v, columns);  // the defaults stay
    });
}

static Word *grid_stored_numbers(Word grid, int slot) {
    Word v = gui_object_find(grid) ? gui_held_value(grid, slot) : 0;
    if (!ws_is_block(v) || ns_space_of(v)) return nullptr;
    Word *a = ws_ptr(v);
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC) ? a : nullptr;
}

Word grid_cell_sizes_converted(Word grid, int widths) {
    int slot = widths ? GRID_S_CELLWIDTHS : GRID_S_CELLHEIGHTS;
    if (!gui_held_value(grid, slot)) return 0;
    grid_expand_sizes(grid);
    Word *stored = grid_stored_numbers(grid, slot);
    if (!stored) return 0;
    LocalRoot filled;
    roots_link(&filled, ws_word(grid_fill_default_sizes(grid, stored, widths)));
    Word *out = grid_size_coord(grid) < 0 ? nullptr : grid_sizes_to_coord(grid, ws_ptr(filled.value), widths);
    roots_unlink(&filled);
    if (!out) return filled.value;
    slot_release(&filled.value);
    return ws_word(out);
}

void grid_sizes_in_place(Word grid, bool heights, bool widths, bool title_height, bool title_width) {
    if (grid_size_coord(grid) < 0) return;
    const struct {
        bool given;
        int slot, columns;
    } order[] = {{heights, GRID_S_CELLHEIGHTS, 0}, {widths, GRID_S_CELLWIDTHS, 1},
                 {title_height, GRID_S_TITLEHEIGHT, 0}, {title_width, GRID_S_TITLEWIDTH, 1}};
    for (const auto &o : order)
        if (Word *a = o.given ? grid_stored_numbers(grid, o.slot) : nullptr)
            gui_held_set(grid, o.slot, ws_word(grid_sizes_to_pixels(grid, a, o.columns)));
}

// ---- Cell coordinates ----

static int32_t grid_edge_of(Word grid, int32_t pos, int columns) {
    return columns ? grid_cell_x(grid, pos) : grid_cell_y(grid, pos);
}
static int32_t grid_size_of(Word grid, int32_t pos, int columns) {
    return columns ? grid_display_col_width(grid, pos) : grid_display_row_height(grid, pos);
}

double grid_cell_to_pixel(Word grid, double c, int columns) {
    double whole = std::trunc(c), f = c - whole;
    int32_t p = grid_display_position(grid, (int32_t)whole, columns);
    double base = (double)grid_edge_of(grid, p, columns) - 1 - grid_edge_of(grid, 0, columns);
    return base + f * grid_size_of(grid, p, columns);
}

double grid_pixel_to_cell(Word grid, double p, int columns) {
    // H, the window coordinate the pixel stands for, lies in the display line whose edges
    // enclose it: found from the first line shown forwards or backwards; a line of no size holds
    // nothing.
    double h = p + 1 + grid_edge_of(grid, 0, columns);
    int32_t d = columns ? grid_left_col(grid) : grid_top_row(grid);
    double e = grid_edge_of(grid, d, columns);
    for (int64_t guard = 0; guard < ((int64_t)1 << 31); guard++) {
        double s = grid_size_of(grid, d, columns);
        if (h < e) {
            d--;
            e -= grid_size_of(grid, d, columns);
        } else if (h >= e + s) {
            e += s;
            d++;
        } else {
            return grid_position_item(grid, d, columns) + (h - e) / s;
        }
    }
    return d;
}

double grid_pixel_span_to_cells(Word grid, double span, int columns, double origin_x, double origin_y) {
    double o = columns ? origin_x : origin_y, z = grid_edge_of(grid, 0, columns);
    return grid_pixel_to_cell(grid, o + span - z + 1, columns) - grid_pixel_to_cell(grid, o - z + 1, columns);
}

double grid_cell_span_to_pixels(Word grid, double span, int columns, double origin_x, double origin_y) {
    double o = columns ? origin_x : origin_y;
    return grid_cell_to_pixel(grid, o + span, columns) - grid_cell_to_pixel(grid, o, columns) + 1;
}

void grid_extent(Word grid, QwRect *rect) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    rect->left = rect->right = grid_cell_x(grid, 0);
    rect->top = rect->bottom = grid_cell_y(grid, 0);
    if (cols > 0) rect->right = grid_cell_x(grid, cols - 1) + grid_display_col_width(grid, cols - 1);
    if (rows > 0) rect->bottom = grid_cell_y(grid, rows - 1) + grid_display_row_height(grid, rows - 1);
}
