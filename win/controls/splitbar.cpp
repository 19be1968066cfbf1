// The splitter bar window: painting, the sizing cursor, the drag and the bar's requests (see
// splitbar.h).
#include "controls/splitbar.h"

#include <algorithm>
#include <string>

#include "gui/windows/winprops.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "session/winhelp.h"

const char16_t *split_bar_class() {
    static std::u16string name;
    if (name.empty()) name = instance_class_name(u"QuorvaSplitter");
    if (!qw_class_exists(name.c_str())) {
        QwClassInfo info{name.c_str(), split_bar_proc, 0, 0};
        qw_register_class(&info);
    }
    return name.c_str();
}

SplitNode *split_bar_node(QwHwnd bar) { return reinterpret_cast<SplitNode *>(wprop_get(bar, WPROP_SPLIT_NODE)); }

QwHwnd split_bar_create(QwHwnd host, SplitNode *node) {
    uint32_t style = WS_CHILD | WS_CLIPSIBLINGS | (node->flags & SPLIT_HIDDEN ? 0 : WS_VISIBLE) |
                     (node->flags & SPLIT_DISABLED ? WS_DISABLED : 0);
    QwHwnd bar = qw_create_window(0, split_bar_class(), u"", style, 0, 0, 0, 0, host, (uint64_t)(uint32_t)node->id, 0);
    if (bar) wprop_set(bar, WPROP_SPLIT_NODE, (uint64_t)node);
    return bar;
}

// ---- The drag ----

// One drag for the process.
struct SplitDrag {
    QwHwnd bar, host;
    SplitNode *node;
    int32_t start_position;  // stored, at the start
    QwPoint last;            // the mouse, screen coordinates
    QwRect track;            // host client coordinates
    QwHdc dc;
    bool full;
};
static SplitDrag split_drag;

QwHwnd split_bar_dragging() { return split_drag.node ? split_drag.bar : 0; }

static bool splitbar_vertical(const SplitNode *n) { return n->flags & SPLIT_VERTICAL; }

// The tracking bar, drawn inverted so that drawing it again erases it; one pixel short at both
// ends along the bar.
static void splitbar_draw_track() {
    if (!split_drag.dc || split_drag.full) return;
    QwRect r = split_drag.track;
    if (splitbar_vertical(split_drag.node)) r.top++, r.bottom--;
    else r.left++, r.right--;
    QwGdiObj old_brush = qw_select_object(split_drag.dc, qw_get_stock_object(BLACK_BRUSH));
    QwGdiObj old_pen = qw_select_object(split_drag.dc, qw_get_stock_object(NULL_PEN));
    qw_rectangle(split_drag.dc, r.left, r.top, r.right + 1, r.bottom + 1);
    qw_select_object(split_drag.dc, old_pen);
    qw_select_object(split_drag.dc, old_brush);
}

static int32_t splitbar_track_centre() {
    const QwRect &r = split_drag.track;
    int32_t w = split_bar_width(split_drag.node);
    return (splitbar_vertical(split_drag.node) ? r.left : r.top) + w / 2;
}

