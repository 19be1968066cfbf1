// Pictures drawn into rectangles (see picdraw.h): pic_draw_icon, pic_draw_bitmap,
// pic_draw_bitmap_print, pic_mask_colour.
//
// Plan: the four styles place copies of the picture the same way for every kind of picture
// (pic_place: one copy for normal, scale and centre, a grid for tile); what a copy is differs:
// an icon is drawn with its mask, a Bitmap is a block transfer (alpha-blended for 32-bit
// pictures), with a transparent colour through a masked image list, or on a printer
// device-independent drawing straight from the DIB. Every bitmap, DC, image list and brush
// made for the drawing is freed before the routine returns, and the DC's colours and modes are
// put back.
#include "controls/pictures/picdraw.h"

#include <algorithm>

#include "controls/pictures/dib.h"
#include "host/controls/comctl.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/icon.h"
#include "host/draw/syscolor.h"

// Where a picture of w × h goes in the rectangle for a style: dst (the target rectangle of one
// copy) and src (the part of the picture it shows). Tile answers the first copy's place and
// moves the rectangle's left and top to it.
struct PicPlace {
    QwRect dst, src;
};

static int32_t pic_floor_multiple(int32_t v, int32_t step) {
    int32_t q = v / step;
    if (v % step && v < 0) q--;
    return q * step;
}

static PicPlace pic_place(QwRect *r, int32_t w, int32_t h, int style, bool cut_centre) {
    int32_t rw = r->right - r->left, rh = r->bottom - r->top;
    switch (style) {
    case PIC_TILE:
        r->left = pic_floor_multiple(r->left, w);
        r->top = pic_floor_multiple(r->top, h);
        return {{r->left, r->top, r->left + w, r->top + h}, {0, 0, w, h}};
    case PIC_SCALE: return {*r, {0, 0, w, h}};
    case PIC_CENTRE: {
        int32_t x = r->left + (rw - w) / 2, y = r->top + (rh - h) / 2;
        if (x < r->left) x = r->left;
        if (y < r->top) y = r->top;
        PicPlace p{{x, y, x + w, y + h}, {0, 0, w, h}};
        if (cut_centre) {
            // A larger picture shows its middle, cut to the rectangle.
            if (w > rw) p.src.left = (w - rw) / 2, p.src.right = p.src.left + rw, p.dst.right = x + rw;
            if (h > rh) p.src.top = (h - rh) / 2, p.src.bottom = p.src.top + rh, p.dst.bottom = y + rh;
        }
        return p;
    }
    default: return {{r->left, r->top, r->left + w, r->top + h}, {0, 0, w, h}};
    }
}

// Calls copy(dst, src) for every copy a style places: the grid of tiles, else one.
// Tiles are placed from the multiples of the picture's size (w by h) only where the DC's clip
// lets them show, each step_w by step_h (a multiple of the picture's size: copies of a grown
// tile), the last ones cut at the rectangle's right and bottom.
template <class Copy>
static bool pic_each_copy(QwHdc dc, QwRect *r, int32_t w, int32_t h, int style, bool cut_centre, Copy copy,
                          int32_t step_w = 0, int32_t step_h = 0) {
    PicPlace first = pic_place(r, w, h, style, cut_centre);
    if (style != PIC_TILE) return copy(first.dst, first.src);
    if (step_w < w) step_w = w;
    if (step_h < h) step_h = h;
    QwRect shown = *r;
    QwRect clip;
    int32_t kind = qw_get_clip_box(dc, &clip);
    if (kind == NULLREGION) return true;
    if (kind != QW_ERROR) {
        int32_t skip_x = clip.left > r->left ? (clip.left - r->left) / step_w : 0;
        int32_t skip_y = clip.top > r->top ? (clip.top - r->top) / step_h : 0;
        shown = QwRect{r->left + skip_x * step_w, r->top + skip_y * step_h, std::min(r->right, clip.right),
                       std::min(r->bottom, clip.bottom)};
    }
    bool ok = true;
    for (int32_t y = shown.top; y < shown.bottom; y += step_h)
        for (int32_t x = shown.left; x < shown.right; x += step_w) {
            int32_t cw = std::min(step_w, r->right - x), ch = std::min(step_h, r->bottom - y);
            ok &= copy(QwRect{x, y, x + cw, y + ch}, QwRect{0, 0, cw, ch});
        }
    return ok;
}

