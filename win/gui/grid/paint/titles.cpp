// The Grid's title pass and single titles. See titles.h.
#include "gui/grid/paint/titles.h"

#include <utility>

#include "controls/edges.h"
#include "controls/fonts.h"
#include "controls/gridcomments.h"
#include "controls/textconv.h"
#include "controls/themes.h"
#include "gui/grid/paint/cells.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/locks.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/paint.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/paint/sortglyph.h"
#include "gui/grid/paint/titlewalk.h"
#include "gui/grid/window/tree.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

char16_t grid_title_buffer[GRID_TITLE_UNITS];

// ---- Texts ----

int32_t grid_default_title(int32_t n, int is_col) {
    char16_t digits[16];
    int32_t k = 0;
    if (!is_col) {
        int64_t v = (int64_t)n + 1;
        do digits[k++] = (char16_t)(u'0' + v % 10);
        while ((v /= 10) > 0);
    } else {
        int64_t v = n < 0 ? 0 : n;
        do digits[k++] = (char16_t)(v % 26);
        while ((v /= 26) > 0);
        // In a number of two or more digits the first digit is shifted by one.
        for (int32_t i = 0; i < k; i++) digits[i] = (char16_t)(u'A' + digits[i] - (i == k - 1 && k > 1 ? 1 : 0));
    }
    for (int32_t i = 0; i < k; i++) grid_title_buffer[i] = digits[k - 1 - i];
    grid_title_buffer[k] = 0;
    return k;
}

static Word title_texts(Word grid, int is_col) {
    Word v = gui_object_find(grid) ? gui_held_value(grid, is_col ? GRID_S_COLTITLES : GRID_S_ROWTITLES) : 0;
    return ws_is_block(v) && !ns_space_of(v) ? v : 0;
}

int32_t grid_title_text(Word grid, int is_col, int32_t item) {
    grid_title_buffer[0] = 0;
    Word v = title_texts(grid, is_col);
    if (!v || item < 0 || (Word)item >= ws_array_count(ws_ptr(v))) return 0;
    Word text = ws_kind(ws_ptr(v)) == BK_NESTED ? ws_array_data(ws_ptr(v))[item] : v;
    Word n = gui_text_to_wide(text, grid_title_buffer, GRID_TITLE_UNITS);
    if (n >= (Word)GRID_TITLE_UNITS) n = GRID_TITLE_UNITS - 1;
    grid_title_buffer[n] = 0;
    return (int32_t)n;
}

int32_t grid_title_text_or_default(Word grid, int is_col, int32_t item) {
    return title_texts(grid, is_col) ? grid_title_text(grid, is_col, item) : grid_default_title(item, is_col);
}

static bool title_has_cr(const char16_t *text, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (text[i] == u'\r') return true;
    return false;
}

// The DrawText format of each alignment code.
static const uint32_t TitleAlignTable[12] = {
    0,  // None: by band
    DT_SINGLELINE | DT_CENTER, DT_SINGLELINE | DT_VCENTER, DT_SINGLELINE | DT_VCENTER | DT_RIGHT,
    DT_SINGLELINE | DT_BOTTOM | DT_CENTER, DT_SINGLELINE | DT_VCENTER | DT_CENTER,
    DT_SINGLELINE | DT_VCENTER | DT_CENTER, DT_SINGLELINE, DT_SINGLELINE | DT_RIGHT,
    DT_SINGLELINE | DT_BOTTOM, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, DT_SINGLELINE,
};

