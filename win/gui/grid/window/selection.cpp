// A Grid's selected blocks. See selection.h.
#include "gui/grid/window/selection.h"

#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/mouse.h"
#include "gui/grid/window/move.h"
#include "gui/grid/paint/paint.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/windows/winprops.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

static const char SELECTION_SOURCE[] = "gridsel";
enum SelectionLine { SELECTION_L_VALUE = 1 };
const int GRID_EV_GRIDSELECT = 165;


TextSelection *grid_cell_rect_array(Word grid) {
    QwHwnd w = grid_window(grid);
    if (!w) return nullptr;
    auto *head = (TextSelection *)wprop_get((uint64_t)w, WPROP_TEXT_SELECTION);
    if (!head) {
        sel_attach(w);
        head = (TextSelection *)wprop_get((uint64_t)w, WPROP_TEXT_SELECTION);
    }
    if (head && grid_cell_select(grid) == 0) head->end_col = head->start_col, head->end_line = head->start_line;
    return head;
}

bool grid_block_is_real(const TextSelection *r) { return r && !sel_empty(r); }
bool grid_selection_is_block(Word grid) { return grid_block_is_real(grid_cell_rect_array(grid)); }

// A block's corners in order: left, top, right, bottom (data indices).
static void grid_block_corners(const TextSelection *r, int32_t *c0, int32_t *r0, int32_t *c1, int32_t *r1) {
    *c0 = std::min(r->start_col, r->end_col), *c1 = std::max(r->start_col, r->end_col);
    *r0 = std::min(r->start_line, r->end_line), *r1 = std::max(r->start_line, r->end_line);
}

bool grid_cell_selected(Word grid, int32_t col, int32_t row) {
    TextSelection *h = grid_cell_rect_array(grid);
    if (!grid_block_is_real(h)) return false;
    int32_t c0, r0, c1, r1;
    grid_block_corners(h, &c0, &r0, &c1, &r1);
    return c0 <= col && col <= c1 && r0 <= row && row <= r1;
}

bool grid_all_selected(Word grid) {
    TextSelection *h = grid_cell_rect_array(grid);
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    return h && h->start_col == 0 && h->start_line == 0 && h->end_col == cols - 1 && h->end_line == rows - 1;
}

// ---- Rectangles and invalidation ----

bool grid_selection_rect(Word grid, const TextSelection *block, QwRect *rect, bool clip) {
    QwRect start;
    grid_cells_rect(grid, &start);
    int32_t ncols, nrows;
    grid_visible_cells(grid, &start, &ncols, &nrows);
    int32_t c0, r0, c1, r1;
    grid_block_corners(block, &c0, &r0, &c1, &r1);
    c0 = grid_display_position(grid, c0, 1), c1 = grid_display_position(grid, c1, 1);
    r0 = grid_display_position(grid, r0, 0), r1 = grid_display_position(grid, r1, 0);
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    int32_t left = grid_left_col(grid), top = grid_top_row(grid);
    if (c1 < left || c0 > left + ncols || r1 < top || r0 > top + nrows) return false;
    QwRect r = start;
    if (c0 >= left) r.left = grid_cell_x(grid, c0) - (c0 != left ? 1 : 0);
    if (r0 >= top) r.top = grid_cell_y(grid, r0) - (r0 != top ? 1 : 0);
    int32_t x, y;
    if (grid_cell_origin(grid, c1, std::max(r1, top), &x, &y))
        r.right = x + grid_display_col_width(grid, c1) - grid_line_width(grid, grid_position_item(grid, c1, 1), 1) + 1;
    if (grid_cell_origin(grid, std::max(c1, left), r1, &x, &y))
        r.bottom = y + grid_display_row_height(grid, r1) - grid_line_width(grid, grid_position_item(grid, r1, 0), 0) + 1;
    if (clip) {
        r.left = std::max(r.left, start.left), r.top = std::max(r.top, start.top);
        r.right = std::min(r.right, start.right), r.bottom = std::min(r.bottom, start.bottom);
    }
    *rect = r;
    return true;
}

