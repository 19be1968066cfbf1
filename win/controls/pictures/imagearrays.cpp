// Image arrays to and from packed DIBs, icons and device bitmaps (see imagearrays.h):
// bmp_cbits_to_dib, bmp_bits_to_dib, bmp_colour_count, bmp_hint_colours, bmp_mask_to_dib,
// bmp_dib_to_cbits, bmp_dib_to_bits, bmp_pixels_to_bits, bmp_dib_to_cmap, bmp_bitmap_to_dib,
// bmp_bitmap_to_arrays, bmp_pair_result, bmp_is_32bit, bmp_bitmap_from_arrays,
// bmp_icon_from_arrays, bmp_make_icon, bmp_icon_to_arrays.
//
// Plan: arrays to DIBs read the array's items (never allocating in the workspace, so nothing
// moves under them) straight into the new block; DIBs to arrays allocate the matrix first and
// fill it from the locked block. Boolean pictures move as runs of bits, since APL's bit order
// and the DIB's agree (the high bit of a byte first). Device bitmaps and icons go through
// their DIBs (dib.h). Every DIB read is checked by dib_layout first.
#include "controls/pictures/imagearrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "controls/pictures/dib.h"
#include "controls/pictures/picobjects.h"
#include "err.h"
#include "gui/objlife.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/icon.h"
#include "host/draw/image.h"
#include "memory/pockutil.h"
#include "structural/bitstream.h"

static const char IA_SOURCE[] = "bitmaps";
enum ImageArraysLine { IA_L_CBITS = 401, IA_L_NO_BLOCK = 402, IA_L_COUNT = 403, IA_L_BITS = 404, IA_L_MASK = 405,
                       IA_L_MASK_SHAPE = 406 };

static bool ia_numeric_matrix(const Word *a) {
    int t = ws_elem_type(a);
    return ws_kind(a) == BK_SIMPLE && ws_rank(a) == 2 && t >= ET_BOOL && t <= ET_DOUBLE;
}

static const Word *ia_matrix(Word v) {
    const Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    return a && ia_numeric_matrix(a) ? a : nullptr;
}

// Copies n bits from src at bit from to dst at bit to (high bit of each byte first): whole bytes
// when both start on a byte, else 56 bits at a time through the bit windows; the bits of dst
// around them stay.
static void ia_copy_bits(uint8_t *dst, uint64_t to, const uint8_t *src, uint64_t from, uint64_t n) {
    if (!(to & 7) && !(from & 7)) {
        memcpy(dst + to / 8, src + from / 8, n / 8);
        to += n & ~7ull, from += n & ~7ull, n &= 7;
    }
    for (uint64_t done = 0; done < n;) {
        unsigned m = n - done < 56 ? (unsigned)(n - done) : 56;
        bs_put_bits(dst, dst, to + done, bs_bits_at(src, from + done, m), m);
        done += m;
    }
}

// The items of a numeric array as the 32 bits of integers, through one typed reader per
// element type: Booleans and integers sign-extended, doubles truncated with their low 32 bits.
template <class T> static uint32_t ia_u32_of(const void *data, int64_t i) {
    T v = static_cast<const T *>(data)[i];
    if constexpr (std::is_floating_point_v<T>) {
        double d = std::trunc((double)v);
        return std::isfinite(d) ? (uint32_t)(int64_t)std::fmod(d, 18446744073709551616.0) : 0;
    } else {
        return (uint32_t)(int32_t)v;
    }
}
static uint32_t ia_bool_of(const void *data, int64_t i) { return static_cast<const uint8_t *>(data)[i / 8] >> (7 - i % 8) & 1; }
typedef uint32_t (*IaItemReader)(const void *data, int64_t i);
static IaItemReader ia_reader(const Word *a) {
    switch (ws_elem_type(a)) {
    case ET_BOOL: return ia_bool_of;
    case ET_INT8: return ia_u32_of<int8_t>;
    case ET_INT16: return ia_u32_of<int16_t>;
    case ET_INT32: return ia_u32_of<int32_t>;
    default: return ia_u32_of<double>;
    }
}

