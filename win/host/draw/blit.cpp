// qwin's block transfers (see blit.h). Plan:
// - Every raster operation goes through one evaluator. Its truth table splits into four
//   masks per pattern word: with the pattern fixed for a span, each target word is
//   (s&d&K3) | (s&~d&K2) | (~s&d&K1) | (~s&~d&K0), branch-free, so the loop vectorises.
//   The 16 binary modes are the same tables with the source ignored.
// - A transfer maps both rectangles to surface coordinates (signed extents: a negative one
//   mirrors), works out the target area (its rectangle within the clip's box) and then takes
//   one of two paths:
//   * direct: a ternary operation or a blend at 1:1 scale, both extents positive, no
//     colour/monochrome conversion, two different surfaces. Rows of the source are used
//     where they lie; SRCCOPY is a memcpy per row and clip rectangle, other operations and
//     blends run as span kernels (an AVX2 form where the processor has it).
//   * prepared: the source pixels the area needs are first gathered into a buffer (scaled by
//     nearest pixel, mirrored, shrink-combined by the stretch mode, converted between colour
//     and monochrome), with a mark for those that fall outside the source surface; the
//     operation, AlphaBlend's blend or TransparentBlt's key test then runs on the buffer.
//     Gathering first also makes a transfer within one surface safe when the rectangles
//     overlap.
// - The target's surface then changes under its clip rectangles and one image record goes on
//   its display list (gdi_target_changed).
#include "host/draw/blit.h"

#include <cstring>

#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "kernels/cpuid.h"

namespace {

// A rectangle mapped to surface coordinates: the corner that (x, y) maps to, and signed
// extents.
struct BlitRect {
    int32_t x, y, w, h;
};

BlitRect blit_map(const GdiDc *d, int32_t x, int32_t y, int32_t w, int32_t h) {
    int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
    QwRect r = gdi_map_rect(d, {x, y, (int32_t)(x1 > INT32_MAX ? INT32_MAX : x1 < INT32_MIN ? INT32_MIN : x1),
                                (int32_t)(y1 > INT32_MAX ? INT32_MAX : y1 < INT32_MIN ? INT32_MIN : y1)});
    return {r.left + d->origin.x, r.top + d->origin.y, r.right - r.left, r.bottom - r.top};
}

QwRect blit_box(const BlitRect &b) {
    return {b.w < 0 ? b.x + b.w : b.x, b.h < 0 ? b.y + b.h : b.y, b.w < 0 ? b.x : b.x + b.w, b.h < 0 ? b.y : b.y + b.h};
}

int32_t blit_abs(int32_t v) { return v < 0 ? -v : v; }

enum BlitKind : uint8_t { BLIT_ROP, BLIT_ALPHA, BLIT_KEY, BLIT_ICON };

struct BlitJob {
    BlitKind kind;
    uint8_t table;
    uint32_t rop;
    QwBlendFunction blend;
    QwColor key;
    const QwIconBlit *icon = nullptr;  // BLIT_ICON: the mask and how to draw
};



// The source index range [*j0, *j1) that target index i (counted from the mapped corner)
// covers when n target pixels show m source pixels; combine: the whole block, else its
// first pixel.
void blit_span(int64_t i, int32_t n, int32_t m, bool combine, int32_t *j0, int32_t *j1) {
    *j0 = (int32_t)(i * m / n);
    int32_t end = combine ? (int32_t)((i + 1) * m / n) : *j0 + 1;
    *j1 = end > *j0 ? end : *j0 + 1;
}

// The surface coordinate of index j from a mapped corner at c with signed extent e.
int32_t blit_at(int32_t c, int32_t e, int32_t j) { return e > 0 ? c + j : c - 1 - j; }

// Narrows [*j0, *j1) to the indices whose coordinate lies within [0, size).
void blit_within(int32_t c, int32_t e, int32_t size, int32_t *j0, int32_t *j1) {
    int32_t lo = e > 0 ? -c : c - size, hi = e > 0 ? size - c : c;
    if (*j0 < lo) *j0 = lo;
    if (*j1 > hi) *j1 = hi;
}

inline uint32_t blit_channel(uint32_t p, int shift) { return p >> shift & 0xFF; }
// x / 255 for x below 65535, in shifts (so that it vectorises).
inline uint32_t blit_div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// One icon pixel: the colour s over d under the mask word m (see icon.h).
inline uint32_t blit_icon_pixel(uint32_t s, uint32_t m, uint32_t d, const QwIconBlit &ib) {
    bool image = ib.flags & 2, mask = ib.flags & 1;
    if (image && ib.alpha) {
        uint32_t a = s >> 24, out = 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8)
            out |= blit_div255(blit_channel(s, sh) * a + blit_channel(d, sh) * (255 - a) + 127) << sh;
        return out;
    }
    if (image && mask) return ((d & m) ^ s) | 0xFF000000u;
    return (image ? s : m) | 0xFF000000u;
}

