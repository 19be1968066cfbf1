// qwin's icons and cursors (see icon.h). Plan:
// - An icon is a GDI_ICON record of the drawing objects' table holding two bitmaps of its own
//   (handles of the same table, never handed out: GetIconInfo gives copies). Colour bitmaps
//   are 32-bit device bitmaps, masks monochrome ones.
// - Drawing selects the icon's colour bitmap (a monochrome icon's mask) into a memory DC and
//   runs blit.h's masked transfer, which reads the mask at the same source point.
// - Files are read whole and parsed in memory: the icon directory (or the first "icon" frame
//   of an .ANI file's RIFF list), one entry chosen by size, its DIB or PNG picture (image.h)
//   decoded into
//   straight-alpha pixel words and mask bits, then scaled to the size asked by nearest pixel.
//   Every offset and count is checked against the bytes before it is used.
#include "host/draw/icon.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/image.h"
#include "host/draw/syscolor.h"

namespace {

GdiObject *icon_record(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind == GDI_ICON ? o : nullptr;
}

GdiBitmap *icon_bitmap_of(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind == GDI_BITMAP ? o->bitmap : nullptr;
}

// A palette DIB section of width × height at bits (1, 4 or 8) with a table, its rows (bottom-up,
// DIB row length) copied from rows when given; 0 when it cannot be made.
QwGdiObj icon_palette_section(int32_t width, int32_t height, int32_t bits, const std::vector<QwRgbQuad> &table,
                              const uint8_t *rows) {
    static QwBitmapInfo info;  // the largest table, off the stack
    memset(&info, 0, sizeof info);
    info.bmiHeader = {40, width, height, 1, (uint16_t)bits, BI_RGB, 0, 0, 0, (uint32_t)table.size(), 0};
    memcpy(info.bmiColors, table.data(), table.size() * sizeof(QwRgbQuad));
    void *bits_out = nullptr;
    QwGdiObj h = qw_create_dib_section(0, &info, DIB_RGB_COLORS, &bits_out);
    GdiBitmap *b = icon_bitmap_of(h);
    if (!b) return 0;
    if (rows) {
        memcpy(b->bits, rows, (size_t)b->stride * (size_t)height);
        gdi_bitmap_pull(b);
    }
    return h;
}

// A bitmap holding a copy of b's pixels: a palette DIB section stays one (its depth, table and
// bits kept) unless bpp is 1; otherwise a device bitmap of bpp (1 or 32). 0 when none.
QwGdiObj icon_copy_bitmap(GdiBitmap *b, int32_t bpp) {
    if (bpp != 1 && b->bits && b->bpp <= 8 && !b->colors.empty() && !b->top_down) {
        gdi_bitmap_push(b);
        return icon_palette_section(b->surface->width, b->surface->height, b->bpp, b->colors, b->bits);
    }
    gdi_bitmap_pull(b);
    QwSurface *s = b->surface;
    QwGdiObj h = qw_create_bitmap(s->width, s->height, 1, (uint32_t)bpp, nullptr);
    GdiBitmap *c = icon_bitmap_of(h);
    if (!c) return 0;
    qw_surface_flush(s);
    qw_surface_flush(c->surface);
    for (int32_t y = 0; y < s->height; y++) memcpy(qw_surface_row(c->surface, y), qw_surface_row(s, y), (size_t)s->width * 4);
    qw_surface_dirty(c->surface);
    if (bpp == 1) gdi_bitmap_snap(c, {0, 0, s->width, s->height});
    return h;
}

// Whether a 32-bit colour picture carries translucency: alpha bytes neither all 0 nor all 255.
bool icon_has_alpha(GdiBitmap *b) {
    QwSurface *s = b->surface;
    qw_surface_flush(s);
    bool zero = false, full = false, part = false;
    for (int32_t y = 0; y < s->height && !part; y++) {
        const uint32_t *row = qw_surface_row(s, y);
        for (int32_t x = 0; x < s->width; x++) {
            uint32_t a = row[x] >> 24;
            zero |= a == 0;
            full |= a == 255;
            part |= a != 0 && a != 255;
        }
    }
    return part || (zero && full);
}

// A new icon record over bitmaps it now owns.
QwGdiObj icon_adopt(QwGdiObj color, QwGdiObj mask, bool is_icon, uint32_t hx, uint32_t hy) {
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_ICON, &h);
    if (!o) {
        if (color) qw_delete_object(color);
        qw_delete_object(mask);
        return 0;
    }
    o->icon_color = color;
    o->icon_mask = mask;
    o->icon_is_icon = is_icon;
    o->icon_alpha = color && icon_has_alpha(icon_bitmap_of(color));
    o->hot_x = hx;
    o->hot_y = hy;
    return h;
}