// Fills rows (bottom-up, rows of row bytes) of a 32-bit picture from a numeric matrix: each value
// made into a pixel by make. One pass, the reader chosen once.
template <class Make> static void ia_fill_32(uint8_t *rows, const Word *a, int32_t height, int32_t width, Make make) {
    const void *data = ws_array_data(const_cast<Word *>(a));
    IaItemReader read = ia_reader(a);
    for (int32_t r = 0; r < height; r++) {
        uint32_t *out = reinterpret_cast<uint32_t *>(rows + (size_t)(height - 1 - r) * width * 4);
        int64_t at = (int64_t)r * width;
        if (ws_elem_type(a) == ET_INT32) {
            const int32_t *in = static_cast<const int32_t *>(data) + at;
            for (int32_t c = 0; c < width; c++) out[c] = make((uint32_t)in[c]);
        } else {
            for (int32_t c = 0; c < width; c++) out[c] = make(read(data, at + c));
        }
    }
}

QwGlobal bmp_cbits_to_dib(Word cbits) {
    const Word *a = ia_matrix(cbits);
    if (!a) err_raise(EN_DOMAIN, 0, 0, IA_SOURCE, IA_L_CBITS);
    int32_t height = (int32_t)a[3], width = (int32_t)a[4];
    uint8_t *d = nullptr;
    QwGlobal block = dib_new(width, height, 32, 0, &d);
    if (!block) err_raise(EN_LIMIT, 0, 0, IA_SOURCE, IA_L_NO_BLOCK);
    // Blue, green, red, then alpha: the complement of the top byte, so plain colours are opaque.
    ia_fill_32(d + DIB_HEADER, a, height, width, [](uint32_t v) { return (v & 0xFFFFFFu) | (~v & 0xFF000000u); });
    qw_global_unlock(block);
    return block;
}

QwGlobal bmp_bits_to_dib(Word bits, Word cmap, uint32_t colours, bool cmap_rows_only) {
    const Word *a = ia_matrix(bits);
    if (!a) err_raise(EN_DOMAIN, 0, 0, IA_SOURCE, IA_L_BITS);
    bool boolean = ws_elem_type(a) == ET_BOOL;
    if (colours == 2 && !boolean) colours = 16;
    int depth = colours == 0 ? 32 : colours == 2 ? 1 : colours == 16 ? 4 : colours == 256 ? 8 : -1;
    if (depth < 0) err_raise(EN_DOMAIN, 0, 0, IA_SOURCE, IA_L_COUNT);
    int32_t height = (int32_t)a[3], width = (int32_t)a[4];
    // The table: the depth's full one, or with cmap_rows_only as many entries as the CMap has rows
    // (biClrUsed says how many).
    const Word *m = ws_is_block(cmap) ? ws_ptr(cmap) : nullptr;
    bool has_cmap = m && ws_kind(m) == BK_SIMPLE && ws_rank(m) == 2 && ws_elem_type(m) >= ET_BOOL && ws_elem_type(m) <= ET_DOUBLE;
    uint32_t entries = cmap_rows_only && has_cmap && m[3] > 0 ? (uint32_t)std::min<Word>(colours, m[3]) : colours;
    uint8_t *d = nullptr;
    QwGlobal block = dib_new(width, height, (uint32_t)depth, entries, &d);
    if (!block) return 0;
    uint8_t *table = d + DIB_HEADER, *rows = table + 4 * (size_t)entries;
    uint32_t row = dib_row_length(width, (uint32_t)depth);
    const uint8_t *bools = boolean ? reinterpret_cast<const uint8_t *>(ws_array_data(const_cast<Word *>(a))) : nullptr;
    for (int32_t r = 0; r < height; r++) {
        uint8_t *out = rows + (size_t)(height - 1 - r) * row;
        if (depth == 1) {
            ia_copy_bits(out, 0, bools, (uint64_t)r * width, (uint64_t)width);
            continue;
        }
        if (depth == 32) continue;  // filled below in one pass
        const void *data = ws_array_data(const_cast<Word *>(a));
        IaItemReader read = ia_reader(a);
        int64_t at = (int64_t)r * width;
        if (depth == 8)
            for (int32_t c = 0; c < width; c++) out[c] = (uint8_t)read(data, at + c);
        else
            for (int32_t c = 0; c < width; c++) out[c / 2] |= (uint8_t)((read(data, at + c) & 15) << (c % 2 ? 0 : 4));
    }
    if (depth == 32) ia_fill_32(rows, a, height, width, [](uint32_t v) { return v; });
    // The colour table: the CMap's rows (entries past them black), else black and white.
    if (has_cmap) {
        uint32_t n = (uint32_t)std::min<Word>(entries, m[3]);
        int64_t cols = m[4];
        for (uint32_t i = 0; i < n; i++)
            for (int k = 0; k < 3 && k < cols; k++)
                table[4 * i + 2 - k] = (uint8_t)pk_item_as_int(m, (int64_t)i * cols + k, 0);
    } else {
        // The screen's palette, when it has one; a true-colour screen has none: black and white.
        QwHdc screen = qw_get_dc(0);
        uint32_t got = qw_get_system_palette_entries(screen, 0, std::min<uint32_t>(entries, 255),
                                                     reinterpret_cast<QwRgbQuad *>(table));
        qw_release_dc(0, screen);
        if (!got && entries > 1) memset(table + 4, 0xFF, 3);
    }
    qw_global_unlock(block);
    return block;
}

