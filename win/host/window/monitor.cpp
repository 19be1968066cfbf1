// qwin's monitors (see monitor.h): a fixed row, the default one monitor or a test's layout.
#include "host/window/monitor.h"

#include <algorithm>

#include "host/draw/syscolor.h"
#include "host/window/qwin_test.h"

namespace {

const int MONITOR_MAX = 8;
struct MonitorRecord {
    QwRect rect, work;
};
const int32_t MONITOR_TASK_BAR = 40;  // the work area ends this far above a monitor's bottom
const MonitorRecord MONITOR_DEFAULT = {{0, 0, 1920, 1080}, {0, 0, 1920, 1080 - MONITOR_TASK_BAR}};
MonitorRecord monitor_row[MONITOR_MAX] = {MONITOR_DEFAULT};
int monitor_count = 1;

bool monitor_holds(const QwRect &r, QwPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The squared distance from a point to a rectangle (0 inside).
int64_t monitor_distance(const QwRect &r, QwPoint p) {
    int64_t dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - (r.right - 1) : 0;
    int64_t dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - (r.bottom - 1) : 0;
    return dx * dx + dy * dy;
}

QwMonitor monitor_handle(int i) { return QW_MONITOR_FIRST + (QwMonitor)i; }

int monitor_nearest(QwPoint p) {
    int best = 0;
    for (int i = 1; i < monitor_count; i++)
        if (monitor_distance(monitor_row[i].rect, p) < monitor_distance(monitor_row[best].rect, p)) best = i;
    return best;
}

QwMonitor monitor_fallback(QwPoint p, uint32_t flags) {
    if (flags == MONITOR_DEFAULTTONEAREST) return monitor_handle(monitor_nearest(p));
    return flags == MONITOR_DEFAULTTOPRIMARY ? monitor_handle(0) : 0;
}

}  // namespace

QwMonitor qw_monitor_from_point(QwPoint p, uint32_t flags) {
    for (int i = 0; i < monitor_count; i++)
        if (monitor_holds(monitor_row[i].rect, p)) return monitor_handle(i);
    return monitor_fallback(p, flags);
}

QwMonitor qw_monitor_from_rect(const QwRect *r, uint32_t flags) {
    if (!r) return 0;
    int best = -1;
    int64_t best_area = 0;
    for (int i = 0; i < monitor_count; i++) {
        const QwRect &m = monitor_row[i].rect;
        int64_t w = (int64_t)std::min(r->right, m.right) - std::max(r->left, m.left);
        int64_t h = (int64_t)std::min(r->bottom, m.bottom) - std::max(r->top, m.top);
        if (w > 0 && h > 0 && w * h > best_area) best = i, best_area = w * h;
    }
    if (best >= 0) return monitor_handle(best);
    QwPoint centre = {(int32_t)(((int64_t)r->left + r->right) / 2), (int32_t)(((int64_t)r->top + r->bottom) / 2)};
    return monitor_fallback(centre, flags);
}

QwMonitor qw_monitor_from_window(QwHwnd h, uint32_t flags) {
    QwRect r;
    if (!qw_is_window(h) || !qw_get_window_rect(qw_get_ancestor_root(h), &r)) return 0;
    // An empty window still lies somewhere: its top-left point decides.
    if (r.right <= r.left || r.bottom <= r.top) return qw_monitor_from_point({r.left, r.top}, flags);
    return qw_monitor_from_rect(&r, flags);
}

bool qw_get_monitor_info(QwMonitor m, QwMonitorInfo *info) {
    if (!info || info->cbSize < sizeof(QwMonitorInfo) || m < QW_MONITOR_FIRST ||
        m >= QW_MONITOR_FIRST + (QwMonitor)monitor_count)
        return false;
    const MonitorRecord &r = monitor_row[m - QW_MONITOR_FIRST];
    info->rcMonitor = r.rect;
    info->rcWork = r.work;
    info->dwFlags = m == QW_MONITOR_FIRST ? MONITORINFOF_PRIMARY : 0;
    return true;
}

bool qw_monitor_metric(int32_t index, int32_t *value) {
    QwRect all = monitor_row[0].rect;
    for (int i = 1; i < monitor_count; i++) {
        const QwRect &r = monitor_row[i].rect;
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
    }
    switch (index) {
    case SM_CXSCREEN: *value = qw_rect_width(monitor_row[0].rect); return true;
    case SM_CYSCREEN: *value = qw_rect_height(monitor_row[0].rect); return true;
    case SM_XVIRTUALSCREEN: *value = all.left; return true;
    case SM_YVIRTUALSCREEN: *value = all.top; return true;
    case SM_CXVIRTUALSCREEN: *value = qw_rect_width(all); return true;
    case SM_CYVIRTUALSCREEN: *value = qw_rect_height(all); return true;
    case SM_CMONITORS: *value = monitor_count; return true;
    default: return false;
    }
}

bool qwt_set_monitors(const QwRect *monitors, const QwRect *work_areas, int n) {
    if (!monitors || !work_areas || n < 1 || n > MONITOR_MAX) return false;
    for (int i = 0; i < n; i++) {
        const QwRect &r = monitors[i], &w = work_areas[i];
        if (r.right <= r.left || r.bottom <= r.top || w.right <= w.left || w.bottom <= w.top || w.left < r.left ||
            w.top < r.top || w.right > r.right || w.bottom > r.bottom)
            return false;
    }
    for (int i = 0; i < n; i++) monitor_row[i] = {monitors[i], work_areas[i]};
    monitor_count = n;
    return true;
}

void qw_monitor_set_screen(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    monitor_row[0] = {{0, 0, width, height}, {0, 0, width, height}};
    monitor_count = 1;
}

bool qwt_display_change(int32_t width, int32_t height, int32_t bits) {
    const QwRect screen{0, 0, width, height}, work{0, 0, width, height - MONITOR_TASK_BAR};
    if (!qwt_set_monitors(&screen, &work, 1)) return false;
    qw_send_timeout_broadcast(WM_DISPLAYCHANGE, (uint64_t)bits,
                              (int64_t)(((uint32_t)(uint16_t)height << 16) | (uint16_t)width));
    return true;
}

void monitor_reset() {
    monitor_row[0] = MONITOR_DEFAULT;
    monitor_count = 1;
}
