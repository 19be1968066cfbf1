// qwin's bitmaps (see bitmap.h). Plan:
// - Every bitmap's pixels live in its surface. A monochrome bitmap holds only black and white
//   there: whatever draws into it is snapped afterwards (gdi_bitmap_snap).
// - A DIB section also owns its bits in its own layout. They are brought into the surface
//   whenever a DC resolves it (gdi_bitmap_pull) and written back after every change
//   (gdi_bitmap_push), so the caller may change either side between calls: each use of such
//   a bitmap costs a pass over its pixels. Depths of 8 bits and fewer are pulled again after
//   a push, so the surface holds only table colours. A 32-bit top-down section has the
//   layout of a surface: its surface lies over its bits and nothing is copied.
// - One pair of row routines converts between every depth (1, 4, 8, 24, 32) and pixel words;
//   they serve DIB sections, GetDIBits, SetDIBits and the bits CreateBitmap is given. Indexed
//   rows write the table's exact colour or else its nearest by squared distance.
#include "host/draw/bitmap.h"

#include <cstdlib>
#include <cstring>

#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"

namespace {

// A row layout: its depth and, for 8 bits and fewer, its colour table; for 16 and 32 bits the
// red, green and blue masks (all 0: 5-5-5 at 16 bits, bytes as they are at 32).
struct BmpLayout {
    int32_t bpp;
    const QwRgbQuad *colors;
    size_t ncolors;
    uint32_t masks[3] = {0, 0, 0};
};

// A channel of v under a mask, scaled to 0-255; and back.
uint32_t bmp_channel_in(uint32_t v, uint32_t mask) {
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t top = mask >> shift;
    return (uint32_t)((uint64_t)((v & mask) >> shift) * 255 / top);
}
uint32_t bmp_channel_out(uint32_t c, uint32_t mask) {
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    uint64_t top = mask >> shift;
    return (uint32_t)(((uint64_t)c * top + 127) / 255) << shift & mask;
}
// The masks a layout reads 16 or 32 bits through (none: 32 bits as they are).
const uint32_t BMP_MASKS_555[3] = {0x7C00, 0x03E0, 0x001F};
const uint32_t *bmp_masks(const BmpLayout &l) {
    if (l.masks[0] | l.masks[1] | l.masks[2]) return l.masks;
    return l.bpp == 16 ? BMP_MASKS_555 : nullptr;
}

const QwRgbQuad BmpMonoTable[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
// The 16 colours of the 4-bit default table, as red, green, blue.
const uint8_t BmpTable16[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                   {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

uint32_t bmp_quad_word(const QwRgbQuad &q) {
    return 0xFF000000u | (uint32_t)q.red << 16 | (uint32_t)q.green << 8 | q.blue;
}

// The fixed colour table of a depth (1: black and white, 4: sixteen colours, 8: a cube of 8
// reds, 8 greens and 4 blues).
std::vector<QwRgbQuad> bmp_default_table(int32_t bpp) {
    std::vector<QwRgbQuad> t;
    if (bpp == 1) t.assign(BmpMonoTable, BmpMonoTable + 2);
    if (bpp == 4)
        for (const uint8_t *c : BmpTable16) t.push_back({c[2], c[1], c[0], 0});
    if (bpp == 8)
        for (uint32_t i = 0; i < 256; i++)
            t.push_back({(uint8_t)((i & 3) * 255 / 3), (uint8_t)((i >> 2 & 7) * 255 / 7), (uint8_t)((i >> 5) * 255 / 7), 0});
    return t;
}

size_t bmp_nearest(const BmpLayout &l, uint32_t p) {
    size_t best = 0;
    int64_t best_d = INT64_MAX;
    for (size_t i = 0; i < l.ncolors; i++) {
        uint32_t q = bmp_quad_word(l.colors[i]);
        int64_t dr = (int64_t)(p >> 16 & 0xFF) - (q >> 16 & 0xFF), dg = (int64_t)(p >> 8 & 0xFF) - (q >> 8 & 0xFF),
                db = (int64_t)(p & 0xFF) - (q & 0xFF);
        int64_t d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best = i;
            best_d = d;
            if (!d) break;
        }
    }
    return best;
}

void bmp_read_row(const BmpLayout &l, const uint8_t *row, int32_t w, uint32_t *out) {
    const uint32_t *m = bmp_masks(l);
    for (int32_t x = 0; x < w; x++) {
        if (l.bpp == 32 && !m) {
            memcpy(out + x, row + 4 * x, 4);
        } else if (l.bpp == 16 || l.bpp == 32) {
            uint32_t v = 0;
            memcpy(&v, row + (size_t)x * (size_t)(l.bpp / 8), (size_t)l.bpp / 8);
            out[x] = 0xFF000000u | bmp_channel_in(v, m[0]) << 16 | bmp_channel_in(v, m[1]) << 8 | bmp_channel_in(v, m[2]);
        } else if (l.bpp == 24) {
            out[x] = 0xFF000000u | (uint32_t)row[3 * x + 2] << 16 | (uint32_t)row[3 * x + 1] << 8 | row[3 * x];
        } else {
            int32_t per = 8 / l.bpp, shift = 8 - l.bpp * (x % per + 1);
            size_t i = (size_t)(row[x / per] >> shift & ((1 << l.bpp) - 1));
            out[x] = i < l.ncolors ? bmp_quad_word(l.colors[i]) : 0xFF000000u;
        }
    }
}

void bmp_write_row(const BmpLayout &l, uint8_t *row, int32_t w, const uint32_t *in) {
    const uint32_t *m = bmp_masks(l);
    if (l.bpp == 32 && !m) {
        memcpy(row, in, (size_t)w * 4);
        return;
    }
    for (int32_t x = 0; x < w; x++) {
        if (l.bpp == 16 || l.bpp == 32) {
            uint32_t p = in[x];
            uint32_t v = bmp_channel_out(p >> 16 & 0xFF, m[0]) | bmp_channel_out(p >> 8 & 0xFF, m[1]) | bmp_channel_out(p & 0xFF, m[2]);
            memcpy(row + (size_t)x * (size_t)(l.bpp / 8), &v, (size_t)l.bpp / 8);
        } else if (l.bpp == 24) {
            row[3 * x] = (uint8_t)in[x];
            row[3 * x + 1] = (uint8_t)(in[x] >> 8);
            row[3 * x + 2] = (uint8_t)(in[x] >> 16);
        } else {
            int32_t per = 8 / l.bpp, shift = 8 - l.bpp * (x % per + 1);
            uint8_t &b = row[x / per];
            if (x % per == 0) b = 0;
            b = (uint8_t)(b | bmp_nearest(l, in[x]) << shift);
        }
    }
}

int32_t bmp_dib_stride(int32_t width, int32_t bpp) { return (int32_t)(((int64_t)width * bpp + 31) / 32 * 4); }
int32_t bmp_ddb_stride(int32_t width, int32_t bpp) { return (int32_t)(((int64_t)width * bpp + 15) / 16 * 2); }
bool bmp_depth_ok(uint32_t bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }
// The depths and compressions GetDIBits and SetDIBits take: those of DIB sections, 16 bits, and
// bit fields at 16 and 32 bits.
bool bmp_rows_ok(const QwBitmapInfoHeader &hd) {
    if (hd.biCompression == BI_BITFIELDS) return hd.biBitCount == 16 || hd.biBitCount == 32;
    return hd.biCompression == BI_RGB && (bmp_depth_ok(hd.biBitCount) || hd.biBitCount == 16);
}
// The masks of a bit-field header (after it, where the table would be), or none.
void bmp_masks_from(const QwBitmapInfo *bi, BmpLayout *l) {
    if (bi->bmiHeader.biCompression != BI_BITFIELDS) return;
    memcpy(l->masks, bi->bmiColors, 12);
}

BmpLayout bmp_layout(const GdiBitmap *b) {
    if (b->colors.empty()) return {b->bpp, b->bpp == 1 ? BmpMonoTable : nullptr, b->bpp == 1 ? 2u : 0u};
    return {b->bpp, b->colors.data(), b->colors.size()};
}

// A new bitmap record with a surface; 0 when either cannot be made.
QwGdiObj bmp_new(int32_t width, int32_t height, int32_t bpp, GdiBitmap **out) {
    QwSurface *s = qw_surface_new(width, height);
    if (!s) return 0;
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_BITMAP, &h);
    if (!o) {
        qw_surface_free(s);
        return 0;
    }
    o->bitmap = new GdiBitmap{s, bpp, 0, {}, nullptr, 0, false, false, {}};
    *out = o->bitmap;
    return h;
}

// Writes rows of layout l (rows given from the top when top_down) into b's surface.
void bmp_rows_in(GdiBitmap *b, const BmpLayout &l, const uint8_t *bits, int32_t stride, int32_t rows, bool top_down,
                 int32_t first_row, int32_t width) {
    QwSurface *s = b->surface;
    std::vector<uint32_t> line((size_t)(width > 0 ? width : 0));
    qw_surface_flush(s);
    for (int32_t k = 0; k < rows; k++) {
        int32_t y = top_down ? first_row + k : first_row - k;
        if (y < 0 || y >= s->height) continue;
        bmp_read_row(l, bits + (size_t)k * (size_t)stride, width, line.data());
        memcpy(qw_surface_row(s, y), line.data(), (size_t)(width < s->width ? width : s->width) * 4);
    }
    qw_surface_dirty(s);
}

GdiBitmap *bmp_get(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind == GDI_BITMAP ? o->bitmap : nullptr;
}

}  // namespace

GdiBitmap::~GdiBitmap() {
    qw_surface_free(surface);
    free(bits);
}

// ---- For the drawing files ----

void gdi_bitmap_pull(GdiBitmap *b) {
    if (!b->bits || b->shared) return;
    int32_t h = b->surface->height;
    bmp_rows_in(b, bmp_layout(b), b->bits, b->stride, h, b->top_down, b->top_down ? 0 : h - 1, b->surface->width);
}

void gdi_bitmap_push(GdiBitmap *b) {
    if (!b->bits || b->shared) return;
    QwSurface *s = b->surface;
    BmpLayout l = bmp_layout(b);
    qw_surface_flush(s);
    for (int32_t y = 0; y < s->height; y++)
        bmp_write_row(l, b->bits + (size_t)(b->top_down ? y : s->height - 1 - y) * (size_t)b->stride, s->width,
                      qw_surface_row(s, y));
    if (b->bpp <= 8) gdi_bitmap_pull(b);
}

void gdi_bitmap_snap(GdiBitmap *b, const QwRect &box) {
    if (b->bpp != 1 || b->bits) return;
    QwRect r = gdi_rect_and(box, {0, 0, b->surface->width, b->surface->height});
    qw_surface_flush(b->surface);
    for (int32_t y = r.top; y < r.bottom; y++) {
        uint32_t *row = qw_surface_row(b->surface, y);
        for (int32_t x = r.left; x < r.right; x++) {
            uint32_t p = row[x];
            row[x] = (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) >= 384 ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    qw_surface_dirty(b->surface);
}

// ---- Bitmaps ----

QwGdiObj qw_create_bitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bpp, const void *bits) {
    if (width < 1 || height < 1 || planes != 1 || (bpp != 1 && bpp != 32)) return 0;
    GdiBitmap *b;
    QwGdiObj h = bmp_new(width, height, (int32_t)bpp, &b);
    if (!h) return 0;
    BmpLayout l = bmp_layout(b);
    if (bits) bmp_rows_in(b, l, static_cast<const uint8_t *>(bits), bmp_ddb_stride(width, (int32_t)bpp), height, true, 0, width);
    else gdi_bitmap_snap(b, {0, 0, width, height});  // monochrome: opaque black
    return h;
}

QwGdiObj qw_create_compatible_bitmap(QwHdc dc, int32_t width, int32_t height) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || width < 0 || height < 0) return 0;
    if (!width || !height) return qw_create_bitmap(1, 1, 1, 1, nullptr);
    GdiBitmap *selected = d->memory ? bmp_get(d->state.bitmap) : nullptr;
    return qw_create_bitmap(width, height, 1, selected && selected->bpp == 1 ? 1 : 32, nullptr);
}

