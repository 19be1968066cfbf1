// The editor's frame services (see edframe.h).
#include "ide/edframe.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app.h"
#include "config.h"
#include "controls/pictures/resources.h"
#include "controls/splittree.h"
#include "dotnet/bridge.h"
#include "editor/tsmcolumn.h"
#include "editor/editrec.h"
#include "editor/lifecycle.h"
#include "editor/wintable.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/window/dialogbox.h"
#include "host/window/popupmenu.h"
#include "ide/classes.h"
#include "ide/dockhost.h"
#include "ide/docknode.h"
#include "ide/traceform.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"

void (*lib_process_end)(int code) = exit;

bool is_hosted() { return app_embedded != 0; }

int bound_flag_bit18() { return (int)(app_bound_flags >> 18 & 1); }

void lib_exit_hook_install() {
    app_bound_flags |= 1u << 2 | 1u << 19 | 1u << 20;
    app_final_exit = lib_exit_application;
}

void lib_exit_application(int code) {
    bridge_exit_application();
    lib_process_end(code);
}

// ---- The editor frame ----

QwHwnd edframe_window = 0, edframe_client = 0;
QwMenu (*edframe_load_menu)(const char16_t *name) = res_load_menu_anywhere;

namespace {

const char16_t EDFRAME_CLASS[] = u"QuorvaEditor";
const uint32_t EDFRAME_CLIENT_STYLE = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
const int32_t EDFRAME_CAPTION_CHARS = 256;
QwWndProc edframe_client_previous;

bool docked(QwHwnd h) { return h && (qw_get_window_long(h, GWL_STYLE) & WS_CHILD); }

QwHwnd active_child(QwHwnd client, bool *maximised = nullptr) {
    bool zoomed = false;
    QwHwnd a = client ? (QwHwnd)qw_send(client, WM_MDIGETACTIVE, 0, (int64_t)(intptr_t)&zoomed) : 0;
    if (maximised) *maximised = a && zoomed;
    return a;
}

// The frame's menu: 1201 (1211 editing only) with the first popup of "WindowMenu" as "&Window".
QwMenu edframe_menu() {
    QwMenu menu = edframe_load_menu(app_edit_only ? u"#1211" : u"#1201");
    if (!menu) menu = qw_create_menu();
    if (QwMenu window = edframe_load_menu(u"WindowMenu")) {
        QwMenu popup = qw_get_sub_menu(window, 0);
        if (popup) qw_remove_menu(window, 0, MF_BYPOSITION);
        qw_destroy_menu(window);
        if (!popup) popup = qw_create_menu();
        qw_insert_menu(menu, EDFRAME_WINDOW_POSITION, MF_BYPOSITION | MF_POPUP, (uint64_t)popup, u"&Window");
    } else {
        qw_insert_menu(menu, EDFRAME_WINDOW_POSITION, MF_BYPOSITION | MF_POPUP, (uint64_t)qw_create_menu(), u"&Window");
    }
    return menu;
}

// The popup that takes the window list: the fourth, the fifth while a maximised child puts its
// system menu first.
QwMenu window_list_popup(QwMenu menu, QwHwnd client) {
    bool maximised = false;
    active_child(client, &maximised);
    return qw_get_sub_menu(menu, (int)EDFRAME_WINDOW_POSITION + (maximised ? 1 : 0));
}

void edframe_set_mdi_menu(QwHwnd client, QwMenu menu) {
    if (!client || !menu) return;
    qw_send(client, WM_MDISETMENU, (uint64_t)menu, (int64_t)window_list_popup(menu, client));
}

int edframe_close(QwHwnd) { return jwm_sweep_edited(edframe_window_in_frame, 1, 1, 1); }

}  // namespace

int edframe_window_in_frame(int32_t hwnd, int) {
    QwHwnd h = (QwHwnd)(uint32_t)hwnd;
    QwHwnd frame = edframe_window ? edframe_window : edframe_client;
    if (hwnd <= 0 || !frame) return 0;
    for (QwHwnd w = h; w; w = qw_get_parent(w))
        if (w == frame) return 1;
    return 0;
}