// ---- Pictures decoded from files ----

// A decoded picture: straight-alpha words 0xAARRGGBB, top row first, and its mask (1:
// transparent). mono: a black and white picture, made as a monochrome icon.
struct IconPicture {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> argb;
    std::vector<uint8_t> mask;
    // A palette picture (1, 4 or 8 bits, not black and white only) keeps its table and indices.
    int32_t bits = 32;
    std::vector<QwRgbQuad> table;
    std::vector<uint8_t> index;
    bool alpha = false, mono = false;
    uint32_t hot_x = 0, hot_y = 0;
};

uint32_t icon_u32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t icon_u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// The DIB of an entry: a 40-byte (or longer) header with the height of XOR and AND rows
// together, the colour table, the XOR rows, the AND rows; all inside the n bytes.
bool icon_decode_dib(const uint8_t *p, size_t n, IconPicture *out) {
    if (n < 40) return false;
    uint32_t header = icon_u32(p);
    int32_t w = (int32_t)icon_u32(p + 4), h2 = (int32_t)icon_u32(p + 8);
    uint16_t planes = icon_u16(p + 12), bpp = icon_u16(p + 14);
    uint32_t compression = icon_u32(p + 16), used = icon_u32(p + 32);
    if (header < 40 || header > n || w < 1 || h2 < 2 || (h2 & 1) || planes > 1 || compression != 0) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    int32_t h = h2 / 2;
    if ((int64_t)w * h > QW_SURFACE_MAX_PIXELS) return false;
    uint64_t colours = bpp <= 8 ? (used ? used : 1u << bpp) : 0;
    if (colours > 256) return false;
    uint64_t stride = ((uint64_t)w * bpp + 31) / 32 * 4, mstride = ((uint64_t)w + 31) / 32 * 4;
    uint64_t table_at = header, xor_at = table_at + 4 * colours, and_at = xor_at + stride * (uint64_t)h;
    // A 32-bit picture may leave its AND rows out: its alpha is its mask.
    bool has_and = and_at + mstride * (uint64_t)h <= n;
    if (and_at > n || (!has_and && bpp != 32)) return false;
    const uint8_t *table = p + table_at;
    out->w = w, out->h = h;
    out->argb.assign((size_t)w * h, 0);
    out->mask.assign((size_t)w * h, 0);
    bool any_alpha = false;
    for (int32_t y = 0; y < h; y++) {
        const uint8_t *row = p + xor_at + stride * (uint64_t)(h - 1 - y);
        const uint8_t *mrow = has_and ? p + and_at + mstride * (uint64_t)(h - 1 - y) : nullptr;
        for (int32_t x = 0; x < w; x++) {
            uint32_t v;
            if (bpp == 32) {
                v = icon_u32(row + 4 * x);
                any_alpha |= (v >> 24) != 0;
            } else if (bpp == 24) {
                v = (uint32_t)row[3 * x + 2] << 16 | (uint32_t)row[3 * x + 1] << 8 | row[3 * x];
            } else {
                int32_t per = 8 / bpp, shift = 8 - bpp * (x % per + 1);
                uint32_t i = (uint32_t)(row[x / per] >> shift & ((1 << bpp) - 1));
                v = i < colours ? (uint32_t)table[4 * i + 2] << 16 | (uint32_t)table[4 * i + 1] << 8 | table[4 * i] : 0;
                out->index.push_back((uint8_t)i);
            }
            out->argb[(size_t)y * w + x] = v;
            out->mask[(size_t)y * w + x] = mrow ? (mrow[x / 8] >> (7 - x % 8)) & 1 : 0;
        }
    }
    if (bpp == 32 && any_alpha) {
        out->alpha = true;
        if (!has_and)
            for (size_t i = 0; i < out->argb.size(); i++) out->mask[i] = (out->argb[i] >> 24) == 0;
    } else {
        for (uint32_t &v : out->argb) v &= 0xFFFFFF;
    }
    // Two colours, black and white: a monochrome icon.
    out->mono = bpp == 1 && colours == 2 && (icon_u32(table) & 0xFFFFFF) == 0 && (icon_u32(table + 4) & 0xFFFFFF) == 0xFFFFFF;
    if (bpp <= 8) {
        out->bits = bpp;
        for (uint64_t i = 0; i < colours; i++) out->table.push_back({table[4 * i], table[4 * i + 1], table[4 * i + 2], 0});
    }
    return true;
}

