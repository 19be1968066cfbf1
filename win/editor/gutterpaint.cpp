// Painting the gutter: the columns' separators and their own painters, column by column with
// the viewport moved to the column's left edge.
//
// Routines: jedit_paint_gutter (dotted separators, jedit_column_separators),
// jedit_paint_gutter_row, jwm_draw_cells (characters in cells), jedit_class_colours. The
// painting is done with qwin's drawing calls.
#include <string>
#include <vector>

#include "editor/gutter.h"
#include "editor/status.h"
#include "editor/wintable.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

void jedit_column_separators(QwHdc dc, const GutterColumn *c, int width, int height) {
    if (!(c->separators & (GUTTER_SEP_RIGHT | GUTTER_SEP_LEFT))) return;
    QwLogBrush lb = {(uint32_t)BS_SOLID, QW_RGB(0, 0, 0), 0};
    QwGdiObj pen = qw_ext_create_pen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
    QwGdiObj old = qw_select_object(dc, pen);
    if (c->separators & GUTTER_SEP_RIGHT) {
        qw_move_to_ex(dc, width - 2, 0, nullptr);
        qw_line_to(dc, width - 2, height);
    }
    if (c->separators & GUTTER_SEP_LEFT) {
        qw_move_to_ex(dc, -1, 0, nullptr);
        qw_line_to(dc, -1, height);
    }
    qw_select_object(dc, old);
    qw_delete_object(pen);
}

void jedit_paint_gutter(QwHwnd hwnd, QwHdc dc) {
    QwRect client;
    qw_get_client_rect(hwnd, &client);
    int x = 0;
    for (const GutterColumn *c = GutterColumnTable; c->id; c++) {
        int px = jedit_column_px(hwnd, c->id);
        if (px <= 0) continue;
        int saved = qw_save_dc(dc);
        qw_set_viewport_org_ex(dc, x, 0, nullptr);
        jedit_column_separators(dc, c, px, client.bottom - client.top);
        if (c->paint_column) c->paint_column(hwnd, dc);
        qw_restore_dc(dc, saved);
        x += px;
    }
}

// The text colour of the window (the edit status's colours come with the colour schemes).
QwColor jedit_text_colour(QwHwnd) { return QW_RGB(0, 0, 0); }

// Until the colour schemes fill the colour tables every class is the text colour on the
// window's colour.
void jedit_class_colours(QwHwnd hwnd, int, QwColor *fore, QwColor *back) {
    *fore = jedit_text_colour(hwnd);
    *back = qw_get_sys_color(COLOR_WINDOW);
}

void jwm_draw_cells(QwHdc dc, int x, int y, const char32_t *text, int first, int count, int cell_width, int) {
    if (count <= 0) return;
    std::u16string units;
    std::vector<int32_t> dx;
    units.reserve((size_t)count);
    dx.reserve((size_t)count);
    // A character beyond the basic plane is a pair of units: the pair advances one cell.
    for (int i = first; i < first + count; i++) {
        char32_t c = text[i];
        if (c > 0xFFFF && c <= 0x10FFFF) {
            units += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            units += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
            dx.push_back(cell_width);
            dx.push_back(0);
        } else {
            units += c > 0xFFFF ? u'?' : (char16_t)c;
            dx.push_back(cell_width);
        }
    }
    qw_ext_text_out(dc, x, y, 0, nullptr, units.data(), (int32_t)units.size(), dx.data());
}

void jedit_paint_gutter_row(QwHwnd hwnd, QwHdc dc, int row, const RowPaintInfo *info) {
    int x = 0;
    for (const GutterColumn *c = GutterColumnTable; c->id; c++) {
        int px = jedit_column_px(hwnd, c->id);
        if (px <= 0) continue;
        if (c->paint_row) {
            int saved = qw_save_dc(dc);
            qw_set_text_color(dc, jedit_text_colour(hwnd));
            qw_set_viewport_org_ex(dc, x, 0, nullptr);
            c->paint_row(hwnd, dc, row, info);
            qw_restore_dc(dc, saved);
        }
        x += px;
    }
}