QwGdiObj grid_selection_region(Word grid, const TextSelection *head) {
    if (!grid_block_is_real(head)) return 0;
    QwGdiObj region = 0;
    for (const TextSelection *b = head; b; b = b->next) {
        QwRect r;
        if (!grid_block_is_real(b) || !grid_selection_rect(grid, b, &r, true)) continue;
        QwGdiObj one = qw_create_rect_rgn_indirect(&r);
        if (!region) {
            region = one;
            continue;
        }
        qw_combine_rgn(region, region, one, RGN_OR);
        qw_delete_object(one);
    }
    return region;
}

void grid_invalidate_selection_titles(Word grid, const TextSelection *block) {
    QwHwnd w = grid_window(grid);
    QwRect r;
    if (!w || !grid_selection_rect(grid, block, &r, true)) return;
    QwRect rows{0, r.top, grid_title_width(grid), r.bottom}, cols{r.left, 0, r.right, grid_title_height(grid)};
    qw_invalidate_rect(w, &rows, true);
    qw_invalidate_rect(w, &cols, true);
}

void grid_invalidate_selection(Word grid) {
    QwHwnd w = grid_window(grid);
    if (!w) return;
    for (TextSelection *b = grid_cell_rect_array(grid); b; b = b->next) {
        QwRect r;
        if (!grid_selection_rect(grid, b, &r, true)) continue;
        qw_invalidate_rect(w, &r, true);
        grid_invalidate_selection_titles(grid, b);
    }
}

void grid_invalidate_selection_borders(Word grid) {
    QwHwnd w = grid_window(grid);
    if (!w) return;
    const int32_t frame = 4;
    for (TextSelection *b = grid_cell_rect_array(grid); b; b = b->next) {
        QwRect r;
        if (!grid_block_is_real(b) || !grid_selection_rect(grid, b, &r, true)) continue;
        QwRect sides[4] = {{r.left, r.top, r.right, r.top + frame},
                           {r.left, r.bottom - frame, r.right, r.bottom},
                           {r.left, r.top, r.left + frame, r.bottom},
                           {r.right - frame, r.top, r.right, r.bottom}};
        for (const QwRect &s : sides) qw_invalidate_rect(w, &s, true);
    }
}

// The bounding box of a chain's region, and its title strips.
static void grid_invalidate_chain_box(Word grid, const TextSelection *chain) {
    QwHwnd w = grid_window(grid);
    QwGdiObj region = grid_selection_region(grid, chain);
    if (!w || !region) return;
    QwRect box;
    qw_get_rgn_box(region, &box);
    qw_invalidate_rect(w, &box, true);
    qw_delete_object(region);
    for (const TextSelection *b = chain; b; b = b->next)
        if (grid_block_is_real(b)) grid_invalidate_selection_titles(grid, b);
}

void grid_invalidate_selection_change(Word grid, const TextSelection *old_chain, const TextSelection *new_chain) {
    grid_invalidate_chain_box(grid, old_chain);
    grid_invalidate_chain_box(grid, new_chain);
}

// ---- Changing the selection ----

static void grid_update_now(Word grid) {
    if (QwHwnd w = grid_window(grid)) qw_update_window(w);
}

static void grid_free_copy(TextSelection *copy) {
    sel_free(copy);
    free(copy);
}

void grid_select_all(Word grid) {
    uint32_t bits = grid_cell_select(grid);
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h || !(bits & (GRID_SEL_ANY | GRID_SEL_WHOLE | GRID_SEL_MULTI | GRID_SEL_ALL)) || grid_all_selected(grid) ||
        (rows == 0 && cols == 0))
        return;
    sel_free(h);
    h->start_col = h->start_line = h->anchor_col = h->anchor_line = 0;
    h->end_col = std::max(cols - 1, 0), h->end_line = std::max(rows - 1, 0);
    h->last_col = h->last_line = -1;
    h->block = 1;
    if (QwHwnd w = grid_window(grid)) qw_invalidate_rect(w, nullptr, true);
    grid_raise_grid_select(grid);
}

// A block into the selection: appended after the others' borders were invalidated, or in place
// of every block.
static void grid_put_block(Word grid, TextSelection *head, const TextSelection &block, bool add) {
    if (add) {
        grid_invalidate_selection_borders(grid);
        sel_append(head, &block);
    } else {
        grid_invalidate_selection(grid);
        sel_free(head);
        *head = block;
    }
}