// One blended pixel (see qw_alpha_blend); a: the constant alpha.
inline uint32_t blit_alpha(uint32_t s, uint32_t d, uint32_t a, bool per_pixel) {
    uint32_t out = 0;
    if (per_pixel) {
        uint32_t sa = blit_div255(blit_channel(s, 24) * a + 127);
        for (int sh = 0; sh < 32; sh += 8) {
            uint32_t v = blit_div255(blit_channel(s, sh) * a + 127) + blit_div255(blit_channel(d, sh) * (255 - sa) + 127);
            out |= (v > 255 ? 255 : v) << sh;
        }
        return out;
    }
    for (int sh = 0; sh < 24; sh += 8) out |= blit_div255(blit_channel(s, sh) * a + blit_channel(d, sh) * (255 - a) + 127) << sh;
    return out | (d & 0xFF000000u);
}

// Spans go in steps of a fixed count of pixels, which the compiler turns into vector lanes
// (8 under AVX2), then one by one; target and source never overlap.
const size_t BLIT_LANES = 8;

inline void blit_alpha_body(uint32_t *__restrict d, const uint32_t *__restrict s, size_t n, uint32_t a, bool per_pixel) {
    size_t i = 0;
    if (per_pixel) {
        for (; i + BLIT_LANES <= n; i += BLIT_LANES)
            for (size_t k = 0; k < BLIT_LANES; k++) d[i + k] = blit_alpha(s[i + k], d[i + k], a, true);
    } else {
        for (; i + BLIT_LANES <= n; i += BLIT_LANES)
            for (size_t k = 0; k < BLIT_LANES; k++) d[i + k] = blit_alpha(s[i + k], d[i + k], a, false);
    }
    for (; i < n; i++) d[i] = blit_alpha(s[i], d[i], a, per_pixel);
}

__attribute__((target("avx2"))) void blit_alpha_avx2(uint32_t *d, const uint32_t *s, size_t n, uint32_t a, bool per_pixel) {
    blit_alpha_body(d, s, n, a, per_pixel);
}

void blit_alpha_span(uint32_t *d, const uint32_t *s, size_t n, const QwBlendFunction &bf) {
    bool per_pixel = bf.AlphaFormat & AC_SRC_ALPHA;
    if (cpu_avx2()) blit_alpha_avx2(d, s, n, bf.SourceConstantAlpha, per_pixel);
    else blit_alpha_body(d, s, n, bf.SourceConstantAlpha, per_pixel);
}

// One pixel of the evaluator with its four minterm masks worked out (see qw_rop_span).
inline uint32_t blit_rop(uint32_t sv, uint32_t dv, uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3) {
    return (sv & dv & k3) | (sv & ~dv & k2) | (~sv & dv & k1) | (~(sv | dv) & k0) | 0xFF000000u;
}

