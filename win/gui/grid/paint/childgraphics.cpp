// Graphical children of a Grid: the visibility and opacity tests, and one layer painted.
// See childgraphics.h.
#include "gui/grid/paint/childgraphics.h"

#include "gui/grafx/paint.h"

#include "gui/grafx/model.h"
#include "gui/grafx/pixcache.h"
#include "gui/grid/model/model.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/props/keptvals.h"
#include "gui/shadow.h"
#include "host/draw/dc.h"
#include "memory/pockutil.h"
#include "names/ns.h"

GridChildDrawer grid_child_drawer = nullptr;

// A held value's array, null for none or a space.
static Word *child_array(Word value) { return ws_is_block(value) && !ns_space_of(value) ? ws_ptr(value) : nullptr; }

static bool child_numeric(const Word *a) {
    return a && ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
}
// Item i of a numeric vector, the last past the end; false when there is none.
static bool child_item_or_last(const Word *a, int64_t i, double *out) {
    if (!child_numeric(a)) return false;
    Word n = ws_array_count(a);
    if (n == 0) return false;
    *out = pk_item_as_double(a, i < (int64_t)n ? i : (int64_t)n - 1, -1);
    return true;
}

int64_t grafx_pair_count(Word value) {
    Word *a = child_array(value);
    if (!a) return 0;
    if (ws_kind(a) == BK_NESTED && ws_array_count(a) == 2) {
        Word *d = ws_array_data(a);
        Word *ys = child_array(d[0]), *xs = child_array(d[1]);
        Word ny = ys ? ws_array_count(ys) : 0, nx = xs ? ws_array_count(xs) : 0;
        return (int64_t)(ny > nx ? ny : nx);
    }
    if (ws_rank(a) == 2) return (int64_t)a[3];
    return (int64_t)(ws_array_count(a) / 2);
}

int grafx_value_pair(Word value, int64_t i, double *y, double *x) {
    *y = *x = -1;
    Word *a = child_array(value);
    if (a && ws_kind(a) == BK_NESTED && ws_array_count(a) == 2) {
        Word *d = ws_array_data(a);
        if (!child_item_or_last(child_array(d[0]), i, y) || !child_item_or_last(child_array(d[1]), i, x)) *y = *x = -1;
    } else if (child_numeric(a) && ws_rank(a) == 2 && a[3] > 0 && a[4] >= 2) {
        int64_t rows = (int64_t)a[3], row = i < rows ? i : rows - 1;
        *y = pk_item_as_double(a, row * (int64_t)a[4], -1);
        *x = pk_item_as_double(a, row * (int64_t)a[4] + 1, -1);
    } else if (child_numeric(a) && ws_array_count(a) >= 2) {
        int64_t pairs = (int64_t)ws_array_count(a) / 2, p = i < pairs ? i : pairs - 1;
        *y = pk_item_as_double(a, 2 * p, -1);
        *x = pk_item_as_double(a, 2 * p + 1, -1);
    }
    return *y == -1 && *x == -1;
}

static bool child_meets(double y, double x, double h, double w, int32_t c0, int32_t r0, int32_t nc, int32_t nr) {
    return !(c0 > x + w || c0 + nc < x || r0 > y + h || r0 + nr < y);
}

// A Text item that runs without end away from its point: only the sides it cannot reach count.
static bool child_text_may_show(int32_t h, int32_t v, double y, double x, int32_t c0, int32_t r0, int32_t nc,
                                int32_t nr) {
    bool left_end = h == 0, right_end = h == 2;
    if (v == 3 && left_end) return x <= c0 + nc && y >= r0;
    if (v == 3 && right_end) return x >= c0 && y >= r0;
    if (v == 4 && left_end) return x <= c0 + nc && y <= r0 + nr;
    if (v == 4 && right_end) return x >= c0 && y <= r0 + nr;
    return true;
}

static int64_t child_length(Word value) {
    Word *a = child_array(value);
    return a ? (int64_t)ws_array_count(a) : 0;
}

int grafx_meets_cells(Word index, int32_t c0, int32_t r0, int32_t nc, int32_t nr) {
    uint8_t *r = gui_object_find(index);
    if (!r || gui_effective_coord(r) != COORD_CELL) return 1;
    Word points = gui_held_value(index, GRAFX_S_POINTS);
    int cls = r[GREC_CLASS];
    if (cls == GRAFX_ELLIPSE || cls == GRAFX_RECT || cls == GRAFX_IMAGE) {
        Word size = gui_held_value(index, GRAFX_S_SIZE);
        int64_t n = grafx_pair_count(points), ns = grafx_pair_count(size);
        if (ns > n) n = ns;
        for (int64_t i = 0; i < n; i++) {
            double y, x, h, w;
            if (grafx_value_pair(points, i, &y, &x) || grafx_value_pair(size, i, &h, &w)) return 1;
            if (child_meets(y, x, h, w, c0, r0, nc, nr)) return 1;
        }
        return 0;
    }
    if (cls == GRAFX_TEXT) {
        Word halign = gui_held_value(index, GRAFX_S_HALIGN), valign = gui_held_value(index, GRAFX_S_VALIGN);
        int64_t n = grafx_pair_count(points);
        if (child_length(halign) > n) n = child_length(halign);
        if (child_length(valign) > n) n = child_length(valign);
        Word *ha = child_array(halign), *va = child_array(valign);
        for (int64_t i = 0; i < n; i++) {
            double y, x;
            if (grafx_value_pair(points, i, &y, &x)) return 1;
            int32_t h = child_numeric(ha) ? pk_item_as_int(ha, i, 0) : 0;
            int32_t v = child_numeric(va) ? pk_item_as_int(va, i, 4) : 4;
            if (child_text_may_show(h, v, y, x, c0, r0, nc, nr)) return 1;
        }
        return 0;
    }
    return 1;
}

