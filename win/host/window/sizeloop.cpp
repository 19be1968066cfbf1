// The sizing and moving loops after SC_SIZE and SC_MOVE (see sizeloop.h) and their test driver.
#include "host/window/sizeloop.h"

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
    return 0;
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
    // A size step is offered to the window first, which may change the rectangle.
    if (!moves) qw_send(loop.window, WM_SIZING, edge, (int64_t)(intptr_t)&r);
    bool done = qw_set_window_pos(loop.window, 0, r.left, r.top, qw_rect_width(r), qw_rect_height(r),
                                  SWP_NOZORDER | SWP_NOACTIVATE);
    if (qw_is_window(loop.window)) qw_send(loop.window, WM_EXITSIZEMOVE, 0, 0);
    return done;
}

void sizeloop_reset() { sizeloop_now = SizeLoop{}; }