bool icon_decode_entry(const uint8_t *p, size_t n, IconPicture *out) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n < 8 || memcmp(p, png, 8)) return icon_decode_dib(p, n, out);
    ImagePixels px{};
    if (!image_decode_png(p, n, &px)) return false;
    out->w = px.width, out->h = px.height, out->alpha = px.has_alpha;
    out->argb.assign(px.argb, px.argb + (size_t)px.width * px.height);
    free(px.argb);
    out->mask.resize(out->argb.size());
    for (size_t i = 0; i < out->argb.size(); i++) out->mask[i] = (out->argb[i] >> 24) == 0;
    return true;
}

// A picture scaled to w by h by nearest pixel (its hot spot with it).
void icon_scale(IconPicture *pic, int32_t w, int32_t h) {
    if (w == pic->w && h == pic->h) return;
    IconPicture q;
    q.w = w, q.h = h, q.alpha = pic->alpha, q.mono = pic->mono, q.bits = pic->bits, q.table = pic->table;
    q.argb.resize((size_t)w * h);
    q.mask.resize((size_t)w * h);
    if (!pic->index.empty()) q.index.resize((size_t)w * h);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            size_t from = (size_t)((int64_t)y * pic->h / h) * pic->w + (size_t)((int64_t)x * pic->w / w);
            q.argb[(size_t)y * w + x] = pic->argb[from];
            q.mask[(size_t)y * w + x] = pic->mask[from];
            if (!q.index.empty()) q.index[(size_t)y * w + x] = pic->index[from];
        }
    q.hot_x = (uint32_t)((int64_t)pic->hot_x * w / pic->w);
    q.hot_y = (uint32_t)((int64_t)pic->hot_y * h / pic->h);
    *pic = std::move(q);
}

// One directory entry.
struct IconEntry {
    int32_t w, h, bits;
    uint32_t hot_x, hot_y, size, offset;
};

// The directory of an icon or cursor file: its type (1 or 2) and the entries that lie inside
// the bytes; false when the bytes are no such file.
bool icon_directory(const uint8_t *p, size_t n, uint16_t *type, std::vector<IconEntry> *entries) {
    if (n < 6 || icon_u16(p) != 0) return false;
    *type = icon_u16(p + 2);
    uint16_t count = icon_u16(p + 4);
    if ((*type != 1 && *type != 2) || count == 0 || 6 + 16 * (size_t)count > n) return false;
    for (uint16_t i = 0; i < count; i++) {
        const uint8_t *e = p + 6 + 16 * (size_t)i;
        IconEntry en{e[0] ? e[0] : 256, e[1] ? e[1] : 256, 0, icon_u16(e + 4), icon_u16(e + 6), icon_u32(e + 8),
                     icon_u32(e + 12)};
        en.bits = *type == 1 ? icon_u16(e + 6) : 0;
        if (en.bits == 0) en.bits = e[2] == 0 ? 32 : e[2] <= 2 ? 1 : e[2] <= 16 ? 4 : 8;
        if (en.size < 8 || en.offset > n || en.size > n - en.offset) return false;
        entries->push_back(en);
    }
    return true;
}

// The entry nearest w by h (0 0: the first), the deeper one of two as near.
size_t icon_choose(const std::vector<IconEntry> &entries, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return 0;
    size_t best = 0;
    int64_t best_d = INT64_MAX;
    for (size_t i = 0; i < entries.size(); i++) {
        int64_t d = (int64_t)std::abs(entries[i].w - w) + std::abs(entries[i].h - h);
        if (d < best_d || (d == best_d && entries[i].bits > entries[best].bits)) best = i, best_d = d;
    }
    return best;
}

