// Packed DIBs (see dib.h): their layout and checks (dib_layout, dib_row_length,
// dib_table_entries, dib_bits, dib_image_size), making them (dib_alloc, dib_new, dib_from_argb,
// dib_from_bitmap, dib_from_hbitmap, dib_resample), reading them (dib_size, dib_bit_count,
// dib_get_colors, dib_get_pixel) and writing their tables (dib_set_colors, dib_set_color),
// uncompressing them (dib_uncompress), the 3-D system colours (dib_map_syscolors), palettes
// (dib_palette), turning them into device bitmaps (dib_make_bitmap, dib_make_bitmap_mapped,
// dib_blank_bitmap, dib_invert_alpha_copy) and colour bitmaps (dib_colour_bitmap), pattern
// brushes (dib_pattern_brush), drawing them (dc_blit, dib_draw, dib_draw_transparent);
// icon_size.
//
// Plan: every routine that reads a block takes its layout from dib_layout first, so no pixel
// is read past the header's sizes. Conversions to and from device bitmaps go through qwin's
// GetDIBits and SetDIBits with the block's own header and table; the pixel words of the
// others (resampling, ARGB) are computed in one pass into the new block.
#include "controls/pictures/dib.h"

#include <cstring>

#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/icon.h"
#include "host/draw/palette.h"
#include "host/draw/region.h"
#include "host/draw/syscolor.h"

static uint32_t dib_u32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
static void dib_put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

uint32_t dib_row_length(int32_t width, uint32_t bits) {
    return (uint32_t)(((uint64_t)(width > 0 ? width : 0) * bits + 31) / 32 * 4);
}

uint32_t dib_table_entries(const uint8_t *header) {
    uint16_t bits;
    memcpy(&bits, header + 14, 2);
    uint32_t used = dib_u32(header + 32);
    if (bits > 8) return 0;
    uint32_t full = bits <= 1 ? 2 : bits <= 4 ? 16 : 256;
    return used && used < full ? used : full;
}

bool dib_layout(const uint8_t *d, size_t size, DibLayout *out) {
    if (!d || size < DIB_HEADER) return false;
    uint32_t header = dib_u32(d);
    int32_t width = (int32_t)dib_u32(d + 4), height = (int32_t)dib_u32(d + 8);
    uint16_t bits;
    memcpy(&bits, d + 14, 2);
    uint32_t compression = dib_u32(d + 16);
    if (header < DIB_HEADER || header > size || width < 1 || height == 0 || height == INT32_MIN) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (compression > DIB_BI_BITFIELDS || (compression == DIB_BI_BITFIELDS && bits < 16) ||
        (compression == DIB_BI_RLE8 && bits != 8) || (compression == DIB_BI_RLE4 && bits != 4))
        return false;
    DibLayout l{};
    l.width = width;
    l.top_down = height < 0;
    l.height = height < 0 ? -height : height;
    l.bits = bits;
    l.compression = compression;
    uint32_t used = dib_u32(d + 32);
    if (bits <= 8 && used > 256) return false;
    l.colours = dib_table_entries(d);
    l.row = dib_row_length(width, bits);
    l.table = header;
    l.masks = l.table + 4 * (size_t)l.colours;
    // Bit-field masks follow a 40-byte header; a longer header holds them itself.
    l.pixels = l.masks + (compression == DIB_BI_BITFIELDS && header == DIB_HEADER ? 12 : 0);
    uint64_t image = (uint64_t)l.row * (uint64_t)l.height;
    bool rle = compression == DIB_BI_RLE8 || compression == DIB_BI_RLE4;
    if (rle) image = dib_u32(d + 20);
    if (l.pixels > size || image > size - l.pixels) return false;
    if (compression == DIB_BI_BITFIELDS && header > DIB_HEADER && header < 52) return false;
    l.image = (size_t)image;
    *out = l;
    return true;
}

const uint8_t *dib_bits(const uint8_t *header) {
    uint32_t size = dib_u32(header), compression = dib_u32(header + 16);
    return header + size + 4 * (size_t)dib_table_entries(header) +
           (compression == DIB_BI_BITFIELDS && size == DIB_HEADER ? 12 : 0);
}

uint32_t dib_image_size(const uint8_t *header, int32_t width, int32_t height, uint32_t bits) {
    if (header && dib_u32(header + 20)) return dib_u32(header + 20);
    return dib_row_length(width, bits) * (uint32_t)(height < 0 ? -height : height);
}