inline void blit_rop_body(uint32_t *__restrict d, const uint32_t *__restrict s, size_t n, uint32_t k0, uint32_t k1,
                          uint32_t k2, uint32_t k3) {
    size_t i = 0;
    if (!s) {
        // No source: the S = 0 half of the table.
        for (; i + BLIT_LANES <= n; i += BLIT_LANES)
            for (size_t k = 0; k < BLIT_LANES; k++) d[i + k] = blit_rop(0, d[i + k], k0, k1, k2, k3);
        for (; i < n; i++) d[i] = blit_rop(0, d[i], k0, k1, k2, k3);
        return;
    }
    for (; i + BLIT_LANES <= n; i += BLIT_LANES)
        for (size_t k = 0; k < BLIT_LANES; k++) d[i + k] = blit_rop(s[i + k], d[i + k], k0, k1, k2, k3);
    for (; i < n; i++) d[i] = blit_rop(s[i], d[i], k0, k1, k2, k3);
}

__attribute__((target("avx2"))) void blit_rop_avx2(uint32_t *d, const uint32_t *s, size_t n, uint32_t k0, uint32_t k1,
                                                   uint32_t k2, uint32_t k3) {
    blit_rop_body(d, s, n, k0, k1, k2, k3);
}

bool blit_mono(const GdiTarget &t) { return t.bitmap && t.bitmap->bitmap->bpp == 1; }

// A pattern word as a monochrome target takes it: black or white.
uint32_t blit_snap(const GdiTarget &t, uint32_t p) {
    if (blit_mono(t)) p = (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) >= 384 ? 0xFFFFFFFFu : 0xFF000000u;
    return p;
}

// The pattern word of a DC's solid brush (0: the white stock brush), snapped for a monochrome
// target.
uint32_t blit_pattern(const GdiTarget &t) {
    QwColor c = t.dc->state.brush ? gdi_brush_color(t.dc->state.brush) : QW_RGB(255, 255, 255);
    if (c == CLR_INVALID) c = QW_RGB(255, 255, 255);
    return blit_snap(t, qw_color_word(c));
}

// A span of the operation from surface pixel (x, y): under one pattern word p, or, with a hatch
// or DIB pattern brush pat, under the brush's word at each pixel (a hatch's gaps left alone in
// TRANSPARENT mode).
void blit_rop_row(const GdiTarget &t, const GdiObject *pat, uint8_t table, uint32_t *d, const uint32_t *s, uint32_t p,
                  size_t n, int32_t x, int32_t y) {
    if (!pat) {
        qw_rop_span(table, d, s, p, n);
        return;
    }
    for (size_t i = 0; i < n; i++)
        if (uint32_t word; gdi_pattern_word(t, pat, x + (int32_t)i, y, &word))
            qw_rop_span(table, d + i, s ? s + i : nullptr, blit_snap(t, word), 1);
}