uint32_t grid_title_format(Word grid, int32_t item, int is_col, const char16_t *text, int32_t length, QwHdc dc,
                           int32_t width) {
    Word v = gui_held_value(grid, is_col ? GRID_S_COLTITLEALIGN : GRID_S_ROWTITLEALIGN);
    Word *a = ws_is_block(v) && !ns_space_of(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE ? ws_ptr(v) : nullptr;
    int32_t code = 0;
    if (a && ws_array_count(a) == 1) code = pk_item_as_int(a, 0, 0);
    else if (a && item >= 0 && (Word)item < ws_array_count(a)) code = pk_item_as_int(a, item, 0);
    if (code < 0 || code > 11) code = 0;
    uint32_t format = code ? TitleAlignTable[code]
                           : (is_col ? DT_SINGLELINE | DT_VCENTER | DT_CENTER : DT_SINGLELINE | DT_VCENTER);
    if (title_has_cr(text, length)) return format & ~DT_SINGLELINE;
    QwSize size{0, 0};
    qw_get_text_extent_point32(dc, text, length, &size);
    if (size.cx > width) format = (format & ~(DT_CENTER | DT_RIGHT)) | DT_END_ELLIPSIS;
    return format;
}

// The title's explicit colour (slot of the band's BCol or FCol), false for none or an empty item.
static bool title_colour(Word grid, int is_col, int fg, int32_t item, QwColor *out) {
    int slot = fg ? (is_col ? GRID_S_COLTITLEFCOL : GRID_S_ROWTITLEFCOL) : (is_col ? GRID_S_COLTITLEBCOL : GRID_S_ROWTITLEBCOL);
    ResolvedColor rc;
    if (!grid_slot_colour(grid, slot, item, false, &rc)) return false;
    *out = rc.colour;
    return true;
}

int32_t grid_draw_title_text(Word grid, QwHdc dc, const QwRect *rect, int32_t item, int is_col, int32_t limit,
                             int themed) {
    int32_t n = grid_title_text_or_default(grid, is_col, item);
    if (n == 0) return 0;
    QwRect r{rect->left + 2, rect->top + 2, rect->right - 2, rect->bottom - 2};
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    uint32_t format = grid_title_format(grid, item, is_col, grid_title_buffer, n, dc, r.right - r.left);
    if (title_has_cr(grid_title_buffer, n) && (format & (DT_BOTTOM | DT_VCENTER))) {
        QwRect m{0, 0, 32767, 32767};
        qw_draw_text(dc, grid_title_buffer, n, &m, DT_CALCRECT | DT_CENTER);
        int32_t h = m.bottom - m.top;
        int32_t top = format & DT_BOTTOM ? r.bottom - h : (r.top + r.bottom - h) / 2;
        if (top > r.top) r.top = top;
        format &= ~(DT_BOTTOM | DT_VCENTER);
    }
    if (limit >= 0) {
        r.right = limit > r.left ? limit : r.left;
        format |= DT_END_ELLIPSIS;
    }
    QwColor fcol;
    bool explicit_fcol = title_colour(grid, is_col, 1, item, &fcol);
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    if (themed && !explicit_fcol && theme_draw_header_text(w, dc, &r, format, grid_title_buffer, n)) return n;
    if (w && !qw_is_window_enabled(w)) {
        QwRect shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        qw_set_text_color(dc, qw_get_sys_color(COLOR_BTNHIGHLIGHT));
        qw_draw_text(dc, grid_title_buffer, n, &shifted, format);
        qw_set_text_color(dc, qw_get_sys_color(COLOR_GRAYTEXT));
    } else {
        qw_set_text_color(dc, explicit_fcol ? fcol : qw_get_sys_color(COLOR_BTNTEXT));
    }
    qw_draw_text(dc, grid_title_buffer, n, &r, format);
    return n;
}

// ---- Looks ----

bool grid_titles_3d(Word grid, int is_col) {
    uint8_t *r = gui_object_find(grid);
    return r && (gui_rec_flags(r) & (is_col ? GRID_F_COL_TITLES_3D : GRID_F_ROW_TITLES_3D));
}
static bool grid_highlight_headers(Word grid) {
    uint8_t *r = gui_object_find(grid);
    return r && (gui_rec_flags(r) & GRID_F_HIGHLIGHT_HEADERS_BIT);
}

QwGdiObj grid_title_brush(Word grid, int is_col, int *owned) {
    *owned = 0;
    if (!theme_styles_on() && grid_titles_3d(grid, is_col)) return gdi_pens().face_brush;
    QwColor c;
    if (!grid_own_background(grid, &c)) c = qw_get_sys_color(COLOR_WINDOW);
    *owned = 1;
    return qw_create_solid_brush(c);
}

bool grid_title_highlighted(Word grid, int32_t item, int is_col) {
    int32_t c = grid_title_first_cell(grid, is_col, item), col, row;
    if (theme_styles_on()) {
        grid_current_cell(grid, &col, &row);
        return c == (is_col ? col : row);
    }
    // A real block that spans the title's first cell among its columns (rows).
    for (const TextSelection *b = grid_cell_rect_array(grid); b; b = b->next) {
        if (!grid_block_is_real(b)) continue;
        int32_t lo = is_col ? b->start_col : b->start_line, hi = is_col ? b->end_col : b->end_line;
        if (lo > hi) std::swap(lo, hi);
        if (c >= lo && c <= hi) return true;
    }
    return false;
}

// The state a title is painted in.
static int title_state(Word grid, int is_col, int leaf, int32_t cell) {
    if (theme_styles_on() || !grid_titles_3d(grid, is_col)) return GRID_TITLE_FLAT;
    if (!leaf) return GRID_TITLE_PLINTH;
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    return cell == (is_col ? col : row) && grid_highlight_headers(grid) ? GRID_TITLE_SHADOW : GRID_TITLE_PLINTH;
}

// The title's lines in the current pen: w at the far edge across, one along the band's inner edge.
static void title_lines(QwHdc dc, QwRect *r, int is_col, int32_t w) {
    for (int32_t i = 0; i < w; i++) {
        if (is_col) {
            qw_move_to_ex(dc, r->right - i, r->top, nullptr);
            qw_line_to(dc, r->right - i, r->bottom + 1);
        } else {
            qw_move_to_ex(dc, r->left, r->bottom - i, nullptr);
            qw_line_to(dc, r->right + 1, r->bottom - i);
        }
    }
    if (is_col) {
        qw_move_to_ex(dc, r->left, r->bottom, nullptr);
        qw_line_to(dc, r->right + 1, r->bottom);
        if (w > 1) r->right -= w - 1;
    } else {
        qw_move_to_ex(dc, r->right, r->top, nullptr);
        qw_line_to(dc, r->right, r->bottom + 1);
        if (w > 1) r->bottom -= w - 1;
    }
}

void grid_paint_title_cell(Word grid, QwHdc dc, const QwRect *rect, int state, int32_t cell, int is_col, int32_t item,
                           int single, int leaf) {
    bool themed_on = theme_styles_on(), flat = themed_on || !grid_titles_3d(grid, is_col);
    bool highlighted = leaf && grid_highlight_headers(grid) && grid_title_highlighted(grid, item, is_col);
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    bool hot = highlighted;
    if (themed_on && !hot) {
        QwPoint p;
        if (qw_get_cursor_pos(&p) && w && qw_screen_to_client(w, &p))
            hot = p.x >= rect->left && p.x <= rect->right && p.y >= rect->top && p.y <= rect->bottom;
    }
    int32_t lw = leaf && cell >= 0 ? grid_line_width(grid, grid_position_item(grid, cell, is_col), is_col) : 1;
    Word tree = gui_held_value(grid, GRID_S_ROWTREEDEPTH);
    if (ws_is_block(tree)) lw = 0;
    QwRect r{rect->left, rect->top, rect->right, rect->bottom};
    bool theme_drawn = false;
    QwColor bcol;
    bool explicit_bcol = title_colour(grid, is_col, 0, item, &bcol);
    if (flat) {
        QwRect item_rect{r.left, r.top, r.right + 1, r.bottom + 1};
        if (themed_on && !explicit_bcol && theme_draw_header_item(w, dc, &item_rect, false, hot)) theme_drawn = true;
        else title_lines(dc, &r, is_col, lw);
    }
    QwRect fill{r.left, r.top, r.right + 1, r.bottom + 1};
    if (single && !themed_on) {
        if (state) gdi_draw_edge_nobrush(dc, &fill, state, 1, 0);
        return;
    }
    if (!theme_drawn) {
        QwColor c = hot ? QW_RGB(255, 255, 255) : explicit_bcol ? bcol : qw_get_sys_color(COLOR_BTNFACE);
        QwGdiObj brush = qw_create_solid_brush(c);
        qw_fill_rect(dc, &fill, brush);
        qw_delete_object(brush);
        if (!hot && state) gdi_draw_edge_nobrush(dc, &fill, state, 1, 0);
    }
    int32_t limit = -1;
    if (is_col && leaf && cell >= 0) {
        QwColor key;
        int32_t col = grid_position_item(grid, cell, 1);
        if (QwGdiObj glyph = grid_sort_glyph(grid, col, &key)) limit = grid_draw_sort_glyph(dc, glyph, &fill, key);
    }
    QwRect text = fill;
    if (!is_col && leaf && cell >= 0) text.left += grid_paint_tree(grid, dc, &fill, grid_position_item(grid, cell, 0));
    grid_draw_title_text(grid, dc, &text, item, is_col, limit, theme_drawn);
    if (hot && !theme_drawn && grid_invert_selection_setting()) qw_invert_rect(dc, &fill);
}

int32_t grid_title_paint_one(Word grid, int32_t item, int is_col, int leaf, const QwRect *rect, void *user) {
    QwHdc dc = *static_cast<QwHdc *>(user);
    int32_t data_item = grid_title_depth_count(grid, is_col) ? item : grid_position_item(grid, item, is_col);
    int32_t cell = leaf ? grid_title_first_cell(grid, is_col, item) : -1;
    int state = title_state(grid, is_col, leaf, cell >= 0 ? grid_position_item(grid, cell, is_col) : -1);
    grid_paint_title_cell(grid, dc, rect, state, cell, is_col, data_item, 0, leaf);
    return GRID_WALK_ON;
}

// ---- The pass ----

// The corner with its raised edge (no themes, 3-D row titles) filled with the row band's brush.
static void title_corner(Word grid, QwHdc dc, QwRect corner) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    bool themed_on = theme_styles_on();
    QwRect item{corner.left, corner.top, corner.right, corner.bottom};
    if (themed_on && theme_draw_header_item(w, dc, &item, false, false)) return;
    if (!themed_on && grid_titles_3d(grid, 0)) {
        const GdiSharedPens &pens = gdi_pens();
        QwGdiObj old = qw_select_object(dc, pens.highlight);
        qw_move_to_ex(dc, corner.left, corner.bottom - 1, nullptr);
        qw_line_to(dc, corner.left, corner.top);
        qw_line_to(dc, corner.right - 1, corner.top);
        qw_select_object(dc, pens.shadow);
        qw_move_to_ex(dc, corner.left, corner.bottom - 1, nullptr);
        qw_line_to(dc, corner.right - 1, corner.bottom - 1);
        qw_line_to(dc, corner.right - 1, corner.top - 1);
        qw_select_object(dc, old);
        corner = QwRect{corner.left + 1, corner.top + 1, corner.right - 1, corner.bottom - 1};
    }
    int owned;
    QwGdiObj brush = grid_title_brush(grid, 0, &owned);
    qw_fill_rect(dc, &corner, brush);
    if (owned) qw_delete_object(brush);
}

