// The session text window's small services (see sessionwnd.h).
#include "ide/sessionwnd.h"

#include <cstdlib>

#include "host/window/cursor.h"
#include "host/window/input.h"
#include "ide/traceform.h"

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
