// The up-down control ("msctls_updown32"): two arrow buttons (up over down; left and right
// with UDS_HORZ), a range, a position, a buddy window, a number base and an acceleration table.
// The range's upper end is where the up (right) arrow goes: the default range runs from 100
// down to 0, so there the up arrow reports a delta of -1 and the down arrow +1.
//
// A press on an arrow steps once and captures the mouse; while it is held the arrow steps again
// QW_UPDOWN_FIRST_REPEAT ms later and every QW_UPDOWN_REPEAT ms after, each step by the
// increment of the last acceleration entry whose seconds have passed since the press (on qwin's
// clock, virtual in tests). A step sends UDN_DELTAPOS (the parent may refuse it), then moves
// the position inside the range (round it with UDS_WRAP), shows it in the buddy with
// UDS_SETBUDDYINT and sends WM_VSCROLL (WM_HSCROLL) with SB_THUMBPOSITION; the release sends
// SB_ENDSCROLL. With UDS_ARROWKEYS the up and down keys step too.
//
// Holds: the up-down model (qw_updown_proc): range, position, buddy, base, acceleration;
// UDN_DELTAPOS and WM_VSCROLL on presses, the held arrow repeating and accelerating on qwin's
// clock; its arrows drawn into a DC WM_PRINT gives.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/printwindow.h"
#include "host/window/msgloop.h"

namespace {

constexpr uint64_t UPDOWN_TIMER = 1;

struct UpDownModel {
    int32_t lower = 100, upper = 0, pos = 0;
    QwHwnd buddy = 0;
    int32_t base = 10;
    std::vector<QwUdAccel> accel = {{0, 1}, {2, 5}, {5, 20}};
    int32_t held = 0;  // the arrow held: 1 up (towards upper), -1 down, 0 none
    uint64_t held_since = 0;
};
std::unordered_map<QwHwnd, UpDownModel> updown_models;

uint32_t updown_style(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE); }
bool updown_horizontal(QwHwnd h) { return (updown_style(h) & UDS_HORZ) != 0; }

// The two arrows' rectangles: [0] up (right), [1] down (left).
void updown_arrows(QwHwnd h, QwRect out[2]) {
    QwRect c;
    qw_get_client_rect(h, &c);
    out[0] = out[1] = c;
    if (updown_horizontal(h)) {
        int32_t mid = (c.left + c.right) / 2;
        out[1].right = mid;
        out[0].left = mid;
    } else {
        int32_t mid = (c.top + c.bottom) / 2;
        out[0].bottom = mid;
        out[1].top = mid;
    }
}

bool updown_inside(const QwRect &r, QwPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

int32_t updown_increment(const UpDownModel &m) {
    uint64_t held_s = (qw_now_ms() - m.held_since) / 1000;
    uint32_t inc = 1;
    for (const QwUdAccel &a : m.accel)
        if (a.sec <= held_s) inc = a.inc;
    return (int32_t)inc;
}

void updown_show_in_buddy(QwHwnd h, const UpDownModel &m) {
    if (!(updown_style(h) & UDS_SETBUDDYINT) || !qw_is_window(m.buddy)) return;
    std::u16string s;
    int64_t v = m.pos < 0 ? -(int64_t)m.pos : m.pos;
    int32_t base = m.base == 16 ? 16 : 10;
    do s.insert(s.begin(), u"0123456789ABCDEF"[v % base]); while (v /= base);
    if (m.pos < 0 && base == 10) s.insert(s.begin(), u'-');
    if (base == 16) s = u"0x" + s;
    qw_set_window_text(m.buddy, s.c_str());
}

void updown_tell(QwHwnd h, const UpDownModel &m, uint32_t code) {
    QwHwnd parent = qw_get_parent(h);
    if (parent) qw_send(parent, updown_horizontal(h) ? WM_HSCROLL : WM_VSCROLL, qw_make_wparam(code, (uint32_t)m.pos), h);
}

// One step of the arrow held (direction 1 up, -1 down).
void updown_step(QwHwnd h, int32_t direction) {
    auto it = updown_models.find(h);
    if (it == updown_models.end()) return;
    int32_t toward_upper = it->second.upper >= it->second.lower ? 1 : -1;
    QwNmUpDown n{};
    n.pos = it->second.pos;
    n.delta = direction * toward_upper * updown_increment(it->second);
    if (comctl_notify(h, &n.hdr, UDN_DELTAPOS)) return;
    it = updown_models.find(h);  // the parent may have destroyed the control
    if (it == updown_models.end()) return;
    UpDownModel &m = it->second;
    int32_t lo = std::min(m.lower, m.upper), hi = std::max(m.lower, m.upper);
    int64_t v = (int64_t)m.pos + n.delta;
    if (updown_style(h) & UDS_WRAP) v = v > hi ? lo : v < lo ? hi : v;
    m.pos = (int32_t)std::clamp<int64_t>(v, lo, hi);
    updown_show_in_buddy(h, m);
    updown_tell(h, m, SB_THUMBPOSITION);
}

void updown_release(QwHwnd h, UpDownModel &m) {
    if (!m.held) return;
    m.held = 0;
    qw_kill_timer(h, UPDOWN_TIMER);
    qw_invalidate_rect(h, nullptr, true);
    if (qw_get_capture() == h) qw_release_capture();
    updown_tell(h, m, SB_ENDSCROLL);
}

void updown_press(QwHwnd h, UpDownModel &m, int64_t lp) {
    QwRect arrows[2];
    updown_arrows(h, arrows);
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    int32_t direction = updown_inside(arrows[0], p) ? 1 : updown_inside(arrows[1], p) ? -1 : 0;
    if (!direction) return;
    m.held = direction;
    m.held_since = qw_now_ms();
    qw_set_capture(h);
    qw_set_timer(h, UPDOWN_TIMER, QW_UPDOWN_FIRST_REPEAT, nullptr);
    qw_invalidate_rect(h, nullptr, true);
    updown_step(h, direction);
}

// Painting, or with a print DC (WM_PRINT) drawing on it.
void updown_paint(QwHwnd h, const UpDownModel &m, QwHdc print = 0) {
    QwPaint ps;
    QwRect client;
    QwHdc dc = ctlface_begin(h, &ps, &client, 0, nullptr, print);
    if (!dc) return;
    QwRect arrows[2];
    updown_arrows(h, arrows);
    bool horizontal = updown_horizontal(h), enabled = qw_is_window_enabled(h);
    ctlface_arrow_button(dc, arrows[0], horizontal ? 3 : 0, m.held == 1, enabled);
    ctlface_arrow_button(dc, arrows[1], horizontal ? 2 : 1, m.held == -1, enabled);
    ctlface_end(h, &ps, print);
}

int64_t updown_range_word(const UpDownModel &m) {
    return (int64_t)(((uint32_t)(uint16_t)m.lower << 16) | (uint16_t)m.upper);
}

}  // namespace