uint32_t bmp_hint_colours(uint32_t hint) { return hint <= 1 ? 2 : hint <= 15 ? 16 : hint <= 255 ? 256 : 0; }

uint32_t bmp_colour_count(Word bits, Word cmap) {
    const Word *m = ws_is_block(cmap) ? ws_ptr(cmap) : nullptr;
    if (m && ws_rank(m) >= 1) {
        Word n = m[3];
        if (n > 0xFFFFFFFFll) err_raise(EN_LIMIT, 0, 0, IA_SOURCE, IA_L_COUNT);
        return n <= 2 ? 2 : n <= 16 ? 16 : (uint32_t)n;
    }
    const Word *a = ia_matrix(bits);
    if (!a) return 256;
    uint32_t largest = 0;
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        uint32_t v = (uint32_t)pk_item_as_int(a, (int64_t)i, 0);
        if (v > 15) return 256;
        largest = std::max(largest, v);
    }
    return largest < 2 ? 2 : 16;
}

// The Mask checked against a height × width picture: zeros and ones (DOMAIN ERROR) of that
// shape (LENGTH ERROR); 0 for none.
static const Word *ia_check_mask(Word mask, int32_t height, int32_t width) {
    if (!ws_is_block(mask)) return nullptr;
    const Word *a = ws_ptr(mask);
    if (!ia_numeric_matrix(a)) err_raise(EN_DOMAIN, 0, 0, IA_SOURCE, IA_L_MASK);
    if (ws_elem_type(a) != ET_BOOL)
        for (Word i = 0, n = ws_array_count(a); i < n; i++) {
            double v = pk_item_as_double(a, (int64_t)i, -1);
            if (v != 0 && v != 1) err_raise(EN_DOMAIN, 0, 0, IA_SOURCE, IA_L_MASK);
        }
    if (a[3] != height || a[4] != width) err_raise(EN_LENGTH, 0, 0, IA_SOURCE, IA_L_MASK_SHAPE);
    return a;
}

QwGlobal bmp_mask_to_dib(Word mask, int32_t width, int32_t height) {
    const Word *a = ia_check_mask(mask, height, width);
    if (width < 1 || height < 1) return 0;
    uint32_t row = dib_row_length(width, 1);
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (size_t)row * (size_t)height);
    uint8_t *d = block ? static_cast<uint8_t *>(qw_global_lock(block)) : nullptr;
    if (!d) {
        if (block) qw_global_free(block);
        return 0;
    }
    if (a) {
        bool boolean = ws_elem_type(a) == ET_BOOL;
        const uint8_t *bools = reinterpret_cast<const uint8_t *>(ws_array_data(const_cast<Word *>(a)));
        for (int32_t r = 0; r < height; r++) {
            uint8_t *out = d + (size_t)(height - 1 - r) * row;
            if (boolean) {
                ia_copy_bits(out, 0, bools, (uint64_t)r * width, (uint64_t)width);
                continue;
            }
            for (int32_t c = 0; c < width; c++)
                if (pk_item_as_int(a, (int64_t)r * width + c, 0)) out[c / 8] = (uint8_t)(out[c / 8] | 0x80 >> (c % 8));
        }
    }
    qw_global_unlock(block);
    return block;
}

