// The SCROLLBAR class: its range, page and position are the window's SB_CTL scroll
// information (user.h), so SetScrollInfo on SB_CTL and the SBM_ messages meet in one place. A
// press on an arrow, on the track or on the thumb sends WM_VSCROLL (SBS_VERT) or WM_HSCROLL to
// the parent with the request; the release sends SB_ENDSCROLL. The parent moves the position.
#include "host/window/classes.h"

#include <algorithm>

#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"

namespace {

bool scrollbar_vertical(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & SBS_VERT) != 0; }

int64_t scrollbar_tell(QwHwnd h, uint32_t code) {
    QwHwnd parent = qw_get_parent(h);
    if (!parent) return 0;
    int32_t pos = qw_get_scroll_pos(h, SB_CTL);
    return qw_send(parent, scrollbar_vertical(h) ? WM_VSCROLL : WM_HSCROLL, qw_make_wparam(code, (uint32_t)pos), h);
}

// The thumb's start and length along the bar; the arrows are as long as the bar is thick.
void scrollbar_thumb(QwHwnd h, int32_t *start, int32_t *length, int32_t *arrow, int32_t *along) {
    QwRect r;
    qw_get_client_rect(h, &r);
    bool v = scrollbar_vertical(h);
    *along = v ? r.bottom : r.right;
    *arrow = std::min(v ? r.right : r.bottom, *along / 2);
    QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
    qw_get_scroll_info(h, SB_CTL, &si);
    int64_t range = (int64_t)si.max - si.min + 1, track = std::max(0, *along - 2 * *arrow);
    *length = si.page && range > 0 ? (int32_t)std::max<int64_t>(8, track * si.page / range) : *arrow;
    *length = (int32_t)std::min<int64_t>(*length, track);
    int64_t span = range - (si.page ? si.page : 1);
    *start = *arrow + (span > 0 ? (int32_t)((track - *length) * (si.pos - si.min) / span) : 0);
}

void scrollbar_press(QwHwnd h, int64_t lp) {
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)(lp >> 16 & 0xFFFF);
    int32_t at = scrollbar_vertical(h) ? y : x, start, length, arrow, along;
    scrollbar_thumb(h, &start, &length, &arrow, &along);
    qw_set_capture(h);
    uint32_t code = at < arrow ? SB_LINEUP
                  : at >= along - arrow ? SB_LINEDOWN
                  : at < start ? SB_PAGEUP
                  : at >= start + length ? SB_PAGEDOWN : SB_THUMBPOSITION;
    scrollbar_tell(h, code);
}

void scrollbar_paint(QwHwnd h) {
    QwPaint ps;
    QwRect r;
    QwHdc dc = sysclass_paint_box(h, &ps, &r);
    if (!dc) return;
    int32_t start, length, arrow, along;
    scrollbar_thumb(h, &start, &length, &arrow, &along);
    QwRect t = scrollbar_vertical(h) ? QwRect{0, start, r.right, start + length} : QwRect{start, 0, start + length, r.bottom};
    qw_fill_rect(dc, &t, qw_get_sys_color_brush(COLOR_BTNSHADOW));
    qw_end_paint(h, &ps);
}

}  // namespace

int64_t qw_scrollbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (!qw_window(h)) return 0;
    switch (msg) {
    case SBM_SETPOS: return qw_set_scroll_pos(h, SB_CTL, (int32_t)wp, lp != 0);
    case SBM_GETPOS: return qw_get_scroll_pos(h, SB_CTL);
    case SBM_SETRANGE: {
        int32_t old = qw_get_scroll_pos(h, SB_CTL);
        QwScrollInfo si{SIF_RANGE, (int32_t)wp, (int32_t)lp, 0, 0, 0};
        qw_set_scroll_info(h, SB_CTL, &si, false);
        return old;
    }
    case SBM_GETRANGE: {
        QwScrollInfo si{SIF_RANGE, 0, 0, 0, 0, 0};
        qw_get_scroll_info(h, SB_CTL, &si);
        if (wp) *(int32_t *)(uintptr_t)wp = si.min;
        if (lp) *(int32_t *)(intptr_t)lp = si.max;
        return 0;
    }
    case SBM_SETSCROLLINFO:
        if (!lp) return 0;
        qw_invalidate_rect(h, nullptr, true);
        return qw_set_scroll_info(h, SB_CTL, (const QwScrollInfo *)(intptr_t)lp, wp != 0);
    case SBM_GETSCROLLINFO: return lp ? qw_get_scroll_info(h, SB_CTL, (QwScrollInfo *)(intptr_t)lp) : 0;
    case WM_LBUTTONDOWN: scrollbar_press(h, lp); return 0;
    case WM_LBUTTONUP:
        if (qw_get_capture() != h) return 0;
        qw_release_capture();
        scrollbar_tell(h, SB_ENDSCROLL);
        return 0;
    case WM_PAINT: scrollbar_paint(h); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
