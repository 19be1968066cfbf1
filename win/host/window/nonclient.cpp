// The non-client area a window claims for itself (see nonclient.h).
#include "host/window/nonclient.h"

bool qw_nc_recalc(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return false;
    w->nc_extra = QwRect{0, 0, 0, 0};
    QwRect base = qw_nc_insets(w);
    QwRect client{base.left, base.top, qw_rect_width(w->rect) - base.right, qw_rect_height(w->rect) - base.bottom};
    QwRect asked = client;
    qw_send(h, WM_NCCALCSIZE, 0, (int64_t)(intptr_t)&asked);
    w = qw_window(h);
    if (!w) return false;
    bool inside = asked.left >= client.left && asked.top >= client.top && asked.right <= client.right &&
                  asked.bottom <= client.bottom && asked.left <= asked.right && asked.top <= asked.bottom;
    if (inside)
        w->nc_extra = QwRect{asked.left - client.left, asked.top - client.top, client.right - asked.right,
                             client.bottom - asked.bottom};
    qw_send(h, WM_NCPAINT, 1, 0);
    return qw_window(h) != nullptr;
}

QwRect qw_nc_extra(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w ? w->nc_extra : QwRect{0, 0, 0, 0};
}