// One band: its groups, then the rest past the last visible cell in the area's brush.
static void title_band(Word grid, QwHdc dc, int is_col, QwGdiObj rest, const QwRect &client, const QwRect &extent) {
    int owned;
    QwGdiObj brush = grid_title_brush(grid, is_col, &owned);
    grid_title_walk(grid, is_col, grid_title_paint_one, &dc, 0, dc, brush);
    if (owned) qw_delete_object(brush);
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    QwRect r = is_col ? QwRect{extent.right, client.top, client.right, th} : QwRect{client.left, extent.bottom, tw, client.bottom};
    if (r.right > r.left && r.bottom > r.top) qw_fill_rect(dc, &r, rest ? rest : gdi_pens().face_brush);
}

void grid_paint_titles(Word grid, QwHdc dc, int mask) {
    int32_t saved = qw_save_dc(dc);
    frame_push_owned(&GuiValueReg());
    QwRect client = grid_client_rect(grid), extent;
    bool full = grid_cells_extent(grid, &extent);
    QwGdiObj rest = 0;
    if (!full) {
        QwColor c;
        if (!grid_own_background(grid, &c)) grid_background_colour(grid, &c);
        rest = qw_create_solid_brush(c);
    }
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    QwGdiObj old_font = 0;
    if (QwGdiObj f = gui_font_handle(grid)) old_font = qw_select_object(dc, f);
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    QwGdiObj old_pen = qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    if (th) {
        qw_move_to_ex(dc, client.left, client.top + th - 1, nullptr);
        qw_line_to(dc, extent.right, client.top + th - 1);
    }
    if (tw) {
        qw_move_to_ex(dc, client.left + tw - 1, client.top, nullptr);
        qw_line_to(dc, client.left + tw - 1, extent.bottom);
    }
    if (th && tw) {
        if (mask & 4) title_corner(grid, dc, QwRect{client.left, client.top, client.left + tw - 1, client.top + th - 1});
        QwPoint org{0, 0};
        qw_get_window_org_ex(dc, &org);
        QwGdiObj all = qw_create_rect_rgn(client.left - org.x, client.top - org.y, client.right - org.x, client.bottom - org.y);
        QwGdiObj corner = qw_create_rect_rgn(client.left - org.x, client.top - org.y, client.left + tw - org.x, client.top + th - org.y);
        qw_combine_rgn(all, all, corner, RGN_DIFF);
        qw_ext_select_clip_rgn(dc, all, RGN_AND);
        qw_delete_object(corner);
        qw_delete_object(all);
    }
    if (th && (mask & 1)) title_band(grid, dc, 1, rest, client, extent);
    if (tw && (mask & 2)) title_band(grid, dc, 0, rest, client, extent);
    qw_select_object(dc, old_pen);
    qw_set_bk_mode(dc, mode);
    if (rest) qw_delete_object(rest);
    if (old_font) qw_select_object(dc, old_font);
    slot_release(&GuiValueReg());
    frame_pop_value(&GuiValueReg());
    qw_restore_dc(dc, saved);
}