QwHwnd edframe_create_mdiclient(QwHwnd parent, const QwRect *r, bool named) {
    QwClientCreate cc{0, (uint32_t)EDFRAME_FIRST_CHILD};
    QwRect at = r ? *r : QwRect{0, 0, 0, 0};
    QwHwnd client = qw_create_window(0, u"MDICLIENT", named ? u"Editor" : u"", EDFRAME_CLIENT_STYLE, at.left, at.top,
                                     at.right - at.left, at.bottom - at.top, parent, (uint64_t)EDFRAME_CLIENT_ID,
                                     (int64_t)(intptr_t)&cc);
    if (!client) return 0;
    edframe_client_previous = (QwWndProc)(uintptr_t)qw_set_window_long(client, GWL_WNDPROC,
                                                                      (int64_t)(uintptr_t)edframe_client_proc);
    dock_host_attach(client, (int32_t)DOCK_ID_EDITOR, 0, 0, 0, DOCK_HOST_MDI);
    edframe_client = client;
    return client;
}

QwHwnd edframe_create(uint32_t, const DockCreate *c) {
    if (c->style & WS_CHILD) {
        QwRect r{c->left, c->top, c->left + c->width, c->top + c->height};
        QwHwnd client = edframe_create_mdiclient(c->parent, &r, true);
        if (client) {
            wprop_set(client, EDFRAME_PROP_MENU, (uint64_t)edframe_menu());
            qw_show_window(client, SW_SHOWNA);
        }
        return client;
    }
    const char16_t *name = instance_class_name(EDFRAME_CLASS);
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, edframe_proc, 0, COLOR_APPWORKSPACE + 1};
        if (!qw_register_class(&info)) return 0;
    }
    QwHwnd h = qw_create_window(0, name, u"Editor", c->style, c->left, c->top, c->width, c->height, c->parent, 0, 0);
    if (!h || !edframe_client) return h;
    QwMenu menu = edframe_menu();
    wprop_set(edframe_client, EDFRAME_PROP_MENU, (uint64_t)menu);
    qw_set_menu(h, menu);
    edframe_set_mdi_menu(edframe_client, menu);
    qw_post(h, DOCK_MSG_SET_CLIENT, (uint64_t)edframe_client, 1);
    return h;
}

QwHwnd edframe_mdi_client() {
    if (!edframe_client && dock_find(DOCK_ID_EDITOR)) dock_show(dock_session_form, DOCK_ID_EDITOR, nullptr);
    if (edframe_client && docked(edframe_client)) qw_send(edframe_client, DOCK_MSG_RESTORE_FOCUS, 0, 0);
    return edframe_client;
}

int edframe_command(uint32_t id) {
    QwHwnd client = edframe_client;
    switch (id) {
    case EDFRAME_CASCADE: if (client) qw_send(client, WM_MDICASCADE, 0, 0); return 1;
    case EDFRAME_TILE_VERTICAL: if (client) qw_send(client, WM_MDITILE, MDITILE_VERTICAL, 0); return 1;
    case EDFRAME_TILE_HORIZONTAL: if (client) qw_send(client, WM_MDITILE, MDITILE_HORIZONTAL, 0); return 1;
    case EDFRAME_ARRANGE_ICONS: if (client) qw_send(client, WM_MDIICONARRANGE, 0, 0); return 1;
    case TSM_CMD_TRACE:
    case TSM_CMD_STOP:
    case TSM_CMD_MONITOR: tsm_toggle_kind((int32_t)id); return 1;
    default: break;
    }
    if (id >= (uint32_t)EDFRAME_FIRST_CHILD) return 0;
    if (QwHwnd active = active_child(client)) qw_send(active, WM_COMMAND, id, 0);
    return 1;
}

int32_t edframe_active_show_state(QwHwnd client, int32_t dflt) {
    QwHwnd active = active_child(client);
    if (!active) return dflt;
    QwPlacement p{};
    return qw_get_window_placement(active, &p) ? p.show_cmd : dflt;
}

void edframe_close_if_empty() {
    if (!edframe_client || active_child(edframe_client)) return;
    QwHwnd frame = edframe_window ? edframe_window : edframe_client;
    // Docked, it is minimised in its dock site: its caption stays, the panes beside it take the room.
    if (docked(frame)) dock_pane_command(frame, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_MINIMIZE);
    else qw_destroy_window(frame);
}

