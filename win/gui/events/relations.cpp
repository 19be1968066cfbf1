// Window relations: how two windows stand in the window tree, and the focus notices that tell
// the windows of a focus change about each other. Raw qwin handles; no GUI object needed.
//
// Routines: wnd_relation (how two windows stand in the tree), wnd_focus_notify (notices 2176 and
// 2177 to the windows or the capture window of the calling thread), hung on qwin's focus listener.
#include "gui/events/forms.h"
#include "host/window/user.h"
#include "session/pump.h"

static uint64_t relations_last_focus;  // the window that had the focus at the last notice

// Walks are bounded: a window tree is never this deep.
static const int RELATION_DEPTH = 1 << 12;

int wnd_relation(uint64_t a, uint64_t b) {
    if (a == b) return 6;
    QwHwnd wa = (QwHwnd)a, wb = (QwHwnd)b;
    if (!qw_is_window(wa) || !qw_is_window(wb)) return 0;
    QwHwnd pa = parent_if_child(wa), pb = parent_if_child(wb);
    if (pb == wa) return 1;
    if (pa == wb) return 2;
    if (pa == pb) return 5;
    int n = RELATION_DEPTH;
    for (QwHwnd w = pb; w && n--; w = parent_if_child(w))
        if (w == wa) return 3;
    n = RELATION_DEPTH;
    for (QwHwnd w = pa; w && n--; w = parent_if_child(w))
        if (w == wb) return 4;
    return 0;
}

// One notice to the capture window, or to the window itself, when it is the calling thread's.
static void relations_focus_notice(uint32_t msg, uint64_t receiver, uint64_t other) {
    QwHwnd to = qw_get_capture();
    if (!to) to = (QwHwnd)receiver;
    if (!to || qw_window_thread(to) != qw_thread_id()) return;
    FocusNotice notice{receiver, other, wnd_relation(other, receiver)};
    qw_send(to, msg, 0, (int64_t)(intptr_t)&notice);
}

void wnd_focus_notify(uint64_t n) {
    uint64_t o = relations_last_focus;
    relations_focus_notice(WM_FOCUS_LOST, o, n);
    relations_focus_notice(WM_FOCUS_GAINED, n, o);
    relations_last_focus = n;
}

uint64_t wnd_last_focus() { return relations_last_focus; }
void wnd_focus_forget() { relations_last_focus = 0; }

static void relations_focus_listener(QwHwnd, QwHwnd new_focus) { wnd_focus_notify(new_focus); }

void wnd_focus_listen() { qw_set_focus_listener(relations_focus_listener); }