QwGlobal dib_alloc(size_t bytes, int32_t width, int32_t height, uint32_t planes, uint32_t bits) {
    if (bytes < DIB_HEADER) return 0;
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    uint8_t *d = block ? static_cast<uint8_t *>(qw_global_lock(block)) : nullptr;
    if (!d) {
        if (block) qw_global_free(block);
        return 0;
    }
    dib_put32(d, DIB_HEADER);
    dib_put32(d + 4, (uint32_t)width);
    dib_put32(d + 8, (uint32_t)height);
    d[12] = (uint8_t)planes;
    d[14] = (uint8_t)bits;
    dib_put32(d + 20, dib_image_size(nullptr, width, height, bits));
    qw_global_unlock(block);
    return block;
}

QwGlobal dib_new(int32_t width, int32_t height, uint32_t bits, uint32_t colours, uint8_t **data) {
    *data = nullptr;
    if (width < 1 || height < 1) return 0;
    uint64_t bytes = DIB_HEADER + 4 * (uint64_t)colours + (uint64_t)dib_row_length(width, bits) * (uint64_t)height + 4;
    if (bytes > (uint64_t)1 << 31) return 0;
    QwGlobal block = dib_alloc((size_t)bytes, width, height, 1, bits);
    if (!block) return 0;
    *data = static_cast<uint8_t *>(qw_global_lock(block));
    if (colours && colours < (bits <= 1 ? 2u : bits <= 4 ? 16u : 256u)) dib_put32(*data + 32, colours);
    return block;
}

// The layout of a block locked for reading; null (and the block left unlocked) when unusable.
static const uint8_t *dib_lock_layout(QwGlobal dib, DibLayout *l) {
    const uint8_t *d = dib ? static_cast<const uint8_t *>(qw_global_lock(dib)) : nullptr;
    if (d && dib_layout(d, qw_global_size(dib), l)) return d;
    if (d) qw_global_unlock(dib);
    return nullptr;
}

bool dib_size(QwGlobal dib, int32_t *width, int32_t *height) {
    DibLayout l;
    if (!dib_lock_layout(dib, &l)) return false;
    qw_global_unlock(dib);
    *width = l.width;
    *height = l.height;
    return true;
}

uint32_t dib_bit_count(QwGlobal dib) {
    DibLayout l;
    if (!dib_lock_layout(dib, &l)) return 0;
    qw_global_unlock(dib);
    return l.bits;
}

int32_t dib_get_colors(QwGlobal dib, uint32_t out[256]) {
    DibLayout l;
    const uint8_t *d = dib_lock_layout(dib, &l);
    if (!d) return 0;
    for (uint32_t i = 0; i < l.colours; i++) {
        const uint8_t *e = d + l.table + 4 * (size_t)i;
        out[i] = (uint32_t)e[2] << 16 | (uint32_t)e[1] << 8 | e[0];
    }
    qw_global_unlock(dib);
    return (int32_t)l.colours;
}

int32_t dib_set_colors(QwGlobal dib, const uint8_t *rgbx, int32_t count) {
    DibLayout l;
    uint8_t *d = const_cast<uint8_t *>(dib_lock_layout(dib, &l));
    if (!d) return 0;
    int32_t n = count < (int32_t)l.colours ? (count > 0 ? count : 0) : (int32_t)l.colours;
    for (int32_t i = 0; i < n; i++) {
        uint8_t *e = d + l.table + 4 * (size_t)i;
        e[0] = rgbx[4 * i + 2], e[1] = rgbx[4 * i + 1], e[2] = rgbx[4 * i], e[3] = 0;
    }
    qw_global_unlock(dib);
    return n;
}

bool dib_set_color(QwGlobal dib, int32_t index, uint32_t rgb) {
    DibLayout l;
    uint8_t *d = const_cast<uint8_t *>(dib_lock_layout(dib, &l));
    if (!d) return false;
    bool inside = index >= 0 && (uint32_t)index < l.colours;
    if (inside) {
        uint8_t *e = d + l.table + 4 * (size_t)index;
        e[0] = (uint8_t)rgb, e[1] = (uint8_t)(rgb >> 8), e[2] = (uint8_t)(rgb >> 16), e[3] = 0;
    }
    qw_global_unlock(dib);
    return inside;
}

int32_t dib_get_pixel(QwGlobal dib, int32_t x, int32_t y) {
    DibLayout l;
    const uint8_t *d = dib_lock_layout(dib, &l);
    if (!d) return -1;
    int32_t out = -1;
    if ((l.bits == 4 || l.bits == 8) && l.compression == DIB_BI_RGB && x >= 0 && x < l.width && y >= 0 &&
        y < l.height) {
        const uint8_t *row = d + l.pixels + (size_t)(l.top_down ? y : l.height - 1 - y) * l.row;
        uint32_t i = l.bits == 8 ? row[x] : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
        if (i < l.colours) {
            const uint8_t *e = d + l.table + 4 * (size_t)i;
            out = (int32_t)((uint32_t)e[2] << 16 | (uint32_t)e[1] << 8 | e[0]);
        }
    }
    qw_global_unlock(dib);
    return out;
}

