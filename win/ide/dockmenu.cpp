// The docker menu, the docker commands, the docking hooks and the window-list menu (see
// dockmenu.h).
#include "ide/dockmenu.h"

#include "controls/pictures/resources.h"
#include "controls/splittree.h"
#include "gui/create/create.h"
#include "gui/events/forms.h"
#include "gui/windows/winprops.h"
#include "host/window/dialogs.h"
#include "host/window/popupmenu.h"
#include "ide/dockcaption.h"
#include "ide/dockhost.h"

const char16_t DOCK_MENU_NAME[] = u"DockerMenu", DOCK_SHOW_CAPTION_TEXT[] = u"S&how Caption",
               DOCK_HIDE_CAPTION_TEXT[] = u"&Hide Caption",
               DOCK_REMINDER_TEXT[] = u"You must save your session file for this change to be remembered.",
               DOCK_REMINDER_SETTING[] = u"SaveSessionReminder";

bool dock_mdi_creating = false;

namespace {

uint64_t cbt_hook = 0, keyboard_hook = 0;
const int32_t VK_TAB_KEY = 9;

// The nearest window with a node from h upwards.
QwHwnd dock_nearest(QwHwnd h) {
    for (QwHwnd w = h; w; w = qw_get_parent(w))
        if (dock_node_of(w)) return w;
    return 0;
}

bool dock_minimised(uint32_t state) {
    return state & SPLIT_SECOND_PANE ? (state & SPLIT_PIN_FAR) != 0 : (state & SPLIT_PIN_NEAR) != 0;
}
bool dock_maximised(uint32_t state) {
    return state & SPLIT_SECOND_PANE ? (state & SPLIT_PIN_NEAR) != 0 : (state & SPLIT_PIN_FAR) != 0;
}

// The docker popup with the items the node's flags remove taken out; 0 when the resource is
// missing. The caller destroys *whole.
QwMenu dock_menu_load(const DockNode *node, QwMenu *whole) {
    *whole = res_load_menu(RES_PROGRAM, DOCK_MENU_NAME);
    if (!*whole) return 0;
    QwMenu popup = qw_get_sub_menu(*whole, 0);
    if (!popup) return 0;
    if (node->flags & DF_NO_HIDE_CAPTION) qw_delete_menu(popup, DOCK_CMD_HIDE_CAPTION, MF_BYCOMMAND);
    if (node->flags & DF_NO_ABOVE_SESSION) qw_delete_menu(popup, DOCK_CMD_ABOVE_SESSION, MF_BYCOMMAND);
    return popup;
}

bool dock_menu_has(QwMenu m, uint32_t id) {
    int n = qw_get_menu_item_count(m);
    for (int i = 0; i < n; i++)
        if (qw_get_menu_item_id(m, i) == (int64_t)id) return true;
    return false;
}

// Copies the items of a menu (from the command first on) to the end of another.
int dock_copy_items(QwMenu from, uint32_t first, QwMenu to) {
    int n = qw_get_menu_item_count(from), added = 0;
    bool copying = false;
    for (int i = 0; i < n; i++) {
        int64_t id = qw_get_menu_item_id(from, i);
        copying |= id == (int64_t)first;
        if (!copying) continue;
        char16_t text[128];
        qw_get_menu_string(from, (uint32_t)i, text, 128, MF_BYPOSITION);
        uint32_t state = qw_get_menu_state(from, (uint32_t)i, MF_BYPOSITION);
        qw_append_menu(to, MF_STRING | (state & (MF_GRAYED | MF_CHECKED)), (uint64_t)id, text);
        added++;
    }
    return added;
}

}  // namespace

// ---- The menu ----

