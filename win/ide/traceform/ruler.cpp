// The column ruler of edit and trace forms (see ruler.h).
#include "ide/traceform/ruler.h"

#include "editor/blockcmd.h"
#include "editor/tsmcolumn.h"
#include "editor/wintable.h"
#include "host/draw/gdi.h"
#include "host/draw/shapes.h"
#include "host/window/dialogbox.h"
#include "session/winhelp.h"

const char16_t RULER_CLASS[] = u"QuorvaRuler";

namespace {

const int32_t RULER_TEXT_ID = 1;
const QwColor RULER_WHITE = 0xFFFFFF, RULER_TICK = 0x000000;

int32_t ruler_cell_width() { return text_cell_metrics.cell_width > 0 ? text_cell_metrics.cell_width : 8; }
int32_t ruler_cell_height() { return text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16; }

// The column a drag's pointer stands at; false left of the ruler's origin.
bool ruler_column_at(QwPoint point, int *column) {
    if (point.x < 0) return false;
    *column = point.x / ruler_cell_width();
    return true;
}

// The comments of the text window beside the ruler lined up at a screen column.
void ruler_align(QwHwnd ruler, int column) {
    QwHwnd container = qw_get_parent(ruler);
    QwHwnd text = container ? qw_get_dlg_item(container, RULER_TEXT_ID) : 0;
    int id = text ? jwm_id_of_hwnd((int32_t)(uintptr_t)text) : 0;
    if (id > 0) jedit_align_comments_by_id(id, column);
}

void ruler_paint(QwHwnd h) {
    QwPaint ps{};
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwRect client{};
    qw_get_client_rect(h, &client);
    int32_t cw = ruler_cell_width(), ch = ruler_cell_height();
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, RULER_TICK);
    QwGdiObj old = qw_select_object(dc, pen);
    for (int32_t x = cw - 1; x < client.right; x += cw) {
        qw_move_to_ex(dc, x, ch - 2, nullptr);
        qw_line_to(dc, x, ch * 3 / 4 - 2);
    }
    qw_select_object(dc, old);
    qw_delete_object(pen);
    qw_end_paint(h, &ps);
}

void ruler_press(QwHwnd h, int64_t lp) {
    static int last_column;
    if (tsm_track_running()) return;
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    last_column = p.x / ruler_cell_width();
    TsmTrack t{};
    qw_get_client_rect(h, &t.rect);
    t.move = ruler_drag_move;
    t.release = ruler_drag_end;
    t.user = &last_column;
    tsm_track_start(h, t);
}

}  // namespace

QwHwnd ruler_create(QwHwnd container) {
    QwHwnd h = qw_create_window(0, instance_class_name(RULER_CLASS), u"", WS_CHILD, 0, 0, 0, ruler_cell_height() + 2,
                                container, RULER_ID, 0);
    if (h) qw_show_window(h, SW_SHOWNA);
    return h;
}

int64_t ruler_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_PAINT: ruler_paint(h); return 0;
    case WM_ERASEBKGND: {
        QwRect client{};
        qw_get_client_rect(h, &client);
        QwGdiObj white = qw_create_solid_brush(RULER_WHITE);
        qw_fill_rect((QwHdc)wp, &client, white);
        qw_delete_object(white);
        break;
    }
    case WM_LBUTTONDOWN: ruler_press(h, lp); return 0;
    case RULER_MSG_FONT_CHANGED: qw_invalidate_rect(h, nullptr, true); break;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

int ruler_drag_move(QwHwnd ruler, const QwRect *, QwPoint point, void *user) {
    int *last = (int *)user, column = 0;
    if (!ruler_column_at(point, &column) || column == *last) return 0;
    ruler_align(ruler, column);
    *last = column;
    return 0;
}

int ruler_drag_end(QwHwnd ruler, const QwRect *, QwPoint point, void *user) {
    int *last = (int *)user, column = 0;
    if (!ruler_column_at(point, &column)) return 0;
    ruler_align(ruler, column);
    *last = column;
    return 0;
}
