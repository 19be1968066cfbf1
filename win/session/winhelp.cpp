// Window helpers of the session: the focus given only within the calling thread, and the
// hand-over to the next dequeued form when the active one is hidden.
#include "gui/forms.h"
#include "host/user.h"
#include "session/winhelp.h"

void focus_if_same_thread(uint64_t window) {
    QwHwnd w = (QwHwnd)window;
    uint64_t me = qw_thread_id();
    if (!qw_is_window(w) || qw_window_thread(w) != me) return;
    QwHwnd focus = qw_get_focus();
    if (focus && qw_window_thread(focus) != me) return;
    qw_set_focus(w);
}

bool gui_form_handover(Word form, int direction) {
    Word *frame = gui_dq_frame();
    if (!frame) return false;
    Word next = gui_dq_neighbour(form, direction);
    bool listed = false;
    for (Word i = 0; i < gui_dq_object_count(frame); i++) listed = listed || gui_dq_object(frame, i) == next;
    if (!listed || next == form) return false;
    uint8_t *r = gui_object_find(next);
    if (!r || r[GREC_KIND] != GK_WINDOW || r[GREC_CLASS] != GC_FORM) return false;
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
    if (!qw_is_window(w)) return false;
    qw_set_active_window(w);
    return true;
}
