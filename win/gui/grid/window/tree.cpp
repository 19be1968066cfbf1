// Tree rows of a Grid. See tree.h.
#include "gui/grid/window/tree.h"

#include <cstring>

#include "gui/events/evqueue.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/paint/sortglyph.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/text.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/sysbitmaps.h"
#include "memory/pockutil.h"
#include "names/ns.h"

static constexpr int GRID_EV_EXPANDING = 302, GRID_EV_RETRACTING = 304;
static constexpr int32_t TREE_LINES = 1, TREE_GLYPHS = 2, TREE_LEAF_GLYPHS = 4;

// The program's glyphs, loaded once per process (again when qwin was reset under them).
static QwGdiObj tree_builtin[3] = {0, 0, 0};

static QwGdiObj tree_builtin_glyph(int index) {
    QwBitmap bm;
    if (!tree_builtin[0] || !qw_get_object(tree_builtin[0], sizeof bm, &bm)) {
        static const char16_t *const names[3] = {u"TREECLOSED", u"TREEOPEN", u"TREELEAF"};
        for (int i = 0; i < 3; i++) {
            tree_builtin[i] = qw_load_bitmap_named(QW_MODULE_PROGRAM, names[i]);
            if (tree_builtin[i]) qw_mark_process_object(tree_builtin[i]);
        }
    }
    return tree_builtin[index];
}

// RowTreeDepth (null without one) and its item count.
static Word *tree_depths(Word grid, int32_t *n) {
    Word v = gui_held_value(grid, GRID_S_ROWTREEDEPTH);
    Word *a = ws_is_block(v) && !ns_space_of(v) ? ws_ptr(v) : nullptr;
    *n = a ? (int32_t)ws_array_count(a) : 0;
    return *n ? a : nullptr;
}

static int32_t tree_depth(Word grid, int32_t row) {
    int32_t n;
    Word *a = tree_depths(grid, &n);
    return a && row >= 0 && row < n ? pk_item_as_int(a, row, 0) : 0;
}

// The collapsed-ancestor counts (null without them).
static int8_t *tree_counts(Word grid, int32_t *n) {
    Word v = grid_word(grid, GRID_W_TREE_HIDDEN);
    *n = v ? (int32_t)ws_array_count(ws_ptr(v)) : 0;
    return v ? reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(v))) : nullptr;
}

static int32_t tree_count(Word grid, int32_t row) {
    int32_t n;
    int8_t *h = tree_counts(grid, &n);
    return h && row >= 0 && row < n ? (uint8_t)h[row] : 0;
}

bool grid_tree_shown(Word grid) {
    if (grid_row_tree_style(grid) & TREE_LEAF_GLYPHS) return true;
    int32_t n;
    Word *a = tree_depths(grid, &n);
    for (int32_t i = 0; a && i < n; i++)
        if (pk_item_as_int(a, i, 0)) return true;
    return false;
}

void grid_set_row_tree_depth(Word grid) {
    int32_t n;
    tree_depths(grid, &n);
    if (!n) {
        grid_word_set(grid, GRID_W_TREE_HIDDEN, 0);
    } else {
        Word *counts = ws_alloc_array(ET_INT8, 1, (Word)n);
        memset(ws_array_data(counts), 0, (size_t)n);
        grid_word_set(grid, GRID_W_TREE_HIDDEN, ws_word(counts));
    }
    grid_set_visible_depth(grid, 0);
    grid_invalidate_areas(grid, 2);
}

static void tree_changed(Word grid, int32_t from_y) {
    if (QwHwnd w = grid_window(grid)) {
        QwRect r = grid_client_rect(grid);
        if (from_y > r.top) r.top = from_y;
        qw_invalidate_rect(w, &r, true);
    }
    grid_update_scrollbars(grid);
}

int grid_set_visible_depth(Word grid, int32_t depth) {
    if (depth < 0 || gui_object_class(grid) != GC_GRID) return 0;
    int32_t n, dn;
    int8_t *h = tree_counts(grid, &n);
    Word *a = tree_depths(grid, &dn);
    for (int32_t r = 0; h && a && r < n && r < dn; r++) {
        int32_t d = pk_item_as_int(a, r, 0) - depth;
        h[r] = (int8_t)(uint8_t)(d > 0 ? d : 0);
    }
    gui_held_generation++;  // rows' heights changed in place
    grid_invalidate_areas(grid, 2);
    tree_changed(grid, 0);
    return 1;
}

bool grid_row_is_leaf(Word grid, int32_t row) {
    int32_t n;
    tree_depths(grid, &n);
    return row + 1 >= n || tree_depth(grid, row + 1) <= tree_depth(grid, row);
}

void grid_expand_row(Word grid, int expand, int32_t row) {
    int32_t n, hn;
    Word *a = tree_depths(grid, &n);
    int8_t *h = tree_counts(grid, &hn);
    if (!a || !h || row < 0 || row >= n) return;
    int32_t d = pk_item_as_int(a, row, 0);
    bool changed = false;
    for (int32_t r = row + 1; r < n && r < hn && pk_item_as_int(a, r, 0) > d; r++) {
        uint8_t c = (uint8_t)h[r];
        if (expand && c == 0) continue;  // never below 0
        if (!expand && c == 255) continue;
        h[r] = (int8_t)(uint8_t)(expand ? c - 1 : c + 1);
        changed = true;
    }
    if (!changed) return;
    gui_held_generation++;  // rows' heights changed in place
    int32_t cc = 0, cr = 0;
    grid_current_cell(grid, &cc, &cr);
    if (!expand && tree_count(grid, cr)) grid_set_current_cell(grid, cc, row, 3, 0, 0, -1, 1);
    else GridRouteTable.place_input(grid);
    tree_changed(grid, grid_cell_y(grid, grid_display_position(grid, row, 0)));
}