// A small picture (in mem, w by h) repeated into a bitmap of at least PIC_TILE_LEAST pixels
// each way, so that tiling a large area takes few copies; *big_dc holds it (0 when not made).
const int32_t PIC_TILE_LEAST = 128;
static QwGdiObj pic_grow_tile(QwHdc mem, int32_t *w, int32_t *h, QwHdc *big_dc) {
    *big_dc = 0;
    if (*w >= PIC_TILE_LEAST && *h >= PIC_TILE_LEAST) return 0;
    int32_t big_w = *w * ((PIC_TILE_LEAST + *w - 1) / *w), big_h = *h * ((PIC_TILE_LEAST + *h - 1) / *h);
    QwHdc dc = qw_create_compatible_dc(mem);
    QwGdiObj big = dc ? qw_create_compatible_bitmap(mem, big_w, big_h) : 0;
    if (!big || !qw_select_object(dc, big)) {
        if (big) qw_delete_object(big);
        if (dc) qw_delete_dc(dc);
        return 0;
    }
    qw_bit_blt(dc, 0, 0, *w, *h, mem, 0, 0, SRCCOPY);
    for (int32_t done = *w; done < big_w; done *= 2) qw_bit_blt(dc, done, 0, std::min(done, big_w - done), *h, dc, 0, 0, SRCCOPY);
    for (int32_t done = *h; done < big_h; done *= 2) qw_bit_blt(dc, 0, done, big_w, std::min(done, big_h - done), dc, 0, 0, SRCCOPY);
    *w = big_w, *h = big_h, *big_dc = dc;
    return big;
}

QwColor pic_mask_colour(uint32_t mask_col, bool is32) {
    int8_t mode = (int8_t)(mask_col & 0xFF);
    if (mode == 0) return CLR_INVALID;
    if (mode == 1) return QW_RGB(mask_col >> 8 & 0xFF, mask_col >> 16 & 0xFF, mask_col >> 24 & 0xFF);
    if (mode == 2) return is32 ? 1 : 0;
    return qw_get_sys_color(~mode);
}

// ---- Icons ----

int pic_draw_icon(QwHdc dc, QwRect *rect, QwGdiObj icon, uint32_t options, QwGdiObj brush) {
    if (options & PIC_DRAW_NOTHING) return 1;
    if (brush) qw_fill_rect(dc, rect, brush);
    int style = (int)(options & PIC_DRAW_STYLE);
    if (style > PIC_CENTRE) return 1;
    int32_t w, h;
    icon_size(icon, &w, &h);
    if (w < 1 || h < 1) return 1;
    if (style == PIC_SCALE) {
        // Drawn at its own size into a bitmap of the DC's kind, then stretched.
        QwHdc mem = qw_create_compatible_dc(dc);
        QwGdiObj b = qw_create_compatible_bitmap(dc, w, h), old = b ? qw_select_object(mem, b) : 0;
        if (old) {
            QwRect all{0, 0, w, h};
            if (brush) qw_fill_rect(mem, &all, brush);
            qw_draw_icon_ex(mem, 0, 0, icon, 0, 0, 0, 0, DI_NORMAL);
            int32_t mode = qw_set_stretch_blt_mode(dc, COLORONCOLOR);
            qw_stretch_blt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, mem, 0, 0, w, h,
                           SRCCOPY);
            qw_set_stretch_blt_mode(dc, mode);
            qw_select_object(mem, old);
        }
        if (b) qw_delete_object(b);
        qw_delete_dc(mem);
        return 1;
    }
    pic_each_copy(dc, rect, w, h, style, false, [&](const QwRect &d, const QwRect &) {
        return qw_draw_icon_ex(dc, d.left, d.top, icon, 0, 0, 0, 0, DI_NORMAL);
    });
    return 1;
}

// ---- Bitmaps on the screen ----

// A 1-bit picture with a two-entry table: the DC's text and background colours become its two
// colours while it is copied (the old ones answered for putting back).
static bool pic_two_colours(QwHdc dc, QwGlobal dib, QwColor *old_text, QwColor *old_bk) {
    uint32_t table[256];
    if (dib_bit_count(dib) != 1 || dib_get_colors(dib, table) != 2) return false;
    auto colour = [](uint32_t rgb) { return QW_RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); };
    *old_text = qw_set_text_color(dc, colour(table[0]));
    *old_bk = qw_set_bk_color(dc, colour(table[1]));
    return true;
}

// The picture with one colour transparent: through a one-image masked image list (placed
// copies), or TransparentBlt stretched for scale.
static bool pic_draw_keyed(QwHdc dc, QwRect *rect, QwGdiObj bitmap, int32_t w, int32_t h, int style, QwColor key) {
    if (style == PIC_SCALE) {
        QwHdc mem = qw_create_compatible_dc(dc);
        QwGdiObj old = qw_select_object(mem, bitmap);
        int32_t mode = qw_set_stretch_blt_mode(dc, COLORONCOLOR);
        bool ok = old && qw_transparent_blt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                                            mem, 0, 0, w, h, key);
        qw_set_stretch_blt_mode(dc, mode);
        if (old) qw_select_object(mem, old);
        qw_delete_dc(mem);
        return ok;
    }
    QwImageList list = qw_image_list_create(w, h, ILC_COLOR32 | ILC_MASK, 1, 1);
    bool ok = list && qw_image_list_add_masked(list, bitmap, key) == 0 &&
              pic_each_copy(dc, rect, w, h, style, false, [&](const QwRect &d, const QwRect &) {
                  return qw_image_list_draw(list, 0, dc, d.left, d.top, ILD_TRANSPARENT);
              });
    if (list) qw_image_list_destroy(list);
    return ok;
}