// ---- DIBs to arrays ----

// Runs body with the DIB locked and its layout read (false when it is no usable DIB); the
// block is unlocked again whether body returns or raises an APL error (raised again here).
template <class Body> static bool ia_with_dib(QwGlobal dib, Body body) {
    const uint8_t *d = dib ? static_cast<const uint8_t *>(qw_global_lock(dib)) : nullptr;
    DibLayout l{};
    if (!d || !dib_layout(d, qw_global_size(dib), &l)) {
        if (d) qw_global_unlock(dib);
        return false;
    }
    uint32_t en = err_guarded([&] { body(d, l); });
    qw_global_unlock(dib);
    if (en) err_raise(en, 0, 0, IA_SOURCE, IA_L_BITS);
    return true;
}

// CBits of an uncompressed 24 or 32-bit DIB without bit fields straight from its rows into a new
// matrix; 0 for any other (bmp_dib_to_cbits then reads through image_dib_pixels).
static Word ia_direct_cbits(QwGlobal dib) {
    Word result = 0;
    ia_with_dib(dib, [&](const uint8_t *d, const DibLayout &l) {
        if (l.compression != DIB_BI_RGB || (l.bits != 24 && l.bits != 32)) return;
        bool alpha = false;
        if (l.bits == 32)
            for (int32_t y = 0; y < l.height && !alpha; y++) {
                const uint8_t *row = d + l.pixels + (size_t)y * l.row;
                for (int32_t x = 0; x < l.width && !alpha; x++) alpha = row[4 * x + 3] != 0;
            }
        Word *m = pk_alloc_matrix(l.bits == 32 ? ET_DOUBLE : ET_INT32, (Word)l.height, (Word)l.width);
        for (int32_t r = 0; r < l.height; r++) {
            const uint8_t *row = d + l.pixels + (size_t)(l.top_down ? r : l.height - 1 - r) * l.row;
            if (l.bits == 24) {
                int32_t *out = reinterpret_cast<int32_t *>(ws_array_data(m)) + (size_t)r * l.width;
                for (int32_t x = 0; x < l.width; x++) out[x] = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
                continue;
            }
            double *out = reinterpret_cast<double *>(ws_array_data(m)) + (size_t)r * l.width;
            const uint32_t *in = reinterpret_cast<const uint32_t *>(row);
            for (int32_t x = 0; x < l.width; x++) {
                uint32_t v = in[x];
                out[x] = (double)(v & 0xFFFFFFu) + (alpha ? (double)(255 - (v >> 24)) * 16777216.0 : 0.0);
            }
        }
        result = ws_word(m);
    });
    return result;
}

Word bmp_dib_to_cbits(QwGlobal dib) {
    if (Word direct = ia_direct_cbits(dib)) return direct;
    const uint8_t *d = dib ? static_cast<const uint8_t *>(qw_global_lock(dib)) : nullptr;
    ImagePixels p{};
    bool read = d && image_dib_pixels(d, qw_global_size(dib), &p);
    uint32_t bits = read ? d[14] : 0;
    if (d) qw_global_unlock(dib);
    if (!read) return 0;
    Word *m = nullptr;
    uint32_t en = err_guarded([&] { m = pk_alloc_matrix(bits == 32 ? ET_DOUBLE : ET_INT32, (Word)p.height, (Word)p.width); });
    if (en) {
        free(p.argb);
        err_raise(en, 0, 0, IA_SOURCE, IA_L_CBITS);
    }
    size_t n = (size_t)p.width * p.height;
    if (bits == 32) {
        double *out = reinterpret_cast<double *>(ws_array_data(m));
        for (size_t i = 0; i < n; i++) {
            uint32_t v = p.argb[i];
            out[i] = (double)(v & 0xFFFFFFu) + (p.has_alpha ? (double)(255 - (v >> 24)) * 16777216.0 : 0.0);
        }
    } else {
        int32_t *out = reinterpret_cast<int32_t *>(ws_array_data(m));
        for (size_t i = 0; i < n; i++) out[i] = (int32_t)(p.argb[i] & 0xFFFFFFu);
    }
    free(p.argb);
    return ws_word(m);
}

