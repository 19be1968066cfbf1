// Showing IDE windows and following the thread in focus (see idewindows.h).
#include "ide/idewindows.h"

#include "editor/trace.h"
#include "editor/wintable.h"
#include "gui/windows/winprops.h"
#include "host/window/user.h"
#include "ide/debugger.h"
#include "ide/traceform.h"
#include "session/winhelp.h"

void (*threads_debugger_hook)(int32_t mask) = debugger_focus_thread;

namespace {

// The form a window lies in (itself when it is one), else its top-level window.
QwHwnd ide_form_of_window(QwHwnd h) {
    for (QwHwnd w = h; w; w = qw_get_parent(w))
        if (trace_is_form(w)) return w;
    return qw_get_ancestor_root(h);
}

bool ide_is_child(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) != 0; }

}  // namespace

void ide_show_window(uint32_t window) {
    QwHwnd h = (QwHwnd)window;
    if (!h || !qw_is_window(h)) return;
    QwHwnd form = ide_form_of_window(h);
    if (form && !ide_is_child(form)) trace_last_active = form;
    if (!qw_is_window_visible(h)) {
        int row = jwm_table() ? jwm_index_of_hwnd((int32_t)window) : -1;
        if (row == 0) return;
        QwHwnd shown = form && form != h && qw_is_child(form, h) ? form : h;
        qw_show_window(shown, SW_SHOWNA);
        if (shown != h) qw_show_window(h, SW_SHOWNA);
        // A tracer brings the rest of the stack's windows with it, in the table's order.
        if (row > 0 && jwm_window_kind(row) == WINDOW_KIND_TRACER) {
            for (int r = 1; r < jwm_state.count; r++) {
                QwHwnd other = (QwHwnd)(uint32_t)jwm_row_values(r)[WR_HWND];
                if (r == row || !other || qw_is_window_visible(other)) continue;
                if (!jwm_is_traced(jwm_row_values(r)[WR_ID])) continue;
                QwHwnd of = ide_form_of_window(other);
                qw_show_window(of && qw_is_child(of, other) ? of : other, SW_SHOWNOACTIVATE);
            }
        }
    }
    focus_if_same_thread((uint64_t)h);
    if (jwm_find_buttons_hook) jwm_find_buttons_hook();
}

int ide_show_normal(QwHwnd window) {
    qw_show_window(ide_form_of_window(window), SW_SHOWNORMAL);
    return 1;
}

void ide_show_form_temporarily(QwHwnd window, int mode) {
    QwHwnd form = window ? ide_form_of_window(window) : 0;
    if (!form) return;
    if (mode == 1) {
        bool hidden = !qw_is_window_visible(form), iconic = qw_is_iconic(form);
        if (!hidden && !iconic) return;
        int32_t state = hidden ? IDE_SHOWN_HIDDEN : iconic ? IDE_SHOWN_MINIMISED : qw_is_zoomed(form) ? IDE_SHOWN_MAXIMISED : IDE_SHOWN_NORMAL;
        wprop_set((uint64_t)form, WPROP_SHOW_STATE, (uint64_t)(uint32_t)state);
        if (!ide_is_child(form)) trace_last_active = form;
        qw_show_window(form, SW_SHOWNOACTIVATE);
    } else if (mode == 0) {
        uint64_t kept = wprop_get((uint64_t)form, WPROP_SHOW_STATE);
        int32_t state = kept ? (int32_t)(uint32_t)kept : IDE_SHOWN_NORMAL;
        wprop_remove((uint64_t)form, WPROP_SHOW_STATE);
        qw_show_window(form, state == IDE_SHOWN_NORMAL ? SW_SHOWNORMAL : state == IDE_SHOWN_HIDDEN ? SW_HIDE
                                 : state == IDE_SHOWN_MINIMISED ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED);
    }
}

int ide_window_visible(int id) {
    int row = jwm_table() ? jwm_row_of_id(id) : -1;
    if (row < 0) return 0;
    QwHwnd h = (QwHwnd)(uint32_t)jwm_row_values(row)[WR_HWND];
    return h && qw_is_window(h) && qw_is_window_visible(h) ? 1 : 0;
}

void threads_focus_thread(int32_t mask) {
    if (threads_debugger_hook) threads_debugger_hook(mask);
}
