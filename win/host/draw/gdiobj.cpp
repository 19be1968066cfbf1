// qwin's further drawing objects and the stock ones (see gdiobj.h).
#include "host/draw/gdiobj.h"

#include <cstring>

#include "host/draw/bitmap.h"
#include "host/draw/font.h"
#include "host/draw/dc.h"

namespace {

struct GdiStock {
    int32_t index;
    GdiKind kind;
    int32_t style;
    QwColor color;
};
const GdiStock GdiStockTable[] = {
    {WHITE_BRUSH, GDI_BRUSH, BS_SOLID, QW_RGB(255, 255, 255)}, {BLACK_BRUSH, GDI_BRUSH, BS_SOLID, 0},
    {NULL_BRUSH, GDI_BRUSH, BS_NULL, CLR_INVALID},             {WHITE_PEN, GDI_PEN, PS_SOLID, QW_RGB(255, 255, 255)},
    {BLACK_PEN, GDI_PEN, PS_SOLID, 0},                         {NULL_PEN, GDI_PEN, PS_NULL, 0},
};
QwGdiObj gdiobj_stock[sizeof GdiStockTable / sizeof GdiStockTable[0]];
QwGdiObj gdiobj_gui_font;

// The stock font, its description following the font source in force.
QwGdiObj gdiobj_stock_font() {
    GdiObject *o = gdi_objects.get(gdiobj_gui_font);
    if (!o) {
        o = gdi_new_object(GDI_FONT, &gdiobj_gui_font);
        if (!o) return 0;
        o->stock = true;
        o->font = new GdiFont{};
    }
    QwLogFont lf;
    font_default_logfont(&lf);
    if (memcmp(&lf, &o->font->lf, sizeof lf) != 0) {
        GdiFont *f = o->font;
        o->font = new GdiFont{lf};
        gdi_font_free(f);
    }
    return gdiobj_gui_font;
}

}  // namespace

QwGdiObj qw_get_stock_object(int32_t index) {
    if (index == DEFAULT_GUI_FONT) return gdiobj_stock_font();
    for (size_t i = 0; i < sizeof GdiStockTable / sizeof GdiStockTable[0]; ++i) {
        const GdiStock &s = GdiStockTable[i];
        if (s.index != index) continue;
        if (!gdi_objects.get(gdiobj_stock[i])) {
            GdiObject *o = gdi_new_object(s.kind, &gdiobj_stock[i]);
            if (!o) return 0;
            o->stock = true;
            o->style = s.style;
            o->color = s.color;
            o->width = 1;
        }
        return gdiobj_stock[i];
    }
    return 0;
}

// ---- Brushes ----

bool qw_hatch_bit(int32_t hatch, int32_t x, int32_t y) {
    bool h = y == 7, v = x == 7, f = x == y, b = x + y == 7;
    switch (hatch) {
    case HS_HORIZONTAL: return h;
    case HS_VERTICAL: return v;
    case HS_FDIAGONAL: return f;
    case HS_BDIAGONAL: return b;
    case HS_CROSS: return h || v;
    case HS_DIAGCROSS: return f || b;
    default: return false;
    }
}

bool gdi_pattern_word(const GdiTarget &t, const GdiObject *b, int32_t x, int32_t y, uint32_t *word) {
    const GdiDcState &st = t.dc->state;
    int32_t w = b->style == BS_HATCHED ? 8 : b->pattern_width, h = b->style == BS_HATCHED ? 8 : b->pattern_height;
    int64_t px = (int64_t(x) - t.dc->origin.x - st.brush_org.x) % w, py = (int64_t(y) - t.dc->origin.y - st.brush_org.y) % h;
    if (px < 0) px += w;
    if (py < 0) py += h;
    if (b->style == BS_HATCHED) {
        if (qw_hatch_bit(b->hatch, int32_t(px), int32_t(py))) *word = qw_color_word(b->color);
        else if (st.bk_mode == OPAQUE) *word = qw_color_word(st.bk);
        else return false;
        return true;
    }
    uint32_t v = b->pattern[size_t(py) * size_t(w) + size_t(px)];
    *word = b->pattern_mono ? qw_color_word(v ? st.bk : st.text) : v;
    return true;
}

const GdiObject *gdi_pattern_brush(const GdiDc *dc) {
    const GdiObject *b = gdi_objects.get(dc->state.brush);
    return b && b->kind == GDI_BRUSH && b->style != BS_SOLID && b->style != BS_NULL ? b : nullptr;
}

