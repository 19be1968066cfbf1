// Marker objects among the drawn graphical objects (see markers.h).
//
// Plan: the symbol is chosen once an item and drawn at every point through the table of nine
// routines (the numbered styles are their own index, 7 a Bitmap, 8 an Icon). A Bitmap's device
// bitmap is made for the item and deleted after it; the pen made for numbered symbols and the
// brush they replace are put back after the item.
#include "gui/grafx/markers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/pictures/dib.h"
#include "gui/grafx/pens.h"
#include "gui/guiobj.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/icon.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/clipboard.h"
#include "host/window/user.h"

namespace {

const int GRAFX_MARKER_DOT = 0, GRAFX_MARKER_CIRCLE = 6, GRAFX_MARKER_BITMAP = 7, GRAFX_MARKER_ICON = 8;
const double GRAFX_SQRT2 = 1.4142135623730951;

// What one symbol is drawn with: the colour, or the Bitmap's memory DC and size, or the icon.
struct GrafxSymbol {
    QwColor colour;
    QwHdc bitmap_dc;
    int32_t width, height;
    bool alpha;
    QwGdiObj icon;
};
typedef void (*GrafxSymbolDraw)(QwHdc dc, const GrafxSymbol &s, int32_t x, int32_t y, double v, double h);

void grafx_segment(QwHdc dc, double x0, double y0, double x1, double y1) {
    qw_move_to_ex(dc, grafx_round(x0), grafx_round(y0), nullptr);
    qw_line_to(dc, grafx_round(x1), grafx_round(y1));
}
void grafx_marker_dot(QwHdc dc, const GrafxSymbol &s, int32_t x, int32_t y, double, double) { qw_set_pixel(dc, x, y, s.colour); }
void grafx_marker_plus(QwHdc dc, const GrafxSymbol &, int32_t x, int32_t y, double v, double h) {
    grafx_segment(dc, x, y + v, x, y - v);
    grafx_segment(dc, x + h, y, x - h, y);
}
void grafx_marker_cross(QwHdc dc, const GrafxSymbol &, int32_t x, int32_t y, double v, double h) {
    grafx_segment(dc, x + h, y + v, x - h, y - v);
    grafx_segment(dc, x - h, y + v, x + h, y - v);
}
void grafx_marker_star(QwHdc dc, const GrafxSymbol &s, int32_t x, int32_t y, double v, double h) {
    grafx_marker_plus(dc, s, x, y, v, h);
    grafx_marker_cross(dc, s, x, y, v / GRAFX_SQRT2, h / GRAFX_SQRT2);
}
// A closed figure through the points (x + h·dx, y + v·dy).
void grafx_marker_figure(QwHdc dc, int32_t x, int32_t y, double v, double h, const int (*corners)[2], int n) {
    qw_move_to_ex(dc, grafx_round(x + h * corners[0][0]), grafx_round(y + v * corners[0][1]), nullptr);
    for (int k = 1; k <= n; k++) qw_line_to(dc, grafx_round(x + h * corners[k % n][0]), grafx_round(y + v * corners[k % n][1]));
}
void grafx_marker_box(QwHdc dc, const GrafxSymbol &, int32_t x, int32_t y, double v, double h) {
    static const int corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    grafx_marker_figure(dc, x, y, v, h, corners, 4);
}
void grafx_marker_diamond(QwHdc dc, const GrafxSymbol &, int32_t x, int32_t y, double v, double h) {
    static const int corners[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    grafx_marker_figure(dc, x, y, v, h, corners, 4);
}
void grafx_marker_circle(QwHdc dc, const GrafxSymbol &, int32_t x, int32_t y, double v, double h) {
    qw_ellipse(dc, grafx_round(x - h), grafx_round(y - v), grafx_round(x + h), grafx_round(y + v));
}
void grafx_marker_bitmap(QwHdc dc, const GrafxSymbol &s, int32_t x, int32_t y, double v, double h) {
    if (!s.bitmap_dc) return;
    int32_t w = std::min(s.width, grafx_round(2 * h)), ht = std::min(s.height, grafx_round(2 * v));
    int32_t left = x - (int32_t)h, top = y - (int32_t)v;
    dc_blit(dc, QwRect{left, top, left + w, top + ht}, s.bitmap_dc, QwRect{0, 0, s.width, s.height}, s.alpha);
}
void grafx_marker_icon(QwHdc dc, const GrafxSymbol &s, int32_t x, int32_t y, double v, double h) {
    qw_draw_icon_ex(dc, grafx_round(x - h), grafx_round(y - v), s.icon, 0, 0, 0, 0, DI_NORMAL);
}

const GrafxSymbolDraw GrafxMarkerSymbols[9] = {
    grafx_marker_dot, grafx_marker_plus, grafx_marker_star, grafx_marker_box, grafx_marker_cross,
    grafx_marker_diamond, grafx_marker_circle, grafx_marker_bitmap, grafx_marker_icon,
};

// The width, height and bit count of a Bitmap object's packed DIB; false without one.
bool grafx_dib_size(QwGlobal dib, int32_t *w, int32_t *h, int32_t *bits) {
    const uint8_t *p = dib ? static_cast<const uint8_t *>(qw_global_lock(dib)) : nullptr;
    if (!p) return false;
    int32_t header[3];
    uint16_t count = 0;
    memcpy(header, p, sizeof header);
    memcpy(&count, p + 14, sizeof count);
    qw_global_unlock(dib);
    *w = header[1], *h = std::abs(header[2]), *bits = count;
    return true;
}

}  // namespace

int grafx_draw_markers(const QwPoint *points, int32_t count, uint32_t line_color, FillItem style_item, double size) {
    GraphicsDrawState &s = grafx_state;
    QwHdc dc = s.dc;
    bool dragging = (s.flags & DRAW_DRAGGING) != 0;
    GrafxSymbol sym{dragging ? 0 : grafx_color_ref(line_color), 0, 0, 0, false, 0};
    int symbol = GRAFX_MARKER_DOT;
    double h = 1, v = 1;
    QwGdiObj bitmap = 0, old_bitmap = 0, pen = 0, old_pen = 0, old_brush = 0;
    uint8_t *picture = style_item.is_picture ? gui_object_find((Word)style_item.picture) : nullptr;
    int picture_class = picture && picture[GREC_KIND] == GK_GRAPHIC ? picture[GREC_CLASS] : -1;
    if (picture_class == GRAFX_BITMAP) {
        symbol = GRAFX_MARKER_BITMAP;
        QwGlobal dib = (QwGlobal)gui_rec_u64(picture, GREC_OS_HANDLE);
        int32_t bits = 0;
        if (grafx_dib_size(dib, &sym.width, &sym.height, &bits) && sym.width > 0 && sym.height > 0) {
            h = sym.width / 2.0, v = sym.height / 2.0;
            sym.alpha = bits == 32;
            if (dc && dib_make_bitmap(dc, dib, &bitmap, nullptr, false)) {
                sym.bitmap_dc = qw_create_compatible_dc(dc);
                old_bitmap = qw_select_object(sym.bitmap_dc, bitmap);
            }
        }
    } else if (picture_class == GRAFX_ICON) {
        symbol = GRAFX_MARKER_ICON;
        sym.icon = (QwGdiObj)gui_rec_u64(picture, GREC_OS_HANDLE);
        h = qw_get_system_metrics(SM_CXICON) / 2.0, v = qw_get_system_metrics(SM_CYICON) / 2.0;
    } else {
        if (!picture && style_item.style >= 0 && style_item.style <= GRAFX_MARKER_CIRCLE) symbol = style_item.style;
        if (size > 0) {
            double aspect = grafx_scale.aspect > 0 ? grafx_scale.aspect : 1;
            h = size / aspect / 2, v = size / 2;
        }
        if (dc && symbol != GRAFX_MARKER_DOT) {
            if (!dragging && (pen = qw_create_pen(PS_SOLID, 1, sym.colour))) old_pen = qw_select_object(dc, pen);
            old_brush = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
        }
    }
    for (int32_t i = 0; i < count; i++) {
        int32_t x = points[i].x, y = points[i].y;
        QwRect box{grafx_round(x - h), grafx_round(y - v), grafx_round(x + h), grafx_round(y + v)};
        if ((s.flags & DRAW_COLLECT_REGION) && s.region) {
            QwGdiObj g = qw_create_rect_rgn_indirect(&box);
            if (g) qw_combine_rgn(s.region, s.region, g, RGN_OR), qw_delete_object(g);
        }
        QwRect &b = s.bounds;
        b = QwRect{std::min(b.left, box.left), std::min(b.top, box.top), std::max(b.right, box.right), std::max(b.bottom, box.bottom)};
        if (dc) GrafxMarkerSymbols[symbol](dc, sym, x, y, v, h);
    }
    if (sym.bitmap_dc) {
        qw_select_object(sym.bitmap_dc, old_bitmap);
        qw_delete_dc(sym.bitmap_dc);
    }
    if (bitmap) qw_delete_object(bitmap);
    if (old_brush) qw_select_object(dc, old_brush);
    if (old_pen) qw_select_object(dc, old_pen);
    if (pen) qw_delete_object(pen);
    return 0;
}
