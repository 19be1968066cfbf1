// qwin's caret record, one per thread.
#include "host/window/caret.h"

static thread_local QwCaret caret_now;

// The caret goes with its window: a record whose window was destroyed is no caret.
static bool caret_live() {
    if (caret_now.window && !qw_is_window(caret_now.window)) caret_now = QwCaret{};
    return caret_now.window != 0;
}

bool qw_create_caret(QwHwnd h, int32_t width, int32_t height) {
    if (!qw_is_window(h) || qw_window_thread(h) != qw_thread_id()) return false;
    caret_now = QwCaret{h, width, height, 0, 0, 0};
    return true;
}

bool qw_destroy_caret() {
    if (!caret_live()) return false;
    caret_now = QwCaret{};
    return true;
}

bool qw_set_caret_pos(int32_t x, int32_t y) {
    if (!caret_live()) return false;
    caret_now.x = x;
    caret_now.y = y;
    return true;
}

static bool caret_owned_by(QwHwnd h) { return caret_live() && (!h || h == caret_now.window); }

bool qw_show_caret(QwHwnd h) {
    if (!caret_owned_by(h)) return false;
    caret_now.shown++;
    return true;
}

bool qw_hide_caret(QwHwnd h) {
    if (!caret_owned_by(h)) return false;
    caret_now.shown--;
    return true;
}

const QwCaret *qw_caret() {
    caret_live();
    return &caret_now;
}