int64_t dock_menu_open(QwHwnd h, DockNode *node, const DockMenuRequest *request) {
    if (request) node->drag_token = request->drag_token;
    QwMenu whole = 0;
    QwMenu popup = dock_menu_load(node, &whole);
    if (!popup) {
        if (whole) qw_destroy_menu(whole);
        return 0;
    }
    DockTrack track{TPM_RIGHTBUTTON, popup};
    qw_send(h, DOCK_MSG_TRACK, 0, (int64_t)(intptr_t)&track);
    QwPoint at{0, 0};
    if (request && request->anchor == 1) {
        QwRect r;
        qw_get_window_rect(h, &r);
        at = {r.left, r.top};
    } else {
        qw_get_cursor_pos(&at);
    }
    int64_t shown = qw_track_popup_menu(track.menu, track.flags, at.x, at.y, h);
    qw_destroy_menu(whole);
    return shown;
}

bool dock_menu_prepare(QwHwnd h, QwMenu menu, bool system_menu) {
    if (system_menu && is_child_window(h)) return false;
    if (!dock_menu_has(menu, DOCK_CMD_UNDOCK)) return false;
    QwHwnd w = dock_nearest(h);
    DockNode *node = dock_node_of(w);
    if (!node) return false;
    bool docked = is_child_window(w);
    qw_check_menu_item(menu, DOCK_CMD_DOCKABLE, node->flags & DF_DOCKABLE ? MF_CHECKED : MF_UNCHECKED);
    qw_check_menu_item(menu, DOCK_CMD_ABOVE_SESSION, node->flags & DF_ABOVE_SESSION ? MF_CHECKED : MF_UNCHECKED);
    if (node->flags & DF_MDI_CHILD) {
        qw_delete_menu(menu, DOCK_CMD_HIDE_CAPTION, MF_BYCOMMAND);
    } else if (dock_menu_has(menu, DOCK_CMD_HIDE_CAPTION)) {
        qw_set_menu_item_text(menu, DOCK_CMD_HIDE_CAPTION, MF_BYCOMMAND,
                              node->flags & DF_CAPTION_HIDDEN ? DOCK_SHOW_CAPTION_TEXT : DOCK_HIDE_CAPTION_TEXT);
        qw_enable_menu_item(menu, DOCK_CMD_HIDE_CAPTION, docked ? MF_ENABLED : MF_GRAYED);
    }
    qw_enable_menu_item(menu, DOCK_CMD_UNDOCK, docked ? MF_ENABLED : MF_GRAYED);
    if (docked) {
        bool found = false;
        uint32_t state = dock_pane_state(w, &found);
        bool minimised = found ? dock_minimised(state) : qw_is_iconic(w);
        bool maximised = found ? dock_maximised(state) : qw_is_zoomed(w);
        qw_enable_menu_item(menu, SC_RESTORE, minimised || maximised ? MF_ENABLED : MF_GRAYED);
        qw_enable_menu_item(menu, SC_MAXIMIZE, maximised ? MF_GRAYED : MF_ENABLED);
        qw_enable_menu_item(menu, SC_MINIMIZE, minimised ? MF_GRAYED : MF_ENABLED);
    }
    return true;
}

int dock_menu_append(QwHwnd, DockNode *node, QwMenu menu) {
    if (!menu || dock_menu_has(menu, DOCK_CMD_UNDOCK)) return 0;
    QwMenu whole = 0;
    QwMenu popup = dock_menu_load(node, &whole);
    int added = 0;
    if (popup) {
        qw_append_menu(menu, MF_SEPARATOR, 0, nullptr);
        added = 1 + dock_copy_items(popup, DOCK_CMD_UNDOCK, menu);
    }
    if (whole) qw_destroy_menu(whole);
    return added;
}

void dock_menu_remove(QwMenu menu, int count) {
    for (int i = 0; i < count; i++) {
        int n = qw_get_menu_item_count(menu);
        if (n <= 0) return;
        qw_delete_menu(menu, (uint32_t)(n - 1), MF_BYPOSITION);
    }
}

// ---- Commands ----

void dock_session_reminder(QwHwnd owner) {
    MsgRemember remember{DOCK_REMINDER_SETTING, 0, nullptr, 0, 0, 0};
    gui_task_message_box(owner, DOCK_REMINDER_TEXT, DOCK_PRODUCT_TITLE, MB_OK | MB_ICONINFORMATION, IDOK, &remember);
}

