// The layout of a Grid's titles and the title walk. See titlewalk.h.
#include "gui/grid/paint/titlewalk.h"

#include "gui/grid/paint/lines.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/titles.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/draw/dc.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"
#include "names/ns.h"

static Word *title_depths(Word grid, int is_col) {
    Word v = gui_object_find(grid) ? gui_held_value(grid, is_col ? GRID_S_COLTITLEDEPTH : GRID_S_ROWTITLEDEPTH) : 0;
    if (!ws_is_block(v) || ns_space_of(v)) return nullptr;
    Word *a = ws_ptr(v);
    return ws_kind(a) == BK_SIMPLE && ws_array_count(a) ? a : nullptr;
}

int32_t grid_title_depth_count(Word grid, int is_col) {
    Word *d = title_depths(grid, is_col);
    return d ? (int32_t)ws_array_count(d) : 0;
}

int32_t grid_title_depth(Word grid, int is_col, int32_t t) {
    Word *d = title_depths(grid, is_col);
    if (!d || t < 0 || (Word)t >= ws_array_count(d)) return 0;
    return pk_item_as_int(d, t, 0);
}

void grid_title_spans_rebuild(Word grid, int is_col) {
    Word *d = title_depths(grid, is_col);
    int word = is_col ? GRID_W_COL_SPANS : GRID_W_ROW_SPANS;
    if (!d) {
        grid_word_set(grid, word, 0);
        return;
    }
    Word n = ws_array_count(d);
    Word *s = ws_alloc_array(ET_INT32, 1, n);
    d = title_depths(grid, is_col);  // the allocation may have moved it
    int32_t *out = reinterpret_cast<int32_t *>(ws_array_data(s));
    out[0] = 0;
    for (Word t = 0; t + 1 < n; t++)
        out[t + 1] = out[t] + (pk_item_as_int(d, (int64_t)t, 0) >= pk_item_as_int(d, (int64_t)t + 1, 0) ? 1 : 0);
    grid_word_set(grid, word, ws_word(s));
}

void grid_set_title_depth(Word grid, int is_col, Word value) {
    gui_held_set(grid, is_col ? GRID_S_COLTITLEDEPTH : GRID_S_ROWTITLEDEPTH, value);
    grid_title_spans_rebuild(grid, is_col);
    grid_invalidate_areas(grid, is_col ? 1 : 2);
}

// The title items of a band: the depth vector's, else one per cell.
static int32_t title_leaf_last_cell(Word grid, int is_col, int32_t n) {
    return grid_title_first_cell(grid, is_col, n - 1);
}

int32_t grid_title_group_start(Word grid, int is_col, int32_t cell) {
    int32_t n = grid_title_depth_count(grid, is_col);
    if (n == 0) return cell;
    int32_t last = title_leaf_last_cell(grid, is_col, n);
    if (cell > last) return n - 1 + (cell - last);  // past the depth vector: top-level leaves
    int32_t t = grid_title_of_cell(grid, is_col, cell, -1);
    if (t < 0) return 0;
    while (t > 0 && grid_title_depth(grid, is_col, t) != 0) t--;
    return t;
}

// The last title of t's subtree.
static int32_t title_subtree_end(Word grid, int is_col, int32_t t, int32_t n) {
    int32_t dt = grid_title_depth(grid, is_col, t), u = t + 1;
    while (u < n && grid_title_depth(grid, is_col, u) > dt) u++;
    return u - 1;
}

// The far edge (inclusive) of a display position along the band and the near edge.
static int32_t title_near(Word grid, int is_col, int32_t pos) { return is_col ? grid_cell_x(grid, pos) : grid_cell_y(grid, pos); }
static int32_t title_far(Word grid, int is_col, int32_t pos) {
    return title_near(grid, is_col, pos) + (is_col ? grid_display_col_width(grid, pos) : grid_display_row_height(grid, pos)) - 1;
}

struct TitleWalkRun {
    Word grid;
    int is_col;
    int32_t n;  // depth items (0: none)
    GridTitleFn fn;
    void *user;
};

static bool title_rect_empty(const QwRect &r) { return r.right < r.left || r.bottom < r.top; }

// The siblings from t with levels n left, inside [lo, hi] across the band; answers the stop
// value or GRID_WALK_ON, and the title after the last consumed in *next.
static int32_t title_walk_level(TitleWalkRun &w, int32_t t, int32_t levels, int32_t lo, int32_t hi, int32_t *next) {
    int32_t dt = grid_title_depth(w.grid, w.is_col, t);
    int32_t u = t;
    for (;;) {
        int32_t end = w.n ? title_subtree_end(w.grid, w.is_col, u, w.n) : u;
        int32_t first = grid_title_first_cell(w.grid, w.is_col, u), last = grid_title_first_cell(w.grid, w.is_col, end);
        int32_t near = title_near(w.grid, w.is_col, first), far = title_far(w.grid, w.is_col, last);
        bool group = end > u;
        int32_t cut = group ? ((levels - 1) * lo + hi) / levels : hi;
        QwRect r = w.is_col ? QwRect{near, lo, far, cut} : QwRect{lo, near, cut, far};
        if (!title_rect_empty(r)) {
            int32_t a = w.fn(w.grid, u, w.is_col, group ? 0 : 1, &r, w.user);
            if (a != GRID_WALK_ON) return a;
        }
        if (group && levels > 1) {
            int32_t skipped;
            int32_t a = title_walk_level(w, u + 1, levels - 1, cut + 1, hi, &skipped);
            if (a != GRID_WALK_ON) return a;
        }
        u = end + 1;
        if (dt == 0 || u >= w.n || grid_title_depth(w.grid, w.is_col, u) != dt) break;
    }
    *next = u;
    return GRID_WALK_ON;
}

