// Dock hosts (see dockhost.h).
#include "ide/dockhost.h"

#include <cstdlib>

#include "controls/splittree.h"
#include "gui/dialogs/docking.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "ide/docknode.h"

DockHost *dock_host_of(QwHwnd window) {
    return window ? reinterpret_cast<DockHost *>(wprop_get(window, DOCK_PROP_HOST)) : nullptr;
}

int32_t dock_host_options(QwHwnd window) {
    DockHost *host = dock_host_of(window);
    return host ? host->options : 0;
}

int64_t dock_host_accepts(const DockHost *host, uint32_t dock_id) {
    DockNode *node = dock_find(dock_id);
    if (node && (node->flags & DF_MDI_CHILD)) return host->options & DOCK_HOST_MDI ? 1 : -1;
    return (dock_id & host->accept_mask) == dock_id ? 1 : -1;
}

int64_t dock_host_propose(QwHwnd h, const DockHost *host, QwHwnd dragged, DockRequest *request) {
    if (!request) return -1;
    QwPoint at{0, 0};
    qw_get_cursor_pos(&at);
    if (dock_is_mdi_child(dragged)) {
        if (!(host->options & DOCK_HOST_MDI)) return -1;
        QwRect own;
        qw_get_window_rect(dragged, &own);
        *request = {request->flags, at.x, at.y, at.x + (own.right - own.left), at.y + (own.bottom - own.top),
                    request->style};
        return 1;
    }
    SplitDockRequest q{0, at, {0, 0, 0, 0}};
    if (!qw_send(h, SPLIT_MSG_DOCK_HIT, (uint64_t)dragged, (int64_t)(intptr_t)&q) || q.code < 0) return -1;
    QwRect strip = dock_strip_of(q.pane, (uint32_t)q.code);
    qw_send(dragged, DOCK_MSG_ADJUST_STRIP, (uint64_t)q.code, (int64_t)(intptr_t)&strip);
    *request = {(uint32_t)q.code, strip.left, strip.top, strip.right, strip.bottom, request->style};
    return 1;
}

// The client child fills the free area while the site holds no panes.
static void dock_host_size_client(QwHwnd h, DockHost *host) {
    if (!host->client || !qw_is_window(host->client)) return;
    SplitHost *site = split_host_of(h);
    if (site && split_has_splits(h)) return;
    QwRect area;
    qw_get_client_rect(h, &area);
    qw_send(h, SPLIT_NOTE_AREA, 0, (int64_t)(intptr_t)&area);
    if (area.left == CW_USEDEFAULT) return;
    qw_move_window(host->client, area.left, area.top, area.right - area.left, area.bottom - area.top, true);
}

int64_t dock_host_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    DockHost *host = dock_host_of(h);
    if (!host) return qw_def_window_proc(h, msg, wp, lp);
    QwWndProc previous = host->previous;
    switch (msg) {
    case WM_DESTROY: {
        qw_set_window_long(h, GWL_WNDPROC, reinterpret_cast<int64_t>(previous));
        wprop_remove(h, DOCK_PROP_HOST);
        return qw_call_window_proc(previous, h, msg, wp, lp);
    }
    case WM_SIZE:
    case DOCK_MSG_RELAYOUT_CLIENT: {
        int64_t v = qw_call_window_proc(previous, h, msg, wp, lp);
        dock_host_size_client(h, host);
        return v;
    }
    case WM_COMMAND: {
        uint32_t id = (uint32_t)(wp & 0xFFFF);
        if ((id & DOCK_WINDOW_LIST_ID) && !(qw_get_window_long(h, GWL_STYLE) & WS_CHILD)) {
            uint32_t n = id - DOCK_WINDOW_LIST_ID;
            DockNode *node = dock_kinds();
            for (; node && n; n--) node = node->next;
            QwHwnd w = dock_window_of(node);
            if (w) qw_send(w, DOCK_MSG_RESTORE_AND_FOCUS, 0, 0);
            return 0;
        }
        break;
    }
    case DOCK_MSG_MENU: host->menu = (QwMenu)wp; break;
    case SPLIT_NOTE_SAVE:
    case DOCK_MSG_SAVE_STATE: {
        // The site's layout kept in the host object's record (the session form's under 0).
        if (int64_t v = qw_call_window_proc(previous, h, msg, wp, lp)) return v;
        if (Word index = dock_placement_object(h)) dock_layout_save(index, h, host->host_id);
        return 1;
    }
    case DOCK_MSG_RESTORE_LAYOUT: {
        if (int64_t v = qw_call_window_proc(previous, h, msg, wp, lp)) return v;
        if (Word index = dock_placement_object(h)) dock_layout_apply(index, h, host->host_id);
        return 0;
    }
    case DOCK_MSG_ACCEPT: {
        int64_t v = qw_call_window_proc(previous, h, msg, wp, lp);
        return v ? v : dock_host_accepts(host, (uint32_t)wp);
    }
    case DOCK_MSG_PROPOSE: return dock_host_propose(h, host, (QwHwnd)wp, reinterpret_cast<DockRequest *>(lp));
    case SPLIT_MSG_RESTORE_WINDOW:
    case DOCK_MSG_CLIENT: return (int64_t)host->client;
    case DOCK_MSG_OPTION_1: return host->options & DOCK_HOST_OPTION_1 ? 1 : 0;
    case DOCK_MSG_SET_CLIENT:
        host->client = (QwHwnd)wp;
        if (lp) dock_host_size_client(h, host);
        return 0;
    default: break;
    }
    return qw_call_window_proc(previous, h, msg, wp, lp);
}

bool dock_host_attach(QwHwnd window, int32_t host_id, uint32_t accept_mask, QwHwnd client, QwMenu menu,
                      int32_t options) {
    if (dock_host_of(window)) return true;
    DockHost *host = static_cast<DockHost *>(calloc(1, sizeof(DockHost)));
    if (!host) return false;
    host->accept_mask = accept_mask;
    host->client = client;
    host->menu = menu;
    host->host_id = host_id;
    host->options = options;
    wprop_set_owned(window, DOCK_PROP_HOST, host);
    if (!split_host_of(window)) splitter_install(window);
    host->previous = reinterpret_cast<QwWndProc>(
        qw_set_window_long(window, GWL_WNDPROC, reinterpret_cast<int64_t>(&dock_host_proc)));
    qw_send(window, DOCK_MSG_RESTORE_LAYOUT, 0, 0);
    return true;
}