// The Bits of DIB rows (bottom row first unless top_down).
static Word ia_rows_to_bits(int32_t width, int32_t height, uint32_t bits, const uint8_t *rows, bool top_down) {
    if (bits != 1 && bits != 4 && bits != 8) return 0;
    int type = bits == 1 ? ET_BOOL : bits == 4 ? ET_INT8 : ET_INT16;
    Word *m = pk_alloc_matrix(type, (Word)height, (Word)width);
    uint32_t row = dib_row_length(width, bits);
    for (int32_t r = 0; r < height; r++) {
        const uint8_t *src = rows + (size_t)(top_down ? r : height - 1 - r) * row;
        if (bits == 1) {
            ia_copy_bits(reinterpret_cast<uint8_t *>(ws_array_data(m)), (uint64_t)r * width, src, 0, (uint64_t)width);
        } else if (bits == 4) {
            int8_t *out = reinterpret_cast<int8_t *>(ws_array_data(m)) + (size_t)r * width;
            for (int32_t c = 0; c < width; c++) out[c] = (int8_t)(c % 2 ? src[c / 2] & 15 : src[c / 2] >> 4);
        } else {
            int16_t *out = reinterpret_cast<int16_t *>(ws_array_data(m)) + (size_t)r * width;
            for (int32_t c = 0; c < width; c++) out[c] = src[c];
        }
    }
    return ws_word(m);
}

Word bmp_pixels_to_bits(int32_t width, int32_t height, uint32_t bits, const uint8_t *rows) {
    return ia_rows_to_bits(width, height, bits, rows, false);
}

// The CMap of n table entries.
static Word ia_table_to_cmap(const uint8_t *table, uint32_t n) {
    Word *m = pk_alloc_matrix(ET_INT16, (Word)n, 3);
    int16_t *out = reinterpret_cast<int16_t *>(ws_array_data(m));
    for (uint32_t i = 0; i < n; i++)
        for (int k = 0; k < 3; k++) out[3 * i + k] = table[4 * i + 2 - k];
    return ws_word(m);
}

Word bmp_dib_to_cmap(QwGlobal dib) {
    Word cmap = 0;
    ia_with_dib(dib, [&](const uint8_t *d, const DibLayout &l) { cmap = ia_table_to_cmap(d + l.table, l.colours); });
    return cmap ? cmap : ia_table_to_cmap(nullptr, 0);
}

uint32_t bmp_dib_to_bits(QwGlobal dib, Word *bits, Word *cmap) {
    *bits = 0;
    if (cmap) *cmap = 0;
    uint32_t count = 0;
    LocalRoot hold;
    roots_link(&hold, 0);
    ia_with_dib(dib, [&](const uint8_t *d, const DibLayout &l) {
        count = l.bits < 2 ? 2 : l.bits == 2 ? 4 : l.bits == 4 ? 16 : l.bits == 8 ? 256 : 0;
        if (!count || l.compression != DIB_BI_RGB) return;
        hold.value = ia_rows_to_bits(l.width, l.height, l.bits, d + l.pixels, l.top_down);
        if (cmap) *cmap = ia_table_to_cmap(d + l.table, l.colours);
    });
    *bits = hold.value;
    roots_unlink(&hold);
    return count;
}

QwGlobal bmp_bitmap_to_dib(QwGdiObj bitmap) { return bitmap ? dib_from_hbitmap(0, bitmap) : 0; }

bool bmp_is_32bit(QwGlobal dib) { return dib_bit_count(dib) == 32; }

bool bmp_bitmap_to_arrays(QwGdiObj bitmap, bool want_cmap, bool want_cbits, Word *first, Word *second) {
    *first = 0;
    if (second) *second = 0;
    if (!bitmap) return false;
    QwGlobal dib = bmp_bitmap_to_dib(bitmap);
    if (!dib) return true;
    uint32_t en = err_guarded([&] {
        if (want_cbits) {
            *first = bmp_dib_to_cbits(dib);
            return;
        }
        if (dib_bit_count(dib) > 8) {
            QwGlobal reduced = dib_to_8bit(dib);
            qw_global_free(dib);
            dib = reduced;
        }
        if (dib) bmp_dib_to_bits(dib, first, want_cmap ? second : nullptr);
    });
    if (dib) qw_global_free(dib);
    if (en) err_raise(en, 0, 0, IA_SOURCE, IA_L_BITS);
    return true;
}

