// The SCROLLBAR class: its range, page and position are the window's SB_CTL scroll
// information (user.h), so SetScrollInfo on SB_CTL and the SBM_ messages meet in one place. A
// press on an arrow or on the track sends WM_VSCROLL (SBS_VERT) or WM_HSCROLL to the parent
// with the request, a drag of the thumb SB_THUMBTRACK as it moves and SB_THUMBPOSITION where it
// is let go; the release sends SB_ENDSCROLL. The parent moves the position. The bar paints its
// arrows, track and thumb (ctlface.h), disabled when its range holds no more than a page.
//
// Holds: the SCROLLBAR model (qw_scrollbar_proc): SB_CTL information, the SBM_ messages,
// WM_VSCROLL/WM_HSCROLL on presses and while the thumb is dragged, its arrows, track and thumb
// painted.
#include "host/window/classes.h"

#include <algorithm>
#include <unordered_map>

#include "host/controls/ctlface.h"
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

struct ScrollTrack {
    bool thumb;     // the thumb is being dragged
    int32_t pos;    // the position it stands for
};
std::unordered_map<QwHwnd, ScrollTrack> scrollbar_tracks;

QwScrollInfo scrollbar_info(QwHwnd h) {
    QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
    qw_get_scroll_info(h, SB_CTL, &si);
    return si;
}

CtlScrollLayout scrollbar_layout(QwHwnd h) {
    QwRect r;
    qw_get_client_rect(h, &r);
    return ctlface_scroll_layout(r, scrollbar_vertical(h), scrollbar_info(h));
}

int32_t scrollbar_along(QwHwnd h, int64_t lp) {
    return scrollbar_vertical(h) ? (int16_t)(lp >> 16 & 0xFFFF) : (int16_t)(lp & 0xFFFF);
}

void scrollbar_press(QwHwnd h, int64_t lp) {
    CtlScrollLayout l = scrollbar_layout(h);
    qw_set_capture(h);
    uint32_t code = ctlface_scroll_part(l, scrollbar_along(h, lp));
    if (code == SB_THUMBPOSITION) {
        scrollbar_tracks[h] = {true, qw_get_scroll_pos(h, SB_CTL)};
        return;
    }
    scrollbar_tell(h, code);
}

void scrollbar_paint(QwHwnd h) {
    QwPaint ps;
    QwRect r;
    QwHdc dc = ctlface_begin(h, &ps, &r, WM_CTLCOLORSCROLLBAR);
    if (!dc) return;
    QwScrollInfo si = scrollbar_info(h);
    auto t = scrollbar_tracks.find(h);
    if (t != scrollbar_tracks.end() && t->second.thumb) si.pos = t->second.pos;
    ctlface_scroll_bar(dc, r, scrollbar_vertical(h), si, qw_is_window_enabled(h));
    qw_end_paint(h, &ps);
}

}  // namespace

int64_t qw_scrollbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (!qw_window(h)) return 0;
    switch (msg) {
    case SBM_SETPOS: {
        int32_t old = qw_set_scroll_pos(h, SB_CTL, (int32_t)wp, lp != 0);
        qw_invalidate_rect(h, nullptr, true);
        return old;
    }
    case SBM_GETPOS: return qw_get_scroll_pos(h, SB_CTL);
    case SBM_SETRANGE: {
        int32_t old = qw_get_scroll_pos(h, SB_CTL);
        QwScrollInfo si{SIF_RANGE, (int32_t)wp, (int32_t)lp, 0, 0, 0};
        qw_set_scroll_info(h, SB_CTL, &si, false);
        qw_invalidate_rect(h, nullptr, true);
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
    case WM_LBUTTONDOWN:
        if (scrollbar_layout(h).enabled) scrollbar_press(h, lp);
        return 0;
    case WM_MOUSEMOVE: {
        auto t = scrollbar_tracks.find(h);
        if (t == scrollbar_tracks.end() || !t->second.thumb || qw_get_capture() != h) return 0;
        t->second.pos = ctlface_scroll_track(scrollbar_layout(h), scrollbar_info(h), scrollbar_along(h, lp));
        qw_invalidate_rect(h, nullptr, true);
        QwHwnd parent = qw_get_parent(h);
        if (parent)
            qw_send(parent, scrollbar_vertical(h) ? WM_VSCROLL : WM_HSCROLL,
                    qw_make_wparam(SB_THUMBTRACK, (uint32_t)t->second.pos), h);
        return 0;
    }
    case WM_LBUTTONUP: {
        if (qw_get_capture() != h) return 0;
        qw_release_capture();
        auto t = scrollbar_tracks.find(h);
        if (t != scrollbar_tracks.end() && t->second.thumb) {
            int32_t pos = t->second.pos;
            scrollbar_tracks.erase(t);
            QwHwnd parent = qw_get_parent(h);
            if (parent)
                qw_send(parent, scrollbar_vertical(h) ? WM_VSCROLL : WM_HSCROLL, qw_make_wparam(SB_THUMBPOSITION, (uint32_t)pos), h);
            qw_invalidate_rect(h, nullptr, true);
        }
        if (qw_window(h)) scrollbar_tell(h, SB_ENDSCROLL);
        return 0;
    }
    case WM_NCDESTROY: scrollbar_tracks.erase(h); return qw_def_window_proc(h, msg, wp, lp);
    case WM_ENABLE: qw_invalidate_rect(h, nullptr, true); return 0;
    case WM_PAINT: scrollbar_paint(h); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