bool dock_menu_command(QwHwnd h, DockNode *node, uint32_t command, bool) {
    switch (command) {
    case SC_MINIMIZE:
    case SC_MAXIMIZE:
    case SC_RESTORE:
    case SC_CLOSE:
    case DOCK_CMD_UNDOCK:
    case DOCK_CMD_DOCKABLE:
    case DOCK_CMD_ABOVE_SESSION:
    case DOCK_CMD_HIDE_CAPTION: break;
    default: return false;
    }
    if (wprop_get(h, DOCK_PROP_SYSCOMMAND)) return false;
    wprop_set(h, DOCK_PROP_SYSCOMMAND, 1);
    uint32_t id = node->dock_id;
    switch (command) {
    case SC_MINIMIZE:
    case SC_MAXIMIZE:
    case SC_RESTORE: dock_pane_command(h, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, command); break;
    case SC_CLOSE: qw_send(h, WM_CLOSE, 0, 0); break;
    case DOCK_CMD_UNDOCK: dock_show(0, id, nullptr); break;
    case DOCK_CMD_DOCKABLE:
        node->flags ^= DF_DOCKABLE;
        dock_save_flags(node);
        dock_session_reminder(h);
        break;
    case DOCK_CMD_ABOVE_SESSION: {
        node->flags ^= DF_ABOVE_SESSION;
        dock_save_flags(node);
        dock_session_reminder(h);
        if (!is_child_window(h) && qw_is_window(h)) {
            QwRect r;
            qw_get_window_rect(h, &r);
            uint32_t flags = node->flags;
            QwHwnd w = dock_show(0, id, &r);
            if (DockNode *own = dock_node_of(w)) own->flags = flags | (own->flags & DF_DOCKED);
        }
        break;
    }
    case DOCK_CMD_HIDE_CAPTION:
        qw_send(h, DOCK_MSG_SHOW_CAPTION, 0, node->flags & DF_CAPTION_HIDDEN ? 1 : 0);
        break;
    default: break;
    }
    if (qw_is_window(h)) wprop_remove(h, DOCK_PROP_SYSCOMMAND);
    return true;
}

// ---- Hooks ----

static void dock_tell_focus_chain(QwHwnd w, uint64_t gained, QwHwnd other) {
    for (; w; w = qw_get_parent(w)) {
        if (qw_window_thread(w) != qw_thread_id()) return;
        if (qw_send(w, DOCK_MSG_ACTIVATION, gained, (int64_t)(intptr_t)&other)) return;
    }
}

void dock_focus_notice(QwHwnd losing, QwHwnd gaining) {
    if (dock_mdi_creating) return;
    if (losing && qw_is_window(losing)) dock_tell_focus_chain(losing, 0, gaining);
    if (gaining && qw_is_window(gaining)) dock_tell_focus_chain(gaining, 1, losing);
}

int64_t dock_cbt_hook(int32_t code, uint64_t wp, int64_t lp) {
    if (code == HCBT_ACTIVATE && gui_property_sheet_busy) return 1;  // no activation while a sheet is made
    if (code == HCBT_SETFOCUS) dock_focus_notice((QwHwnd)lp, (QwHwnd)wp);
    return qw_call_next_hook_ex(cbt_hook, code, wp, lp);
}

int64_t dock_keyboard_hook(int32_t code, uint64_t wp, int64_t lp) {
    bool down = !(lp & (1LL << 31)), repeat = (lp & (1LL << 30)) != 0;
    if (code == HC_ACTION && (int32_t)wp == VK_TAB_KEY && down && !repeat && (qw_get_key_state(VK_CONTROL) & 0x8000)) {
        QwHwnd w = qw_get_focus();
        for (; w; w = qw_get_parent(w))
            if (dock_node_of(w) && is_child_window(w)) break;
        if (w && !qw_send(w, DOCK_MSG_KEEP_TAB, 0, 0)) {
            bool back = (qw_get_key_state(VK_SHIFT) & 0x8000) != 0;
            QwHwnd site = qw_get_parent(w);
            QwHwnd next = (QwHwnd)qw_send(site, SPLIT_MSG_PREVIOUS_PANE, back, (int64_t)w);
            // Before the first pane comes the last.
            if (!next) next = (QwHwnd)qw_send(site, SPLIT_MSG_PREVIOUS_PANE, back, 0);
            if (next && next != w && qw_is_window(next) && qw_window_thread(next) == qw_thread_id()) {
                qw_set_focus(next);
                return 1;
            }
        }
    }
    return qw_call_next_hook_ex(keyboard_hook, code, wp, lp);
}