// ---- The 3-D system colours ----

// A COLORREF as 0xRRGGBB.
static uint32_t dib_rgb_of(QwColor c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

uint32_t dib_map_syscolors(uint8_t *d, size_t size, int mode) {
    uint32_t text = dib_rgb_of(qw_get_sys_color(COLOR_BTNTEXT));
    if (mode == 0) return text;
    uint32_t shadow = dib_rgb_of(qw_get_sys_color(COLOR_BTNSHADOW));
    uint32_t highlight = dib_rgb_of(qw_get_sys_color(COLOR_BTNHIGHLIGHT));
    uint32_t face = mode == 2 ? highlight : dib_rgb_of(qw_get_sys_color(COLOR_BTNFACE));
    DibLayout l;
    if (!dib_layout(d, size, &l)) return face;
    // The replacement of a colour (0xRRGGBB), or the colour itself.
    auto map = [&](uint32_t c) {
        if (c == 0x808080) return shadow;
        if (c == 0xC0C0C0 || c == 0xBFBFBF) return face;
        if (mode != 3 && c == 0xFFFFFF) return highlight;
        if (mode != 3 && c == 0x000000) return text;
        return c;
    };
    auto put = [](uint8_t *p, uint32_t c) { p[0] = (uint8_t)c, p[1] = (uint8_t)(c >> 8), p[2] = (uint8_t)(c >> 16); };
    if (l.colours) {
        for (uint32_t i = 0; i < l.colours; i++) {
            uint8_t *e = d + l.table + 4 * (size_t)i;
            put(e, map((uint32_t)e[2] << 16 | (uint32_t)e[1] << 8 | e[0]));
        }
    } else if ((l.bits == 24 || l.bits == 32) && l.compression == DIB_BI_RGB) {
        uint32_t step = l.bits / 8;
        for (int32_t y = 0; y < l.height; y++) {
            uint8_t *row = d + l.pixels + (size_t)y * l.row;
            for (int32_t x = 0; x < l.width; x++) {
                uint8_t *p = row + (size_t)x * step;
                if (p[0] == p[1] && p[1] == p[2]) put(p, map((uint32_t)p[0] * 0x010101));
            }
        }
    }
    return face;
}

QwGdiObj dib_palette(const uint8_t *d, size_t size) {
    DibLayout l;
    if (!dib_layout(d, size, &l) || !l.colours) return 0;
    QwPaletteEntry entries[256];
    for (uint32_t i = 0; i < l.colours; i++) {
        const uint8_t *e = d + l.table + 4 * (size_t)i;
        entries[i] = {e[2], e[1], e[0], 0};
    }
    return qw_create_palette(0x300, (uint16_t)l.colours, entries);
}

// A copy of a DIB in a new block (recoloured by mode when not 0); 0 when none.
static QwGlobal dib_copy_mapped(QwGlobal dib, int mode) {
    size_t size = dib ? qw_global_size(dib) : 0;
    const uint8_t *d = size ? static_cast<const uint8_t *>(qw_global_lock(dib)) : nullptr;
    if (!d) return 0;
    QwGlobal copy = qw_global_alloc(GMEM_MOVEABLE, size);
    if (uint8_t *o = copy ? static_cast<uint8_t *>(qw_global_lock(copy)) : nullptr) {
        memcpy(o, d, size);
        if (mode) dib_map_syscolors(o, size, mode);
        qw_global_unlock(copy);
    }
    qw_global_unlock(dib);
    return copy;
}

// ---- Conversions ----

QwGlobal dib_from_argb(int32_t width, int32_t height, const uint32_t *argb, bool premultiply) {
    uint8_t *d;
    QwGlobal block = dib_new(width, height, 32, 0, &d);
    if (!block) return 0;
    uint8_t *rows = d + DIB_HEADER;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t *in = argb + (size_t)y * width;
        uint32_t *out = reinterpret_cast<uint32_t *>(rows + (size_t)(height - 1 - y) * width * 4);
        for (int32_t x = 0; x < width; x++) {
            uint32_t v = in[x];
            if (premultiply) {
                uint32_t a = v >> 24;
                v = a << 24 | ((v >> 16 & 0xFF) * a / 255) << 16 | ((v >> 8 & 0xFF) * a / 255) << 8 | (v & 0xFF) * a / 255;
            }
            out[x] = v;
        }
    }
    qw_global_unlock(block);
    return block;
}

