// The window-less classes' creators and clipboard helpers (see winless.h).
#include "partners/winless.h"

#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "partners/dde.h"
#include "partners/exchange.h"
#include "session/winhelp.h"

// ---- Creators ----

int gui_create_timer(Word index, int) {
    uint8_t *r = gui_object_get(index);
    int32_t ms = (int32_t)gui_rec_u32(r, GREC_TIMER_INTERVAL);
    if (ms > 0) timer_object_set(index, ms);
    return 1;
}

int gui_create_session_part(Word, int fresh) { return fresh ? 0 : 1; }

// ---- The clipboard ----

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