void grid_set_selection_anchor(Word grid, int32_t col, int32_t row, int add) {
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h) return;
    TextSelection rec{};
    rec.start_col = rec.end_col = rec.anchor_col = col;
    rec.start_line = rec.end_line = rec.anchor_line = row;
    rec.last_col = rec.last_line = -1;
    rec.block = 1;
    grid_put_block(grid, h, rec, add);
    grid_raise_grid_select(grid);
    grid_update_now(grid);
}

void grid_extend_selection(Word grid, int32_t col, int32_t row, int what) {
    const uint32_t EXTENDING = GRID_SEL_ANY | GRID_SEL_MULTI | GRID_SEL_PARTIAL | GRID_SEL_MULTIPARTIAL;
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h || !(grid_cell_select(grid) & EXTENDING) || col < 0 || row < 0) return;
    TextSelection *old = sel_copy_chain(h);
    TextSelection *last = h;
    while (last->next) last = last->next;
    if (what & 1) last->start_col = std::min(col, last->anchor_col), last->end_col = std::max(col, last->anchor_col);
    if (what & 2) last->start_line = std::min(row, last->anchor_line), last->end_line = std::max(row, last->anchor_line);
    last->extra &= ~(uint64_t)3;
    grid_invalidate_selection_change(grid, old, h);
    grid_free_copy(old);
}

bool grid_replace_selection(Word grid, const TextSelection *record) {
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h) return false;
    grid_invalidate_selection(grid);
    TextSelection *rest = h->next;
    *h = *record;
    if (rest != h->next) {
        // The replaced chain's later records go with it.
        TextSelection hold{};
        hold.next = rest;
        sel_free(&hold);
    }
    grid_invalidate_selection(grid);
    return grid_block_is_real(h);
}

void grid_clamp_selection(Word grid) {
    TextSelection *h = grid_cell_rect_array(grid);
    if (!grid_block_is_real(h)) return;
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    h->end_col = std::clamp(h->end_col, 0, std::max(cols - 1, 0));
    h->end_line = std::clamp(h->end_line, 0, std::max(rows - 1, 0));
    grid_invalidate_selection(grid);
}

// The cells a title covers: its first cell, and the titles after it that are deeper.
static void grid_title_cells(Word grid, int32_t t, int is_col, int32_t *first, int32_t *last) {
    *first = grid_title_first_cell(grid, is_col, t);
    Word depth = gui_held_value(grid, is_col ? GRID_S_COLTITLEDEPTH : GRID_S_ROWTITLEDEPTH);
    Word *d = ws_is_block(depth) ? ws_ptr(depth) : nullptr;
    if (!d || ws_kind(d) != BK_SIMPLE || ws_array_count(d) == 0) {
        *last = *first;
        return;
    }
    Word n = ws_array_count(d);
    auto depth_of = [&](int64_t i) { return i >= 0 && (Word)i < n ? pk_item_as_int(d, i, 0) : 0; };
    // A title adds one cell when the title after it is not deeper; the walk ends before a title
    // no deeper than t (the last title always adds one).
    int32_t own = depth_of(t), end = *first;
    for (int64_t u = t;; u++) {
        bool last_title = (Word)(u + 1) >= n;
        if (last_title || depth_of(u + 1) <= depth_of(u)) end++;
        if (last_title || depth_of(u + 1) <= own) break;
    }
    *last = std::max(end - 1, *first);
}

