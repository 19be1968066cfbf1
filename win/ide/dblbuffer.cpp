// Painting a window through an off-screen bitmap (see dblbuffer.h).
#include "ide/dblbuffer.h"

#include "gui/windows/winprops.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/printwindow.h"

// Above 0 while an off-screen paint runs: a paint it causes goes straight to the window.
static int double_buffer_painting = 0;

void subclass_double_buffer(QwHwnd h) {
    int64_t previous = qw_get_window_long(h, GWL_WNDPROC);
    wprop_set(h, WPROP_DOUBLE_BUFFER, (uint64_t)previous);
    qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)double_buffer_proc);
}

static int64_t double_buffer_pass(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto previous = (QwWndProc)(intptr_t)wprop_get(h, WPROP_DOUBLE_BUFFER);
    return previous ? qw_call_window_proc(previous, h, msg, wp, lp) : 0;
}

static void double_buffer_paint(QwHwnd h) {
    QwRect u;
    if (qw_get_update_rect(h, &u) && u.right > u.left && u.bottom > u.top) {
        int32_t w = u.right - u.left, ht = u.bottom - u.top;
        QwHdc dc = qw_get_dc(h);
        QwHdc memory = qw_create_compatible_dc(dc);
        QwGdiObj bitmap = qw_create_compatible_bitmap(dc, w, ht);
        QwGdiObj old = qw_select_object(memory, bitmap);
        QwPoint origin{};
        qw_set_window_org_ex(memory, u.left, u.top, &origin);
        // The update region stays until the window has printed itself: a window that leaves
        // WM_PRINT to the default procedure is painted there first, through its own procedure.
        double_buffer_painting++;
        qw_send(h, WM_PRINT, memory, PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
        double_buffer_painting--;
        qw_validate_rect(h, &u);
        qw_set_window_org_ex(memory, origin.x, origin.y, nullptr);
        qw_bit_blt(dc, u.left, u.top, w, ht, memory, 0, 0, SRCCOPY);
        qw_select_object(memory, old);
        qw_delete_object(bitmap);
        qw_delete_dc(memory);
        qw_release_dc(h, dc);
    }
    QwPaint ps;
    qw_begin_paint(h, &ps);
    qw_end_paint(h, &ps);
}

int64_t double_buffer_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_PAINT:
        if (double_buffer_painting) break;
        double_buffer_paint(h);
        return 1;
    case WM_ERASEBKGND:
        if (!double_buffer_painting) return 1;
        break;
    case WM_DESTROY: {
        int64_t previous = (int64_t)wprop_get(h, WPROP_DOUBLE_BUFFER);
        if (previous) qw_set_window_long(h, GWL_WNDPROC, previous);
        wprop_remove(h, WPROP_DOUBLE_BUFFER);
        return previous ? qw_call_window_proc((QwWndProc)(intptr_t)previous, h, msg, wp, lp) : 0;
    }
    }
    return double_buffer_pass(h, msg, wp, lp);
}
