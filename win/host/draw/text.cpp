// qwin's text output (see text.h). Plan:
// - A run is its units with one advance each (the font's, or the caller's). Its glyphs go into
//   an 8-bit mask of the run's unturned cell, from the first character the clip can show to
//   the last, so a long run costs what is visible.
// - The painter walks the target pixels of the turned cell within the clip, maps each pixel's
//   centre back into the cell and takes the mask's sample there: the background colour over
//   the cell in OPAQUE mode, the text colour blended by the sample's ink.
// - DrawTextW splits, breaks, cuts and places its lines and hands each to the same run routine.
#include "host/draw/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/metafile.h"

namespace {

int32_t text_length(const char16_t *s, int32_t n) {
    if (!s) return 0;
    if (n < 0) {
        n = 0;
        while (n < TEXT_MAX_UNITS && s[n]) n++;
    }
    return std::min(n, TEXT_MAX_UNITS);
}

int32_t text_floor_div(int64_t a, int64_t b) { return (int32_t)(a >= 0 ? a / b : -((-a + b - 1) / b)); }

// A turn of the run: cosine and sine, exact for quarter turns.
struct TextTurn {
    double c, s;
};
TextTurn text_turn(int32_t escapement) {
    int32_t a = ((escapement % 3600) + 3600) % 3600;
    switch (a) {
    case 0: return {1, 0};
    case 900: return {0, 1};
    case 1800: return {-1, 0};
    case 2700: return {0, -1};
    default: return {std::cos(a * M_PI / 1800.0), std::sin(a * M_PI / 1800.0)};
    }
}

// What the painter draws: the mask of cell columns [mask_u, mask_u + mask_w) and rows
// [0, mask_h), the cell [0, cell_w) × [0, cell_h) filled with bk when bk is not CLR_INVALID,
// the cell's point (ref_u, ref_v) at surface point (px, py), turned by turn.
struct TextPaint {
    const uint8_t *mask;
    int32_t stride, mask_u, mask_w, mask_h;
    int32_t cell_w, cell_h;
    double ref_u, ref_v;
    int32_t px, py;
    TextTurn turn;
    QwColor fg, bk;
};

// The surface box the turned cell covers.
QwRect text_cover(const TextPaint &p) {
    double xs[4], ys[4];
    const double us[4] = {0, (double)p.cell_w, 0, (double)p.cell_w}, vs[4] = {0, 0, (double)p.cell_h, (double)p.cell_h};
    for (int k = 0; k < 4; k++) {
        double u = us[k] - p.ref_u, v = vs[k] - p.ref_v;
        xs[k] = p.px + u * p.turn.c + v * p.turn.s;
        ys[k] = p.py - u * p.turn.s + v * p.turn.c;
    }
    auto lo = [](const double *a) { return std::floor(std::min({a[0], a[1], a[2], a[3]}) + 1e-9); };
    auto hi = [](const double *a) { return std::ceil(std::max({a[0], a[1], a[2], a[3]}) - 1e-9); };
    auto clamp = [](double v) { return (int32_t)std::clamp(v, -1073741824.0, 1073741824.0); };
    return {clamp(lo(xs)), clamp(lo(ys)), clamp(hi(xs)), clamp(hi(ys))};
}

// The cell point under the centre of surface pixel (x, y).
void text_back(const TextPaint &p, int32_t x, int32_t y, double *u, double *v) {
    double dx = x + 0.5 - p.px, dy = y + 0.5 - p.py;
    *u = dx * p.turn.c - dy * p.turn.s + p.ref_u;
    *v = dx * p.turn.s + dy * p.turn.c + p.ref_v;
}

uint32_t text_blend(uint32_t dst, QwColor c, uint32_t a) {
    uint32_t src = qw_color_word(c);
    if (a >= 255) return src;
    uint32_t out = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
        out |= (((src >> sh & 0xFF) * a + (dst >> sh & 0xFF) * (255 - a) + 127) / 255) << sh;
    return out;
}

// Paints p into the surface within the clip rectangles (disjoint), each cut to area.
void text_paint(QwSurface *surface, const std::vector<QwRect> &clip, const QwRect &area, const TextPaint &p) {
    qw_surface_flush(surface);
    for (const QwRect &c : clip) {
        QwRect r = gdi_rect_and(c, area);
        for (int32_t y = r.top; y < r.bottom; y++) {
            uint32_t *row = qw_surface_row(surface, y);
            for (int32_t x = r.left; x < r.right; x++) {
                double u, v;
                text_back(p, x, y, &u, &v);
                int64_t iu = (int64_t)std::floor(u), iv = (int64_t)std::floor(v);
                if (iu < 0 || iv < 0 || iu >= p.cell_w || iv >= p.cell_h) continue;
                if (p.bk != CLR_INVALID) row[x] = qw_color_word(p.bk);
                int64_t mu = iu - p.mask_u;
                if (mu < 0 || mu >= p.mask_w || iv >= p.mask_h) continue;
                uint32_t a = p.mask[iv * p.stride + mu];
                if (a) row[x] = text_blend(row[x], p.fg, a);
            }
        }
    }
    qw_surface_dirty(surface);
}

QwRect text_rect_or(const QwRect &a, const QwRect &b) {
    if (gdi_rect_empty(a)) return b;
    if (gdi_rect_empty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// A logical rectangle in surface coordinates, ordered.
QwRect text_surface_rect(const GdiTarget &t, const QwRect &r) {
    QwRect b = gdi_map_rect(t.dc, r);
    return {std::min(b.left, b.right) + t.dc->origin.x, std::min(b.top, b.bottom) + t.dc->origin.y,
            std::max(b.left, b.right) + t.dc->origin.x, std::max(b.top, b.bottom) + t.dc->origin.y};
}

// One run: the units s[0 … n) with advances adv at logical (x, y) under align, turned by the
// font's escapement when turned; clip (logical, may be null) cuts the text, opaque (logical,
// may be null) is filled with the background colour first. flags goes on the record.
bool text_run(QwHdc dc, int32_t x, int32_t y, uint32_t align, bool turned, const char16_t *s, int32_t n,
              const int32_t *adv, const std::vector<bool> *underline, const QwRect *clip, const QwRect *opaque,
              uint32_t flags) {
    GdiTarget t;
    FontRealized *f = font_of_dc(dc);
    if (!f || !gdi_target(dc, &t)) return false;
    const QwTextMetric &tm = font_metrics(f);
    const QwLogFont &lf = font_logfont(f);
    int64_t width = 0;
    for (int32_t i = 0; i < n; i++) width += adv[i];
    width = std::clamp<int64_t>(width, 0, 1 << 28);
    QwPoint p = gdi_lp_to_dp(t.dc, {x, y});
    TextPaint pt{nullptr, 0, 0, 0, 0, (int32_t)width, tm.tmHeight, 0, 0, p.x + t.dc->origin.x, p.y + t.dc->origin.y,
                 text_turn(turned ? lf.lfEscapement : 0), t.dc->state.text,
                 t.dc->state.bk_mode == OPAQUE ? t.dc->state.bk : CLR_INVALID};
    uint32_t h = align & TA_CENTER, v = align & TA_BASELINE;
    pt.ref_u = h == TA_CENTER ? (double)(width / 2) : h == TA_RIGHT ? (double)width : 0;
    pt.ref_v = v == TA_BASELINE ? tm.tmAscent : v == TA_BOTTOM ? tm.tmHeight : 0;

    std::vector<QwRect> rects = t.clip.rects;
    if (opaque) {
        QwRect o = text_surface_rect(t, *opaque);
        qw_surface_flush(t.surface);
        for (const QwRect &c : rects) {
            QwRect r = gdi_rect_and(c, o);
            for (int32_t yy = r.top; yy < r.bottom; yy++) {
                uint32_t *row = qw_surface_row(t.surface, yy);
                for (int32_t xx = r.left; xx < r.right; xx++) row[xx] = qw_color_word(t.dc->state.bk);
            }
        }
        qw_surface_dirty(t.surface);
    }
    if (clip) {
        QwRect c = text_surface_rect(t, *clip);
        for (QwRect &r : rects) r = gdi_rect_and(r, c);
    }
    QwRect cover = text_cover(pt);
    QwRect area = gdi_rect_and(cover, gdi_rgn_box(QwRgnRects{rects}));
    if (!gdi_rect_empty(area)) {
        // The characters whose cells the visible area reaches.
        double umin = 1e300, umax = -1e300;
        const int32_t cx[4] = {area.left, area.right, area.left, area.right}, cy[4] = {area.top, area.top, area.bottom, area.bottom};
        for (int k = 0; k < 4; k++) {
            double u, vv;
            text_back(pt, cx[k], cy[k], &u, &vv);
            u -= 0.5 * (pt.turn.c - pt.turn.s);  // text_back samples centres; corners are wanted
            umin = std::min(umin, u), umax = std::max(umax, u);
        }
        umin -= 2, umax += 2;
        int32_t first = 0, last = 0;
        int64_t at = 0, start = 0;
        for (int32_t i = 0; i < n; at += adv[i], i++) {
            if (at + adv[i] < umin) first = i + 1, start = at + adv[i];
            if (at <= umax) last = i + 1;
        }
        if (first < last) {
            int64_t end = start;
            for (int32_t i = first; i < last; i++) end += adv[i];
            pt.mask_u = (int32_t)start;
            pt.mask_w = (int32_t)std::min<int64_t>(end - start, 1 << 20);
            pt.mask_h = tm.tmHeight;
            pt.stride = (pt.mask_w + 3) & ~3;
            std::vector<uint8_t> mask((size_t)pt.stride * (size_t)pt.mask_h);
            std::vector<bool> under;
            if (underline) under.assign(underline->begin() + first, underline->begin() + last);
            font_glyphs(f, s + first, last - first, adv + first, mask.data(), pt.stride, pt.mask_w, underline ? &under : nullptr);
            pt.mask = mask.data();
            text_paint(t.surface, rects, area, pt);
        } else {
            text_paint(t.surface, rects, area, pt);
        }
    }
    QwDraw rec{QW_DRAW_TEXT, cover, gdi_rgn_box(QwRgnRects{rects}),
               {pt.fg, pt.bk, CLR_INVALID, CLR_INVALID, CLR_INVALID}, align, flags, {}, 0, 0, 0};
    if (opaque) {
        rec.from = text_surface_rect(t, *opaque);
        rec.box = text_rect_or(rec.box, rec.from);
    }
    rec.points = {{pt.px, pt.py}};
    rec.bk_mode = t.dc->state.bk_mode;
    rec.text.assign(s, (size_t)n);
    rec.face = font_face(f);
    rec.font_height = tm.tmHeight;
    rec.font_weight = tm.tmWeight;
    rec.escapement = lf.lfEscapement;
    rec.italic = tm.tmItalic;
    rec.underline = tm.tmUnderlined;
    QwRect changed = gdi_rect_and(rec.box, gdi_rgn_box(t.clip));
    gdi_target_changed(&t, changed, &rec);
    return true;
}

void text_advances(FontRealized *f, const char16_t *s, int32_t n, std::vector<int32_t> *adv) {
    adv->resize((size_t)n);
    for (int32_t i = 0; i < n; i++) (*adv)[i] = font_advance(f, s, n, i);
}

// ---- DrawTextW's lines ----

struct TextLine {
    std::u16string s;
    std::vector<int32_t> adv;
    std::vector<bool> under;
    int64_t width = 0;
};

// One source line made ready: prefixes read, advances with tabs expanded.
TextLine text_line_make(FontRealized *f, const char16_t *s, int32_t n, uint32_t format) {
    TextLine l;
    bool mark = false;
    for (int32_t i = 0; i < n; i++) {
        char16_t c = s[i];
        if (!(format & DT_NOPREFIX) && c == u'&') {
            if (i + 1 < n && s[i + 1] == u'&') {
                i++;
            } else {
                mark = true;
                continue;
            }
        }
        l.s.push_back(c);
        l.under.push_back(mark);
        mark = false;
    }
    int32_t tab = 8 * std::max(1, font_metrics(f).tmAveCharWidth);
    l.adv.resize(l.s.size());
    for (size_t i = 0; i < l.s.size(); i++) {
        int32_t a = font_advance(f, l.s.data(), (int32_t)l.s.size(), (int32_t)i);
        if (l.s[i] == u'\t' && (format & DT_EXPANDTABS)) {
            // An expanded tab is room to the next stop, drawn as a blank: the font has no glyph
            // for it and would draw its missing-glyph box (a menu item's key text follows one).
            a = (int32_t)((l.width / tab + 1) * tab - l.width);
            l.s[i] = u' ';
        }
        l.adv[i] = a;
        l.width += a;
    }
    return l;
}

// Whether a line's units are its glyphs as they stand: no prefix or tab to read.
bool text_line_plain(const char16_t *s, int32_t n, uint32_t format) {
    for (int32_t i = 0; i < n; i++)
        if ((s[i] == u'&' && !(format & DT_NOPREFIX)) || (s[i] == u'\t' && (format & DT_EXPANDTABS))) return false;
    return true;
}

TextLine text_line_part(const TextLine &l, size_t from, size_t to) {
    TextLine p;
    p.s = l.s.substr(from, to - from);
    p.adv.assign(l.adv.begin() + (ptrdiff_t)from, l.adv.begin() + (ptrdiff_t)to);
    p.under.assign(l.under.begin() + (ptrdiff_t)from, l.under.begin() + (ptrdiff_t)to);
    for (int32_t a : p.adv) p.width += a;
    return p;
}

// Breaks l at blanks so that each piece fits width where it can.
void text_line_break(const TextLine &l, int64_t width, std::vector<TextLine> *out) {
    size_t start = 0, n = l.s.size();
    while (true) {
        int64_t x = 0;
        size_t i = start, cut = n;
        size_t blank = SIZE_MAX;
        for (; i < n; i++) {
            if (l.s[i] == u' ') blank = i;
            x += l.adv[i];
            if (x > width && l.s[i] != u' ' && blank != SIZE_MAX) {
                cut = blank;
                break;
            }
        }
        if (cut == n) {
            out->push_back(text_line_part(l, start, n));
            return;
        }
        size_t end = cut;
        while (end > start && l.s[end - 1] == u' ') end--;
        out->push_back(text_line_part(l, start, end));
        start = cut;
        while (start < n && l.s[start] == u' ') start++;
    }
}

// Cuts l so that it and "..." fit width.
void text_line_ellipsis(FontRealized *f, TextLine *l, int64_t width) {
    if (l->width <= width) return;
    const char16_t dots[] = u"...";
    std::vector<int32_t> dadv;
    text_advances(f, dots, 3, &dadv);
    int64_t dw = dadv[0] + dadv[1] + dadv[2];
    size_t k = 0;
    int64_t x = 0;
    while (k < l->s.size() && x + l->adv[k] + dw <= width) x += l->adv[k++];
    *l = text_line_part(*l, 0, k);
    l->s += dots;
    l->adv.insert(l->adv.end(), dadv.begin(), dadv.end());
    l->under.resize(l->s.size(), false);
    l->width += dw;
}

}  // namespace

// ---- Measuring ----

bool qw_get_text_extent_point32(QwHdc dc, const char16_t *s, int32_t n, QwSize *size) {
    FontRealized *f = font_of_dc(dc);
    if (!f || !size || n < 0 || (n && !s)) return false;
    n = std::min(n, TEXT_MAX_UNITS);
    *size = {(int32_t)std::min<int64_t>(font_run_width(f, s, n), INT32_MAX), font_metrics(f).tmHeight};
    return true;
}

uint32_t qw_get_tabbed_text_extent(QwHdc dc, const char16_t *s, int32_t n, int32_t ntabs, const int32_t *tabs) {
    FontRealized *f = font_of_dc(dc);
    if (!f || n < 0 || (n && !s)) return 0;
    n = std::min(n, TEXT_MAX_UNITS);
    const QwTextMetric &tm = font_metrics(f);
    int64_t every = ntabs <= 0 || !tabs ? 8 * (int64_t)tm.tmAveCharWidth : ntabs == 1 ? tabs[0] : 0;
    const char16_t blank = u' ';
    int64_t x = 0;
    for (int32_t i = 0; i < n; i++) {
        if (s[i] != u'\t') {
            x += font_advance(f, s, n, i);
        } else if (every > 0) {
            x = (x / every + 1) * every;
        } else {
            int32_t k = 0;
            while (k < ntabs && tabs[k] <= x) k++;
            x = k < ntabs ? tabs[k] : x + font_advance(f, &blank, 1, 0);
        }
    }
    return (uint32_t)std::min<int64_t>(x, 0xFFFF) | (uint32_t)(tm.tmHeight & 0xFFFF) << 16;
}

// ---- Output ----

namespace {

bool text_ext_out(QwHdc dc, int32_t x, int32_t y, uint32_t options, const QwRect *r, const char16_t *s, int32_t n,
                  const int32_t *dx) {
    FontRealized *f = font_of_dc(dc);
    if (!f || n < 0 || (n && !s)) return false;
    n = std::min(n, TEXT_MAX_UNITS);
    std::vector<int32_t> adv;
    if (dx) adv.assign(dx, dx + n);
    else text_advances(f, s, n, &adv);
    uint32_t align = qw_get_text_align(dc) & (TA_CENTER | TA_BASELINE);
    return text_run(dc, x, y, align, true, s, n, adv.data(), nullptr, r && (options & ETO_CLIPPED) ? r : nullptr,
                    r && (options & ETO_OPAQUE) ? r : nullptr, options);
}

}  // namespace

bool qw_ext_text_out(QwHdc dc, int32_t x, int32_t y, uint32_t options, const QwRect *r, const char16_t *s, int32_t n,
                     const int32_t *dx) {
    meta_record_text(dc, true, x, y, options, r, s, n);
    return text_ext_out(dc, x, y, options, r, s, n, dx);
}

bool qw_text_out(QwHdc dc, int32_t x, int32_t y, const char16_t *s, int32_t n) {
    meta_record_text(dc, false, x, y, 0, nullptr, s, n);
    return text_ext_out(dc, x, y, 0, nullptr, s, n, nullptr);
}

int32_t qw_draw_text(QwHdc dc, const char16_t *s, int32_t n, QwRect *r, uint32_t format) {
    FontRealized *f = font_of_dc(dc);
    if (!f || !r || r->right < r->left || r->bottom < r->top) return 0;
    n = text_length(s, n);
    const QwTextMetric &tm = font_metrics(f);
    int32_t lh = tm.tmHeight + (format & DT_EXTERNALLEADING ? tm.tmExternalLeading : 0);
    int64_t rw = (int64_t)r->right - r->left, rh = (int64_t)r->bottom - r->top;
    // The lines.
    std::vector<TextLine> lines;
    bool single = format & DT_SINGLELINE;
    if (single) {
        std::u16string one;
        for (int32_t i = 0; i < n; i++)
            if (s[i] != u'\r' && s[i] != u'\n') one.push_back(s[i]);
        lines.push_back(text_line_make(f, one.data(), (int32_t)one.size(), format));
    } else {
        for (int32_t i = 0, start = 0; i <= n; i++) {
            if (i < n && s[i] != u'\r' && s[i] != u'\n') continue;
            TextLine l;
            if ((format & (DT_CALCRECT | DT_WORDBREAK)) == DT_CALCRECT && text_line_plain(s + start, i - start, format))
                l.width = font_run_width(f, s + start, i - start);  // measuring wants the width alone
            else l = text_line_make(f, s + start, i - start, format);
            if (format & DT_WORDBREAK) text_line_break(l, rw, &lines);
            else lines.push_back(std::move(l));
            if (i + 1 < n && s[i] == u'\r' && s[i + 1] == u'\n') i++;
            start = i + 1;
        }
    }
    int64_t height = (int64_t)lh * (int64_t)lines.size();
    if (format & DT_CALCRECT) {
        int64_t width = 0;
        for (const TextLine &l : lines) width = std::max(width, l.width);
        r->right = (int32_t)std::min<int64_t>((int64_t)r->left + width, INT32_MAX);
        r->bottom = (int32_t)std::min<int64_t>((int64_t)r->top + height, INT32_MAX);
        return (int32_t)std::min<int64_t>(height, INT32_MAX);
    }
    int64_t y = r->top;
    if (single && (format & DT_VCENTER)) y = r->top + text_floor_div(rh - lh, 2);
    else if (single && (format & DT_BOTTOM)) y = (int64_t)r->bottom - lh;
    int64_t answer = single && (format & (DT_VCENTER | DT_BOTTOM)) ? y - r->top + lh : height;
    const QwRect *clip = format & DT_NOCLIP ? nullptr : r;
    for (TextLine &l : lines) {
        if (format & DT_END_ELLIPSIS) text_line_ellipsis(f, &l, rw);
        int64_t x = r->left;
        if (format & DT_CENTER) x = r->left + text_floor_div(rw - l.width, 2);
        else if (format & DT_RIGHT) x = r->right - l.width;
        bool marks = std::find(l.under.begin(), l.under.end(), true) != l.under.end();
        if (!text_run(dc, (int32_t)x, (int32_t)y, TA_LEFT | TA_TOP, false, l.s.data(), (int32_t)l.s.size(), l.adv.data(),
                      marks ? &l.under : nullptr, clip, nullptr, format))
            return 0;
        y += lh;
    }
    return (int32_t)std::min<int64_t>(answer, INT32_MAX);
}

bool qw_gray_string(QwHdc dc, QwGdiObj brush, QwGrayProc proc, int64_t data, int32_t count, int32_t x, int32_t y,
                    int32_t cx, int32_t cy) {
    GdiTarget t;
    if (!gdi_target(dc, &t)) return false;
    const char16_t *text = proc ? nullptr : reinterpret_cast<const char16_t *>(data);
    if (!proc) {
        count = text_length(text, count > 0 ? count : -1);
        QwSize sz;
        if (!qw_get_text_extent_point32(dc, text, count, &sz)) return false;
        if (cx <= 0) cx = sz.cx;
        if (cy <= 0) cy = sz.cy;
    }
    if (cx < 1 || cy < 1) return false;
    QwGdiObj font = t.dc->state.font;
    QwColor fg = brush ? gdi_brush_color(brush) : CLR_INVALID;
    if (fg == CLR_INVALID) fg = t.dc->state.text;
    QwHdc mem = qw_create_compatible_dc(dc);
    QwGdiObj bmp = qw_create_bitmap(cx, cy, 1, 1, nullptr);
    QwGdiObj old = qw_select_object(mem, bmp);
    bool ok = mem && bmp && old;
    if (ok) {
        QwRect all{0, 0, cx, cy};
        qw_fill_rect(mem, &all, qw_get_stock_object(WHITE_BRUSH));
        if (gdi_objects.get(font)) qw_select_object(mem, font);
        qw_set_text_color(mem, 0);
        qw_set_bk_mode(mem, TRANSPARENT);
        ok = proc ? proc(mem, data, count) : qw_text_out(mem, 0, 0, text, count);
    }
    GdiTarget m;
    if (ok && gdi_target(mem, &m) && gdi_target(dc, &t)) {
        int32_t stride = (cx + 3) & ~3;
        std::vector<uint8_t> mask((size_t)stride * (size_t)cy);
        for (int32_t j = 0; j < cy; j++)
            for (int32_t i = 0; i < cx; i++)
                if ((i + j) % 2 == 0 && qw_surface_pixel(m.surface, i, j) == 0) mask[(size_t)j * stride + i] = 255;
        QwPoint p = gdi_lp_to_dp(t.dc, {x, y});
        TextPaint pt{mask.data(), stride, 0, cx, cy, cx, cy, 0, 0, p.x + t.dc->origin.x, p.y + t.dc->origin.y, {1, 0}, fg,
                     CLR_INVALID};
        QwRect cover = text_cover(pt);
        text_paint(t.surface, t.clip.rects, cover, pt);
        std::vector<QwDraw> runs;
        for (const QwDraw &d : *m.draws)
            if (d.kind == QW_DRAW_TEXT) runs.push_back(d);
        QwRect changed = gdi_rect_and(cover, gdi_rgn_box(t.clip));
        if (runs.empty()) gdi_target_changed(&t, changed, nullptr);
        for (QwDraw &d : runs) {
            auto move = [&](QwRect &b) { b = {b.left + pt.px, b.top + pt.py, b.right + pt.px, b.bottom + pt.py}; };
            move(d.box);
            d.clip = gdi_rgn_box(t.clip);
            if (!gdi_rect_empty(d.from)) move(d.from);
            for (QwPoint &q : d.points) q = {q.x + pt.px, q.y + pt.py};
            d.colors[0] = fg;
            d.gray = true;
            gdi_target_changed(&t, changed, &d);
        }
    }
    if (mem) {
        if (old) qw_select_object(mem, old);
        qw_delete_dc(mem);
    }
    if (bmp) qw_delete_object(bmp);
    return ok;
}
