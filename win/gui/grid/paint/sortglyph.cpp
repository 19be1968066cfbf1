// Column sort glyphs of a Grid. See sortglyph.h.
#include "gui/grid/paint/sortglyph.h"

#include <cstring>

#include "controls/pictures/picdraw.h"
#include "controls/pictures/picobjects.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/model.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/scalarprops.h"
#include "gui/shadow.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/sysbitmaps.h"
#include "memory/pockutil.h"
#include "names/ns.h"

// The program's glyphs, loaded once per process: down, none (the program has none), up. They
// are loaded again only when qwin was reset under them (tests).
static QwGdiObj grid_builtin_glyphs[3] = {0, 0, 0};
static bool grid_builtin_loaded = false;

static QwGdiObj grid_builtin_glyph(int index) {
    QwBitmap bm;
    if (!grid_builtin_loaded || (grid_builtin_glyphs[2] && !qw_get_object(grid_builtin_glyphs[2], sizeof bm, &bm))) {
        grid_builtin_loaded = true;
        grid_builtin_glyphs[0] = qw_load_bitmap_named(QW_MODULE_PROGRAM, u"BM_GRIDSORTDOWN");
        grid_builtin_glyphs[2] = qw_load_bitmap_named(QW_MODULE_PROGRAM, u"BM_GRIDSORTUP");
        for (QwGdiObj g : grid_builtin_glyphs)
            if (g) qw_mark_process_object(g);
    }
    return grid_builtin_glyphs[index];
}

int32_t grid_sort_state(Word grid, int32_t col) {
    Word v = grid_word(grid, GRID_W_SORT_STATE);
    if (!v || col < 0 || (Word)col >= ws_array_count(ws_ptr(v))) return 0;
    return pk_item_as_int(ws_ptr(v), col, 0);
}

void grid_set_sort_state(Word grid, int32_t col, int32_t state) {
    if (col < 0 || state < -1 || state > 1) return;
    Word v = grid_word(grid, GRID_W_SORT_STATE);
    Word n = v ? ws_array_count(ws_ptr(v)) : 0;
    if ((Word)col >= n) {
        Word *grown = ws_alloc_array(ET_INT8, 1, (Word)col + 1);
        int8_t *out = reinterpret_cast<int8_t *>(ws_array_data(grown));
        memset(out, 0, (size_t)col + 1);
        v = grid_word(grid, GRID_W_SORT_STATE);
        for (Word i = 0; i < n; i++) out[i] = (int8_t)pk_item_as_int(ws_ptr(v), (int64_t)i, 0);
        grid_word_set(grid, GRID_W_SORT_STATE, ws_word(grown));
        v = ws_word(grown);
    }
    reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(v)))[col] = (int8_t)state;
    grid_invalidate_areas(grid, 1);
}

int grid_sort_mark(Word grid, int32_t column, int32_t direction) {
    if (gui_object_class(grid) != GC_GRID) return 0;
    grid_set_sort_state(grid, column, direction);
    return 1;
}

QwGdiObj grid_images_glyph(Word grid, int slot, int index, bool *decided, QwColor *transparent) {
    *transparent = CLR_INVALID;
    *decided = false;
    Word images = gui_held_value(grid, slot);
    Word n = ws_is_block(images) && !ns_space_of(images) ? ws_array_count(ws_ptr(images)) : 0;
    bool nested = n && ws_kind(ws_ptr(images)) == BK_NESTED;
    if (!n || ((Word)index >= n && nested)) return 0;
    *decided = true;
    Word item = nested ? ws_array_data(ws_ptr(images))[index] : images;
    if (!nested && index != 0) item = 0;  // one name gives the first glyph only
    Word bitmap = item ? gui_value_to_object(grid, item) : 0;
    if (!bitmap || gui_object_class(bitmap) != GC_BITMAP) return 0;
    uint32_t mask = 0;
    if (gui_get_maskcol(bitmap, &mask)) *transparent = pic_mask_colour(mask, false);
    return (QwGdiObj)pic_image(bitmap);
}

QwGdiObj grid_sort_glyph(Word grid, int32_t col, QwColor *transparent) {
    int index = grid_sort_state(grid, col) + 1;
    bool decided;
    QwGdiObj g = grid_images_glyph(grid, GRID_S_COLSORTIMAGES, index, &decided, transparent);
    if (decided) return g;
    g = grid_builtin_glyph(index);
    if (g) *transparent = QW_RGB(255, 0, 0);
    return g;
}

int32_t grid_draw_sort_glyph(QwHdc dc, QwGdiObj glyph, const QwRect *rect, QwColor transparent) {
    QwBitmap bm{};
    if (!glyph || !qw_get_object(glyph, sizeof bm, &bm)) bm.bmWidth = bm.bmHeight = 0;
    int32_t w = bm.bmWidth, h = bm.bmHeight;
    int32_t x = rect->right - w - 5;
    if (x < rect->left) x = rect->left;
    int32_t y = rect->top + (rect->bottom - rect->top - h) / 2;
    if (glyph && w && h) {
        QwHdc mem = qw_create_compatible_dc(dc);
        QwGdiObj old = qw_select_object(mem, glyph);
        if (transparent != CLR_INVALID) qw_transparent_blt(dc, x, y, w, h, mem, 0, 0, w, h, transparent);
        else qw_bit_blt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
        qw_select_object(mem, old);
        qw_delete_dc(mem);
    }
    return x - 5;
}
