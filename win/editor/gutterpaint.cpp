// Painting the gutter: the columns' separators and their own painters, column by column with
// the viewport moved to the column's left edge.
//
// Routines: jedit_paint_gutter (dotted separators, jedit_column_separators),
// jedit_paint_gutter_row. The painting is done with qwin's drawing calls.
#include "editor/gutter.h"
#include "editor/status.h"
#include "editor/wintable.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"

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