// The colour of a pixel of a 16-, 24- or 32-bit row as 0xRRGGBB, each channel of its mask
// scaled to 8 bits.
static uint32_t dib_deep_pixel(const uint8_t *row, int32_t x, uint32_t bits, const uint32_t masks[3]) {
    uint32_t v = 0;
    memcpy(&v, row + (size_t)x * (bits / 8), bits / 8);
    uint32_t out = 0;
    for (int k = 0; k < 3; k++) {
        uint32_t m = masks[k], c = 0;
        if (m) {
            int shift = __builtin_ctz(m);
            c = (uint32_t)((uint64_t)((v & m) >> shift) * 255 / (m >> shift));
        }
        out = out << 8 | c;
    }
    return out;
}

QwGlobal dib_to_8bit(QwGlobal dib) {
    DibLayout l;
    const uint8_t *d = dib_lock_layout(dib, &l);
    if (!d) return 0;
    QwGlobal block = 0;
    if (l.bits >= 16 && l.compression != DIB_BI_RLE8 && l.compression != DIB_BI_RLE4) {
        uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (l.bits >= 24) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        if (l.compression == DIB_BI_BITFIELDS)
            for (int k = 0; k < 3; k++) masks[k] = dib_u32((dib_u32(d) > DIB_HEADER ? d + DIB_HEADER : d + l.masks) + 4 * k);
        uint8_t *o;
        block = dib_new(l.width, l.height, 8, 256, &o);
        if (block) {
            uint32_t table[256], n = 0, last = 0, last_i = 0;
            uint32_t row = dib_row_length(l.width, 8);
            bool fits = true;
            for (int32_t y = 0; y < l.height && fits; y++) {
                const uint8_t *src = d + l.pixels + (size_t)(l.top_down ? y : l.height - 1 - y) * l.row;
                uint8_t *dst = o + DIB_HEADER + 1024 + (size_t)(l.height - 1 - y) * row;
                for (int32_t x = 0; x < l.width; x++) {
                    uint32_t c = dib_deep_pixel(src, x, l.bits, masks), i = last_i;
                    if (!n || c != last) {
                        for (i = 0; i < n && table[i] != c; i++) {}
                        if (i == n) {
                            if (n == 256) {
                                fits = false;
                                break;
                            }
                            table[n++] = c;
                        }
                        last = c, last_i = i;
                    }
                    dst[x] = (uint8_t)i;
                }
            }
            for (uint32_t i = 0; i < n; i++) {
                o[DIB_HEADER + 4 * i] = (uint8_t)table[i];
                o[DIB_HEADER + 4 * i + 1] = (uint8_t)(table[i] >> 8);
                o[DIB_HEADER + 4 * i + 2] = (uint8_t)(table[i] >> 16);
            }
            qw_global_unlock(block);
            if (!fits) {
                qw_global_free(block);
                block = 0;
            }
        }
    }
    qw_global_unlock(dib);
    return block;
}

// Writes pixel value v (4 or 8 bits) at (x, y) of bottom-up rows, when inside.
static void dib_rle_put(uint8_t *rows, const DibLayout &l, int32_t x, int32_t y, uint32_t v) {
    if (x < 0 || x >= l.width || y < 0 || y >= l.height) return;
    uint8_t *row = rows + (size_t)y * l.row;
    if (l.bits == 8) row[x] = (uint8_t)v;
    else row[x / 2] = (uint8_t)(x % 2 ? (row[x / 2] & 0xF0) | (v & 15) : (row[x / 2] & 0x0F) | (v & 15) << 4);
}