int64_t qw_updown_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    UpDownModel *mp = sysclass_model(updown_models, h, msg);
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    if (!qw_window(h)) return 0;
    UpDownModel &m = *mp;
    switch (msg) {
    case UDM_SETRANGE:
        m.upper = (int16_t)(lp & 0xFFFF);
        m.lower = (int16_t)((lp >> 16) & 0xFFFF);
        return 0;
    case UDM_GETRANGE: return updown_range_word(m);
    case UDM_SETRANGE32:
        m.lower = (int32_t)wp;
        m.upper = (int32_t)lp;
        return 0;
    case UDM_GETRANGE32:
        if (wp) *(int32_t *)(uintptr_t)wp = m.lower;
        if (lp) *(int32_t *)(intptr_t)lp = m.upper;
        return 0;
    case UDM_SETPOS: case UDM_SETPOS32: {
        int32_t v = msg == UDM_SETPOS ? (int16_t)(lp & 0xFFFF) : (int32_t)lp;
        int32_t old = m.pos;
        m.pos = std::clamp(v, std::min(m.lower, m.upper), std::max(m.lower, m.upper));
        updown_show_in_buddy(h, m);
        return old;
    }
    case UDM_GETPOS: return (uint16_t)m.pos;
    case UDM_GETPOS32:
        if (lp) *(int32_t *)(intptr_t)lp = 0;
        return m.pos;
    case UDM_SETBUDDY: return (int64_t)std::exchange(m.buddy, (QwHwnd)wp);
    case UDM_GETBUDDY: return (int64_t)m.buddy;
    case UDM_SETBASE:
        if (wp != 10 && wp != 16) return 0;
        return std::exchange(m.base, (int32_t)wp);
    case UDM_GETBASE: return m.base;
    case UDM_SETACCEL: {
        const QwUdAccel *a = (const QwUdAccel *)(intptr_t)lp;
        if (!a || wp == 0) return 0;
        m.accel.assign(a, a + wp);
        return 1;
    }
    case UDM_GETACCEL: {
        QwUdAccel *a = (QwUdAccel *)(intptr_t)lp;
        if (a) std::copy_n(m.accel.begin(), std::min<size_t>(wp, m.accel.size()), a);
        return (int64_t)m.accel.size();
    }
    case WM_LBUTTONDOWN:
        if (!m.held) updown_press(h, m, lp);
        return 0;
    case WM_LBUTTONUP: updown_release(h, m); return 0;
    case WM_CAPTURECHANGED:
        if ((QwHwnd)lp != h) updown_release(h, m);
        return 0;
    case WM_TIMER:
        if (wp != UPDOWN_TIMER) return 0;
        if (!m.held) {
            qw_kill_timer(h, UPDOWN_TIMER);
            return 0;
        }
        qw_set_timer(h, UPDOWN_TIMER, QW_UPDOWN_REPEAT, nullptr);
        updown_step(h, m.held);
        return 0;
    case WM_KEYDOWN:
        if ((updown_style(h) & UDS_ARROWKEYS) && (wp == VK_UP || wp == VK_DOWN)) {
            m.held_since = qw_now_ms();
            updown_step(h, wp == VK_UP ? 1 : -1);
        }
        return 0;
    case WM_ENABLE: qw_invalidate_rect(h, nullptr, true); return 0;
    case WM_PAINT: updown_paint(h, m); return 0;
    case WM_PRINT:
        return ctlface_print(h, (QwHdc)wp, lp, [](QwHwnd w, QwHdc dc, const void *model) {
            updown_paint(w, *static_cast<const UpDownModel *>(model), dc);
        }, &m);
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