// The transfer itself (see the plan); answers false, changing nothing, for a failed one.
bool blit_run(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy, int32_t sw,
              int32_t sh, const BlitJob &job) {
    GdiTarget dt, st{};
    if (!gdi_target(dst, &dt)) return false;
    bool use_src = job.kind != BLIT_ROP || qw_rop_uses_source(job.table);
    if (use_src && !gdi_target(src, &st)) return false;
    if (job.kind != BLIT_ROP && (w < 0 || h < 0 || sw < 0 || sh < 0)) return false;
    if (job.kind == BLIT_ALPHA && job.blend.BlendOp != AC_SRC_OVER) return false;
    BlitRect D = blit_map(dt.dc, x, y, w, h), S{0, 0, D.w, D.h};
    QwRect sbox{0, 0, 0, 0};
    if (use_src) {
        // Every count is checked before a pixel changes: a failed blend leaves all as it was.
        S = blit_map(st.dc, sx, sy, sw, sh);
        sbox = blit_box(S);
        if (job.kind == BLIT_ALPHA && (sbox.left < 0 || sbox.top < 0 || sbox.right > st.surface->width ||
                                       sbox.bottom > st.surface->height))
            return false;
    }
    if (!D.w || !D.h || !S.w || !S.h) return true;
    QwRect dbox = blit_box(D), cbox = gdi_rgn_box(dt.clip), area = gdi_rect_and(dbox, cbox);
    int32_t n_x = blit_abs(D.w), n_y = blit_abs(D.h), m_x = blit_abs(S.w), m_y = blit_abs(S.h);
    bool src_mono = use_src && blit_mono(st), dst_mono = blit_mono(dt);
    bool convert = job.kind == BLIT_ROP && use_src && src_mono != dst_mono;
    uint32_t p = blit_pattern(dt);
    const GdiObject *pat = job.kind == BLIT_ROP && qw_rop_uses_pattern(job.table) ? gdi_pattern_brush(dt.dc) : nullptr;
    QwSurface *ds = dt.surface;
    qw_surface_flush(ds);
    if (use_src) qw_surface_flush(st.surface);
    bool copy = job.kind == BLIT_ROP && job.table == 0xCC;
    if (!gdi_rect_empty(area) && job.kind != BLIT_KEY && job.kind != BLIT_ICON && !convert && n_x == m_x && n_y == m_y && D.w > 0 && D.h > 0 &&
        S.w > 0 && S.h > 0 && (!use_src || st.surface != ds)) {
        // Direct: the target area whose source lies inside the source surface.
        QwRect a = area;
        if (use_src) {
            a = gdi_rect_and(a, {D.x - S.x, D.y - S.y, D.x - S.x + st.surface->width, D.y - S.y + st.surface->height});
        }
        for (const QwRect &c : dt.clip.rects) {
            QwRect r = gdi_rect_and(c, a);
            size_t n = (size_t)(r.right - r.left);
            for (int32_t yy = r.top; yy < r.bottom; yy++) {
                uint32_t *drow = qw_surface_row(ds, yy) + r.left;
                const uint32_t *srow = use_src ? qw_surface_row(st.surface, yy - D.y + S.y) + (r.left - D.x + S.x) : nullptr;
                if (job.kind == BLIT_ALPHA) blit_alpha_span(drow, srow, n, job.blend);
                else if (copy) memcpy(drow, srow, n * 4);
                else blit_rop_row(dt, pat, job.table, drow, srow, p, n, r.left, yy);
            }
        }
    } else if (!gdi_rect_empty(area)) {
        // Prepared: the source words of every area pixel, ok where the source had one.
        int32_t aw = area.right - area.left, ah = area.bottom - area.top;
        std::vector<uint32_t> buf((size_t)aw * (size_t)ah);
        std::vector<uint8_t> ok((size_t)aw * (size_t)ah, 1);
        // An icon's mask words, read where its colour is (white outside the mask).
        std::vector<uint32_t> mbuf(job.kind == BLIT_ICON ? (size_t)aw * (size_t)ah : 0, 0xFFFFFFFFu);
        int32_t mode = dt.dc->state.stretch_mode;
        bool combine = job.kind == BLIT_ROP && (mode == BLACKONWHITE || mode == WHITEONBLACK);
        uint32_t fg = qw_color_word(dt.dc->state.text), bg = qw_color_word(dt.dc->state.bk);
        uint32_t src_bk = use_src ? qw_color_word(st.dc->state.bk) & 0xFFFFFF : 0;
        if (use_src) {
            for (int32_t yy = 0; yy < ah; yy++) {
                int32_t Y = area.top + yy, iy = D.h > 0 ? Y - D.y : D.y - 1 - Y, y0, y1;
                blit_span(iy, n_y, m_y, combine, &y0, &y1);
                blit_within(S.y, S.h, st.surface->height, &y0, &y1);
                for (int32_t xx = 0; xx < aw; xx++) {
                    int32_t X = area.left + xx, ix = D.w > 0 ? X - D.x : D.x - 1 - X, x0, x1;
                    blit_span(ix, n_x, m_x, combine, &x0, &x1);
                    blit_within(S.x, S.w, st.surface->width, &x0, &x1);
                    uint32_t v = mode == WHITEONBLACK ? 0 : 0xFFFFFFFFu;
                    bool any = false;
                    int32_t last_x = -1, last_y = -1;
                    for (int32_t j = y0; j < y1; j++) {
                        const uint32_t *srow = qw_surface_row(st.surface, last_y = blit_at(S.y, S.h, j));
                        for (int32_t k = x0; k < x1; k++) {
                            int32_t sx2 = last_x = blit_at(S.x, S.w, k);
                            v = !combine ? srow[sx2] : mode == WHITEONBLACK ? v | srow[sx2] : v & srow[sx2];
                            any = true;
                        }
                    }
                    size_t at = (size_t)yy * (size_t)aw + (size_t)xx;
                    if (job.kind == BLIT_ICON && any) {
                        const QwSurface *ms = job.icon->mask;
                        int32_t my = last_y + job.icon->mask_dy;
                        if (ms && my >= 0 && my < ms->height && last_x < ms->width)
                            mbuf[at] = qw_surface_row(const_cast<QwSurface *>(ms), my)[last_x];
                    }
                    ok[at] = any;
                    if (convert && src_mono) v = v & 0xFFFFFF ? bg : fg;
                    else if (convert) v = (v & 0xFFFFFF) == src_bk ? 0xFFFFFFFFu : 0xFF000000u;
                    buf[at] = v;
                }
            }
        }
        uint32_t key = qw_color_word(job.key) & 0xFFFFFF;
        for (const QwRect &c : dt.clip.rects) {
            QwRect r = gdi_rect_and(c, area);
            for (int32_t yy = r.top; yy < r.bottom; yy++) {
                uint32_t *drow = qw_surface_row(ds, yy);
                size_t base = (size_t)(yy - area.top) * (size_t)aw - (size_t)area.left;
                for (int32_t xx = r.left; xx < r.right;) {
                    if (!ok[base + (size_t)xx]) {
                        xx++;
                        continue;
                    }
                    if (job.kind == BLIT_ROP) {
                        int32_t end = xx;
                        while (end < r.right && ok[base + (size_t)end]) end++;
                        if (copy) memcpy(drow + xx, &buf[base + (size_t)xx], (size_t)(end - xx) * 4);
                        else
                            blit_rop_row(dt, pat, job.table, drow + xx, use_src ? &buf[base + (size_t)xx] : nullptr, p,
                                         (size_t)(end - xx), xx, yy);
                        xx = end;
                        continue;
                    }
                    uint32_t s = buf[base + (size_t)xx];
                    if (job.kind == BLIT_ICON) drow[xx] = blit_icon_pixel(s, mbuf[base + (size_t)xx], drow[xx], *job.icon);
                    else if (job.kind == BLIT_ALPHA) blit_alpha_span(drow + xx, &s, 1, job.blend);
                    else if ((s & 0xFFFFFF) != key) drow[xx] = s;
                    xx++;
                }
            }
        }
    }
    qw_surface_dirty(ds);
    QwDraw rec{QW_DRAW_IMAGE, dbox, cbox, {CLR_INVALID, CLR_INVALID, CLR_INVALID, CLR_INVALID, CLR_INVALID}, 0, 0,
               {}, 0, 0, job.rop};
    if (job.kind == BLIT_KEY) rec.colors[0] = job.key & 0xFFFFFF;
    if (job.kind == BLIT_ICON) rec.edge = job.icon->flags;
    if (job.kind == BLIT_ALPHA)
        rec.edge = (uint32_t)job.blend.BlendOp | (uint32_t)job.blend.BlendFlags << 8 |
                   (uint32_t)job.blend.SourceConstantAlpha << 16 | (uint32_t)job.blend.AlphaFormat << 24;
    if (use_src) {
        rec.from = {sbox.left - st.dc->origin.x, sbox.top - st.dc->origin.y, sbox.right - st.dc->origin.x,
                    sbox.bottom - st.dc->origin.y};
        rec.source = job.kind == BLIT_ICON ? job.icon->source : st.bitmap ? st.dc->state.bitmap : 0;
        rec.source_window = st.hwnd;
    }
    gdi_target_changed(&dt, area, &rec);
    return true;
}

}  // namespace