int grid_expand_row_method(Word grid, int32_t row, int expand) {
    if (gui_object_class(grid) != GC_GRID) return 0;
    grid_expand_row(grid, expand, row);
    return 1;
}

void grid_toggle_row(Word grid, int32_t row) {
    if (grid_row_is_leaf(grid, row)) return;
    int32_t next = grid_position_item(grid, grid_display_position(grid, row, 0) + 1, 0);
    int32_t hidden = tree_count(grid, next);
    if (!qdq_signal_event(hidden ? GRID_EV_EXPANDING : GRID_EV_RETRACTING, grid, 0, row))
        grid_expand_row(grid, hidden != 0, row);
}

QwGdiObj grid_tree_glyph(Word grid, int index, QwColor *transparent) {
    bool decided;
    QwGdiObj g = grid_images_glyph(grid, GRID_S_ROWTREEIMAGES, index, &decided, transparent);
    if (decided) return g;
    g = tree_builtin_glyph(index);
    *transparent = g ? QW_RGB(255, 0, 0) : CLR_INVALID;
    return g;
}

static int tree_glyph_index(Word grid, int32_t row) {
    if (grid_row_is_leaf(grid, row)) return 2;
    return tree_count(grid, row + 1) == 0 ? 1 : 0;
}

static QwSize tree_glyph_size(QwGdiObj g) {
    QwBitmap bm{};
    if (!g || !qw_get_object(g, sizeof bm, &bm)) return QwSize{0, 0};
    return QwSize{bm.bmWidth, bm.bmHeight};
}

void grid_tree_glyph_rect(Word grid, const QwRect *cell, QwRect *g, int32_t row) {
    QwColor key;
    QwSize s = tree_glyph_size(grid_tree_glyph(grid, tree_glyph_index(grid, row), &key));
    int32_t lw = grid_line_width(grid, row, 0);
    g->left = cell->left + 4 + tree_depth(grid, row) * (s.cx + 4);
    g->right = g->left + s.cx;
    g->top = cell->top + (cell->bottom - lw - cell->top - s.cy) / 2;
    g->bottom = g->top + s.cy;
}

static void tree_draw_glyph(QwHdc dc, QwGdiObj glyph, QwColor key, int32_t x, int32_t y) {
    QwSize s = tree_glyph_size(glyph);
    if (!s.cx || !s.cy) return;
    QwHdc mem = qw_create_compatible_dc(dc);
    QwGdiObj old = qw_select_object(mem, glyph);
    if (key != CLR_INVALID) qw_transparent_blt(dc, x, y, s.cx, s.cy, mem, 0, 0, s.cx, s.cy, key);
    else qw_bit_blt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
    qw_select_object(mem, old);
    qw_delete_dc(mem);
}

static void tree_line(QwHdc dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    qw_move_to_ex(dc, x0, y0, nullptr);
    qw_line_to(dc, x1, y1);
}

int32_t grid_paint_tree(Word grid, QwHdc dc, const QwRect *rect, int32_t row) {
    if (!grid_tree_shown(grid)) return 0;
    int32_t style = grid_row_tree_style(grid), n;
    tree_depths(grid, &n);
    int32_t d0 = tree_depth(grid, row), d1 = tree_depth(grid, row + 1);
    bool open = tree_count(grid, row + 1) == 0, children = !grid_row_is_leaf(grid, row);
    QwRect g;
    grid_tree_glyph_rect(grid, rect, &g, row);
    bool drawn = children ? (style & TREE_GLYPHS) != 0 : (style & TREE_LEAF_GLYPHS) != 0;
    if (drawn) {
        QwColor key;
        QwGdiObj glyph = grid_tree_glyph(grid, children ? (open ? 1 : 0) : 2, &key);
        tree_draw_glyph(dc, glyph, key, g.left, g.top);
    }
    if (style & TREE_LINES) {
        QwLogBrush lb{0, qw_get_sys_color(COLOR_WINDOWFRAME), 0};
        QwGdiObj pen = qw_ext_create_pen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
        QwGdiObj old = qw_select_object(dc, pen);
        int32_t half = (g.right - g.left) / 2, w = g.right - g.left;
        if (d0) tree_line(dc, drawn ? g.left : g.right, g.top + half, g.left - half - 5, g.top + half);
        int32_t x = rect->left + 4 + half;
        for (int32_t j = 1; j <= d0; j++, x += w + 4) {
            int32_t k = row + 1;
            while (k < n && tree_depth(grid, k) > j) k++;
            int32_t dk = k < n ? tree_depth(grid, k) : 0;
            if (dk == j) tree_line(dc, x, rect->top, x, rect->bottom);
            else if (dk < j && j == d0) tree_line(dc, x, rect->top, x, g.top + half);
        }
        if (d1 > d0 && open) tree_line(dc, x, drawn ? g.bottom : g.top + half + 1, x, rect->bottom);
        qw_select_object(dc, old);
        qw_delete_object(pen);
    }
    return g.right - rect->left + 4;
}

int32_t grid_tree_hit(Word grid, int32_t x, int32_t y) {
    if (grid_title_width(grid) <= 0 || !grid_tree_shown(grid)) return -1;
    int32_t ncols = 0, nrows = 0, top = grid_top_row(grid);
    grid_visible_cells(grid, nullptr, &ncols, &nrows);
    for (int32_t pos = top; pos < top + nrows; pos++) {
        int32_t row = grid_position_item(grid, pos, 0);
        QwRect cell, g;
        if (!grid_cell_range_rect(grid, -1, pos, &cell)) continue;
        grid_tree_glyph_rect(grid, &cell, &g, row);
        if (x >= g.left && x < g.right && y >= g.top && y < g.bottom) return row;
    }
    return -1;
}
