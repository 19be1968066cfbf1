// Locked rows and columns of a Grid: the node lists, the display maps and what keeps them
// right when the Grid scrolls or its lines change. See locks.h.
#include "gui/grid/model/locks.h"

#include <algorithm>
#include <cstring>

#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/model.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/draw/region.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"

static const char LOCKS_SOURCE[] = "gridlock";
enum LocksLine { LOCKS_L_RANK = 1 };
// The items of the lock record.
const int GLR_COL_NODES = 0, GLR_COL_MAP = 1, GLR_ROW_NODES = 2, GLR_ROW_MAP = 3;

static int locks_nodes_item(int columns) { return columns ? GLR_COL_NODES : GLR_ROW_NODES; }
static int locks_map_item(int columns) { return columns ? GLR_COL_MAP : GLR_ROW_MAP; }

// The lock record's four cells, null before the first lock.
static Word *locks_record(Word grid) {
    Word r = grid_word(grid, GRID_W_LOCKS);
    return r ? ws_array_data(ws_ptr(r)) : nullptr;
}
static Word *locks_make_record(Word grid) {
    if (Word *r = locks_record(grid)) return r;
    Word *v = ws_alloc_array(ET_POINTER, 1, 4);
    memset(ws_array_data(v), 0, 4 * sizeof(Word));
    grid_word_set(grid, GRID_W_LOCKS, ws_word(v));
    return locks_record(grid);
}
static Word *locks_first(Word grid, int columns) {
    Word *r = locks_record(grid);
    Word n = r ? r[locks_nodes_item(columns)] : 0;
    return n ? ws_ptr(n) : nullptr;
}
static Word *locks_next(const Word *node) { return node[GLN_NEXT] ? ws_ptr(node[GLN_NEXT]) : nullptr; }
static int32_t node_item(const Word *n) { return (int32_t)(int64_t)n[GLN_ITEM]; }
static int32_t node_position(const Word *n) { return (int32_t)(int64_t)n[GLN_POSITION]; }
static void node_set(Word *n, int word, int32_t v) { n[word] = (Word)(int64_t)v; }

static int32_t locks_line_count(Word grid, int columns) {
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    return columns ? cols : rows;
}

void grid_forget_display_maps(Word grid) {
    gui_held_generation++;
    if (Word *r = locks_record(grid)) {
        slot_release(&r[GLR_COL_MAP]);
        slot_release(&locks_record(grid)[GLR_ROW_MAP]);
    }
}

static Word *locks_node_of(Word grid, int32_t item, int columns) {
    for (Word *n = locks_first(grid, columns); n; n = locks_next(n))
        if (node_item(n) == item) return n;
    return nullptr;
}

Word *grid_locked_at_position(Word grid, int32_t position, int columns) {
    for (Word *n = locks_first(grid, columns); n; n = locks_next(n))
        if (node_position(n) == position) return n;
    return nullptr;
}

// The cell that holds the link to node (the list head or the previous node's next word).
static Word *locks_link_to(Word grid, const Word *node, int columns) {
    Word *cell = &locks_record(grid)[locks_nodes_item(columns)];
    while (*cell && ws_ptr(*cell) != node) cell = &ws_ptr(*cell)[GLN_NEXT];
    return *cell ? cell : nullptr;
}

// Unlinks a node and releases the list's hold on it.
static void locks_unlink(Word grid, Word *node, int columns) {
    Word *cell = locks_link_to(grid, node, columns);
    if (!cell) return;
    Word self = *cell;
    *cell = node[GLN_NEXT];
    node[GLN_NEXT] = 0;
    slot_release(&self);
}

Word *grid_lock_item(Word grid, int32_t item, int32_t position, int columns) {
    locks_make_record(grid);
    Word *n = locks_node_of(grid, item, columns);
    if (position < 0) position = n ? node_position(n) : item;
    // The node that holds the position, wherever it stands in the list: a node moved after it
    // was linked keeps its place, so the first node at or past the position need not be it.
    Word *p = grid_locked_at_position(grid, position, columns);
    Word *node;
    if (n && p && n != p) {
        locks_unlink(grid, n, columns);
        node = p;
    } else if (n || p) {
        node = n ? n : p;
    } else {
        // Made before any list changes: a WS FULL leaves the locks as they were.
        Word *fresh = ws_alloc_words(GLN_WORDS);
        fresh[1] = 1;
        fresh[2] = GRID_LOCK_NODE_TYPE;
        fresh[GLN_NEXT] = 0;
        fresh[GLN_EXTRA] = 0;
        node_set(fresh, GLN_POSITION, position);
        Word *cell = &locks_record(grid)[locks_nodes_item(columns)];
        while (*cell && node_position(ws_ptr(*cell)) < position) cell = &ws_ptr(*cell)[GLN_NEXT];
        fresh[GLN_NEXT] = *cell;
        *cell = ws_word(fresh);
        node = fresh;
    }
    node_set(node, GLN_POSITION, position);
    node_set(node, GLN_ITEM, item);
    node[GLN_FLAGS] = 1;
    grid_forget_display_maps(grid);
    return node;
}