void grid_select_title(Word grid, int32_t t, int is_col) {
    uint32_t bits = grid_cell_select(grid);
    bool ctrl = qw_get_key_state(VK_CONTROL) & 0x8000;
    uint32_t multi = GRID_SEL_MULTI | (is_col ? GRID_SEL_MULTICOLUMNS : GRID_SEL_MULTIROWS);
    bool add = ctrl && (bits & multi);
    if (t < 0 || !(bits & (GRID_SEL_ANY | multi | (is_col ? GRID_SEL_COLUMNS : GRID_SEL_ROWS)))) return;
    int32_t first, last, rows, cols, ncols, nrows;
    grid_title_cells(grid, t, is_col, &first, &last);
    grid_values_count(grid, &rows, &cols);
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    TextSelection block{};
    block.block = 1;
    block.last_col = block.last_line = -1;
    if (is_col) {
        if (cols == 0 || first >= grid_left_col(grid) + ncols) return;
        block.start_col = block.anchor_col = first, block.end_col = last;
        block.start_line = block.anchor_line = 0, block.end_line = std::max(rows - 1, 0);
    } else {
        if (rows == 0 || first >= grid_top_row(grid) + nrows) return;
        block.start_line = block.anchor_line = first, block.end_line = last;
        block.start_col = block.anchor_col = 0, block.end_col = std::max(cols - 1, 0);
    }
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h) return;
    bool same = h->start_col == block.start_col && h->start_line == block.start_line && h->end_col == block.end_col &&
                h->end_line == block.end_line;
    if (!same) {
        grid_put_block(grid, h, block, add);
        grid_invalidate_selection(grid);
        grid_update_now(grid);
        // A cell of the block becomes current: on the block's first line, at the first shown
        // position across that no lock takes.
        int32_t from = is_col ? std::max(grid_top_row(grid), grid_display_position(grid, block.start_line, 0))
                              : std::max(grid_left_col(grid), grid_display_position(grid, block.start_col, 1));
        int32_t across = grid_position_item(grid, grid_first_free_position(grid, from, is_col ? 0 : 1, 1), is_col ? 0 : 1);
        grid_move_current(grid, is_col ? first : across, is_col ? across : first, 3, 2, -1);
    }
    grid_raise_grid_select(grid);
}

// ---- The value and GridSelect ----

Word grid_selection_value(Word grid, int32_t origin, int32_t *count) {
    TextSelection *h = grid_cell_rect_array(grid);
    TextSelection none{};
    if (!h) h = &none;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    memset(ws_array_data(ws_ptr(out.value)), 0, 2 * sizeof(Word));
    if (grid_cell_select(grid) < GRID_SEL_MULTI) {
        Word a = gui_pair_int32(h->start_line + origin, h->start_col + origin);
        ws_array_data(ws_ptr(out.value))[0] = a;
        Word b = gui_pair_int32(h->end_line + origin, h->end_col + origin);
        ws_array_data(ws_ptr(out.value))[1] = b;
        *count = 1;
    } else {
        int32_t n = 0;
        for (TextSelection *b = h; b; b = b->next) n++;
        Word cells;
        if (__builtin_mul_overflow((Word)n, (Word)2, &cells) || cells > INT32_MAX)
            err_raise(EN_LIMIT, 0, 0, SELECTION_SOURCE, SELECTION_L_VALUE);
        for (int k = 0; k < 2; k++) {
            Word *m = pk_alloc_matrix(ET_INT32, n, 2);
            int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(m));
            int32_t i = 0;
            for (TextSelection *b = grid_cell_rect_array(grid); b && i < n; b = b->next, i++) {
                d[2 * i] = (k ? b->end_line : b->start_line) + origin;
                d[2 * i + 1] = (k ? b->end_col : b->start_col) + origin;
            }
            ws_array_data(ws_ptr(out.value))[k] = ws_word(m);
        }
        *count = n;
    }
    roots_unlink(&out);
    return out.value;
}

// One corner (row col) of a SelItems item: its k-th pair of a matrix, or the vector itself.
static void grid_value_corner(const Word *a, Word k, int32_t origin, int32_t *row, int32_t *col) {
    *row = pk_item_as_int(a, (int64_t)(2 * k), origin) - origin;
    *col = pk_item_as_int(a, (int64_t)(2 * k + 1), origin) - origin;
}

Word grid_value_blocks(const Word *first, const Word *second) {
    Word n = ws_rank(first) == 2 ? first[3] : 1;
    Word m = ws_rank(second) == 2 ? second[3] : 1;
    return std::min(n, m);
}