QwGdiObj qw_create_dib_section(QwHdc, const QwBitmapInfo *bi, uint32_t usage, void **bits) {
    if (bits) *bits = nullptr;
    if (!bi || usage != DIB_RGB_COLORS) return 0;
    const QwBitmapInfoHeader &hd = bi->bmiHeader;
    if (hd.biSize < sizeof(QwBitmapInfoHeader) || hd.biWidth < 1 || !hd.biHeight || hd.biHeight == INT32_MIN ||
        hd.biPlanes != 1 || !bmp_depth_ok(hd.biBitCount) || hd.biCompression != BI_RGB)
        return 0;
    int32_t height = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight, bpp = hd.biBitCount;
    int32_t stride = bmp_dib_stride(hd.biWidth, bpp);
    if ((int64_t)hd.biWidth * height > QW_SURFACE_MAX_PIXELS) return 0;
    uint8_t *pixels = static_cast<uint8_t *>(calloc((size_t)stride, (size_t)height));
    if (!pixels) return 0;
    bool shared = bpp == 32 && hd.biHeight < 0;
    GdiBitmap *b;
    QwGdiObj h;
    if (shared) {
        QwSurface *s = qw_surface_over(reinterpret_cast<uint32_t *>(pixels), hd.biWidth, height);
        GdiObject *o = s ? gdi_new_object(GDI_BITMAP, &h) : nullptr;
        if (!o) {
            qw_surface_free(s);
            free(pixels);
            return 0;
        }
        o->bitmap = b = new GdiBitmap{s, 32, 0, {}, nullptr, 0, false, true, {}};
    } else if (!(h = bmp_new(hd.biWidth, height, bpp, &b))) {
        free(pixels);
        return 0;
    }
    b->bits = pixels;
    b->stride = stride;
    b->top_down = hd.biHeight < 0;
    if (bpp <= 8) {
        size_t n = (size_t)1 << bpp;
        if (hd.biClrUsed && hd.biClrUsed < n) n = hd.biClrUsed;
        b->colors.assign(bi->bmiColors, bi->bmiColors + n);
    }
    gdi_bitmap_pull(b);
    if (bits) *bits = b->bits;
    return h;
}

