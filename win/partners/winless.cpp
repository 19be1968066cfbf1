// The clipboard helpers of the window-less classes (see winless.h).
#include "partners/winless.h"

#include "partners/dde.h"
#include "partners/exchange.h"
#include "session/winhelp.h"

static QwHwnd clip_window;

QwHwnd clip_comm_window() { return qw_is_window(clip_window) ? clip_window : 0; }

int clip_open_with_comm_window(int show) {
    bool messages = (show & 0xFF) != 0;
    if (!qw_is_window(clip_window)) clip_window = dde_window_new();
    if (!clip_window) {
        if (messages) message_box_error("Cannot open a communication window");
        return 0;
    }
    if (!qw_open_clipboard(clip_window)) {
        if (messages) message_box_error("Another task is holding the clipboard");
        return 0;
    }
    return 1;
}

int clip_has_exchange_format() {
    if (!qw_open_clipboard(0)) return 0;
    for (uint32_t format = qw_enum_clipboard_formats(0); format; format = qw_enum_clipboard_formats(format))
        if (exchange_format_row(format) >= 0) {
            qw_close_clipboard();
            return 1;
        }
    qw_close_clipboard();
    return 0;
}

void *global_lock_pointer(QwGlobal h) {
    void *p = qw_global_lock(h);
    qw_global_unlock(h);
    return p;
}
