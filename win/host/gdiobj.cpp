// qwin's stock drawing objects (see gdiobj.h).
#include "host/gdiobj.h"

#include <cstring>

#include "host/font.h"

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