int32_t qw_get_object(QwGdiObj h, int32_t size, void *out) {
    if (GdiObject *o = gdi_objects.get(h); o && o->kind == GDI_FONT) return qw_get_object_font(h, size, out);
    GdiBitmap *b = bmp_get(h);
    if (!b || !out || size < (int32_t)sizeof(QwBitmap)) return 0;
    QwBitmap r{0, b->surface->width, b->surface->height,
               b->bits ? b->stride : bmp_ddb_stride(b->surface->width, b->bpp), 1, (uint16_t)b->bpp, b->bits};
    memcpy(out, &r, sizeof r);
    return (int32_t)sizeof r;
}

// The colour table for rows of bi's depth read from b: the caller's, b's own or the fixed one.
static std::vector<QwRgbQuad> bmp_table_for(const GdiBitmap *b, const QwBitmapInfo *bi, bool callers) {
    int32_t bpp = bi->bmiHeader.biBitCount;
    size_t n = (size_t)1 << bpp;
    if (callers && bi->bmiHeader.biClrUsed)
        return std::vector<QwRgbQuad>(bi->bmiColors, bi->bmiColors + (bi->bmiHeader.biClrUsed < n ? bi->bmiHeader.biClrUsed : n));
    if (!b->colors.empty() && b->bpp == bpp) return b->colors;
    return bmp_default_table(bpp);
}