void edframe_activate_child(QwHwnd edit_window) {
    if (!edframe_client || !edit_window) return;
    QwHwnd form = edit_window;
    while (form && qw_get_parent(form) != edframe_client) form = qw_get_parent(form);
    if (!form) return;
    qw_send(edframe_client, WM_MDIACTIVATE, form, 0);
    if (docked(edframe_client)) qw_send(edframe_client, DOCK_MSG_RESTORE_FOCUS, 0, 0);
}

void edframe_move_children(QwHwnd target, QwHwnd source) {
    QwHwnd from = source ? qw_get_dlg_item(source, EDFRAME_CLIENT_ID) : 0;
    if (!from) from = source;
    QwHwnd to = target ? qw_get_dlg_item(target, EDFRAME_CLIENT_ID) : 0;
    if (!to) to = target ? target : edframe_client;
    if (!from || !to || from == to) return;
    bool maximised = false;
    active_child(from, &maximised);
    // The children oldest first: the client numbers them from its first child id in the order
    // made.
    std::vector<QwHwnd> children;
    for (QwHwnd c = qw_get_window(from, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) children.push_back(c);
    std::sort(children.begin(), children.end(), [](QwHwnd a, QwHwnd b) {
        return qw_get_window_long(a, GWL_ID) < qw_get_window_long(b, GWL_ID);
    });
    QwHwnd last = 0;
    for (QwHwnd old : children) {
        QwPlacement place{};
        qw_get_window_placement(old, &place);
        char16_t caption[EDFRAME_CAPTION_CHARS] = {};
        qw_get_window_text(old, caption, EDFRAME_CAPTION_CHARS);
        char16_t cls[64] = {};
        qw_get_class_name(old, cls, 64);
        QwMdiCreate cs{cls, u"", 0, place.normal.left, place.normal.top, place.normal.right - place.normal.left,
                       place.normal.bottom - place.normal.top, 0, 0};
        QwHwnd made = (QwHwnd)qw_send(to, WM_MDICREATE, 0, (int64_t)(intptr_t)&cs);
        if (!made) continue;
        // The window table follows its window to the new form.
        int row = jwm_table() ? jwm_index_of_hwnd((int32_t)old) : -1;
        if (row > 0) {
            jwm_row_values(row)[WR_HWND] = (int32_t)made;
            editrec_set_int(ws_ptr(jwm_record_word(row)), ER_HWND, (int32_t)made);
        }
        qw_set_window_long(made, GWL_USERDATA, qw_get_window_long(old, GWL_USERDATA));
        qw_set_window_text(made, caption);
        if (place.show_cmd == SW_SHOWMAXIMIZED) place.show_cmd = SW_SHOWNORMAL;
        qw_set_window_placement(made, &place);
        last = made;
    }
    for (QwHwnd old : children) qw_send(from, WM_MDIDESTROY, old, 0);
    if (maximised && active_child(to)) qw_send(to, WM_MDIMAXIMIZE, active_child(to), 0);
    (void)last;
    qw_invalidate_rect(from, nullptr, true);
    qw_invalidate_rect(to, nullptr, true);
}

int64_t edframe_client_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_DESTROY:
        if (QwMenu menu = (QwMenu)wprop_get(h, EDFRAME_PROP_MENU)) {
            if (!edframe_window || qw_get_menu(edframe_window) != menu) qw_destroy_menu(menu);
            wprop_set(h, EDFRAME_PROP_MENU, 0);
        }
        if (edframe_client == h) edframe_client = 0;
        break;
    case WM_SIZE: {
        int64_t r = qw_call_window_proc(edframe_client_previous, h, msg, wp, lp);
        qw_send(h, WM_MDIICONARRANGE, 0, 0);
        return r;
    }
    case WM_CLOSE:
        if (!edframe_close(h)) return 0;
        break;
    case WM_ERASEBKGND: {
        bool maximised = false;
        active_child(h, &maximised);
        if (maximised) return 1;
        break;
    }
    case WM_LBUTTONDOWN:
        if (qw_window_thread(h) == qw_thread_id()) qw_set_focus(h);
        break;
    case WM_MDICREATE: {
        QwMdiCreate *cs = (QwMdiCreate *)(intptr_t)lp;
        if (!cs) break;
        bool maximised = false;
        QwHwnd active = active_child(h, &maximised);
        bool maximise = active ? maximised : config_value_int(u"EditorState", 1) == SW_SHOWMAXIMIZED;
        if (maximise) cs->style |= WS_MAXIMIZE;
        else cs->style &= ~WS_MAXIMIZE;
        qw_send(h, WM_SETREDRAW, 0, 0);
        QwHwnd made = (QwHwnd)qw_call_window_proc(edframe_client_previous, h, msg, wp, lp);
        if (made && maximise) qw_send(h, WM_MDIMAXIMIZE, made, 0);
        qw_send(h, WM_SETREDRAW, 1, 0);
        return (int64_t)made;
    }
    case WM_MDIDESTROY: {
        int32_t state = edframe_active_show_state(h, SW_SHOWNORMAL);
        if (!app_runtime && !config_quiet_runtime()) config_write_int(u"EditorState", state);
        int64_t r = qw_call_window_proc(edframe_client_previous, h, msg, wp, lp);
        qw_invalidate_rect(h, nullptr, true);
        return r;
    }
    case EDFRAME_MSG_SETTINGS: return config_value_int(u"EditorState", 1);
    case EDFRAME_MSG_MENU:
        if (lp) {
            edframe_set_mdi_menu(h, (QwMenu)lp);
            QwHwnd parent = qw_get_parent(h);
            if (parent && !qw_send(parent, 2226, 0, 0)) qw_draw_menu_bar(parent);
        }
        return 0;
    case DOCK_MSG_TAKE_OVER: edframe_move_children(h, (QwHwnd)wp); return 1;
    case EDFRAME_MSG_FRAME_MENU: return (int64_t)wprop_get(h, EDFRAME_PROP_MENU);
    case EDFRAME_MSG_MARGIN: {
        bool maximised = false;
        active_child(h, &maximised);
        return maximised ? -1 : 2048;
    }
    default: break;
    }
    return qw_call_window_proc(edframe_client_previous, h, msg, wp, lp);
}

