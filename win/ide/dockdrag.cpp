// The dock drag (see dockdrag.h).
//
// Plan: one drag at a time, its state in dock_drag. The loop takes the calling thread's
// messages one at a time: pointer moves shift the outline and ask the hosts under the pointer
// where the window would go; a button release drops; Esc (seen by a keyboard hook as the key is
// taken) and WM_CANCELMODE (seen by a subclass of the dragged window) cancel. Everything the
// drag set up is taken down before the drop is offered, since a drop may re-create the window.
#include "ide/dockdrag.h"

#include "controls/pictures/dropshadow.h"
#include "gui/dialogs/docking.h"
#include "gui/guiobj.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "ide/dockcaption.h"
#include "ide/dockhost.h"

namespace {

const int DRAG_TRACKING = 1, DRAG_DROPPED = 0, DRAG_CANCELLED = 2;
const int32_t VK_ESCAPE_KEY = 27;

struct DockDrag {
    QwHwnd window;
    uint32_t dock_id;
    int32_t token;
    QwRect outline;
    QwPoint last, offset;
    DockRequest request;
    QwHdc dc;
    QwGdiObj brush;
    QwWndProc previous;
    uint64_t hook;
    int state;
} dock_drag;

bool same_rect(const QwRect &a, const QwRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

int64_t dock_drag_key_hook(int32_t code, uint64_t wp, int64_t lp) {
    if (code == HC_ACTION && (int32_t)wp == VK_ESCAPE_KEY && !(lp & (1LL << 31)) && dock_drag.state == DRAG_TRACKING) {
        dock_drag.state = DRAG_CANCELLED;
        return 1;
    }
    return qw_call_next_hook_ex(dock_drag.hook, code, wp, lp);
}

int64_t dock_drag_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_CANCELMODE && dock_drag.state == DRAG_TRACKING) dock_drag.state = DRAG_CANCELLED;
    return qw_call_window_proc(dock_drag.previous, h, msg, wp, lp);
}

bool ctrl_held() { return (qw_get_key_state(VK_CONTROL) & 0x8000) != 0; }

// The window and its ancestors asked in turn whether they take the kind (3124) and where (3125).
bool dock_drag_propose(QwPoint at) {
    (void)at;
    for (QwHwnd w = dock_target_at_cursor(dock_drag.window); w; w = is_child_window(w) ? qw_get_parent(w) : 0) {
        if (qw_send(w, DOCK_MSG_ACCEPT, dock_drag.dock_id, dock_drag.token) <= 0) continue;
        DockRequest r{(uint32_t)-2, dock_drag.outline.left, dock_drag.outline.top, dock_drag.outline.right,
                      dock_drag.outline.bottom, 0};
        if (qw_send(w, DOCK_MSG_PROPOSE, (uint64_t)dock_drag.window, (int64_t)(intptr_t)&r) > 0) {
            dock_drag.request = r;
            return true;
        }
    }
    return false;
}

void dock_drag_move(QwPoint p) {
    QwRect next = dock_drag.outline;
    next.left += p.x - dock_drag.last.x, next.right += p.x - dock_drag.last.x;
    next.top += p.y - dock_drag.last.y, next.bottom += p.y - dock_drag.last.y;
    dock_drag.last = p;
    dock_drag.outline = next;  // the hosts see where the window is now
    bool docked = !ctrl_held() && dock_drag_propose(p);
    if (docked) {
        next = {dock_drag.request.left, dock_drag.request.top, dock_drag.request.right, dock_drag.request.bottom};
    } else {
        QwRect f{0, 0, 0, 0};
        if (qw_send(dock_drag.window, DOCK_MSG_FLOATING_PLACE, 0, (int64_t)(intptr_t)&f)) {
            int32_t w = f.right - f.left, h = f.bottom - f.top;
            next.top = p.y - dock_drag.offset.y;
            next.left = p.x - (dock_drag.offset.x < w ? dock_drag.offset.x : w / 2);
            next.right = next.left + w, next.bottom = next.top + h;
        }
    }
    dock_drag.outline = next;
}

}  // namespace

