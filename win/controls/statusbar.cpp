// The StatusBar's drawing services (see statusbar.h): sbar_grip_area.
#include "controls/statusbar.h"

#include "gui/create/create.h"
#include "gui/guiobj.h"

int sbar_grip_area(Word bar, QwRect *rect) {
    Word parent = gui_parent_index(bar);
    uint8_t *p = gui_object_find(parent);
    if (!p || !(gui_rec_flags(p) & GF_SIZEABLE)) return 0;
    QwHwnd parent_window = (QwHwnd)gui_object_hwnd(parent);
    if (parent_window && qw_is_zoomed(parent_window)) return 0;
    if (p[GREC_CLASS] == GC_COOLBAND) return 0;
    QwHwnd w = (QwHwnd)gui_object_hwnd(bar);
    QwRect c;
    if (!w || !qw_get_client_rect(w, &c) || c.bottom - c.top <= 14 || c.right - c.left <= 14) return 0;
    if (rect) *rect = c;
    return 1;
}