void grid_set_selection_value(Word grid, Word value, int32_t origin) {
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h || !ws_is_block(value) || ws_kind(ws_ptr(value)) != BK_NESTED || ws_array_count(ws_ptr(value)) < 2) return;
    const Word *first = ws_ptr(ws_array_data(ws_ptr(value))[0]), *second = ws_ptr(ws_array_data(ws_ptr(value))[1]);
    Word blocks = grid_value_blocks(first, second);
    if (grid_cell_select(grid) < GRID_SEL_MULTI) blocks = std::min<Word>(blocks, 1);
    int32_t rows, cols;
    grid_values_count(grid, &rows, &cols);
    auto clamp = [](int32_t v, int32_t n) { return std::clamp(v, 0, std::max(n - 1, 0)); };
    TextSelection chain{};
    for (Word k = 0; k < blocks; k++) {
        int32_t r0, c0, r1, c1;
        grid_value_corner(first, k, origin, &r0, &c0);
        grid_value_corner(second, k, origin, &r1, &c1);
        r0 = clamp(r0, rows), r1 = clamp(r1, rows), c0 = clamp(c0, cols), c1 = clamp(c1, cols);
        TextSelection b{};
        b.anchor_line = r0, b.anchor_col = c0;
        b.start_line = std::min(r0, r1), b.end_line = std::max(r0, r1);
        b.start_col = std::min(c0, c1), b.end_col = std::max(c0, c1);
        b.last_col = b.last_line = -1;
        b.block = 1;
        if (k == 0) chain = b;
        else sel_append(&chain, &b);
    }
    grid_replace_selection(grid, &chain);
}

int grid_selection_kind(const TextSelection *h, int32_t *width, int32_t *height) {
    *width = *height = 0;
    if (!h || (h->start_col == h->end_col && h->start_line == h->end_line)) return 0;
    *width = h->end_col - h->start_col + 1, *height = h->end_line - h->start_line + 1;
    if (!h->next) return 3;
    bool same_rows = true, same_cols = true;
    int32_t w = 0, ht = 0;
    for (const TextSelection *b = h; b; b = b->next) {
        same_rows = same_rows && b->start_line == h->start_line && b->end_line == h->end_line;
        same_cols = same_cols && b->start_col == h->start_col && b->end_col == h->end_col;
        w += b->end_col - b->start_col + 1, ht += b->end_line - b->start_line + 1;
    }
    if (same_rows) return *width = w, 1;
    if (same_cols) return *height = ht, 2;
    return 0;
}

TextSelection *grid_normalise_selection(Word grid) {
    TextSelection *h = grid_cell_rect_array(grid);
    if (!h || !h->next) return h;
    int32_t w, ht;
    int kind = grid_selection_kind(h, &w, &ht);
    std::vector<TextSelection> table;
    for (TextSelection *b = h; b; b = b->next) table.push_back(*b);
    if (kind == 1 || kind == 2)
        std::stable_sort(table.begin(), table.end(), [kind](const TextSelection &a, const TextSelection &b) {
            return kind == 1 ? a.start_col < b.start_col : a.start_line < b.start_line;
        });
    // Of a run of equal neighbours only the last is kept.
    auto same = [](const TextSelection &a, const TextSelection &b) {
        return a.start_col == b.start_col && a.end_col == b.end_col && a.start_line == b.start_line &&
               a.end_line == b.end_line && a.block == b.block;
    };
    TextSelection *at = h, *last = nullptr;
    for (size_t i = 0; i < table.size(); i++) {
        if (i + 1 < table.size() && same(table[i], table[i + 1])) continue;
        TextSelection *next = at->next;
        *at = table[i];
        at->next = next;
        last = at;
        at = next;
    }
    TextSelection rest{};
    rest.next = last->next;
    last->next = nullptr;
    sel_free(&rest);
    return h;
}

void grid_raise_grid_select(Word grid) {
    TextSelection *h = grid_normalise_selection(grid);
    if (!grid_block_is_real(h)) return;
    int32_t n;
    LocalRoot value;
    roots_link(&value, grid_selection_value(grid, 0, &n));
    qdq_signal_event(GRID_EV_GRIDSELECT, grid, 0, 0, 0, 0, 0, value.value);
    roots_unlink(&value);
    slot_release(&value.value);
}

// ---- Painting ----