// ---- The evaluator ----

uint8_t qw_rop3_table(uint32_t rop) { return (uint8_t)(rop >> 16); }

uint8_t qw_rop2_table(int32_t mode) {
    if (mode < R2_BLACK || mode > R2_WHITE) return 0;
    uint32_t t2 = (uint32_t)(mode - 1), t = 0;  // bit (2·P + D) of the binary table
    for (uint32_t i = 0; i < 8; i++)
        if (t2 >> ((i >> 2) << 1 | (i & 1)) & 1) t |= 1u << i;
    return (uint8_t)t;
}

bool qw_rop_uses_source(uint8_t table) { return ((table >> 2) ^ table) & 0x33; }
bool qw_rop_uses_pattern(uint8_t table) { return ((table >> 4) ^ table) & 0x0F; }

uint32_t qw_rop_eval(uint8_t table, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < 8; i++)
        if (table >> i & 1) r |= (i & 4 ? p : ~p) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d);
    return r;
}

void qw_rop_span(uint8_t table, uint32_t *d, const uint32_t *s, uint32_t p, size_t n) {
    // K[k]: the result for source/destination minterm k, bit by bit of the pattern.
    uint32_t K[4];
    for (uint32_t k = 0; k < 4; k++) {
        uint32_t hi = table >> (4 + k) & 1 ? 0xFFFFFFFFu : 0, lo = table >> k & 1 ? 0xFFFFFFFFu : 0;
        K[k] = (p & hi) | (~p & lo);
    }
    if (cpu_avx2()) blit_rop_avx2(d, s, n, K[0], K[1], K[2], K[3]);
    else blit_rop_body(d, s, n, K[0], K[1], K[2], K[3]);
}