static int64_t splitbar_begin(QwHwnd bar) {
    SplitNode *n = split_bar_node(bar);
    if (split_drag.node || !n) return 0;
    QwHwnd host = qw_get_parent(bar);
    QwPoint p{};
    qw_get_cursor_pos(&p);
    QwRect br{};
    qw_get_window_rect(bar, &br);
    if (br.right > br.left && br.bottom > br.top) {
        QwPoint in{std::clamp(p.x, br.left, br.right - 1), std::clamp(p.y, br.top, br.bottom - 1)};
        if (in.x != p.x || in.y != p.y) qw_set_cursor_pos(in.x, in.y), p = in;
    }
    int32_t full = 1;
    qw_system_parameters_info(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
    split_drag = SplitDrag{bar, host, n, n->position, p, split_bar_rect(n), 0, full != 0};
    split_lists_begin(host);
    qw_set_capture(bar);
    // The pointer stays over the host's area while the bar is dragged.
    QwRect area = split_host_area(split_host_of(host));
    QwPoint a{area.left, area.top}, b{area.right, area.bottom};
    qw_client_to_screen(host, &a);
    qw_client_to_screen(host, &b);
    QwRect clip{a.x, a.y, b.x, b.y};
    qw_clip_cursor(&clip);
    split_drag.dc = qw_get_dc_ex(host, 0, DCX_CACHE);
    if (split_drag.dc) qw_set_rop2(split_drag.dc, R2_NOT);
    qw_send(host, SPLIT_NOTE_TRACK, (uint64_t)(uint32_t)n->id, (int64_t)&split_drag.track);
    splitbar_draw_track();
    return (int64_t)n;
}

static void splitbar_step(QwHwnd bar, int64_t lp) {
    SplitNode *n = split_drag.node;
    n->flags &= ~SPLIT_PINS;
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    qw_client_to_screen(bar, &p);
    QwHwnd host = split_drag.host;
    qw_screen_to_client(host, &p);
    QwRect area = split_host_area(split_host_of(host));
    p.x = std::clamp(p.x, area.left, std::max(area.left, area.right - 1));
    p.y = std::clamp(p.y, area.top, std::max(area.top, area.bottom - 1));
    qw_client_to_screen(host, &p);
    bool v = splitbar_vertical(n);
    int32_t delta = v ? p.x - split_drag.last.x : p.y - split_drag.last.y;
    if (!delta) return;
    splitbar_draw_track();
    if (v) split_drag.track.left += delta, split_drag.track.right += delta;
    else split_drag.track.top += delta, split_drag.track.bottom += delta;
    qw_send(host, SPLIT_NOTE_TRACK, (uint64_t)(uint32_t)n->id, (int64_t)&split_drag.track);
    if (split_drag.full) split_move(n, splitbar_track_centre(), SPLIT_MOVE_LIVE, SPLIT_PUSHES);
    else splitbar_draw_track();
    split_drag.last = p;
}

static int64_t splitbar_end() {
    if (!split_drag.node) return 0;
    SplitDrag d = split_drag;
    splitbar_draw_track();
    if (d.dc) qw_release_dc(d.host, d.dc);
    split_drag = SplitDrag{};
    qw_clip_cursor(nullptr);
    if (qw_get_capture() == d.bar) qw_release_capture();
    int32_t a = (splitbar_vertical(d.node) ? d.track.left : d.track.top) + split_bar_width(d.node) / 2;
    split_move(d.node, a, SPLIT_MOVE_FINAL, SPLIT_PUSHES);
    // Pinned by a limit: releasing the pin later brings it back where the drag started.
    if (d.node->flags & SPLIT_PINS) d.node->position = d.start_position;
    split_lists_end(d.host);
    return 1;
}

// ---- The procedure ----

static int64_t splitbar_erase(QwHwnd h, SplitNode *n, QwHdc dc) {
    if (!n || !split_bar_width(n)) return 0;
    QwRect r{};
    qw_get_client_rect(h, &r);
    if (n->flags & SPLIT_COLOUR) {
        QwGdiObj brush = qw_create_solid_brush(n->colour);
        qw_fill_rect(dc, &r, brush);
        qw_delete_object(brush);
    } else {
        qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_BTNFACE));
    }
    return 0;
}