// The first "icon" frame of an .ANI file (RIFF "ACON"), as the bytes of an icon file.
bool icon_ani_frame(const uint8_t *p, size_t n, const uint8_t **frame, size_t *frame_n) {
    if (n < 12 || memcmp(p, "RIFF", 4) || memcmp(p + 8, "ACON", 4)) return false;
    size_t end = std::min<size_t>(n, 8 + (size_t)icon_u32(p + 4));
    // Chunks at top level, and inside LIST chunks (the "fram" list holds the frames).
    for (size_t at = 12; at + 8 <= end;) {
        uint32_t len = icon_u32(p + at + 4);
        if (len > end - at - 8) return false;
        if (!memcmp(p + at, "LIST", 4) && len >= 4) {
            for (size_t in = at + 12; in + 8 <= at + 8 + len;) {
                uint32_t l2 = icon_u32(p + in + 4);
                if (l2 > at + 8 + len - in - 8) return false;
                if (!memcmp(p + in, "icon", 4)) {
                    *frame = p + in + 8;
                    *frame_n = l2;
                    return true;
                }
                in += 8 + l2 + (l2 & 1);
            }
        }
        at += 8 + len + (len & 1);
    }
    return false;
}

// The bitmaps of a picture as an icon or cursor.
QwGdiObj icon_from_picture(const IconPicture &pic, bool is_icon) {
    int32_t w = pic.w, h = pic.h;
    QwGdiObj mask = qw_create_bitmap(w, pic.mono ? 2 * h : h, 1, 1, nullptr), color = 0;
    GdiBitmap *mb = icon_bitmap_of(mask);
    if (!mb) return 0;
    qw_surface_flush(mb->surface);
    for (int32_t y = 0; y < h; y++) {
        uint32_t *row = qw_surface_row(mb->surface, y);
        for (int32_t x = 0; x < w; x++) row[x] = pic.mask[(size_t)y * w + x] ? 0xFFFFFFFFu : 0xFF000000u;
        if (pic.mono) {
            uint32_t *low = qw_surface_row(mb->surface, h + y);
            for (int32_t x = 0; x < w; x++) low[x] = pic.argb[(size_t)y * w + x] & 0xFFFFFF ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    qw_surface_dirty(mb->surface);
    if (!pic.mono && !pic.index.empty()) {
        // A palette picture: a DIB section of its depth and table, its indices packed into rows.
        uint32_t stride = (uint32_t)(((int64_t)w * pic.bits + 31) / 32 * 4);
        std::vector<uint8_t> rows((size_t)stride * h, 0);
        int32_t per = 8 / pic.bits;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                rows[(size_t)(h - 1 - y) * stride + (size_t)(x / per)] |=
                    (uint8_t)(pic.index[(size_t)y * w + x] << (8 - pic.bits * (x % per + 1)));
        color = icon_palette_section(w, h, pic.bits, pic.table, rows.data());
        if (!color) {
            qw_delete_object(mask);
            return 0;
        }
    } else if (!pic.mono) {
        color = qw_create_bitmap(w, h, 1, 32, nullptr);
        GdiBitmap *cb = icon_bitmap_of(color);
        if (!cb) {
            qw_delete_object(mask);
            return 0;
        }
        qw_surface_flush(cb->surface);
        for (int32_t y = 0; y < h; y++) memcpy(qw_surface_row(cb->surface, y), &pic.argb[(size_t)y * w], (size_t)w * 4);
        qw_surface_dirty(cb->surface);
    }
    QwGdiObj icon = icon_adopt(color, mask, is_icon, pic.hot_x, pic.hot_y);
    if (GdiObject *o = icon_record(icon)) o->icon_alpha = pic.alpha;
    return icon;
}

// The picture of entry i of an icon file's bytes, with its hot spot (a .CUR file's own; 0 0
// for a .ICO file).
bool icon_entry_picture(const uint8_t *p, const IconEntry &e, uint16_t type, IconPicture *pic) {
    if (!icon_decode_entry(p + e.offset, e.size, pic)) return false;
    if (type == 2) pic->hot_x = e.hot_x, pic->hot_y = e.hot_y;
    return true;
}

// The icon-file bytes inside a file: the file itself, or an .ANI file's first frame.
bool icon_file_body(const std::vector<uint8_t> &bytes, const uint8_t **p, size_t *n) {
    *p = bytes.data();
    *n = bytes.size();
    if (*n >= 4 && !memcmp(*p, "RIFF", 4)) return icon_ani_frame(bytes.data(), bytes.size(), p, n);
    return true;
}

}  // namespace

// ---- Icons ----

QwGdiObj qw_create_icon_indirect(const QwIconInfo *info) {
    if (!info) return 0;
    GdiBitmap *m = icon_bitmap_of(info->hbmMask), *c = info->hbmColor ? icon_bitmap_of(info->hbmColor) : nullptr;
    if (!m || (info->hbmColor && !c)) return 0;
    int32_t w = m->surface->width, h = c ? m->surface->height : m->surface->height / 2;
    if (h < 1 || (c && (c->surface->width != w || c->surface->height != h))) return 0;
    QwGdiObj mask = icon_copy_bitmap(m, 1), color = c ? icon_copy_bitmap(c, 32) : 0;
    if (!mask || (c && !color)) {
        if (mask) qw_delete_object(mask);
        if (color) qw_delete_object(color);
        return 0;
    }
    uint32_t hx = info->fIcon ? (uint32_t)w / 2 : info->xHotspot, hy = info->fIcon ? (uint32_t)h / 2 : info->yHotspot;
    return icon_adopt(color, mask, info->fIcon, hx, hy);
}

bool qw_get_icon_info(QwGdiObj icon, QwIconInfo *info) {
    GdiObject *o = icon_record(icon);
    if (!o || !info) return false;
    GdiBitmap *m = icon_bitmap_of(o->icon_mask), *c = icon_bitmap_of(o->icon_color);
    QwGdiObj mask = m ? icon_copy_bitmap(m, 1) : 0, color = c ? icon_copy_bitmap(c, 32) : 0;
    if (!mask || (c && !color)) {
        if (mask) qw_delete_object(mask);
        if (color) qw_delete_object(color);
        return false;
    }
    o = icon_record(icon);
    *info = {o->icon_is_icon, o->hot_x, o->hot_y, mask, color};
    return true;
}

bool qw_is_icon(QwGdiObj h) { return icon_record(h) != nullptr; }

QwGdiObj qw_copy_icon(QwGdiObj icon) {
    QwIconInfo info;
    if (!qw_get_icon_info(icon, &info)) return 0;
    // The copies become the new icon's own.
    GdiObject *o = icon_record(icon);
    bool alpha = o->icon_alpha;
    QwGdiObj copy = icon_adopt(info.hbmColor, info.hbmMask, info.fIcon, info.xHotspot, info.yHotspot);
    if (GdiObject *c = icon_record(copy)) c->icon_alpha = alpha;
    return copy;
}

bool qw_icon_size(QwGdiObj icon, int32_t *width, int32_t *height) {
    GdiObject *o = icon_record(icon);
    GdiBitmap *m = o ? icon_bitmap_of(o->icon_mask) : nullptr;
    if (!m) return false;
    *width = m->surface->width;
    *height = o->icon_color ? m->surface->height : m->surface->height / 2;
    return true;
}

bool qw_icon_argb(QwGdiObj icon, std::vector<uint32_t> *pixels, int32_t *width, int32_t *height) {
    GdiObject *o = icon_record(icon);
    int32_t w, h;
    if (!o || !qw_icon_size(icon, &w, &h)) return false;
    GdiBitmap *m = icon_bitmap_of(o->icon_mask), *c = o->icon_color ? icon_bitmap_of(o->icon_color) : nullptr;
    if (c) gdi_bitmap_pull(c);
    qw_surface_flush(m->surface);
    if (c) qw_surface_flush(c->surface);
    pixels->assign((size_t)w * (size_t)h, 0);
    for (int32_t y = 0; y < h; y++) {
        const uint32_t *mask = qw_surface_row(m->surface, y);
        const uint32_t *colour = c ? qw_surface_row(c->surface, y) : qw_surface_row(m->surface, h + y);
        uint32_t *out = pixels->data() + (size_t)y * (size_t)w;
        for (int32_t x = 0; x < w; x++) {
            bool clear = (mask[x] & 0xFFFFFF) != 0;
            if (c && o->icon_alpha) out[x] = colour[x];
            else if (!clear) out[x] = 0xFF000000u | (c ? colour[x] & 0xFFFFFF : (colour[x] & 0xFFFFFF ? 0xFFFFFF : 0));
        }
    }
    *width = w;
    *height = h;
    return true;
}

bool icon_free(QwGdiObj icon) {
    GdiObject *o = icon_record(icon);
    if (!o) return false;
    QwGdiObj color = o->icon_color, mask = o->icon_mask;
    if (color) qw_delete_object(color);
    if (mask) qw_delete_object(mask);
    return gdi_objects.remove(icon);
}

bool gdi_bitmap_has_alpha(QwGdiObj bitmap) {
    GdiBitmap *b = icon_bitmap_of(bitmap);
    return b && b->bpp == 32 && icon_has_alpha(b);
}

size_t qw_icon_count() {
    size_t n = 0;
    gdi_objects.each([&](uint32_t, GdiObject *o) { n += o->kind == GDI_ICON; });
    return n;
}

bool qw_draw_icon_ex(QwHdc dc, int32_t x, int32_t y, QwGdiObj icon, int32_t cx, int32_t cy, uint32_t, QwGdiObj brush,
                     uint32_t flags) {
    GdiObject *o = icon_record(icon);
    int32_t w, h;
    if (!o || !qw_icon_size(icon, &w, &h) || !(flags & DI_NORMAL)) return false;
    if (cx == 0) cx = flags & DI_DEFAULTSIZE ? qw_get_system_metrics(SM_CXICON) : w;
    if (cy == 0) cy = flags & DI_DEFAULTSIZE ? qw_get_system_metrics(SM_CYICON) : h;
    if (brush) {
        QwRect r{x, y, x + cx, y + cy};
        qw_fill_rect(dc, &r, brush);
        o = icon_record(icon);
    }
    bool mono = !o->icon_color;
    GdiBitmap *m = icon_bitmap_of(o->icon_mask);
    QwIconBlit job{m->surface, mono ? -h : 0, o->icon_alpha, flags & DI_NORMAL, icon};
    QwHdc mem = qw_create_compatible_dc(0);
    QwGdiObj old = qw_select_object(mem, mono ? o->icon_mask : o->icon_color);
    bool ok = old && gdi_icon_blt(dc, x, y, cx, cy, mem, 0, mono ? h : 0, w, h, job);
    if (old) qw_select_object(mem, old);
    qw_delete_dc(mem);
    return ok;
}

// ---- Files ----

QwGdiObj qw_icon_from_file_bytes(const uint8_t *bytes, size_t size, uint32_t type, int32_t cx, int32_t cy) {
    if ((type != IMAGE_ICON && type != IMAGE_CURSOR) || !bytes) return 0;
    uint16_t kind;
    std::vector<IconEntry> entries;
    if (!icon_directory(bytes, size, &kind, &entries)) return 0;
    const IconEntry &e = entries[icon_choose(entries, cx, cy)];
    IconPicture pic;
    if (!icon_entry_picture(bytes, e, kind, &pic)) return 0;
    if (cx > 0 && cy > 0) icon_scale(&pic, cx, cy);
    return icon_from_picture(pic, type == IMAGE_ICON);
}

QwGdiObj qw_load_image(const char16_t *path, uint32_t type, int32_t cx, int32_t cy, uint32_t flags) {
    if (!(flags & LR_LOADFROMFILE) || (type != IMAGE_ICON && type != IMAGE_CURSOR)) return 0;
    if (cx == 0 && cy == 0 && (flags & LR_DEFAULTSIZE)) {
        cx = qw_get_system_metrics(type == IMAGE_ICON ? SM_CXICON : SM_CXCURSOR);
        cy = qw_get_system_metrics(type == IMAGE_ICON ? SM_CYICON : SM_CYCURSOR);
    }
    std::vector<uint8_t> bytes;
    const uint8_t *p;
    size_t n;
    if (!image_read_file(path, &bytes) || !icon_file_body(bytes, &p, &n)) return 0;
    return qw_icon_from_file_bytes(p, n, type, cx, cy);
}

uint32_t qw_extract_icon_ex(const char16_t *path, int32_t index, QwGdiObj *large, QwGdiObj *small, uint32_t count) {
    if (large) *large = 0;
    if (small) *small = 0;
    std::vector<uint8_t> bytes;
    uint16_t kind;
    std::vector<IconEntry> entries;
    if (!image_read_file(path, &bytes) || !icon_directory(bytes.data(), bytes.size(), &kind, &entries) || kind != 1)
        return 0;
    if (index == -1) return 1;
    if (index != 0 || count == 0) return 0;
    uint32_t made = 0;
    auto one = [&](QwGdiObj *out, int32_t mx, int32_t my) {
        if (!out) return;
        *out = qw_icon_from_file_bytes(bytes.data(), bytes.size(), IMAGE_ICON, qw_get_system_metrics(mx),
                                       qw_get_system_metrics(my));
        made += *out != 0;
    };
    one(large, SM_CXICON, SM_CYICON);
    one(small, SM_CXSMICON, SM_CYSMICON);
    return made;
}

uint32_t qw_load_cursor_from_file(const char16_t *path) {
    std::vector<uint8_t> bytes;
    const uint8_t *p;
    size_t n;
    if (!image_read_file(path, &bytes) || !icon_file_body(bytes, &p, &n)) return 0;
    return qw_icon_from_file_bytes(p, n, IMAGE_CURSOR, 0, 0);
}

// ---- System icons ----

namespace {

// Whether pixel (x, y) of a 32 by 32 system icon is inside its shape (a disc, or the warning's
// triangle) and whether it is part of its white or black sign.
struct IconSign {
    uint32_t id;
    QwColor face, sign;
};
const IconSign IconSystemSigns[4] = {
    {IDI_ERROR, QW_RGB(220, 0, 0), QW_RGB(255, 255, 255)},
    {IDI_QUESTION, QW_RGB(0, 80, 200), QW_RGB(255, 255, 255)},
    {IDI_WARNING, QW_RGB(255, 210, 0), QW_RGB(0, 0, 0)},
    {IDI_INFORMATION, QW_RGB(0, 80, 200), QW_RGB(255, 255, 255)},
};
const int32_t ICON_SYSTEM_SIZE = 32;

bool icon_system_inside(uint32_t id, int32_t x, int32_t y) {
    double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
    if (id == IDI_WARNING) return y >= 2 && y < 30 && std::abs(dx) <= (y - 2) * 0.55 + 1;
    return dx * dx + dy * dy <= 15.0 * 15.0;
}
bool icon_system_sign(uint32_t id, int32_t x, int32_t y) {
    switch (id) {
    case IDI_ERROR: {
        double dx = x - 15.5, dy = y - 15.5;
        return std::abs(dx) <= 7 && (std::abs(dx - dy) <= 1.5 || std::abs(dx + dy) <= 1.5);
    }
    case IDI_QUESTION: return (y >= 8 && y <= 10 && x >= 12 && x <= 20) || (x >= 18 && x <= 20 && y >= 8 && y <= 16) ||
                              (x >= 15 && x <= 17 && y >= 14 && y <= 19) || (x >= 15 && x <= 17 && y >= 22 && y <= 24);
    case IDI_WARNING: return x >= 15 && x <= 16 && ((y >= 10 && y <= 20) || (y >= 23 && y <= 25));
    default: return x >= 15 && x <= 17 && ((y >= 7 && y <= 9) || (y >= 12 && y <= 24));
    }
}

QwGdiObj icon_system_make(const IconSign &sign) {
    const int32_t n = ICON_SYSTEM_SIZE, row_bytes = n / 8;
    std::vector<uint32_t> colour((size_t)n * n, 0);
    std::vector<uint8_t> mask((size_t)row_bytes * n, 0);
    for (int32_t y = 0; y < n; y++)
        for (int32_t x = 0; x < n; x++) {
            bool in = icon_system_inside(sign.id, x, y);
            if (!in) mask[(size_t)y * row_bytes + (size_t)x / 8] |= uint8_t(0x80 >> (x % 8));
            else colour[(size_t)y * n + (size_t)x] = qw_color_word(icon_system_sign(sign.id, x, y) ? sign.sign : sign.face);
        }
    QwGdiObj c = qw_create_bitmap(n, n, 1, 32, colour.data()), m = qw_create_bitmap(n, n, 1, 1, mask.data());
    QwIconInfo info{true, 0, 0, m, c};
    QwGdiObj icon = c && m ? qw_create_icon_indirect(&info) : 0;
    if (c) qw_delete_object(c);
    if (m) qw_delete_object(m);
    return icon;
}

QwGdiObj IconSystemMade[4];

}  // namespace

QwGdiObj qw_load_icon(uint32_t id) {
    for (int k = 0; k < 4; k++) {
        if (IconSystemSigns[k].id != id) continue;
        if (!qw_is_icon(IconSystemMade[k])) {
            IconSystemMade[k] = icon_system_make(IconSystemSigns[k]);
            if (IconSystemMade[k]) qw_mark_process_object(IconSystemMade[k]);
        }
        return IconSystemMade[k];
    }
    return 0;
}