void grid_unlock_item(Word grid, int32_t item, int columns) {
    if (Word *n = locks_node_of(grid, item, columns)) {
        locks_unlink(grid, n, columns);
        grid_forget_display_maps(grid);
    }
}

int32_t grid_locked_count(Word grid, int columns) {
    int32_t k = 0;
    for (Word *n = locks_first(grid, columns); n; n = locks_next(n)) k += (n[GLN_FLAGS] & 1) != 0;
    return k;
}

bool grid_line_locked(Word grid, int32_t item, int columns) { return locks_node_of(grid, item, columns) != nullptr; }

int grid_lock_moved(Word grid, int32_t item, int columns) {
    Word *n = locks_node_of(grid, item, columns);
    return n && node_position(n) != item;
}

bool grid_has_locked_rows(Word grid) { return locks_first(grid, 0) != nullptr; }
bool grid_has_locked_cols(Word grid) { return locks_first(grid, 1) != nullptr; }

Word *grid_locked_matrix(Word grid, int columns) {
    int32_t k = 0;
    for (Word *n = locks_first(grid, columns); n; n = locks_next(n)) k++;
    Word *m = pk_alloc_matrix(ET_INT32, 2, k);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(m));
    int32_t io = quad_io(), i = 0;
    for (Word *n = locks_first(grid, columns); n; n = locks_next(n), i++) {
        d[i] = node_item(n) + io;
        d[k + i] = node_position(n) + io;
    }
    return m;
}

// ---- Display maps ----

const int32_t *grid_display_map(Word grid, int columns, int32_t *count) {
    // A cached map stands until the locks or the line counts change: every such change drops it.
    if (Word *held = locks_record(grid); held && held[locks_map_item(columns)]) {
        Word *cached = ws_ptr(held[locks_map_item(columns)]);
        *count = (int32_t)(ws_array_count(cached) / 4);
        return reinterpret_cast<const int32_t *>(ws_array_data(cached));
    }
    int32_t n = locks_line_count(grid, columns);
    *count = n;
    if (n <= 0) return nullptr;
    Word *r = locks_make_record(grid);
    // The map, its inverse, then each line's lock node position and each position's locked
    // line (first in list order; -1 none), so that every conversion is one lookup.
    Word *v = ws_alloc_array(ET_INT32, 1, 4 * (Word)n);
    int32_t *map = reinterpret_cast<int32_t *>(ws_array_data(v)), *inverse = map + n;
    // Pass 1: the lines not locked away from their own index, ascending.
    for (int32_t i = 0; i < n; i++) inverse[i] = 0;
    for (Word *q = locks_first(grid, columns); q; q = locks_next(q))
        if (node_item(q) >= 0 && node_item(q) < n && node_position(q) != node_item(q)) inverse[node_item(q)] = 1;
    int32_t len = 0;
    for (int32_t i = 0; i < n; i++)
        if (!inverse[i]) map[len++] = i;
    // Pass 2: each moved node's line inserted at its position, in list order.
    for (Word *q = locks_first(grid, columns); q; q = locks_next(q)) {
        int32_t item = node_item(q), at = node_position(q);
        if (item == at || item < 0 || item >= n) continue;
        at = std::clamp(at, 0, len);
        int32_t end = std::min(len, n - 1);
        memmove(map + at + 1, map + at, (size_t)(end - at) * sizeof(int32_t));
        map[at] = item;
        len = std::min(len + 1, n);
    }
    for (int32_t i = 0; i < n; i++) inverse[i] = -1;
    for (int32_t j = n - 1; j >= 0; j--) inverse[map[j]] = j;  // the first place wins
    int32_t *node_at = inverse + n, *locked_at = node_at + n;
    for (int32_t i = 0; i < 2 * n; i++) node_at[i] = -1;
    for (Word *q = locks_first(grid, columns); q; q = locks_next(q)) {
        int32_t item = node_item(q), at = node_position(q);
        if (item >= 0 && item < n && node_at[item] < 0) node_at[item] = at;
        if (at >= 0 && at < n && locked_at[at] < 0) locked_at[at] = item;
    }
    r = locks_record(grid);
    slot_release(&r[locks_map_item(columns)]);
    r[locks_map_item(columns)] = ws_word(v);
    return reinterpret_cast<const int32_t *>(ws_array_data(v));
}