static int32_t grid_held_item(Word grid, int slot, int64_t i, int32_t dflt) {
    Word v = gui_held_value(grid, slot);
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE || ws_array_count(ws_ptr(v)) == 0) return dflt;
    Word n = ws_array_count(ws_ptr(v));
    return pk_item_as_int(ws_ptr(v), (Word)i < n ? i : (int64_t)n - 1, dflt);
}

void grid_paint_selection(Word grid, QwHdc dc) {
    QwHwnd w = grid_window(grid);
    TextSelection *h = grid_cell_rect_array(grid);
    if (!w || !grid_block_is_real(h)) return;
    int blocks = 0;
    for (TextSelection *b = h; b; b = b->next) blocks += grid_block_is_real(b);
    int32_t alpha;
    if (focus_within(w)) alpha = grid_held_item(grid, GRID_S_SELECTIONALPHA, 0, 128);
    else if (qw_get_window_long(w, GWL_STYLE) & 0x1) alpha = 0;
    else alpha = grid_held_item(grid, GRID_S_SELECTIONALPHA, 1, 64);
    int32_t border = grid_held_item(grid, GRID_S_SELECTIONBORDER, 0, 3);
    QwRect client;
    qw_get_client_rect(w, &client);
    int saved = qw_save_dc(dc);
    if (QwGdiObj locked = grid_locked_region(grid, 3, 1)) {
        QwRect all = client;
        QwGdiObj clip = qw_create_rect_rgn_indirect(&all);
        qw_combine_rgn(clip, clip, locked, RGN_DIFF);
        qw_select_clip_rgn(dc, clip);
        qw_delete_object(clip);
        qw_delete_object(locked);
    }
    ResolvedColor rc{};
    QwColor colour = qw_get_sys_color(COLOR_HIGHLIGHT);
    if (Word c = gui_held_value(grid, GRID_S_SELECTIONCOLOR); c && ws_array_count(ws_ptr(c)) && gui_parse_color(c, &rc))
        colour = rc.colour;
    if (rc.owned & 1) qw_delete_object(rc.brush);
    for (TextSelection *b = h; b; b = b->next) {
        QwRect r;
        if (!grid_block_is_real(b) || !grid_selection_rect(grid, b, &r, false)) continue;
        if (grid_invert_selection_setting()) {
            qw_invert_rect(dc, &r);
            continue;
        }
        if (alpha == 0) continue;
        r.right = std::min(r.right, client.right + border + 1), r.bottom = std::min(r.bottom, client.bottom + border + 1);
        r.left = std::max(r.left, client.left), r.top = std::max(r.top, client.top);
        if (blocks == 1) {
            QwGdiObj pen = qw_create_pen(PS_INSIDEFRAME, border, 0);
            QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
            int32_t old_rop = qw_set_rop2(dc, R2_NOT);
            if (border) qw_rectangle(dc, r.left, r.top, r.right, r.bottom);
            qw_set_rop2(dc, old_rop);
            qw_select_object(dc, old_brush);
            qw_select_object(dc, old_pen);
            qw_delete_object(pen);
            int32_t in = border ? border + 1 : 0;
            r.left += in, r.top += in, r.right -= in, r.bottom -= in;
        } else if (border) {
            r.left++, r.top++, r.right--, r.bottom--;
        }
        int32_t width = r.right - r.left, height = r.bottom - r.top;
        if (width <= 0 || height <= 0) continue;
        QwHdc mem = qw_create_compatible_dc(dc);
        QwGdiObj bitmap = qw_create_compatible_bitmap(dc, width, height), old = qw_select_object(mem, bitmap);
        QwRect fill{0, 0, width, height};
        QwGdiObj brush = qw_create_solid_brush(colour);
        qw_fill_rect(mem, &fill, brush);
        qw_delete_object(brush);
        qw_alpha_blend(dc, r.left, r.top, width, height, mem, 0, 0, width, height,
                       QwBlendFunction{AC_SRC_OVER, 0, (uint8_t)std::clamp(alpha, 0, 255), 0});
        qw_select_object(mem, old);
        qw_delete_object(bitmap);
        qw_delete_dc(mem);
    }
    qw_restore_dc(dc, saved);
}