void dock_hooks_install() {
    dock_hooks_remove();  // once: a second call replaces the hooks (qwin's reset drops them)
    cbt_hook = qw_set_windows_hook_ex(WH_CBT, dock_cbt_hook, 0);
    keyboard_hook = qw_set_windows_hook_ex(WH_KEYBOARD, dock_keyboard_hook, 0);
}

void dock_hooks_remove() {
    if (cbt_hook) qw_unhook_windows_hook_ex(cbt_hook), cbt_hook = 0;
    if (keyboard_hook) qw_unhook_windows_hook_ex(keyboard_hook), keyboard_hook = 0;
}

// ---- The window list ----

static int dock_kind_position(const DockNode *node) {
    int n = 0;
    for (DockNode *k = dock_kinds(); k; k = k->next, n++)
        if (k == node) return n;
    return -1;
}

static bool dock_has_docked_children(QwHwnd w) {
    for (QwHwnd c = qw_get_window(w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (dock_node_of(c)) return true;
    return false;
}

// The items of the docked children of window appended to menu; answers how many.
static int dock_list_children(QwHwnd window, QwMenu menu) {
    int added = 0;
    QwHwnd focus = qw_get_focus();
    for (QwHwnd c = qw_get_window(window, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        DockNode *node = dock_node_of(c);
        char16_t text[256];
        if (!node || qw_get_window_text(c, text, 256) <= 0) continue;
        if (dock_has_docked_children(c)) {
            QwMenu sub = qw_create_menu();
            dock_list_children(c, sub);
            qw_append_menu(menu, MF_POPUP, (uint64_t)sub, text);
        } else {
            int pos = dock_kind_position(node);
            if (pos < 0) continue;
            bool inside = focus && (focus == c || qw_is_child(c, focus));
            uint32_t flags = inside ? MF_CHECKED : MF_UNCHECKED;
            uint64_t id = DOCK_WINDOW_LIST_ID + (uint64_t)pos;
            if (node->flags & DF_OWNERDRAW_ITEM) {
                qw_append_menu(menu, MF_STRING | flags, id, text);
                int last = qw_get_menu_item_count(menu) - 1;
                qw_modify_menu(menu, (uint32_t)last, MF_BYPOSITION | MF_OWNERDRAW | flags, id, nullptr, (uint64_t)c);
            } else {
                qw_append_menu(menu, MF_STRING | flags, id, text);
            }
        }
        added++;
    }
    return added;
}

void dock_window_menu(QwHwnd window, QwMenu menu) {
    // What an earlier list left at the end: from its separator (id 0x8000) on.
    int n = qw_get_menu_item_count(menu);
    for (int i = n - 1; i >= 0; i--) {
        QwMenuItemInfo info{};
        info.cb_size = sizeof info, info.mask = MIIM_ID | MIIM_TYPE;
        if (!qw_get_menu_item_info(menu, (uint32_t)i, true, &info)) continue;
        if ((info.type & MFT_SEPARATOR) && info.id == DOCK_WINDOW_LIST_ID) {
            while (qw_get_menu_item_count(menu) > i) qw_delete_menu(menu, (uint32_t)i, MF_BYPOSITION);
            break;
        }
    }
    qw_append_menu(menu, MF_SEPARATOR, DOCK_WINDOW_LIST_ID, nullptr);
    if (!dock_list_children(window, menu)) qw_delete_menu(menu, (uint32_t)(qw_get_menu_item_count(menu) - 1), MF_BYPOSITION);
}