void dock_drag_outline(QwHdc dc, QwRect r, QwGdiObj brush) {
    if (!dc) return;
    int32_t f = qw_get_system_metrics(SM_CXFRAME);
    QwGdiObj rgn = qw_create_rect_rgn(r.left, r.top, r.right, r.bottom);
    // The pattern's set bits take the background colour, its clear bits the text colour.
    int32_t rop = qw_set_rop2(dc, R2_XORPEN);
    QwColor text = qw_set_text_color(dc, QW_RGB(0, 0, 0)), back = qw_set_bk_color(dc, QW_RGB(255, 255, 255));
    qw_frame_rgn(dc, rgn, brush, f, f);
    qw_set_bk_color(dc, back);
    qw_set_text_color(dc, text);
    qw_set_rop2(dc, rop);
    qw_delete_object(rgn);
}

static bool dock_is_skipped_class(QwHwnd w) {
    char16_t name[64];
    qw_get_class_name(w, name, 64);
    return qw_names_equal(u"CompatWindowDesktopReplacement", name);
}

static bool dock_contains(QwHwnd w, QwPoint p) {
    QwRect r;
    return qw_get_window_rect(w, &r) && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

static QwHwnd dock_find_under(QwHwnd w, QwHwnd dragged, QwHwnd drawing, QwPoint p) {
    if (!qw_is_window_visible(w) || !dock_contains(w, p)) return 0;
    if (w == dragged || w == drawing || dock_is_skipped_class(w)) return 0;
    for (QwHwnd c = qw_get_window(w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (QwHwnd found = dock_find_under(c, dragged, drawing, p)) return found;
    bool ancestor = qw_is_child(w, dragged) || qw_get_ancestor_root(dragged) == w;
    if (ancestor && !qw_send(w, DOCK_MSG_OPTION_1, 0, 0)) return 0;
    return w;
}

QwHwnd dock_target_at_cursor(QwHwnd dragged) {
    QwPoint p{0, 0};
    qw_get_cursor_pos(&p);
    QwHwnd drawing = dock_drag.dc ? qw_window_from_dc(dock_drag.dc) : 0;
    for (QwHwnd top = qw_get_window(qw_desktop(), GW_CHILD); top; top = qw_get_window(top, GW_HWNDNEXT)) {
        QwHwnd found = dock_find_under(top, dragged, drawing, p);
        if (found) return qw_window_thread(found) == qw_thread_id() ? found : 0;
    }
    return 0;
}

// A GUI object dropped: it floats or docks through the GUI's docking, which rebuilds it in the
// class its new place asks for (its window is made again).
static int64_t dock_drop_object(Word index, QwHwnd host, const DockRequest *request) {
    GuiDockRequest q{};
    q.rect = QwRect{request->left, request->top, request->right, request->bottom};
    q.host = host;
    q.target = -1;
    q.edge = (int32_t)(request->flags & 15) ? (int32_t)(request->flags & 15) : -1;
    qw_get_cursor_pos(&q.mouse);
    return dock_object(index, &q) == -1 ? 0 : 1;
}

int64_t dock_drop(QwHwnd h, DockNode *node, QwHwnd host, DockRequest *request) {
    if (!request) return 0;
    bool docked = is_child_window(h);
    if (host) {
        if (qw_send(host, DOCK_MSG_PROPOSE, (uint64_t)h, (int64_t)(intptr_t)request) == -1) return 2;
        if ((node->flags & DF_MDI_CHILD) && qw_get_parent(h) == host) return 0;
    } else if (!docked) {
        return 0;
    }
    Word object = gui_window_object_or(h, 0);
    if (object && !(node->dock_id & 0x80000000u) && (Word)node->dock_id == object) return dock_drop_object(object, host, request);
    QwHwnd w = dock_place(h, host, request, node, true);
    return w && w != DOCK_REFUSED ? 1 : 0;
}

void dock_drag_loop(QwHwnd window, uint32_t dock_id, int32_t drag_token) {
    if (dock_drag.state == DRAG_TRACKING || !qw_is_window(window)) return;
    if (qw_send(window, DOCK_MSG_MAY_DRAG, dock_id, drag_token) == -1) return;
    DockDrag &d = dock_drag;
    d = DockDrag{};
    d.window = window, d.dock_id = dock_id, d.token = drag_token;
    qw_get_window_rect(window, &d.outline);
    qw_send(window, DOCK_MSG_ADJUST_OUTLINE, 0, (int64_t)(intptr_t)&d.outline);
    qw_set_active_window(qw_get_ancestor_root(window));
    qw_set_capture(window);
    const uint8_t rows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    d.brush = dock_pattern_brush(rows, QW_RGB(255, 255, 255), QW_RGB(0, 0, 0));
    d.dc = screen_dc_get();
    dock_drag_outline(d.dc, d.outline, d.brush);
    qw_get_cursor_pos(&d.last);
    d.offset = {d.last.x - d.outline.left, d.last.y - d.outline.top};
    d.previous = reinterpret_cast<QwWndProc>(
        qw_set_window_long(window, GWL_WNDPROC, reinterpret_cast<int64_t>(&dock_drag_proc)));
    d.hook = qw_set_windows_hook_ex(WH_KEYBOARD, dock_drag_key_hook, 0);
    d.state = DRAG_TRACKING;
    while (d.state == DRAG_TRACKING) {
        QwMsg m;
        int got = qw_get(&m, 0, 0, 0);
        if (got <= 0) {
            if (got == 0) qw_post_quit((int32_t)m.wparam);
            d.state = DRAG_CANCELLED;
            break;
        }
        if (!qw_is_window(window)) {
            d.state = DRAG_CANCELLED;
            qw_dispatch(&m);
            break;
        }
        switch (m.message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE: {
            // The point the message reports (client coordinates of its window, or the screen's
            // for a non-client move) is where the pointer was.
            QwPoint p{(int16_t)(m.lparam & 0xFFFF), (int16_t)((m.lparam >> 16) & 0xFFFF)};
            if (m.message == WM_MOUSEMOVE) qw_client_to_screen(m.hwnd, &p);
            qw_set_cursor_pos(p.x, p.y);
            QwRect before = d.outline;
            dock_drag_move(p);
            if (!same_rect(before, d.outline)) {
                dock_drag_outline(d.dc, before, d.brush);
                dock_drag_outline(d.dc, d.outline, d.brush);
            }
            break;
        }
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP: {
            QwPoint p{(int16_t)(m.lparam & 0xFFFF), (int16_t)((m.lparam >> 16) & 0xFFFF)};
            if (m.message == WM_LBUTTONUP) qw_client_to_screen(m.hwnd, &p);
            qw_set_cursor_pos(p.x, p.y);
            d.state = DRAG_DROPPED;
            break;
        }
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN: break;
        default: qw_dispatch(&m); break;
        }
    }
    // Take everything down before the drop, which may re-create the window.
    qw_unhook_windows_hook_ex(d.hook);
    dock_drag_outline(d.dc, d.outline, d.brush);
    screen_dc_release(d.dc);
    d.dc = 0;
    if (qw_get_capture() == window) qw_release_capture();
    qw_delete_object(d.brush);
    if (qw_is_window(window) && qw_get_window_long(window, GWL_WNDPROC) == reinterpret_cast<int64_t>(&dock_drag_proc))
        qw_set_window_long(window, GWL_WNDPROC, reinterpret_cast<int64_t>(d.previous));
    int state = d.state;
    QwRect outline = d.outline;
    d.state = DRAG_DROPPED;
    if (!qw_is_window(window)) return;
    if (state == DRAG_CANCELLED) {
        qw_send(window, DOCK_MSG_CANCELLED, 0, 0);
        return;
    }
    DockRequest request{0, outline.left, outline.top, outline.right, outline.bottom, 0};
    if (!ctrl_held()) {
        bool settled = false;  // a host answered that there is nothing to do
        for (QwHwnd w = dock_target_at_cursor(window); w; w = is_child_window(w) ? qw_get_parent(w) : 0) {
            if (qw_send(w, DOCK_MSG_ACCEPT, dock_id, drag_token) <= 0) continue;
            request.flags = (uint32_t)-2;
            int64_t answer = qw_send(window, DOCK_MSG_DROP, (uint64_t)w, (int64_t)(intptr_t)&request);
            if (answer != 2) {
                if (answer == 1) return;
                settled = true;
                break;
            }
        }
        if (!settled && is_child_window(window)) {
            request = {0, outline.left, outline.top, outline.right, outline.bottom, 0};
            QwRect f{0, 0, 0, 0};
            if (qw_send(window, DOCK_MSG_FLOATING_PLACE, 0, (int64_t)(intptr_t)&f))
                request.right = request.left + (f.right - f.left), request.bottom = request.top + (f.bottom - f.top);
            if (qw_send(window, DOCK_MSG_DROP, 0, (int64_t)(intptr_t)&request) == 1) return;
        }
    }
    if (qw_is_window(window)) qw_send(window, DOCK_MSG_MOVED, 0, (int64_t)(intptr_t)&outline);
}
