// The sizing and moving loops after SC_SIZE and SC_MOVE (see sizeloop.h) and their test driver.
#include "host/window/sizeloop.h"

#include "host/draw/syscolor.h"
#include "host/window/monitor.h"
#include "host/window/nonclient.h"
#include "host/window/qwin_test.h"

namespace {

struct SizeLoop {
    QwHwnd window = 0;
    uint64_t command = 0;
    int64_t lp = 0;
};
SizeLoop sizeloop_now;

}  // namespace

int64_t qw_sys_command(QwHwnd h, uint64_t wp, int64_t lp) {
    uint32_t edge = (uint32_t)(wp & 0xF);
    bool sizes = (wp & 0xFFF0) == SC_SIZE && edge >= WMSZ_LEFT && edge <= WMSZ_BOTTOMRIGHT;
    if ((sizes || (wp & 0xFFF0) == SC_MOVE) && qw_is_window(h)) {
        sizeloop_now = SizeLoop{h, wp, lp};
        qw_send(h, WM_ENTERSIZEMOVE, 0, 0);
    }
    // The caption's buttons and the system menu's items: what the window did not take itself.
    // (Minimising waits for a presenter that can hand the window to the desktop's window
    // manager: moved off the screen, a top-level X window could not be had back.)
    switch (wp & 0xFFF0) {
    case SC_CLOSE: qw_send(h, WM_CLOSE, 0, 0); break;
    case SC_MAXIMIZE: qw_show_window(h, SW_SHOWMAXIMIZED); break;
    case SC_RESTORE: qw_show_window(h, SW_RESTORE); break;
    case SC_KEYMENU: qw_nc_menu_key(h, (char16_t)lp); break;
    default: break;
    }
    return 0;
}

QwMinMaxInfo qw_min_max_info(QwHwnd h) {
    int32_t fx = qw_get_system_metrics(SM_CXFRAME), fy = qw_get_system_metrics(SM_CYFRAME);
    QwMinMaxInfo m{};
    m.max_size = {qw_get_system_metrics(SM_CXSCREEN) + 2 * fx, qw_get_system_metrics(SM_CYSCREEN) + 2 * fy};
    m.max_position = {-fx, -fy};
    // A captioned window keeps room for its caption's buttons; another one for its frame's edges.
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    int32_t edge = style & WS_THICKFRAME ? fx : style & (WS_BORDER | WS_DLGFRAME) ? qw_get_system_metrics(SM_CXBORDER) : 0;
    if ((style & WS_CAPTION) == WS_CAPTION)
        m.min_track_size = {qw_get_system_metrics(SM_CXMINTRACK), qw_get_system_metrics(SM_CYMINTRACK)};
    else
        m.min_track_size = {2 * edge, 2 * edge};
    m.max_track_size = {qw_get_system_metrics(SM_CXVIRTUALSCREEN) + 2 * fx, qw_get_system_metrics(SM_CYVIRTUALSCREEN) + 2 * fy};
    if (qw_is_window(h)) qw_send(h, WM_GETMINMAXINFO, 0, (int64_t)(intptr_t)&m);
    return m;
}

bool qw_track_size_clamp(QwHwnd h, int32_t *width, int32_t *height) {
    QwMinMaxInfo m = qw_min_max_info(h);
    auto clamp = [](int32_t *v, int32_t lo, int32_t hi) {
        int32_t was = *v;
        if (*v > hi) *v = hi;
        if (*v < lo) *v = lo;
        return *v != was;
    };
    bool w = clamp(width, m.min_track_size.x, m.max_track_size.x);
    bool ht = clamp(height, m.min_track_size.y, m.max_track_size.y);
    return w || ht;
}

bool qwt_sizing(QwHwnd *window, uint64_t *command, int64_t *lp) {
    if (!sizeloop_now.window || !qw_is_window(sizeloop_now.window)) return false;
    if (window) *window = sizeloop_now.window;
    if (command) *command = sizeloop_now.command;
    if (lp) *lp = sizeloop_now.lp;
    return true;
}

bool qwt_size_drag(int32_t dx, int32_t dy) {
    SizeLoop loop = sizeloop_now;
    sizeloop_now = SizeLoop{};
    if (!loop.window || !qw_is_window(loop.window)) return false;
    uint32_t edge = (loop.command & 0xFFF0) == SC_MOVE ? 0 : (uint32_t)(loop.command & 0xF);
    bool moves = edge == 0;
    bool left = moves || edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    bool right = moves || edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    bool top = moves || edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    bool bottom = moves || edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    // The window's rectangle in its parent's client coordinates (the screen for a top-level one).
    QwRect r;
    qw_get_window_rect(loop.window, &r);
    if (QwHwnd parent = qw_get_parent(loop.window); parent && (qw_get_window_long(loop.window, GWL_STYLE) & WS_CHILD)) {
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_screen_to_client(parent, &a);
        qw_screen_to_client(parent, &b);
        r = QwRect{a.x, a.y, b.x, b.y};
    }
    if (left) r.left += dx;
    if (right) r.right += dx;
    if (top) r.top += dy;
    if (bottom) r.bottom += dy;
    // The dragged edges stop at the tracking sizes; the opposite edges stay.
    int32_t width = qw_rect_width(r), height = qw_rect_height(r);
    if (!moves && qw_track_size_clamp(loop.window, &width, &height)) {
        if (left && !right) r.left = r.right - width;
        else r.right = r.left + width;
        if (top && !bottom) r.top = r.bottom - height;
        else r.bottom = r.top + height;
    }
    // A size step is offered to the window first, which may change the rectangle.
    if (!moves) qw_send(loop.window, WM_SIZING, edge, (int64_t)(intptr_t)&r);
    bool done = qw_set_window_pos(loop.window, 0, r.left, r.top, qw_rect_width(r), qw_rect_height(r),
                                  SWP_NOZORDER | SWP_NOACTIVATE);
    if (qw_is_window(loop.window)) qw_send(loop.window, WM_EXITSIZEMOVE, 0, 0);
    return done;
}

void sizeloop_reset() { sizeloop_now = SizeLoop{}; }