QwGdiObj qw_create_hatch_brush(int32_t hatch, QwColor c) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_BRUSH, &h);
    if (!o) return 0;
    o->style = BS_HATCHED;
    o->hatch = hatch;
    o->color = c & 0xFFFFFF;
    return h;
}

QwGdiObj qw_create_dib_pattern_brush_pt(const void *packed, uint32_t usage) {
    if (!packed || usage != DIB_RGB_COLORS) return 0;
    QwBitmapInfoHeader bh;
    std::memcpy(&bh, packed, sizeof bh);
    int32_t bpp = bh.biBitCount, w = bh.biWidth, h = bh.biHeight < 0 ? -int64_t(bh.biHeight) : bh.biHeight;
    bool depth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32;
    if (bh.biSize < sizeof bh || bh.biCompression != BI_RGB || !depth || w < 1 || w > 256 || h < 1 || h > 256 ||
        (bpp <= 8 && bh.biClrUsed > (1u << bpp)))
        return 0;
    const uint8_t *at = static_cast<const uint8_t *>(packed) + bh.biSize;
    uint32_t colors = bpp <= 8 ? bh.biClrUsed ? bh.biClrUsed : 1u << bpp : 0;
    std::vector<QwRgbQuad> table(colors);
    if (colors) std::memcpy(table.data(), at, colors * sizeof(QwRgbQuad));
    const uint8_t *bits = at + colors * sizeof(QwRgbQuad);
    size_t stride = (size_t(w) * size_t(bpp) + 31) / 32 * 4;
    QwGdiObj handle;
    GdiObject *o = gdi_new_object(GDI_BRUSH, &handle);
    if (!o) return 0;
    o->style = BS_DIBPATTERNPT;
    o->pattern_width = w;
    o->pattern_height = h;
    o->pattern_mono = bpp == 1;
    o->pattern.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = bits + size_t(bh.biHeight < 0 ? y : h - 1 - y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v;
            if (bpp >= 24) {
                const uint8_t *p = row + size_t(x) * size_t(bpp / 8);
                v = qw_color_word(QW_RGB(p[2], p[1], p[0]));
            } else {
                uint32_t index = row[size_t(x) * size_t(bpp) / 8] >> (8 - bpp - x * bpp % 8) & ((1u << bpp) - 1);
                const QwRgbQuad q = index < colors ? table[index] : QwRgbQuad{0, 0, 0, 0};
                v = bpp == 1 ? index : qw_color_word(QW_RGB(q.red, q.green, q.blue));
            }
            o->pattern[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    }
    o->color = o->pattern_mono ? CLR_INVALID : qw_word_color(o->pattern[0]);
    return handle;
}

// ---- Pens ----

QwGdiObj qw_ext_create_pen(uint32_t style, uint32_t width, const QwLogBrush *lb, uint32_t count, const uint32_t *) {
    uint32_t kind = style & PS_TYPE_MASK, line = style & PS_STYLE_MASK, ends = style & (PS_ENDCAP_MASK | PS_JOIN_MASK);
    if (!lb || lb->lbStyle != uint32_t(BS_SOLID) || count || (style & ~(PS_TYPE_MASK | PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK)))
        return 0;
    if ((ends & PS_ENDCAP_MASK) > PS_ENDCAP_FLAT || (ends & PS_JOIN_MASK) > PS_JOIN_MITER) return 0;
    bool geometric = kind == PS_GEOMETRIC;
    if (geometric ? line > uint32_t(PS_INSIDEFRAME) || width > 32767
                  : kind != PS_COSMETIC || width != 1 || ends || (line > uint32_t(PS_INSIDEFRAME) && line != PS_ALTERNATE))
        return 0;
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_PEN, &h);
    if (!o) return 0;
    o->style = int32_t(line);
    o->width = width < 1 ? 1 : int32_t(width);
    o->color = lb->lbColor & 0xFFFFFF;
    o->geometric = geometric;
    o->pen_ends = ends;
    return h;
}

// ---- The brush origin ----

bool qw_set_brush_org_ex(QwHdc dc, int32_t x, int32_t y, QwPoint *old) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d) return false;
    if (old) *old = d->state.brush_org;
    d->state.brush_org = {x, y};
    return true;
}

bool qw_get_brush_org_ex(QwHdc dc, QwPoint *p) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || !p) return false;
    *p = d->state.brush_org;
    return true;
}