int32_t grid_display_position(Word grid, int32_t index, int columns) {
    if (!locks_first(grid, columns)) return index;
    int32_t n;
    const int32_t *map = grid_display_map(grid, columns, &n);
    if (!map || index < 0 || index >= n) {
        Word *node = locks_node_of(grid, index, columns);
        return node ? node_position(node) : index;
    }
    if (map[2 * n + index] >= 0) return map[2 * n + index];  // a locked line: its node's position
    return map[n + index] < 0 ? index : map[n + index];
}

int32_t grid_position_item(Word grid, int32_t position, int columns) {
    if (!locks_first(grid, columns)) return position;
    int32_t n;
    const int32_t *map = grid_display_map(grid, columns, &n);
    if (!map || position < 0 || position >= n) {
        Word *node = grid_locked_at_position(grid, position, columns);
        return node ? node_item(node) : position;
    }
    if (map[3 * n + position] >= 0) return map[3 * n + position];  // the line locked there
    return map[position];
}

int32_t grid_first_free_position(Word grid, int32_t start, int columns, int allow_own) {
    if (!locks_first(grid, 0) && !locks_first(grid, 1)) return start;
    for (int32_t p = start, n = locks_line_count(grid, columns); p < n; p++) {
        Word *node = grid_locked_at_position(grid, p, columns);
        if (!node || (allow_own && node_item(node) == p)) return p;
    }
    return start;
}

// ---- Following scrolls and changes ----

static void locks_scroll_list(Word grid, int columns, int32_t delta) {
    int32_t n = locks_line_count(grid, columns);
    for (Word *node = locks_first(grid, columns); node; node = locks_next(node)) {
        int32_t below = 0, above = 0;
        for (Word *q = locks_first(grid, columns); q; q = locks_next(q))
            (node_item(q) < node_item(node) ? below : above)++;
        int32_t high = n - above;
        node_set(node, GLN_POSITION, std::max(std::min(node_position(node) + delta, high), below));
    }
}

int grid_scroll_locks(Word grid, int32_t dcols, int32_t drows) {
    locks_scroll_list(grid, 1, dcols);
    locks_scroll_list(grid, 0, drows);
    grid_forget_display_maps(grid);
    return 3;
}

// Removes every node for which drop answers true (in list order).
template <typename F> static void locks_remove_if(Word grid, int columns, F drop) {
    for (Word *n = locks_first(grid, columns); n;) {
        Word *next = locks_next(n);
        if (drop(n)) locks_unlink(grid, n, columns);
        n = next;
    }
}

void grid_trim_locks(Word grid) {
    for (int columns = 0; columns < 2; columns++) {
        int32_t n = locks_line_count(grid, columns);
        locks_remove_if(grid, columns, [&](Word *q) { return node_item(q) >= n; });
        for (Word *q = locks_first(grid, columns); q; q = locks_next(q))
            if (node_position(q) >= n) node_set(q, GLN_POSITION, node_item(q));
    }
    grid_forget_display_maps(grid);
}

void grid_locked_after_change(Word grid, int insert, int32_t position, int columns) {
    if (!insert) locks_remove_if(grid, columns, [&](Word *q) { return node_item(q) == position; });
    for (Word *q = locks_first(grid, columns); q; q = locks_next(q))
        if (node_item(q) > position || (insert && node_item(q) == position))
            node_set(q, GLN_ITEM, node_item(q) + (insert ? 1 : -1));
    if (!insert) {
        int32_t n = locks_line_count(grid, columns);
        for (Word *q = locks_first(grid, columns); q; q = locks_next(q))
            if (node_position(q) >= n) node_set(q, GLN_POSITION, node_position(q) - 1);
    }
    grid_forget_display_maps(grid);
}

void grid_lock_duplicate(Word grid, int32_t source, int32_t copy, int columns) {
    if (locks_node_of(grid, source, columns)) grid_lock_item(grid, copy, copy, columns);
}