int32_t qw_get_di_bits(QwHdc dc, QwGdiObj bitmap, uint32_t start, uint32_t lines, void *bits, QwBitmapInfo *bi,
                       uint32_t usage) {
    GdiBitmap *b = bmp_get(bitmap);
    if (!gdi_dcs.get(dc) || !b || !bi || usage != DIB_RGB_COLORS) return 0;
    gdi_bitmap_pull(b);
    QwBitmapInfoHeader &hd = bi->bmiHeader;
    int32_t width = b->surface->width, height = b->surface->height;
    if (!bits && !hd.biBitCount) {
        hd = QwBitmapInfoHeader{sizeof(QwBitmapInfoHeader), width, b->top_down ? -height : height, 1, (uint16_t)b->bpp,
                                BI_RGB, (uint32_t)bmp_dib_stride(width, b->bpp) * (uint32_t)height, 0, 0, 0, 0};
        return height;
    }
    if (!bmp_rows_ok(hd)) return 0;
    int32_t bpp = hd.biBitCount, stride = bmp_dib_stride(width, bpp);
    // A DIB section read at its own depth with its own table gives its bits as they are (the same
    // indices even where its table repeats a colour).
    bool own_bits = bpp <= 8 && !hd.biClrUsed && b->bits && b->bpp == bpp && !b->colors.empty();
    std::vector<QwRgbQuad> table;
    if (bpp <= 8) {
        table = bmp_table_for(b, bi, true);
        memcpy(bi->bmiColors, table.data(), table.size() * sizeof(QwRgbQuad));
        if (!hd.biClrUsed) hd.biClrUsed = (uint32_t)table.size();
    }
    hd.biSizeImage = (uint32_t)stride * (uint32_t)height;
    if (!bits) return height;
    if (start >= (uint32_t)height) return 0;
    if (lines > (uint32_t)height - start) lines = (uint32_t)height - start;
    BmpLayout l{bpp, table.data(), table.size()};
    bmp_masks_from(bi, &l);
    bool top_down = hd.biHeight < 0;
    qw_surface_flush(b->surface);
    for (uint32_t k = 0; k < lines; k++) {
        int32_t scan = (int32_t)(start + k), y = top_down ? scan : height - 1 - scan;
        uint8_t *out = static_cast<uint8_t *>(bits) + (size_t)k * (size_t)stride;
        if (own_bits) {
            memcpy(out, b->bits + (size_t)(b->top_down ? y : height - 1 - y) * (size_t)b->stride, (size_t)stride);
            continue;
        }
        memset(out, 0, (size_t)stride);  // the padding too
        bmp_write_row(l, out, width, qw_surface_row(b->surface, y));
    }
    return (int32_t)lines;
}

