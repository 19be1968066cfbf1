// The track bar ("msctls_trackbar32"): a range (minimum, maximum), a position kept inside it, a
// selection, the line and page steps and the tick frequency, answered through the TBM_
// messages. The channel runs along the window (TBS_VERT: down it) inset by half a thumb at
// each end; the thumb's rectangle follows the position. Painting draws the channel and the
// thumb, also into a DC WM_PRINT gives. Messages the model does not know go to the default window
// procedure.
//
// Holds: the track bar model (qw_trackbar_proc): range, position kept inside it, selection, line
// and page steps, tick frequency, thumb and channel rectangles.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/printwindow.h"
#include "host/draw/syscolor.h"

namespace {

// The track bar's messages (WM_USER based) and its vertical style bit.
constexpr uint32_t TRACK_GETPOS = WM_USER, TRACK_GETRANGEMIN = WM_USER + 1, TRACK_GETRANGEMAX = WM_USER + 2,
    TRACK_SETPOS = WM_USER + 5, TRACK_SETRANGE = WM_USER + 6, TRACK_SETRANGEMIN = WM_USER + 7,
    TRACK_SETRANGEMAX = WM_USER + 8, TRACK_SETSEL = WM_USER + 10, TRACK_SETSELSTART = WM_USER + 11,
    TRACK_SETSELEND = WM_USER + 12, TRACK_GETSELSTART = WM_USER + 17, TRACK_GETSELEND = WM_USER + 18,
    TRACK_CLEARSEL = WM_USER + 19, TRACK_SETTICFREQ = WM_USER + 20, TRACK_SETPAGESIZE = WM_USER + 21,
    TRACK_GETPAGESIZE = WM_USER + 22, TRACK_SETLINESIZE = WM_USER + 23, TRACK_GETLINESIZE = WM_USER + 24,
    TRACK_GETTHUMBRECT = WM_USER + 25, TRACK_GETCHANNELRECT = WM_USER + 26;
constexpr uint32_t TRACK_STYLE_VERT = 0x2;
constexpr int32_t TRACK_THUMB_LONG = 10, TRACK_THUMB_WIDE = 20, TRACK_CHANNEL = 4;

struct TrackModel {
    int32_t minimum = 0, maximum = 100, pos = 0;
    int32_t sel_start = 0, sel_end = 0;
    int32_t line = 1, page = 20, tic_freq = 1;
};
std::unordered_map<QwHwnd, TrackModel> trackbar_models;

bool trackbar_vertical(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & TRACK_STYLE_VERT) != 0; }

// The channel: along the middle of the window, half a thumb in from each end.
QwRect trackbar_channel(QwHwnd h) {
    QwRect c;
    qw_get_client_rect(h, &c);
    int32_t half = TRACK_THUMB_LONG / 2;
    if (trackbar_vertical(h)) {
        int32_t x = (c.right - TRACK_CHANNEL) / 2;
        return QwRect{x, half, x + TRACK_CHANNEL, std::max(half, c.bottom - half)};
    }
    int32_t y = (c.bottom - TRACK_CHANNEL) / 2;
    return QwRect{half, y, std::max(half, c.right - half), y + TRACK_CHANNEL};
}

QwRect trackbar_thumb(QwHwnd h, const TrackModel &m) {
    QwRect ch = trackbar_channel(h);
    bool v = trackbar_vertical(h);
    int64_t span = (int64_t)m.maximum - m.minimum, along = v ? ch.bottom - ch.top : ch.right - ch.left;
    int32_t at = (int32_t)((v ? ch.top : ch.left) + (span > 0 ? along * ((int64_t)m.pos - m.minimum) / span : 0));
    int32_t half = TRACK_THUMB_LONG / 2, mid = v ? (ch.left + ch.right) / 2 : (ch.top + ch.bottom) / 2;
    if (v) return QwRect{mid - TRACK_THUMB_WIDE / 2, at - half, mid + TRACK_THUMB_WIDE / 2, at + half};
    return QwRect{at - half, mid - TRACK_THUMB_WIDE / 2, at + half, mid + TRACK_THUMB_WIDE / 2};
}