// ---- Repainting the current cell's titles ----

struct TitleRepaint {
    QwHdc dc;
    int32_t cell;
};

static int32_t title_repaint_one(Word grid, int32_t item, int is_col, int leaf, const QwRect *rect, void *user) {
    auto *p = static_cast<TitleRepaint *>(user);
    if (!leaf) return GRID_WALK_ON;
    int32_t first = grid_title_first_cell(grid, is_col, item);
    if (grid_position_item(grid, first, is_col) != p->cell) return GRID_WALK_ON;
    int32_t data_item = grid_title_depth_count(grid, is_col) ? item : grid_position_item(grid, item, is_col);
    int state = title_state(grid, is_col, leaf, p->cell);
    grid_paint_title_cell(grid, p->dc, rect, state, first, is_col, data_item, 1, leaf);
    // The title's comment marker (a range whose other axis is empty takes only title comments).
    const int32_t range[4] = {is_col ? first : 1, is_col ? 1 : first, is_col ? first : 0, is_col ? 0 : first};
    comment_paint_cell_marks(grid, p->dc, range);
    return 1;
}

void grid_repaint_cell_titles(Word grid, int32_t col, int32_t row) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(grid);
    if (!w) return;
    QwHdc dc = qw_get_dc(w);
    int32_t saved = qw_save_dc(dc);
    qw_set_bk_mode(dc, TRANSPARENT);
    if (QwGdiObj f = gui_font_handle(grid)) qw_select_object(dc, f);
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    qw_exclude_clip_rect(dc, 0, 0, tw, th);
    if (tw) {
        TitleRepaint p{dc, row};
        grid_title_walk(grid, 0, title_repaint_one, &p, 0);
    }
    if (th) {
        TitleRepaint p{dc, col};
        grid_title_walk(grid, 1, title_repaint_one, &p, 0);
    }
    qw_restore_dc(dc, saved);
    qw_release_dc(w, dc);
}