Word bmp_pair_result(Word bits, Word cmap) {
    if (!bits || !cmap) return bits ? bits : cmap;
    LocalRoot b, c;
    roots_link(&b, bits);
    roots_link(&c, cmap);
    Word *v = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(v)[0] = b.value;
    ws_array_data(v)[1] = c.value;
    roots_unlink(&c);
    roots_unlink(&b);
    return ws_word(v);
}

// ---- The objects' arrays ----

ImageLoadResult bmp_bitmap_from_arrays(Word index) {
    ImageLoadResult out{};
    Word cbits = gui_held_value(index, PIC_S_CBITS), bits = gui_held_value(index, PIC_S_BITS);
    if (ws_is_block(cbits)) out.handle = bmp_cbits_to_dib(cbits);
    else if (ia_matrix(bits))
        out.handle = bmp_bits_to_dib(bits, gui_held_value(index, PIC_S_CMAP), bmp_hint_colours(pic_colour_hint(index)), true);
    return out;
}

ImageLoadResult bmp_icon_from_arrays(Word index) {
    ImageLoadResult out{};
    Word cbits = gui_held_value(index, PIC_S_CBITS), bits = gui_held_value(index, PIC_S_BITS);
    Word cmap = gui_held_value(index, PIC_S_CMAP), mask = gui_held_value(index, PIC_S_MASK);
    const Word *picture = ia_matrix(cbits) ? ia_matrix(cbits) : ia_matrix(bits);
    if (!picture || picture[3] < 1 || picture[4] < 1) return out;
    int32_t height = (int32_t)picture[3], width = (int32_t)picture[4];
    if (picture[3] > 2147483647 || picture[4] > 2147483647) err_raise(EN_LIMIT, 0, 0, IA_SOURCE, IA_L_COUNT);
    ia_check_mask(mask, height, width);  // refused before anything is made
    QwGlobal colour = ia_matrix(cbits) ? bmp_bits_to_dib(cbits, 0, 0) : bmp_bits_to_dib(bits, cmap, bmp_colour_count(bits, cmap));
    QwGlobal rows = colour ? bmp_mask_to_dib(mask, width, height) : 0;
    if (!rows) {
        if (colour) qw_global_free(colour);
        return out;
    }
    bool is_icon = gui_object_class(index) == GC_ICON;
    int32_t hx = 16, hy = 16;
    if (!is_icon) pic_hot_spot(index, &hx, &hy);
    return bmp_make_icon(colour, rows, hx, hy, is_icon);
}

ImageLoadResult bmp_make_icon(QwGlobal colour, QwGlobal mask, int32_t hot_x, int32_t hot_y, bool is_icon) {
    ImageLoadResult out{};
    const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(colour));
    const uint8_t *m = static_cast<const uint8_t *>(qw_global_lock(mask));
    DibLayout l{};
    if (d && m && dib_layout(d, qw_global_size(colour), &l) && l.compression == DIB_BI_RGB &&
        qw_global_size(mask) >= (size_t)dib_row_length(l.width, 1) * l.height) {
        static QwBitmapInfo info;  // the largest table, off the stack
        memset(&info, 0, sizeof info);
        memcpy(&info.bmiHeader, d, DIB_HEADER);
        info.bmiHeader.biSize = DIB_HEADER;
        memcpy(info.bmiColors, d + l.table, 4 * (size_t)l.colours);
        QwHdc screen = qw_get_dc(0);
        // A palette picture keeps its depth and table (a DIB section), so that its Bits and CMap
        // come back as they were; a deeper one becomes 32 bits.
        void *section_bits = nullptr;
        QwGdiObj cb = l.bits <= 8 ? qw_create_dib_section(screen, &info, DIB_RGB_COLORS, &section_bits)
                                  : qw_create_bitmap(l.width, l.height, 1, 32, nullptr);
        QwGdiObj mb = qw_create_bitmap(l.width, l.height, 1, 1, nullptr);
        bool ok = cb && mb && qw_set_di_bits(screen, cb, 0, (uint32_t)l.height, d + l.pixels, &info, DIB_RGB_COLORS) > 0;
        // The mask rows through the same header at 1 bit, black and white.
        info.bmiHeader.biBitCount = 1;
        info.bmiHeader.biClrUsed = 2;
        info.bmiHeader.biSizeImage = 0;
        info.bmiColors[0] = {0, 0, 0, 0};
        info.bmiColors[1] = {255, 255, 255, 0};
        ok = ok && qw_set_di_bits(screen, mb, 0, (uint32_t)l.height, m, &info, DIB_RGB_COLORS) > 0;
        qw_release_dc(0, screen);
        if (ok) {
            QwIconInfo ii{is_icon, (uint32_t)hot_x, (uint32_t)hot_y, mb, cb};
            out.handle = qw_create_icon_indirect(&ii);
            out.hot_x = hot_x, out.hot_y = hot_y;
        }
        if (cb) qw_delete_object(cb);
        if (mb) qw_delete_object(mb);
    }
    if (d) qw_global_unlock(colour);
    if (m) qw_global_unlock(mask);
    qw_global_free(colour);
    qw_global_free(mask);
    return out;
}