int32_t trackbar_clamp(const TrackModel &m, int64_t v) {
    return (int32_t)std::clamp<int64_t>(v, m.minimum, std::max(m.minimum, m.maximum));
}

void trackbar_redraw(QwHwnd h, uint64_t redraw) {
    if (redraw) qw_invalidate_rect(h, nullptr, true);
}

// Painting, or with a print DC (WM_PRINT) drawing on it.
void trackbar_paint(QwHwnd h, const TrackModel &m, QwHdc print = 0) {
    QwPaint ps;
    QwRect r;
    QwHdc dc = sysclass_paint_box(h, &ps, &r, print);
    if (!dc) return;
    if (print) {
        QwRect inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        qw_fill_rect(dc, &inside, qw_get_sys_color_brush(COLOR_BTNFACE));
    }
    QwRect ch = trackbar_channel(h), t = trackbar_thumb(h, m);
    qw_fill_rect(dc, &ch, qw_get_sys_color_brush(COLOR_BTNSHADOW));
    qw_fill_rect(dc, &t, qw_get_sys_color_brush(COLOR_BTNSHADOW));
    ctlface_end(h, &ps, print);
}

}  // namespace

int64_t qw_trackbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NCDESTROY) {
        trackbar_models.erase(h);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    if (!qw_window(h)) return 0;
    TrackModel &m = trackbar_models[h];
    switch (msg) {
    case TRACK_GETPOS: return m.pos;
    case TRACK_GETRANGEMIN: return m.minimum;
    case TRACK_GETRANGEMAX: return m.maximum;
    case TRACK_SETPOS:
        m.pos = trackbar_clamp(m, (int32_t)lp);
        trackbar_redraw(h, wp);
        return 0;
    case TRACK_SETRANGE:
        m.minimum = (int16_t)(lp & 0xFFFF);
        m.maximum = (int16_t)(lp >> 16 & 0xFFFF);
        m.pos = trackbar_clamp(m, m.pos);
        trackbar_redraw(h, wp);
        return 0;
    case TRACK_SETRANGEMIN:
    case TRACK_SETRANGEMAX:
        (msg == TRACK_SETRANGEMIN ? m.minimum : m.maximum) = (int32_t)lp;
        m.pos = trackbar_clamp(m, m.pos);
        trackbar_redraw(h, wp);
        return 0;
    case TRACK_SETSEL:
        m.sel_start = (int16_t)(lp & 0xFFFF);
        m.sel_end = (int16_t)(lp >> 16 & 0xFFFF);
        trackbar_redraw(h, wp);
        return 0;
    case TRACK_SETSELSTART:
    case TRACK_SETSELEND:
        (msg == TRACK_SETSELSTART ? m.sel_start : m.sel_end) = (int32_t)lp;
        trackbar_redraw(h, wp);
        return 0;
    case TRACK_GETSELSTART: return m.sel_start;
    case TRACK_GETSELEND: return m.sel_end;
    case TRACK_CLEARSEL:
        m.sel_start = m.sel_end = 0;
        trackbar_redraw(h, wp);
        return 0;
    case TRACK_SETTICFREQ: m.tic_freq = (int32_t)wp; return 0;
    case TRACK_SETPAGESIZE: return std::exchange(m.page, (int32_t)lp);
    case TRACK_GETPAGESIZE: return m.page;
    case TRACK_SETLINESIZE: return std::exchange(m.line, (int32_t)lp);
    case TRACK_GETLINESIZE: return m.line;
    case TRACK_GETTHUMBRECT:
    case TRACK_GETCHANNELRECT:
        if (!lp) return 0;
        *(QwRect *)(intptr_t)lp = msg == TRACK_GETTHUMBRECT ? trackbar_thumb(h, m) : trackbar_channel(h);
        return 0;
    case WM_PAINT: trackbar_paint(h, m); return 0;
    case WM_PRINT:
        return ctlface_print(h, (QwHdc)wp, lp, [](QwHwnd w, QwHdc dc, const void *model) {
            trackbar_paint(w, *static_cast<const TrackModel *>(model), dc);
        }, &m);
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