int64_t edframe_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE: {
        edframe_window = h;
        dlg_attach(h, u"Editor", EDFRAME_DIALOG_OPTIONS, 0);
        window_set_icons(h, EDFRAME_ICON);
        QwRect c{0, 0, 0, 0};
        qw_get_client_rect(h, &c);
        if (QwHwnd client = edframe_create_mdiclient(h, &c, false)) qw_show_window(client, SW_SHOWNA);
        return 0;
    }
    case WM_DESTROY:
        if (!docked(h)) {
            QwMenu menu = qw_get_menu(h);
            qw_set_menu(h, 0);
            if (menu && (!edframe_client || (QwMenu)wprop_get(edframe_client, EDFRAME_PROP_MENU) != menu))
                qw_destroy_menu(menu);
        }
        if (edframe_window == h) edframe_window = 0;
        break;
    case WM_CLOSE:
        if (!edframe_close(h)) return 0;
        break;
    case WM_SIZE:
        if (edframe_client) qw_move_window(edframe_client, 0, 0, (int32_t)(lp & 0xFFFF), (int32_t)((lp >> 16) & 0xFFFF), true);
        return 0;
    case WM_COMMAND:
        if (edframe_command((uint32_t)(wp & 0xFFFF))) return 0;
        break;
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_ENTERIDLE:
        if (QwHwnd active = active_child(edframe_client)) return qw_send(active, msg, wp, lp);
        return 0;
    case EDFRAME_MSG_HIDE: qw_show_window(h, SW_HIDE); return 0;
    case EDFRAME_MSG_SETTINGS:
        if (QwMenu menu = (QwMenu)wprop_get(edframe_client, EDFRAME_PROP_MENU)) edframe_set_mdi_menu(edframe_client, menu);
        return 0;
    case EDFRAME_MSG_MENU:
    case EDFRAME_MSG_FRAME_MENU: return edframe_client ? qw_send(edframe_client, msg, wp, lp) : 0;
    case DOCK_MSG_TAKE_OVER: edframe_move_children(h, (QwHwnd)wp); return 1;
    default: break;
    }
    if (docked(h)) return qw_def_window_proc(h, msg, wp, lp);
    return qw_def_frame_proc(h, edframe_client, msg, wp, lp);
}
