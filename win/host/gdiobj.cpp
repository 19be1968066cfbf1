// qwin's stock drawing objects (see gdiobj.h).
#include "host/gdiobj.h"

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

}  // namespace

QwGdiObj qw_get_stock_object(int32_t index) {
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