bool dib_uncompress(QwGlobal *dib) {
    DibLayout l;
    const uint8_t *d = dib_lock_layout(*dib, &l);
    if (!d) return false;
    bool rle = l.compression == DIB_BI_RLE8 || l.compression == DIB_BI_RLE4;
    if (!rle) {
        qw_global_unlock(*dib);
        return true;
    }
    uint8_t *o;
    QwGlobal out = dib_new(l.width, l.height, l.bits, l.colours, &o);
    if (out) {
        memcpy(o + DIB_HEADER, d + l.table, 4 * (size_t)l.colours);
        uint8_t *rows = o + DIB_HEADER + 4 * (size_t)l.colours;
        const uint8_t *p = d + l.pixels, *end = p + l.image;
        bool nibbles = l.compression == DIB_BI_RLE4;
        // Runs and escapes, each read only when its bytes are there; the rows run from the bottom.
        int32_t x = 0, row = 0;
        while (p + 2 <= end) {
            uint8_t count = p[0], value = p[1];
            p += 2;
            if (count) {
                for (int32_t i = 0; i < count; i++)
                    dib_rle_put(rows, l, x++, row, nibbles ? (i % 2 ? value & 15 : value >> 4) : value);
                continue;
            }
            if (value == 0) {
                x = 0, row++;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (p + 2 > end) break;
                x += p[0], row += p[1];
                p += 2;
            } else {
                size_t bytes = nibbles ? ((size_t)value + 1) / 2 : value;
                if ((size_t)(end - p) < bytes) break;
                for (int32_t i = 0; i < value; i++)
                    dib_rle_put(rows, l, x++, row, nibbles ? (i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
                p += (bytes + 1) & ~(size_t)1;  // runs end on a 16-bit boundary
            }
        }
        qw_global_unlock(out);
    }
    qw_global_unlock(*dib);
    if (!out) return false;
    qw_global_free(*dib);
    *dib = out;
    return true;
}

QwGlobal dib_from_bitmap(QwHdc dc, QwGdiObj bitmap, int32_t width, int32_t height, uint32_t bits) {
    QwBitmap bm{};
    if (qw_get_object(bitmap, sizeof bm, &bm) != (int32_t)sizeof bm || width < 1 || height < 1) return 0;
    uint32_t colours = bits <= 8 ? (bits <= 1 ? 2u : bits <= 4 ? 16u : 256u) : 0;
    uint8_t *d;
    QwGlobal block = dib_new(width, height, bits, colours, &d);
    if (!block) return 0;
    static QwBitmapInfo info;  // the largest table, off the stack
    memset(&info, 0, sizeof info);
    info.bmiHeader = {DIB_HEADER, width, height, 1, (uint16_t)bits, DIB_BI_RGB, 0, 0, 0, 0, 0};
    QwHdc screen = dc ? 0 : qw_get_dc(0);
    int32_t lines = qw_get_di_bits(dc ? dc : screen, bitmap, 0, (uint32_t)height, d + DIB_HEADER + 4 * (size_t)colours,
                                   &info, DIB_RGB_COLORS);
    if (screen) qw_release_dc(0, screen);
    if (lines > 0) memcpy(d + DIB_HEADER, info.bmiColors, 4 * (size_t)colours);
    qw_global_unlock(block);
    if (lines <= 0) {
        qw_global_free(block);
        return 0;
    }
    return block;
}

QwGlobal dib_from_hbitmap(QwHdc dc, QwGdiObj bitmap) {
    QwBitmap bm{};
    if (qw_get_object(bitmap, sizeof bm, &bm) != (int32_t)sizeof bm) return 0;
    uint32_t bits = (uint32_t)bm.bmBitsPixel * bm.bmPlanes;
    bits = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : bits;
    return dib_from_bitmap(dc, bitmap, bm.bmWidth, bm.bmHeight, bits);
}

QwGlobal dib_resample(QwGlobal dib, int32_t width, int32_t height) {
    DibLayout l;
    const uint8_t *d = dib_lock_layout(dib, &l);
    if (!d) return 0;
    bool fields = l.compression == DIB_BI_BITFIELDS;
    uint32_t row = dib_row_length(width, l.bits);
    size_t pixels = DIB_HEADER + 4 * (size_t)l.colours + (fields ? 12 : 0);
    uint64_t bytes = pixels + (uint64_t)row * (uint64_t)(height > 0 ? height : 0) + 4;
    QwGlobal block = (l.compression == DIB_BI_RGB || fields) && width > 0 && height > 0 && bytes <= (uint64_t)1 << 31
                         ? dib_alloc((size_t)bytes, width, height, 1, l.bits)
                         : 0;
    uint8_t *o = block ? static_cast<uint8_t *>(qw_global_lock(block)) : nullptr;
    if (o) {
        // The table and the masks (after a 40-byte header, or inside a longer one) as they were.
        dib_put32(o + 32, dib_u32(d + 32) && l.colours ? l.colours : 0);
        memcpy(o + DIB_HEADER, d + l.table, 4 * (size_t)l.colours);
        if (fields) {
            dib_put32(o + 16, DIB_BI_BITFIELDS);
            memcpy(o + DIB_HEADER + 4 * (size_t)l.colours, dib_u32(d) > DIB_HEADER ? d + DIB_HEADER : d + l.masks, 12);
        }
        // Each pixel is the nearest source pixel.
        const uint8_t *rows = d + l.pixels;
        for (int32_t y = 0; y < height; y++) {
            int32_t sy = (int32_t)((int64_t)y * l.height / height);
            const uint8_t *src = rows + (size_t)(l.top_down ? sy : l.height - 1 - sy) * l.row;
            uint8_t *dst = o + pixels + (size_t)(height - 1 - y) * row;
            for (int32_t x = 0; x < width; x++) {
                int32_t sx = (int32_t)((int64_t)x * l.width / width);
                if (l.bits >= 8) {
                    memcpy(dst + (size_t)x * (l.bits / 8), src + (size_t)sx * (l.bits / 8), l.bits / 8);
                } else {
                    uint32_t per = 8 / l.bits, mask = (1u << l.bits) - 1;
                    uint32_t v = (uint32_t)src[sx / per] >> (8 - l.bits * (sx % per + 1)) & mask;
                    dst[x / per] = (uint8_t)(dst[x / per] | v << (8 - l.bits * (x % per + 1)));
                }
            }
        }
        qw_global_unlock(block);
    }
    qw_global_unlock(dib);
    return block;
}

// The header and table of a DIB as a QwBitmapInfo (the table's own entries), with the table
// replaced by black and white when mono.
static void dib_info(const uint8_t *d, const DibLayout &l, QwBitmapInfo *info, bool mono) {
    memset(info, 0, sizeof *info);
    memcpy(&info->bmiHeader, d, DIB_HEADER);
    info->bmiHeader.biSize = DIB_HEADER;
    memcpy(info->bmiColors, d + l.table, 4 * (size_t)l.colours);
    if (mono) {
        info->bmiHeader.biClrUsed = 2;
        info->bmiColors[0] = {0, 0, 0, 0};
        info->bmiColors[1] = {255, 255, 255, 0};
    }
}

// A bitmap of the DIB's pixels: monochrome (the DIB's bits kept as they are) for a 1-bit DIB
// unless colour is asked, a 24-bit DIB section for a 32-bit DIB with to24, else 32 bits.
static QwGdiObj dib_bitmap(QwHdc dc, QwGlobal dib, bool to24, bool colour) {
    DibLayout l;
    const uint8_t *d = dib_lock_layout(dib, &l);
    if (!d) return 0;
    QwGdiObj b = 0;
    if (l.compression == DIB_BI_RGB && l.bits != 16) {
        static QwBitmapInfo info;  // the largest table, off the stack
        bool mono = l.bits == 1 && !colour;
        dib_info(d, l, &info, mono);
        QwHdc screen = dc ? 0 : qw_get_dc(0);
        QwHdc use = dc ? dc : screen;
        if (to24 && l.bits == 32) {
            QwBitmapInfo section = info;
            section.bmiHeader.biBitCount = 24;
            section.bmiHeader.biSizeImage = 0;
            void *bits = nullptr;
            b = qw_create_dib_section(use, &section, DIB_RGB_COLORS, &bits);
        } else {
            b = qw_create_bitmap(l.width, l.height, 1, mono ? 1 : 32, nullptr);
        }
        bool ok = b && qw_set_di_bits(use, b, 0, (uint32_t)l.height, d + l.pixels, &info, DIB_RGB_COLORS) > 0;
        if (screen) qw_release_dc(0, screen);
        if (!ok && b) {
            qw_delete_object(b);
            b = 0;
        }
    }
    qw_global_unlock(dib);
    return b;
}

bool dib_make_bitmap(QwHdc dc, QwGlobal dib, QwGdiObj *bitmap, QwGdiObj *palette, bool to24) {
    QwGdiObj pal = 0, old = 0;
    QwHdc screen = 0;
    if (palette) {
        *palette = 0;
        if (const uint8_t *d = dib ? static_cast<const uint8_t *>(qw_global_lock(dib)) : nullptr) {
            pal = dib_palette(d, qw_global_size(dib));
            qw_global_unlock(dib);
        }
        if (pal) {
            if (!dc) dc = screen = qw_get_dc(0);
            old = qw_select_palette(dc, pal, false);
            qw_realize_palette(dc);
        }
    }
    QwGdiObj b = dib_bitmap(dc, dib, to24, false);
    if (pal) {
        qw_select_palette(dc, old, false);
        if (screen) qw_release_dc(0, screen);
        if (b) *palette = pal;
        else qw_delete_object(pal);
    }
    if (bitmap) *bitmap = b;
    else if (b) qw_delete_object(b);
    return b != 0;
}

bool dib_make_bitmap_mapped(QwHdc dc, QwGlobal dib, QwGdiObj *bitmap, int recolour, bool to24) {
    QwGlobal copy = dib_copy_mapped(dib, recolour);
    bool ok = copy && dib_make_bitmap(dc, copy, bitmap, nullptr, to24);
    if (!ok) *bitmap = 0;
    if (copy) qw_global_free(copy);
    return ok;
}

QwGdiObj dib_blank_bitmap(QwHdc dc, QwGlobal dib) {
    (void)dc;  // qwin's device bitmaps are all 32-bit
    int32_t w, h;
    if (!dib_size(dib, &w, &h)) return 0;
    std::vector<uint32_t> black((size_t)w * h, 0xFF000000u);
    return qw_create_bitmap(w, h, 1, 32, black.data());
}

QwGdiObj dib_invert_alpha_copy(QwHdc dc, QwGlobal dib, QwGdiObj bitmap) {
    int32_t w, h;
    QwBitmap bm{};
    if (!dib_size(dib, &w, &h) || qw_get_object(bitmap, sizeof bm, &bm) != (int32_t)sizeof bm) return 0;
    // The bitmap's alpha complemented, through its 32-bit rows.
    std::vector<uint32_t> px((size_t)bm.bmWidth * bm.bmHeight);
    static QwBitmapInfo info;
    memset(&info, 0, sizeof info);
    info.bmiHeader = {DIB_HEADER, bm.bmWidth, -bm.bmHeight, 1, 32, DIB_BI_RGB, 0, 0, 0, 0, 0};
    QwHdc screen = qw_get_dc(0);
    if (qw_get_di_bits(screen, bitmap, 0, (uint32_t)bm.bmHeight, px.data(), &info, DIB_RGB_COLORS) > 0) {
        for (uint32_t &v : px) v ^= 0xFF000000u;
        qw_set_di_bits(screen, bitmap, 0, (uint32_t)bm.bmHeight, px.data(), &info, DIB_RGB_COLORS);
    }
    qw_release_dc(0, screen);
    // The DIB's pixels with the DC's contents blended over them.
    QwGdiObj out = dib_colour_bitmap(dib);
    if (!out) return 0;
    QwHdc mem = qw_create_compatible_dc(dc);
    QwGdiObj old = mem ? qw_select_object(mem, out) : 0;
    if (old) {
        qw_alpha_blend(mem, 0, 0, w, h, dc, 0, 0, w, h, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
        qw_select_object(mem, old);
    }
    if (mem) qw_delete_dc(mem);
    return out;
}

QwGdiObj dib_colour_bitmap(QwGlobal dib) { return dib_bitmap(0, dib, false, true); }

// ---- Drawing ----

bool dc_blit(QwHdc dst, const QwRect &dr, QwHdc src, const QwRect &sr, bool alpha) {
    int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top, sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    if (alpha && qw_alpha_blend(dst, dr.left, dr.top, dw, dh, src, sr.left, sr.top, sw, sh, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}))
        return true;
    if (dw == sw && dh == sh) return qw_bit_blt(dst, dr.left, dr.top, dw, dh, src, sr.left, sr.top, SRCCOPY);
    return qw_stretch_blt(dst, dr.left, dr.top, dw, dh, src, sr.left, sr.top, sw, sh, SRCCOPY);
}

// The DIB's table, or its pixels when it has none, saved and recoloured in place (mode not 0),
// and put back when the drawing is done.
struct DibRecolour {
    QwGlobal dib;
    std::vector<uint8_t> saved;
    size_t at = 0;
    DibRecolour(QwGlobal d, int mode) : dib(d) {
        DibLayout l;
        uint8_t *p = mode ? const_cast<uint8_t *>(dib_lock_layout(dib, &l)) : nullptr;
        if (!p) return;
        at = l.colours ? l.table : l.pixels;
        size_t n = l.colours ? 4 * (size_t)l.colours : l.image;
        saved.assign(p + at, p + at + n);
        dib_map_syscolors(p, qw_global_size(dib), mode);
        qw_global_unlock(dib);
    }
    ~DibRecolour() {
        if (saved.empty()) return;
        if (uint8_t *p = static_cast<uint8_t *>(qw_global_lock(dib))) {
            memcpy(p + at, saved.data(), saved.size());
            qw_global_unlock(dib);
        }
    }
};

bool dib_draw(QwHdc dc, QwGlobal dib, const QwRect &dst, const QwRect &src, int recolour) {
    DibRecolour mapped(dib, recolour);
    DibLayout l;
    const uint8_t *d = dib_lock_layout(dib, &l);
    if (!d) return false;
    int32_t old_mode = qw_set_stretch_blt_mode(dc, COLORONCOLOR);
    int32_t dw = dst.right - dst.left, dh = dst.bottom - dst.top, sw = src.right - src.left, sh = src.bottom - src.top;
    bool ok = false;
    if (l.bits == 32) {
        // Stretched into a bitmap of the destination's size, then blended from there.
        QwGdiObj whole = 0;
        qw_global_unlock(dib);
        if ((whole = dib_colour_bitmap(dib)) != 0) {
            QwHdc mem = qw_create_compatible_dc(dc), sized = qw_create_compatible_dc(dc);
            QwGdiObj stretched = qw_create_bitmap(dw > 0 ? dw : 1, dh > 0 ? dh : 1, 1, 32, nullptr);
            QwGdiObj o1 = qw_select_object(mem, whole), o2 = stretched ? qw_select_object(sized, stretched) : 0;
            ok = o1 && o2 && qw_stretch_blt(sized, 0, 0, dw, dh, mem, src.left, src.top, sw, sh, SRCCOPY) &&
                 dc_blit(dc, dst, sized, {0, 0, dw, dh}, true);
            if (o1) qw_select_object(mem, o1);
            if (o2) qw_select_object(sized, o2);
            qw_delete_dc(mem);
            qw_delete_dc(sized);
            if (stretched) qw_delete_object(stretched);
            qw_delete_object(whole);
        }
        d = dib_lock_layout(dib, &l);
        if (!d) {
            qw_set_stretch_blt_mode(dc, old_mode);
            return ok;
        }
    }
    if (!ok && l.compression == DIB_BI_RGB && l.bits != 16) {
        static QwBitmapInfo info;
        dib_info(d, l, &info, false);
        // StretchDIBits counts a bottom-up picture's rows from its bottom.
        int32_t sy = l.top_down ? src.top : l.height - src.bottom;
        ok = qw_stretch_di_bits(dc, dst.left, dst.top, dw, dh, src.left, sy, sw, sh, d + l.pixels, &info, DIB_RGB_COLORS,
                                SRCCOPY) > 0;
    }
    qw_global_unlock(dib);
    qw_set_stretch_blt_mode(dc, old_mode);
    return ok;
}

bool dib_draw_transparent(QwHdc dc, QwGlobal dib, const QwRect &dst, const QwRect &src, int recolour,
                          QwColor transparent) {
    if (transparent == CLR_INVALID) return dib_draw(dc, dib, dst, src, recolour);
    int32_t w, h;
    QwGdiObj bitmap = 0;
    if (!dib_size(dib, &w, &h) || !dib_make_bitmap_mapped(dc, dib, &bitmap, recolour, true)) return false;
    bool ok = false;
    if (QwImageList list = qw_image_list_create(w, h, ILC_COLORDDB | ILC_MASK, 1, 0)) {
        if (qw_image_list_add_masked(list, bitmap, transparent) == 0) {
            int32_t saved = qw_save_dc(dc);
            qw_intersect_clip_rect(dc, dst.left, dst.top, dst.right, dst.bottom);
            ok = qw_image_list_draw(list, 0, dc, dst.left - src.left, dst.top - src.top, ILD_NORMAL);
            qw_restore_dc(dc, saved);
        }
        qw_image_list_destroy(list);
    }
    qw_delete_object(bitmap);
    return ok;
}

QwGdiObj dib_pattern_brush(QwGlobal dib, int recolour) {
    DibLayout l;
    QwGlobal copy = recolour ? dib_copy_mapped(dib, recolour) : 0;
    QwGlobal use = copy ? copy : dib;
    const uint8_t *d = dib_lock_layout(use, &l);
    QwGdiObj brush = 0;
    if (d) {
        if (l.width == 8 && l.height == 8 && l.compression == DIB_BI_RGB && dib_u32(d) == DIB_HEADER)
            brush = qw_create_dib_pattern_brush_pt(d, DIB_RGB_COLORS);
        qw_global_unlock(use);
    }
    if (copy) qw_global_free(copy);
    return brush;
}

void icon_size(QwGdiObj icon, int32_t *width, int32_t *height) {
    QwIconInfo info;
    if (qw_get_icon_info(icon, &info)) {
        bool color = info.hbmColor != 0;
        QwBitmap bm{};
        if (color && qw_get_object(info.hbmColor, sizeof bm, &bm) == (int32_t)sizeof bm) {
            *width = bm.bmWidth;
            *height = bm.bmHeight;
        }
        if (info.hbmColor) qw_delete_object(info.hbmColor);
        qw_delete_object(info.hbmMask);
        if (color) return;
    }
    *width = qw_get_system_metrics(SM_CXICON);
    *height = qw_get_system_metrics(SM_CYICON);
}