int grafx_value_names_or_zero(Word owner_index, Word value) {
    if (!value) return 0;
    Word *a = child_array(value);
    if (!a || ws_is_char_type(ws_elem_type(a))) return gui_value_to_object(owner_index, value) != 0;
    if (ws_kind(a) == BK_NESTED) {
        Word n = ws_array_count(a);
        for (Word i = 0; i < n; i++)
            if (grafx_value_names_or_zero(owner_index, ws_array_data(a)[i])) return 1;
        return 0;
    }
    if (!child_numeric(a)) return 0;
    Word n = ws_array_count(a);
    for (Word i = 0; i < n; i++)
        if ((int16_t)pk_item_as_int(a, (int64_t)i, 1) == 0) return 1;
    return 0;
}

int grafx_is_opaque(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GK_GRAPHIC) return 0;
    switch (r[GREC_CLASS]) {
    case GRAFX_POLY: case GRAFX_ELLIPSE: case GRAFX_CIRCLE: case GRAFX_RECT:
        return grafx_value_names_or_zero(index, gui_held_value(index, GRAFX_S_FSTYLE));
    case GRAFX_TEXT: {
        Word bcol = gui_held_value(index, GRAFX_S_BCOL);
        if (!ws_is_block(bcol)) return 0;
        if (ns_space_of(bcol)) return 1;
        Word *a = ws_ptr(bcol);
        return ws_rank(a) == 0 || ws_array_count(a) > 0;
    }
    default: return 0;
    }
}

int grid_child_on_top(Word index) {
    double v = gui_kept(index, KEPT_ONTOP);
    return v == GUI_KEPT_NONE ? 2 : (int)v;
}

void grid_visible_block(Word grid, int32_t block[4]) {
    int32_t nc = 0, nr = 0;
    grid_visible_cells(grid, nullptr, &nc, &nr);
    block[0] = grid_left_col(grid);
    block[1] = grid_top_row(grid);
    block[2] = nc;
    block[3] = nr;
}

// The pixel at a fractional display position along one axis.
static int32_t child_cell_pixel(Word grid, double at, int is_col) { return coord_cell_pixel(grid, at, is_col); }

bool grid_child_box(Word grid, Word child, QwRect *box) {
    uint8_t *r = gui_object_find(child);
    if (!r) return false;
    if (grafx_object_box(r, box)) return true;
    int cls = r[GREC_CLASS];
    if (gui_effective_coord(r) != COORD_CELL || (cls != GRAFX_RECT && cls != GRAFX_ELLIPSE && cls != GRAFX_IMAGE))
        return false;
    Word points = gui_held_value(child, GRAFX_S_POINTS), size = gui_held_value(child, GRAFX_S_SIZE);
    int64_t n = grafx_pair_count(points), ns = grafx_pair_count(size);
    if (ns > n) n = ns;
    bool any = false;
    for (int64_t i = 0; i < n; i++) {
        double y, x, h, w;
        if (grafx_value_pair(points, i, &y, &x) || grafx_value_pair(size, i, &h, &w)) continue;
        QwRect item{child_cell_pixel(grid, x, 1), child_cell_pixel(grid, y, 0), child_cell_pixel(grid, x + w, 1),
                    child_cell_pixel(grid, y + h, 0)};
        if (!any) *box = item;
        else {
            if (item.left < box->left) box->left = item.left;
            if (item.top < box->top) box->top = item.top;
            if (item.right > box->right) box->right = item.right;
            if (item.bottom > box->bottom) box->bottom = item.bottom;
        }
        any = true;
    }
    return any;
}

struct ChildLayerWalk {
    QwHdc dc;
    int layer;
    int32_t block[4];
    int drawn;
};

static int child_layer_visit(Word child, void *arg, Word *) {
    auto *walk = static_cast<ChildLayerWalk *>(arg);
    uint8_t *r = gui_object_find(child);
    if (!r || r[GREC_KIND] != GK_GRAPHIC || !(gui_rec_flags(r) & GF_VISIBLE)) return 1;
    if (grid_child_on_top(child) != walk->layer) return 1;
    if (!grafx_meets_cells(child, walk->block[0], walk->block[1], walk->block[2], walk->block[3])) return 1;
    walk->drawn++;
    if (grid_child_drawer) {
        int32_t saved = qw_save_dc(walk->dc);
        grid_child_drawer(child, walk->dc);
        qw_restore_dc(walk->dc, saved);
    }
    return 1;
}

// The drawing code's filter: a child that meets the visible block.
static int child_meets_block(Word child, void *data) {
    const int32_t *block = static_cast<const int32_t *>(data);
    return grafx_meets_cells(child, block[0], block[1], block[2], block[3]);
}

int grid_paint_child_layer(Word grid, QwHdc dc, int layer) {
    if (!gui_first_child(grid)) return 0;
    ChildLayerWalk walk{dc, layer, {0, 0, 0, 0}, 0};
    grid_visible_block(grid, walk.block);
    if (!grid_child_drawer) {
        int32_t saved = qw_save_dc(dc);
        int32_t drawn = grafx_paint_children(grid, dc, nullptr, 0, layer, child_meets_block, walk.block);
        qw_restore_dc(dc, saved);
        return drawn;
    }
    gui_for_each_child(grid, child_layer_visit, &walk);
    return walk.drawn;
}