int32_t grid_title_group_walk(Word grid, int32_t cell, int is_col, const QwRect *band, GridTitleFn fn, void *user,
                              int32_t *result, QwHdc fill_dc, QwGdiObj fill) {
    TitleWalkRun w{grid, is_col, grid_title_depth_count(grid, is_col), fn, user};
    int32_t t = grid_title_group_start(grid, is_col, cell), d = t, levels = 1;
    for (int32_t u = t + 1; u < w.n && grid_title_depth(grid, is_col, u) != 0; u++) {
        d = u;
        int32_t depth = grid_title_depth(grid, is_col, u) + 1;
        if (depth > levels) levels = depth;
    }
    int32_t first = grid_title_first_cell(grid, is_col, t), last = grid_title_first_cell(grid, is_col, d);
    int32_t lo = is_col ? band->top : band->left, hi = is_col ? band->bottom : band->right;
    if (fill_dc && fill) {
        int32_t near = title_near(grid, is_col, first), far = title_far(grid, is_col, last);
        QwRect r = is_col ? QwRect{near, lo, far + 1, hi + 1} : QwRect{lo, near, hi + 1, far + 1};
        qw_fill_rect(fill_dc, &r, fill);
    }
    int32_t next;
    *result = title_walk_level(w, t, levels, lo, hi, &next);
    return last - first + 1;
}

QwRect grid_title_band(Word grid, int is_col) {
    QwRect c = grid_client_rect(grid);
    if (is_col) return QwRect{c.left, c.top, c.right - 1, c.top + grid_title_height(grid) - 1};
    return QwRect{c.left, c.top, c.left + grid_title_width(grid) - 1, c.bottom - 1};
}

int32_t grid_title_walk(Word grid, int is_col, GridTitleFn fn, void *user, int all, QwHdc fill_dc, QwGdiObj fill) {
    int32_t rows, cols, m, end;
    grid_values_count(grid, &rows, &cols);
    if (all) {
        m = 0;
        end = is_col ? cols : rows;
    } else {
        int32_t nc = 0, nr = 0;
        grid_visible_cells(grid, nullptr, &nc, &nr);
        m = is_col ? grid_left_col(grid) : grid_top_row(grid);
        end = m + (is_col ? nc : nr);
    }
    QwRect band = grid_title_band(grid, is_col);
    while (m < end) {
        int32_t result;
        int32_t covered = grid_title_group_walk(grid, m, is_col, &band, fn, user, &result, fill_dc, fill);
        if (result != GRID_WALK_ON) return result;
        int32_t start = grid_title_first_cell(grid, is_col, grid_title_group_start(grid, is_col, m));
        int32_t next = start + covered;
        m = next > m ? next : m + 1;
    }
    return -1;
}

struct TitleHit {
    int32_t x, y;
};
static int32_t title_hit_one(Word, int32_t item, int, int, const QwRect *r, void *user) {
    auto *p = static_cast<TitleHit *>(user);
    return p->x >= r->left && p->x <= r->right && p->y >= r->top && p->y <= r->bottom ? item : GRID_WALK_ON;
}

int32_t grid_title_hit_test(Word grid, int32_t x, int32_t y, int is_col) {
    QwRect band = grid_title_band(grid, is_col);
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    if (x < band.left || x > band.right || y < band.top || y > band.bottom) return -1;
    if (x < tw && y < th) return -1;  // the corner
    TitleHit hit{x, y};
    int32_t item = grid_title_walk(grid, is_col, title_hit_one, &hit, 0);
    if (item < 0) return -1;
    return grid_title_depth_count(grid, is_col) ? item : grid_position_item(grid, item, is_col);
}

int32_t grid_title_measure_one(Word grid, int32_t item, int is_col, int, const QwRect *, void *user) {
    auto *m = static_cast<GridTitleMeasure *>(user);
    int32_t depth = grid_title_depth(grid, is_col, item);
    if (depth != 0) {
        if (m->levels < depth + 1) m->levels = depth + 1;
    } else {
        if (m->size * m->levels > m->largest) m->largest = m->size * m->levels;
        m->size = 6;
        m->levels = 1;
    }
    int32_t n = grid_title_text_or_default(grid, is_col, item);
    QwRect r{0, 0, 32766, 32766};
    qw_draw_text(m->dc, grid_title_buffer, n, &r, DT_CALCRECT);
    int32_t size = (is_col ? r.bottom - r.top : r.right - r.left) + 6;
    if (size > m->size) m->size = size;
    return GRID_WALK_ON;
}

int32_t grid_title_measure_result(GridTitleMeasure *m) {
    if (m->size * m->levels > m->largest) m->largest = m->size * m->levels;
    return m->largest;
}

static int32_t title_items(Word grid, int slot) {
    Word v = gui_object_find(grid) ? gui_held_value(grid, slot) : 0;
    return ws_is_block(v) && !ns_space_of(v) ? (int32_t)ws_array_count(ws_ptr(v)) : 0;
}

void grid_title_extent(Word grid, int32_t *cols, int32_t *rows) {
    grid_values_count(grid, rows, cols);
    int32_t tc = title_items(grid, GRID_S_COLTITLES), tr = title_items(grid, GRID_S_ROWTITLES);
    if (tc > *cols) *cols = tc;
    if (tr > *rows) *rows = tr;
}
