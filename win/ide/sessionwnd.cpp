// The session text window's small services (see sessionwnd.h).
#include "ide/sessionwnd.h"

#include <algorithm>
#include <cstdlib>

#include "host/window/cursor.h"
#include "host/window/input.h"
#include "editor/gutter.h"
#include "editor/wintable.h"
#include "host/draw/gdi.h"
#include "host/window/msgloop.h"
#include "ide/traceform.h"
#include "session/winhelp.h"

int32_t busy_cursor_depth = 0;
SessionPress session_last_press = {0, 0, 0};

void busy_cursor(int request) {
    if (request < 0) busy_cursor_depth = 0;
    else if (request > 0) busy_cursor_depth++;
    else if (busy_cursor_depth > 0) busy_cursor_depth--;
    qw_set_cursor(qw_load_cursor(busy_cursor_depth > 0 ? IDC_WAIT : IDC_ARROW));
}

bool session_is_double_click(int64_t packed, uint64_t now) {
    int32_t x = (int16_t)(packed & 0xFFFF), y = (int16_t)((packed >> 16) & 0xFFFF);
    return std::abs(x - session_last_press.x) <= 4 && std::abs(y - session_last_press.y) <= 4 &&
           now - session_last_press.double_click_time < qw_get_double_click_time();
}

int window_is_docked_or_zoomed(QwHwnd text_window) {
    QwHwnd form = text_window;
    while (form && !trace_is_form(form)) form = qw_get_parent(form);
    if (!form) form = text_window;
    if (!form) return 0;
    bool child = (qw_get_window_long(form, GWL_STYLE) & WS_CHILD) && qw_get_parent(form);
    return qw_is_zoomed(form) || child ? 1 : 0;
}

namespace {

// The text area: the client right of the left gutter.
QwRect text_area(QwHwnd window) {
    QwRect c{0, 0, 0, 0};
    qw_get_client_rect(window, &c);
    if (jwm_table() && jwm_index_of_hwnd((int32_t)window) > 0)
        c.left += jwm_gutter_of_hwnd(window) * text_cell_metrics.cell_width;
    return c;
}

void text_invalidate(QwHwnd window) {
    QwRect r = text_area(window);
    qw_invalidate_rect(window, &r, false);
}

}  // namespace

void text_scroll_columns(QwHwnd window, int32_t columns, bool repaint_only) {
    QwRect area = text_area(window);
    int32_t cell = text_cell_metrics.cell_width;
    if (repaint_only) qw_invalidate_rect(window, &area, false);
    else qw_scroll_window(window, -columns * cell, 0, &area);
    // The strip a column scroll uncovers.
    QwRect strip = area;
    if (columns < 0) strip.right = std::min(area.right, area.left + cell);
    else strip.left = std::max(area.left, area.right - (columns + 1) * cell);
    qw_invalidate_rect(window, &strip, false);
}

void text_on_scroll(QwHwnd window, uint64_t code, TextStepFn step, bool vertical) {
    uint32_t sb = (uint32_t)(code & 0xFFFF);
    int r;
    switch (sb) {
    case SB_LINEUP:
    case SB_LINEDOWN:
        r = step(0, sb == SB_LINEUP ? -1 : 1);
        if (r == 1 || r == -1) {
            if (vertical) text_invalidate(window);
            else text_scroll_columns(window, r, false);
        } else if (r) {
            text_invalidate(window);
        }
        break;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
        if (step(1, sb == SB_PAGEUP ? -1 : 1)) text_invalidate(window);
        break;
    case SB_TOP:
    case SB_BOTTOM:
        if (step(2, sb == SB_TOP ? 0 : 1)) text_invalidate(window);
        break;
    case SB_ENDSCROLL: qw_post(window, MSG_SESSION_SCROLL_BARS, 0, 0); break;
    default: {
        // The bar's tracking position; without the bar, the code's high word.
        QwScrollInfo si{};
        si.mask = SIF_TRACKPOS;
        bool bar = qw_get_window_long(window, GWL_STYLE) & (vertical ? WS_VSCROLL : WS_HSCROLL);
        int32_t position = bar && qw_get_scroll_info(window, vertical ? SB_VERT : SB_HORZ, &si)
                               ? si.track_pos
                               : (int32_t)(int16_t)((code >> 16) & 0xFFFF);
        if (step(3, position)) text_invalidate(window);
        break;
    }
    }
    // The current row, and the caret where the focus is.
    QwRect row = text_area(window);
    row.top = caret_cell.row * text_cell_metrics.line_height;
    row.bottom = row.top + text_cell_metrics.line_height;
    qw_invalidate_rect(window, &row, false);
    if (qw_get_focus() == window) caret_update((uint64_t)window);
}
