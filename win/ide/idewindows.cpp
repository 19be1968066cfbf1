// Showing IDE windows and following the thread in focus (see idewindows.h).
#include "ide/idewindows.h"

#include "editor/trace.h"
#include "editor/wintable.h"
#include "host/window/user.h"
#include "ide/debugger.h"

void (*threads_debugger_hook)(int32_t mask) = debugger_focus_thread;

void ide_show_window(uint32_t window) {
    QwHwnd h = (QwHwnd)window;
    if (!h) return;
    if (!qw_is_window_visible(h)) {
        int row = jwm_table() ? jwm_index_of_hwnd((int32_t)window) : -1;
        if (row == 0) return;
        qw_show_window(h, SW_SHOWNA);
        // A tracer brings the rest of the stack's windows with it.
        if (row > 0 && jwm_window_kind(row) == WINDOW_KIND_TRACER) {
            for (int r = 1; r < jwm_state.count; r++) {
                QwHwnd other = (QwHwnd)(uint32_t)jwm_row_values(r)[WR_HWND];
                if (r == row || !other || qw_is_window_visible(other)) continue;
                if (jwm_is_traced(jwm_row_values(r)[WR_ID])) qw_show_window(other, SW_SHOWNOACTIVATE);
            }
        }
    }
    qw_set_focus(h);
    if (jwm_find_buttons_hook) jwm_find_buttons_hook();
}

void threads_focus_thread(int32_t mask) {
    if (threads_debugger_hook) threads_debugger_hook(mask);
}
