// Dock hosts (see dockhost.h).
#include "ide/dockhost.h"

#include <cstdlib>

#include "controls/splittree.h"
#include "gui/dialogs/docking.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/draw/sysbitmaps.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/popupmenu.h"
#include "ide/dockcaption.h"
#include "ide/dockmenu.h"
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

// ---- The window list's owner-drawn items and the menu routing ----

// The menu font of the system's metrics (the caller deletes it).
static QwGdiObj dock_menu_font() {
    QwNonClientMetrics m{};
    m.cbSize = sizeof m;
    return qw_system_parameters_info(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0) ? qw_create_font_indirect(&m.lfMenuFont) : 0;
}

// The window-list item's size: its window's caption extent + 24 wide, the text height tall.
static void dock_host_measure(QwMeasureItem *mi) {
    QwHwnd w = (QwHwnd)mi->item_data;
    char16_t text[256];
    int n = w ? qw_get_window_text(w, text, 256) : 0;
    QwHdc dc = qw_get_dc(0);
    QwGdiObj font = dock_menu_font(), old = font ? qw_select_object(dc, font) : 0;
    QwSize s{0, 0};
    qw_get_text_extent_point32(dc, text, n, &s);
    if (font) qw_select_object(dc, old), qw_delete_object(font);
    qw_release_dc(0, dc);
    mi->item_width = (uint32_t)(s.cx + 24);
    mi->item_height = (uint32_t)s.cy;
}

// The item: the window's caption 20 pixels in, in the highlight or menu colours, and the check
// mark a quarter of its width from the left when checked.
static void dock_host_draw(const QwDrawItem *di) {
    QwHwnd w = (QwHwnd)di->item_data;
    bool selected = di->state & ODS_SELECTED;
    QwRect r = di->rect;
    qw_fill_rect(di->dc, &r, qw_get_sys_color_brush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    char16_t text[256];
    int n = w ? qw_get_window_text(w, text, 256) : 0;
    QwGdiObj font = dock_menu_font(), old = font ? qw_select_object(di->dc, font) : 0;
    QwColor fore = qw_set_text_color(di->dc, qw_get_sys_color(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    int32_t mode = qw_set_bk_mode(di->dc, TRANSPARENT);
    QwRect t{r.left + 20, r.top, r.right, r.bottom};
    qw_draw_text(di->dc, text, n, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    qw_set_bk_mode(di->dc, mode);
    qw_set_text_color(di->dc, fore);
    if (font) qw_select_object(di->dc, old), qw_delete_object(font);
    if (di->state & ODS_CHECKED) {
        uint32_t dims = qw_get_menu_check_mark_dimensions();
        int32_t cw = (int32_t)(dims & 0xFFFF), ch = (int32_t)(dims >> 16);
        QwGdiObj check = qw_load_bitmap(0, OBM_CHECK);
        QwHdc mem = qw_create_compatible_dc(di->dc);
        QwGdiObj was = qw_select_object(mem, check);
        qw_bit_blt(di->dc, r.left + cw / 4, r.top + (r.bottom - r.top - ch) / 2, cw, ch, mem, 0, 0, SRCAND);
        qw_select_object(mem, was);
        qw_delete_dc(mem);
    }
}

// The docked window holding the focus whose menu is the host's menu bar.
static QwHwnd dock_host_menu_window(QwHwnd h, const DockHost *host) {
    for (QwHwnd w = qw_get_focus(); w && w != h; w = qw_get_parent(w))
        if (dock_node_of(w) && host->menu && (QwMenu)qw_send(w, DOCK_MSG_GET_MENU, 0, 0) == host->menu) return w;
    return 0;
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
        if (id < 0x6000 && !(qw_get_window_long(h, GWL_STYLE) & WS_CHILD))
            if (QwHwnd w = dock_host_menu_window(h, host)) return qw_send(w, msg, wp, lp);
        break;
    }
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_ENTERIDLE:
        if (msg == WM_INITMENUPOPUP && dock_node_of(h)) break;
        if (QwHwnd w = dock_host_menu_window(h, host)) qw_send(w, msg, wp, lp);
        break;
    case WM_MENUCHAR:
        if ((wp & 0xFFFF) == u'=') {
            // The docker menu of the nearest docked window from the focus up, at its corner.
            for (QwHwnd w = qw_get_focus(); w; w = qw_get_parent(w)) {
                DockNode *node = dock_node_of(w);
                if (!node) continue;
                DockMenuRequest q{1, node->flags, node->drag_token};
                qw_send(w, DOCK_MSG_OPEN_MENU, 0, (int64_t)(intptr_t)&q);
                return 1 << 16;  // MNC_CLOSE
            }
        }
        break;
    case WM_ACTIVATEAPP:
        if (!wp) dock_focus_notice(qw_get_focus(), 0);
        break;
    case WM_MEASUREITEM: {
        QwMeasureItem *mi = (QwMeasureItem *)(intptr_t)lp;
        if (mi && mi->ctl_type == ODT_MENU && (mi->item_id & DOCK_WINDOW_LIST_ID)) {
            dock_host_measure(mi);
            return 1;
        }
        break;
    }
    case WM_DRAWITEM: {
        const QwDrawItem *di = (const QwDrawItem *)(intptr_t)lp;
        if (di && di->ctl_type == ODT_MENU && (di->item_id & DOCK_WINDOW_LIST_ID)) {
            dock_host_draw(di);
            return 1;
        }
        break;
    }
    case DOCK_MSG_ACTIVATION: {
        int64_t v = qw_call_window_proc(previous, h, msg, wp, lp);
        QwMenu menu = host->menu;
        if (QwHwnd w = dock_host_menu_window(h, host)) menu = (QwMenu)qw_send(w, DOCK_MSG_GET_MENU, 0, 0);
        if (wp && menu && !(qw_get_window_long(h, GWL_STYLE) & WS_CHILD)) qw_send(h, DOCK_MSG_INSTALL_MENU, 0, (int64_t)menu);
        return v;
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