int32_t qw_set_di_bits(QwHdc dc, QwGdiObj bitmap, uint32_t start, uint32_t lines, const void *bits,
                       const QwBitmapInfo *bi, uint32_t usage) {
    GdiBitmap *b = bmp_get(bitmap);
    if (!gdi_dcs.get(dc) || !b || !bi || !bits || usage != DIB_RGB_COLORS) return 0;
    const QwBitmapInfoHeader &hd = bi->bmiHeader;
    if (!bmp_rows_ok(hd) || hd.biWidth < 1 || !hd.biHeight || hd.biHeight == INT32_MIN) return 0;
    int32_t rows = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight, bpp = hd.biBitCount;
    if (start >= (uint32_t)rows) return 0;
    if (lines > (uint32_t)rows - start) lines = (uint32_t)rows - start;
    std::vector<QwRgbQuad> table;
    if (bpp <= 8) {
        size_t n = (size_t)1 << bpp;
        if (hd.biClrUsed && hd.biClrUsed < n) n = hd.biClrUsed;
        table.assign(bi->bmiColors, bi->bmiColors + n);
    }
    gdi_bitmap_pull(b);
    bool top_down = hd.biHeight < 0;
    int32_t first = top_down ? (int32_t)start : rows - 1 - (int32_t)start;
    BmpLayout l{bpp, table.data(), table.size()};
    bmp_masks_from(bi, &l);
    bmp_rows_in(b, l, static_cast<const uint8_t *>(bits), bmp_dib_stride(hd.biWidth, bpp), (int32_t)lines, top_down, first,
                hd.biWidth);
    gdi_bitmap_snap(b, {0, 0, b->surface->width, b->surface->height});
    gdi_bitmap_push(b);
    return (int32_t)lines;
}

uint32_t qw_get_system_palette_entries(QwHdc, uint32_t, uint32_t, QwRgbQuad *) { return 0; }

int32_t qw_stretch_di_bits(QwHdc dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                           int32_t sh, const void *bits, const QwBitmapInfo *bi, uint32_t usage, uint32_t rop) {
    if (!gdi_dcs.get(dc) || !bits || !bi) return 0;
    const QwBitmapInfoHeader &hd = bi->bmiHeader;
    int32_t rows = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
    // The picture in colours (its own table's, whatever its depth), then stretched from there.
    QwGdiObj colours = qw_create_bitmap(hd.biWidth, rows > 0 ? rows : 1, 1, 32, nullptr);
    if (!colours) return 0;
    bool ok = qw_set_di_bits(dc, colours, 0, (uint32_t)rows, bits, bi, usage) > 0;
    QwHdc mem = ok ? qw_create_compatible_dc(dc) : 0;
    QwGdiObj old = mem ? qw_select_object(mem, colours) : 0;
    int32_t top = hd.biHeight < 0 ? sy : rows - sy - sh;
    ok = old && qw_stretch_blt(dc, x, y, w, h, mem, sx, top, sw, sh, rop);
    if (old) qw_select_object(mem, old);
    if (mem) qw_delete_dc(mem);
    qw_delete_object(colours);
    return ok ? (sh < 0 ? -sh : sh) : 0;
}