// What both Bitmap drawers check first: -1 to go on (the style and the picture's size given
// back), else their answer: 0 without a DC or a picture with a size, 1 for nothing to draw.
static int pic_bitmap_begin(QwHdc dc, QwGlobal dib, uint32_t options, int *style, int32_t *w, int32_t *h) {
    if (!dc) return 0;
    if (options & PIC_DRAW_NOTHING) return 1;
    *style = (int)(options & PIC_DRAW_STYLE);
    if (*style > PIC_CENTRE) return 1;
    if (!dib_size(dib, w, h) || *w < 1 || *h < 1) return 0;
    return -1;
}

int pic_draw_bitmap(QwHdc dc, QwRect *rect, QwGlobal dib, uint32_t options, QwGdiObj brush, uint32_t mask_col) {
    int style;
    int32_t w, h;
    if (int answer = pic_bitmap_begin(dc, dib, options, &style, &w, &h); answer >= 0) return answer;
    bool is32 = dib_bit_count(dib) == 32;
    QwColor key = pic_mask_colour(mask_col, is32);
    QwGdiObj bitmap = 0;
    if (!dib_make_bitmap(dc, dib, &bitmap, nullptr, false)) return 0;
    int32_t rw = rect->right - rect->left, rh = rect->bottom - rect->top;
    bool fill_first = (options & PIC_DRAW_FILL) && brush && (is32 || key != CLR_INVALID);
    if (fill_first) qw_fill_rect(dc, rect, brush);
    bool ok;
    if (key != CLR_INVALID) {
        // The image list holds colours: a monochrome picture is put in them first.
        QwGdiObj colour = dib_bit_count(dib) == 1 ? dib_colour_bitmap(dib) : 0;
        ok = pic_draw_keyed(dc, rect, colour ? colour : bitmap, w, h, style, key);
        if (colour) qw_delete_object(colour);
    } else {
        QwHdc mem = qw_create_compatible_dc(dc);
        QwGdiObj old = qw_select_object(mem, bitmap);
        QwColor old_text = 0, old_bk = 0;
        bool two = pic_two_colours(dc, dib, &old_text, &old_bk);
        QwRect whole{0, 0, w, h};
        QwGdiObj pattern = style == PIC_TILE && w == 8 && h == 8 ? dib_pattern_brush(dib, 0) : 0;
        if (!old) {
            ok = false;
        } else if (pattern) {
            // An 8 × 8 picture tiles as a pattern brush.
            ok = qw_fill_rect(dc, rect, pattern);
        } else if (style == PIC_SCALE) {
            int32_t mode = qw_set_stretch_blt_mode(dc, COLORONCOLOR);
            ok = dc_blit(dc, *rect, mem, whole, is32);
            qw_set_stretch_blt_mode(dc, mode);
        } else {
            if (brush && !fill_first) {
                bool smaller = w < rw && h < rh;
                int32_t space_left = (rw - w) / 2, space_top = (rh - h) / 2;
                if ((style == PIC_NORMAL && smaller) || (style == PIC_CENTRE && space_left > 0 && space_top > 0))
                    qw_fill_rect(dc, rect, brush);
            }
            QwHdc big_dc = 0;
            int32_t step_w = w, step_h = h;
            QwGdiObj big = style == PIC_TILE ? pic_grow_tile(mem, &step_w, &step_h, &big_dc) : 0;
            QwHdc from = big ? big_dc : mem;
            ok = pic_each_copy(
                dc, rect, w, h, style, true, [&](const QwRect &d, const QwRect &s) { return dc_blit(dc, d, from, s, is32); },
                step_w, step_h);
            if (big) qw_delete_dc(big_dc), qw_delete_object(big);
        }
        if (pattern) qw_delete_object(pattern);
        if (two) {
            qw_set_text_color(dc, old_text);
            qw_set_bk_color(dc, old_bk);
        }
        if (old) qw_select_object(mem, old);
        qw_delete_dc(mem);
    }
    qw_delete_object(bitmap);
    return ok ? 1 : 0;
}

// ---- Bitmaps on a printer ----

int pic_draw_bitmap_print(QwHdc dc, QwRect *rect, QwGlobal dib, uint32_t options, uint32_t) {
    int style;
    int32_t w, h;
    if (int answer = pic_bitmap_begin(dc, dib, options, &style, &w, &h); answer >= 0) return answer;
    QwColor old_text = 0, old_bk = 0;
    bool two = pic_two_colours(dc, dib, &old_text, &old_bk);
    bool ok;
    QwGdiObj pattern = style == PIC_TILE && w == 8 && h == 8 ? dib_pattern_brush(dib, 0) : 0;
    if (pattern) {
        ok = qw_fill_rect(dc, rect, pattern);
        qw_delete_object(pattern);
    } else if (style == PIC_NORMAL || style == PIC_SCALE) {
        ok = dib_draw(dc, dib, *rect, QwRect{0, 0, w, h}, 0);
    } else {
        ok = pic_each_copy(dc, rect, w, h, style, true, [&](const QwRect &d, const QwRect &s) { return dib_draw(dc, dib, d, s, 0); });
    }
    if (two) {
        qw_set_text_color(dc, old_text);
        qw_set_bk_color(dc, old_bk);
    }
    return ok ? 1 : 0;
}
