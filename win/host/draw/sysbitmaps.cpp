// The bitmaps LoadBitmapW finds (see sysbitmaps.h): each picture drawn into a new bitmap
// through qwin's own drawing calls, the glyphs and arrows by the controls' faces.
#include "host/draw/sysbitmaps.h"

#include <string_view>

#include "host/controls/ctlface.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"

namespace {

enum SysBitmapDir { SB_UP = 0, SB_DOWN = 1, SB_LEFT = 2, SB_RIGHT = 3 };

// The strip cells by id from 1000: the button (0 jump back, 1 step back, 2 step forward, 3
// jump forward) and whether it is the greyed picture; 1008 on the same for horizontal strips.
const struct {
    uint8_t button;
    bool grey;
} StripCellTable[8] = {{0, true}, {0, false}, {1, false}, {1, true}, {3, true}, {3, false}, {2, false}, {2, true}};
const uint32_t STRIP_FIRST = 1000, STRIP_HORIZONTAL = 1008, STRIP_PLAIN = 1016;

// A bitmap of w by h filled with a system colour, drawn by draw(dc) in a memory DC.
template <class Draw>
QwGdiObj sysbmp_make(int32_t w, int32_t h, int32_t background, Draw draw) {
    QwGdiObj bitmap = qw_create_bitmap(w, h, 1, 32, nullptr);
    QwHdc dc = bitmap ? qw_create_compatible_dc(0) : 0;
    if (!dc) {
        if (bitmap) qw_delete_object(bitmap);
        return 0;
    }
    QwGdiObj old = qw_select_object(dc, bitmap);
    QwRect all{0, 0, w, h};
    qw_fill_rect(dc, &all, qw_get_sys_color_brush(background));
    draw(dc);
    qw_select_object(dc, old);
    qw_delete_dc(dc);
    return bitmap;
}

// A strip cell: its arrow, with a bar across the tip for a jump.
QwGdiObj sysbmp_strip_cell(uint32_t id) {
    bool horizontal = id >= STRIP_HORIZONTAL;
    int button = StripCellTable[(id - STRIP_FIRST) % 8].button;
    bool grey = StripCellTable[(id - STRIP_FIRST) % 8].grey;
    bool forward = button >= 2, jump = button == 0 || button == 3;
    int dir = horizontal ? (forward ? SB_RIGHT : SB_LEFT) : (forward ? SB_DOWN : SB_UP);
    return sysbmp_make(QW_STRIP_CELL, QW_STRIP_CELL, COLOR_BTNFACE, [&](QwHdc dc) {
        QwRect cell{0, 0, QW_STRIP_CELL, QW_STRIP_CELL};
        ctlface_arrow(dc, cell, dir, !grey);
        if (!jump) return;
        // The arrow's tip lies two rows before the middle going back, one after it going on;
        // the bar is the row beyond it, as wide as the arrow's base.
        const int32_t mid = QW_STRIP_CELL / 2, at = forward ? mid + 2 : mid - 3;
        QwRect bar = horizontal ? QwRect{at, mid - 3, at + 1, mid + 4} : QwRect{mid - 3, at, mid + 4, at + 1};
        qw_fill_rect(dc, &bar, qw_get_sys_color_brush(grey ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    });
}

// The program's arrows: 1-4 of 13 pixels, 5-8 of 7 (drawn in a box large enough for a base of
// seven and centred on the bitmap).
QwGdiObj sysbmp_arrow(uint32_t id) {
    int dir = (int)(id - 1) % 4;
    int32_t side = id <= 4 ? 13 : 7;
    return sysbmp_make(side, side, COLOR_BTNFACE, [&](QwHdc dc) {
        QwRect box = side == 13 ? QwRect{0, 0, 13, 13} : QwRect{-5, -5, 11, 11};
        ctlface_arrow(dc, box, dir, true);
    });
}

// The check-box glyphs: rows check box and radio; columns unchecked, checked, the same pushed and
// greyed. White around them; the third row is a plain face.
QwGdiObj sysbmp_checkboxes() {
    const int32_t g = CTLFACE_GLYPH;
    return sysbmp_make(4 * g, 3 * g, COLOR_BTNFACE, [&](QwHdc dc) {
        QwRect white{0, 0, 4 * g, 2 * g};
        qw_fill_rect(dc, &white, qw_get_stock_object(WHITE_BRUSH));
        // The radio row's top line in the face colour: no flood fill of the white around the
        // radios runs on into the lit edges of the check boxes above it.
        QwRect line{0, g, 4 * g, g + 1};
        qw_fill_rect(dc, &line, qw_get_sys_color_brush(COLOR_BTNFACE));
        for (int row = 0; row < 2; row++)
            for (int col = 0; col < 4; col++) {
                bool greyed = col >= 2;
                ctlface_check_glyph(dc, col * g, row * g, col & 1, row == 1, greyed, !greyed);
            }
    });
}

// The Grid's sort glyphs: a grey triangle of 9 by 5 pointing up or down on red, the colour a
// caller keys out.
QwGdiObj sysbmp_sort_glyph(bool up) {
    QwGdiObj bitmap = qw_create_bitmap(9, 5, 1, 32, nullptr);
    QwHdc dc = bitmap ? qw_create_compatible_dc(0) : 0;
    if (!dc) {
        if (bitmap) qw_delete_object(bitmap);
        return 0;
    }
    QwGdiObj old = qw_select_object(dc, bitmap);
    QwGdiObj red = qw_create_solid_brush(QW_RGB(255, 0, 0)), grey = qw_create_solid_brush(QW_RGB(128, 128, 128));
    QwRect all{0, 0, 9, 5};
    qw_fill_rect(dc, &all, red);
    for (int32_t row = 0; row < 5; row++) {
        int32_t half = up ? row : 4 - row;  // the row's half-width
        QwRect line{4 - half, row, 5 + half, row + 1};
        qw_fill_rect(dc, &line, grey);
    }
    qw_select_object(dc, old);
    qw_delete_dc(dc);
    qw_delete_object(red);
    qw_delete_object(grey);
    return bitmap;
}

// The Grid's tree glyphs, 9 by 9: a black frame with white inside and a plus (closed), a minus
// (open) or nothing (leaf).
QwGdiObj sysbmp_tree_glyph(int kind) {
    return sysbmp_make(9, 9, COLOR_WINDOW, [kind](QwHdc dc) {
        QwGdiObj black = qw_create_solid_brush(QW_RGB(0, 0, 0)), white = qw_create_solid_brush(QW_RGB(255, 255, 255));
        QwRect all{0, 0, 9, 9}, inside{1, 1, 8, 8}, across{2, 4, 7, 5}, down{4, 2, 5, 7};
        qw_fill_rect(dc, &all, black);
        qw_fill_rect(dc, &inside, white);
        if (kind != 2) qw_fill_rect(dc, &across, black);
        if (kind == 0) qw_fill_rect(dc, &down, black);
        qw_delete_object(black);
        qw_delete_object(white);
    });
}

}  // namespace

QwGdiObj qw_load_bitmap_named(uint64_t module, const char16_t *name) {
    if (module != QW_MODULE_PROGRAM || !name) return 0;
    if (std::u16string_view(name) == u"BM_GRIDSORTDOWN") return sysbmp_sort_glyph(false);
    if (std::u16string_view(name) == u"BM_GRIDSORTUP") return sysbmp_sort_glyph(true);
    if (std::u16string_view(name) == u"TREECLOSED") return sysbmp_tree_glyph(0);
    if (std::u16string_view(name) == u"TREEOPEN") return sysbmp_tree_glyph(1);
    if (std::u16string_view(name) == u"TREELEAF") return sysbmp_tree_glyph(2);
    return 0;
}

QwGdiObj qw_load_bitmap(uint64_t module, uint32_t id) {
    if (module == QW_MODULE_SYSTEM) {
        switch (id) {
        case OBM_CHECKBOXES: return sysbmp_checkboxes();
        case OBM_COMBO:
            return sysbmp_make(QW_STRIP_CELL, QW_STRIP_CELL, COLOR_BTNFACE, [](QwHdc dc) {
                ctlface_arrow(dc, QwRect{0, 0, QW_STRIP_CELL, QW_STRIP_CELL}, SB_DOWN, true);
            });
        case OBM_MNARROW:
            return sysbmp_make(QW_STRIP_CELL, QW_STRIP_CELL, COLOR_WINDOW, [](QwHdc dc) {
                QwRect all{0, 0, QW_STRIP_CELL, QW_STRIP_CELL};
                qw_fill_rect(dc, &all, qw_get_stock_object(WHITE_BRUSH));
                ctlface_arrow(dc, all, SB_RIGHT, true);
            });
        case OBM_CHECK:  // the tick of a checked menu item, black on white
            return sysbmp_make(QW_CHECK_MARK, QW_CHECK_MARK, COLOR_WINDOW, [](QwHdc dc) {
                QwRect all{0, 0, QW_CHECK_MARK, QW_CHECK_MARK};
                qw_fill_rect(dc, &all, qw_get_stock_object(WHITE_BRUSH));
                const QwPoint tick[] = {{3, 7}, {6, 10}, {12, 3}, {12, 5}, {6, 12}, {3, 9}};
                QwGdiObj old = qw_select_object(dc, qw_get_stock_object(BLACK_BRUSH));
                qw_polygon(dc, tick, 6);
                qw_select_object(dc, old);
            });
        default: return 0;
        }
    }
    if (module != QW_MODULE_PROGRAM) return 0;
    if (id >= 1 && id <= 8) return sysbmp_arrow(id);
    if (id >= STRIP_FIRST && id < STRIP_PLAIN) return sysbmp_strip_cell(id);
    if (id == STRIP_PLAIN) return sysbmp_make(QW_STRIP_CELL, QW_STRIP_CELL, COLOR_BTNFACE, [](QwHdc) {});
    return 0;
}