int64_t split_bar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    SplitNode *n = split_bar_node(h);
    QwHwnd host = qw_get_parent(h);
    uint64_t id = n ? (uint64_t)(uint32_t)n->id : 0;
    switch (msg) {
    case WM_ERASEBKGND: return splitbar_erase(h, n, (QwHdc)wp);
    case WM_SETCURSOR:
        if (n && qw_send(host, SPLIT_NOTE_CURSOR, id, (int64_t)n)) return 1;
        qw_set_cursor(qw_load_cursor(n && splitbar_vertical(n) ? IDC_SIZEWE : IDC_SIZENS));
        return 1;
    case WM_LBUTTONDOWN:
        if (n && !qw_send(host, SPLIT_NOTE_PRESS, id, (int64_t)n)) qw_send(h, SPLIT_BAR_BEGIN_DRAG, 0, 0);
        return 0;
    case WM_MOUSEMOVE:
        if (split_drag.node && split_drag.bar == h) splitbar_step(h, lp);
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (split_drag.node && split_drag.bar == h) qw_send(h, SPLIT_BAR_END_DRAG, 0, 0);
        return 0;
    case SPLIT_BAR_BEGIN_DRAG: return splitbar_begin(h);
    case SPLIT_BAR_END_DRAG: return split_drag.bar == h ? splitbar_end() : 0;
    case SPLIT_BAR_REMOVE:
        if (!n) return 0;
        // wParam the bar itself: a GUI Splitter going, its split alone.
        if (wp == h) split_remove_one(n);
        else split_remove_bar(n);
        return 1;
    case SPLIT_BAR_SET_POSITION:
        if (!n) return 0;
        split_set_position(n, (int32_t)lp, wp != 0);
        return 1;
    case SPLIT_BAR_GET_POSITION:
        if (!n || !lp) return 0;
        *reinterpret_cast<int32_t *>(lp) = split_position(n);
        return 1;
    case SPLIT_BAR_SET_WIDTH:
        if (!n) return 0;
        n->width = (int32_t)lp;
        split_layout(n);
        return 1;
    case SPLIT_BAR_GET_WIDTH:
        if (!n || !lp) return 0;
        *reinterpret_cast<int32_t *>(lp) = n->width;
        return 1;
    case SPLIT_BAR_GET_ID: return n ? (int64_t)n->id : -1;
    case SPLIT_BAR_CENTRE: {
        if (!n || !lp) return 0;
        QwRect r = split_bar_rect(n);
        *reinterpret_cast<QwPoint *>(lp) = QwPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        return 1;
    }
    case SPLIT_BAR_GET_FLAGS:
        if (!n || !lp) return 0;
        *reinterpret_cast<uint32_t *>(lp) = n->flags;
        return 1;
    case SPLIT_BAR_SET_FLAGS:
        if (!n) return 0;
        split_set_flags(n, (uint32_t)lp, wp == 0);
        return 1;
    case SPLIT_BAR_GET_COLOUR:
        if (!n || !lp) return 0;
        *reinterpret_cast<uint32_t *>(lp) = n->colour == 0xFFFFFFFFu ? 0 : n->colour;
        return 1;
    case GUI_MSG_SPLITTER_COLOUR:
        if (!n) return 0;
        if (lp) n->flags |= SPLIT_COLOUR, n->colour = *reinterpret_cast<const uint32_t *>(lp);
        else n->flags &= ~SPLIT_COLOUR;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case SPLIT_BAR_SET_PANES:
        if (!n) return 0;
        if (n->first && !n->first->first) n->first->content = wp;
        if (n->second && !n->second->first) n->second->content = (uint64_t)lp;
        split_layout(n);
        return 1;
    case SPLIT_BAR_GET_PANES: {
        if (!n || !lp) return 0;
        uint64_t *out = reinterpret_cast<uint64_t *>(lp);
        out[0] = n->first && !n->first->first ? n->first->content : 0;
        out[1] = n->second && !n->second->first ? n->second->content : 0;
        return 1;
    }
    case WM_DESTROY:
        if (split_drag.bar == h) {  // nothing of a drag outlives its bar
            if (split_drag.dc) qw_release_dc(split_drag.host, split_drag.dc);
            QwHwnd dragged_host = split_drag.host;
            split_drag = SplitDrag{};
            qw_clip_cursor(nullptr);
            if (qw_get_capture() == h) qw_release_capture();
            split_lists_end(dragged_host);
        }
        wprop_remove(h, WPROP_SPLIT_NODE);
        break;
    case WM_NCDESTROY: {
        int64_t answer = qw_def_window_proc(h, msg, wp, lp);
        wprop_remove_window(h);
        return answer;
    }
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}