// A monochrome icon's mask (twice the height) as two bitmaps: its top half the mask, its
// bottom half the picture.
static bool ia_split_mono(QwGdiObj both, QwGdiObj *mask, QwGdiObj *picture) {
    QwBitmap bm{};
    *mask = *picture = 0;
    if (qw_get_object(both, sizeof bm, &bm) != (int32_t)sizeof bm || bm.bmHeight < 2) return false;
    int32_t w = bm.bmWidth, h = bm.bmHeight / 2;
    QwHdc src = qw_create_compatible_dc(0), dst = qw_create_compatible_dc(0);
    QwGdiObj old_src = qw_select_object(src, both);
    bool ok = old_src != 0;
    for (int half = 0; half < 2 && ok; half++) {
        QwGdiObj b = qw_create_bitmap(w, h, 1, 1, nullptr);
        QwGdiObj old = b ? qw_select_object(dst, b) : 0;
        ok = old && qw_bit_blt(dst, 0, 0, w, h, src, 0, half * h, SRCCOPY);
        if (old) qw_select_object(dst, old);
        (half ? *picture : *mask) = b;
    }
    if (old_src) qw_select_object(src, old_src);
    qw_delete_dc(src);
    qw_delete_dc(dst);
    if (!ok) {
        if (*mask) qw_delete_object(*mask);
        if (*picture) qw_delete_object(*picture);
        *mask = *picture = 0;
    }
    return ok;
}

void bmp_icon_to_arrays(Word index, bool want_cbits) {
    QwIconInfo info{};
    if (!qw_get_icon_info((QwGdiObj)pic_image(index), &info)) return;
    QwGdiObj mask = info.hbmMask, picture = info.hbmColor;
    if (!picture) {
        QwGdiObj both = mask;
        ia_split_mono(both, &mask, &picture);
        qw_delete_object(both);
    }
    LocalRoot first, second, mask_bits;
    roots_link(&first, 0);
    roots_link(&second, 0);
    roots_link(&mask_bits, 0);
    uint32_t en = err_guarded([&] {
        bmp_bitmap_to_arrays(picture, true, want_cbits, &first.value, &second.value);
        QwGlobal dib = bmp_bitmap_to_dib(mask);
        if (dib) {
            uint32_t inner = err_guarded([&] { bmp_dib_to_bits(dib, &mask_bits.value, nullptr); });
            qw_global_free(dib);
            if (inner) err_raise(inner, 0, 0, IA_SOURCE, IA_L_MASK);
        }
    });
    if (picture) qw_delete_object(picture);
    if (mask) qw_delete_object(mask);
    if (!en) {
        if (want_cbits) {
            gui_held_set(index, PIC_S_CBITS, first.value);
        } else {
            gui_held_set(index, PIC_S_BITS, first.value);
            gui_held_set(index, PIC_S_CMAP, second.value);
        }
        gui_held_set(index, PIC_S_MASK, mask_bits.value);
        first.value = second.value = mask_bits.value = 0;
    }
    slot_release(&first.value);
    slot_release(&second.value);
    slot_release(&mask_bits.value);
    roots_unlink(&mask_bits);
    roots_unlink(&second);
    roots_unlink(&first);
    if (en) err_raise(en, 0, 0, IA_SOURCE, IA_L_BITS);
}