// ---- Transfers ----

bool qw_bit_blt(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy, uint32_t rop) {
    return blit_run(dst, x, y, w, h, src, sx, sy, w, h, {BLIT_ROP, qw_rop3_table(rop), rop, {}, 0});
}

bool qw_stretch_blt(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy,
                    int32_t sw, int32_t sh, uint32_t rop) {
    return blit_run(dst, x, y, w, h, src, sx, sy, sw, sh, {BLIT_ROP, qw_rop3_table(rop), rop, {}, 0});
}

bool qw_pat_blt(QwHdc dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) {
    uint8_t t = qw_rop3_table(rop);
    if (qw_rop_uses_source(t)) return false;
    return blit_run(dc, x, y, w, h, 0, 0, 0, w, h, {BLIT_ROP, t, rop, {}, 0});
}

bool qw_alpha_blend(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy,
                    int32_t sw, int32_t sh, QwBlendFunction blend) {
    return blit_run(dst, x, y, w, h, src, sx, sy, sw, sh, {BLIT_ALPHA, 0, QW_IMAGE_ALPHA, blend, 0});
}

bool qw_transparent_blt(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy,
                        int32_t sw, int32_t sh, QwColor key) {
    return blit_run(dst, x, y, w, h, src, sx, sy, sw, sh, {BLIT_KEY, 0, QW_IMAGE_TRANSPARENT, {}, key});
}

bool gdi_icon_blt(QwHdc dst, int32_t x, int32_t y, int32_t w, int32_t h, QwHdc src, int32_t sx, int32_t sy, int32_t sw,
                  int32_t sh, const QwIconBlit &icon) {
    if (w < 0 || h < 0 || sw < 0 || sh < 0) return false;
    return blit_run(dst, x, y, w, h, src, sx, sy, sw, sh, {BLIT_ICON, 0xCC, QW_IMAGE_ICON, {}, 0, &icon});
}