void grid_visible_unlocked(Word grid, int32_t *columns_count, int32_t *rows_count) {
    int32_t ncols, nrows;
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    auto count = [&](int columns, int32_t first, int32_t shown) {
        int32_t k = 0;
        for (int32_t p = first; p < first + shown; p++)
            if (!locks_node_of(grid, grid_position_item(grid, p, columns), columns)) k++;
        return k;
    };
    *columns_count = count(1, grid_left_col(grid), ncols);
    *rows_count = count(0, grid_top_row(grid), nrows);
}

QwGdiObj grid_locked_region(Word grid, int which, int include_own) {
    if (!locks_first(grid, 0) && !locks_first(grid, 1)) return 0;
    QwRect area;
    grid_cells_rect(grid, &area);
    int32_t ncols, nrows;
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    QwGdiObj region = 0;
    auto add = [&](const QwRect &strip) {
        QwGdiObj r = qw_create_rect_rgn_indirect(&strip);
        if (!region) {
            region = r;
            return;
        }
        qw_combine_rgn(region, region, r, RGN_OR);
        qw_delete_object(r);
    };
    for (int columns = 1; columns >= 0; columns--) {
        if (!(which & (columns ? 1 : 2))) continue;
        int32_t first = columns ? grid_left_col(grid) : grid_top_row(grid), shown = columns ? ncols : nrows;
        for (Word *q = locks_first(grid, columns); q; q = locks_next(q)) {
            int32_t p = node_position(q);
            if (p < first || p >= first + shown || (!include_own && p == node_item(q))) continue;
            QwRect strip = area;
            if (columns) {
                strip.left = grid_cell_x(grid, p);
                strip.right = strip.left + grid_display_col_width(grid, p);
            } else {
                strip.top = grid_cell_y(grid, p);
                strip.bottom = strip.top + grid_display_row_height(grid, p);
            }
            add(strip);
        }
    }
    return region;
}

// ---- The methods ----

// The entries of an item list as (index, position) pairs from 0; the count examined.
template <typename F> static int32_t locks_entries(Word lines, bool with_positions, F each) {
    if (!ws_is_block(lines)) return 0;
    Word *a = ws_ptr(lines);
    if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, LOCKS_SOURCE, LOCKS_L_RANK);
    int32_t io = quad_io();
    Word count = ws_array_count(a);
    if (ws_rank(a) < 2) {
        for (Word i = 0; i < count; i++) each(pk_item_as_int(a, (int64_t)i, INT32_MIN) - io, -1);
        return (int32_t)count;
    }
    Word pairs = count / 2, second = a[4];
    for (Word i = 0; i < pairs; i++) {
        int32_t p = with_positions && second + i < count ? pk_item_as_int(a, (int64_t)(second + i), 0) - io : -1;
        each(pk_item_as_int(a, (int64_t)i, INT32_MIN) - io, p);
    }
    return (int32_t)pairs;
}

int32_t grid_lock_items(Word grid, int columns, Word lines) {
    int32_t n = locks_line_count(grid, columns);
    LocalRoot hold;
    roots_link(&hold, ws_counted(lines));
    int32_t k = locks_entries(hold.value, true, [&](int32_t index, int32_t position) {
        if (index >= 0 && index < n) grid_lock_item(grid, index, position < 0 ? -1 : position, columns);
    });
    roots_unlink(&hold);
    slot_release(&hold.value);
    return k;
}

int32_t grid_unlock_items(Word grid, int columns, Word lines) {
    int32_t n = locks_line_count(grid, columns);
    return locks_entries(lines, false, [&](int32_t index, int32_t) {
        if (index >= 0 && index < n) grid_unlock_item(grid, index, columns);
    });
}

int grid_lock_method(Word grid, int columns, Word lines, int32_t lock) {
    if (!lines) return 0;
    locks_make_record(grid);
    int32_t n = lock ? grid_lock_items(grid, columns, lines) : grid_unlock_items(grid, columns, lines);
    if (n > 0) {
        grid_forget_display_maps(grid);
        if (QwHwnd w = (QwHwnd)gui_object_hwnd(grid)) {
            QwRect cells;
            grid_cells_rect(grid, &cells);
            qw_invalidate_rect(w, &cells, true);
            grid_invalidate_areas(grid, columns ? 1 : 2);
        }
    }
    qdq_set_method_result(ws_word(grid_locked_matrix(grid, columns)));
    return 1;
}
