// The explorer's list container (see wsview.h).
#include "ide/explorer/wsview.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "config.h"
#include "editor/editstatus.h"
#include "gui/create/create.h"
#include "gui/windows/winprops.h"
#include "host/controls/toolbar.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/dialogbox.h"
#include "host/window/input.h"
#include "host/window/popupmenu.h"
#include "controls/editsub.h"
#include "controls/pictures/resources.h"
#include "ide/explorer/explcopy.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/treehelpers.h"
#include "ide/explorer/explcmds.h"
#include "ide/explorer/objdrag.h"
#include "ide/explorer/wsprovider.h"
#include "ide/idefonts.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/winhelp.h"

const char16_t WSVIEW_SETTINGS_KEY[] = u"Explorer\\WSView";

int (*wsview_item_command_hook)(QwHwnd list, int32_t id);
bool (*wsview_config_dialog_open)();

static const uint32_t LVA_DEFAULT = 0, LVA_ALIGNTOP = 2;
static const int32_t LVN_ITEMACTIVATE = -114;
static const uint32_t WSVIEW_EX_CLIENTEDGE = 0x200;

static WsViewSettings wsview_state;
static bool wsview_settings_loaded;
static std::u16string wsview_registered;

WsViewSettings &wsview_settings() { return wsview_state; }
int wsview_scope() { return wsview_state.scope; }

void wsview_settings_read() {
    wsview_state.scope = config_value_int(u"Explorer\\Globals", 1) ? 1 : 0;
    wsview_state.auto_arrange = config_value_int(u"Explorer\\AutoArrange", 1) ? 1 : 0;
    wsview_state.view = objlist_load_mode(WSVIEW_SETTINGS_KEY, OBJLIST_VIEW_REPORT);
    wsview_settings_loaded = true;
}

static ExplorerView *view_of_container(QwHwnd container) {
    return reinterpret_cast<ExplorerView *>(wprop_get((uint64_t)container, WSVIEW_VIEW_PROP));
}

static const char16_t *list_path(QwHwnd list) {
    const char16_t *p = reinterpret_cast<const char16_t *>(wprop_get((uint64_t)list, WSVIEW_PATH_PROP));
    return p ? p : u"";
}

QwHwnd wsview_list_of(ExplorerView *view) {
    QwHwnd container = view && view->frame ? qw_get_dlg_item(view->frame, WSVIEW_CONTAINER_ID) : 0;
    return container ? qw_get_dlg_item(container, WSVIEW_LIST_ID) : 0;
}

QwHwnd wsview_create(ExplorerView *view) {
    if (!view || !view->frame) return 0;
    if (wsview_registered.empty()) wsview_registered = instance_class_name(u"QuorvaWsViewContainer");
    if (!qw_class_exists(wsview_registered.c_str())) {
        QwClassInfo info{wsview_registered.c_str(), wsview_proc, 0x0800, COLOR_WINDOW + 1};
        qw_register_class(&info);
    }
    if (!wsview_settings_loaded) wsview_settings_read();
    if (!qw_get_dlg_item(view->frame, WSVIEW_CONTAINER_ID))
        qw_create_window(0, wsview_registered.c_str(), u"", WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP, 0, 0, 0, 0,
                         view->frame, WSVIEW_CONTAINER_ID, (int64_t)(intptr_t)view);
    return wsview_list_of(view);
}

static void wsview_on_create(QwHwnd h, ExplorerView *view) {
    wprop_set((uint64_t)h, WSVIEW_VIEW_PROP, (uint64_t)(uintptr_t)view);
    bool borderless = view && (view->flags & EXPLORER_BORDERLESS);
    QwHwnd list = qw_create_window(borderless ? 0 : WSVIEW_EX_CLIENTEDGE, u"SysListView32", u"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_EDITLABELS | LVS_SHAREIMAGELISTS |
                                       LVS_SHOWSELALWAYS | LVS_REPORT,
                                   0, 0, 0, 0, h, WSVIEW_LIST_ID, 0);
    if (!list) return;
    qw_send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    QwGdiObj font = view && (view->flags & EXPLORER_PANE) && view->font ? view->font : ide_font();
    if (font) qw_send(list, WM_SETFONT, (uint64_t)font, 0);
    objlist_insert_columns(list, WSVIEW_SETTINGS_KEY);
    objlist_set_view(list, wsview_state.view, 1);
    qw_show_window(h, SW_SHOWNA);
}

static void wsview_on_destroy(QwHwnd h) {
    QwHwnd list = qw_get_dlg_item(h, WSVIEW_LIST_ID);
    if (!config_quiet_runtime()) {
        config_write_int(u"Explorer\\Globals", wsview_state.scope);
        config_write_int(u"Explorer\\AutoArrange", wsview_state.auto_arrange);
        objlist_save_mode(WSVIEW_SETTINGS_KEY, wsview_state.view);
        if (list) objlist_save_columns(list, WSVIEW_SETTINGS_KEY);
    }
    if (list) wprop_remove((uint64_t)list, WSVIEW_PATH_PROP);
}

// ---- Filling ----

int64_t wsview_fill(QwHwnd list, const char16_t *path, uint32_t mask, uint32_t options) {
    int scope = wsview_state.scope;
    bool by_name = wsview_state.sort == OBJLIST_SORT_NAME && !wsview_state.descending;
    qw_send(list, WM_SETREDRAW, 0, 0);
    size_t n = 0;
    while (path[n]) n++;
    char16_t *copy = static_cast<char16_t *>(malloc((n + 1) * sizeof(char16_t)));
    if (copy) {
        memcpy(copy, path, (n + 1) * sizeof(char16_t));
        wprop_set_owned((uint64_t)list, WSVIEW_PATH_PROP, copy);
    }
    if (!by_name) {
        // The walk below goes in name order: the list is put in that order first.
        objlist_sort(list, OBJLIST_SORT_NAME, OBJLIST_CASE | (scope ? OBJLIST_GUARDED : 0));
        objlist_set_sort_arrow(list, OBJLIST_SORT_NAME, 0);
    }
    int64_t total = options & EXPLORER_OPT_STATUS ? 0 : -3;
    int at = 0;
    bool changed = false;
    if (explorer_guard(0, scope)) {
        explorer_trap_run([&] {
            explorer_for_each_in_path(path, [&](Word *s) {
                if (!(mask & (1u << sym_class(s)))) return;
                if (total >= 0) {
                    LocalRoot held;
                    ws_add_ref(ws_word(s));
                    roots_link(&held, ws_word(s));
                    Word bytes = sym_value_bytes(&held.value);
                    s = ws_ptr(held.value);
                    slot_release(&held.value);
                    roots_unlink(&held);
                    total = bytes < 0 ? -2 : total + bytes;
                }
                std::u16string name = sym_name_u16(s);
                for (;;) {
                    int count = (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
                    if (at >= count) {
                        objlist_insert_item(list, s, at, 0);
                        changed = true;
                        break;
                    }
                    char16_t label[EXPLORER_NAME_MAX] = {};
                    QwLvItem it{};
                    it.text = label;
                    it.text_max = EXPLORER_NAME_MAX;
                    qw_send(list, LVM_GETITEMTEXTW, (uint64_t)at, (int64_t)(intptr_t)&it);
                    int cmp = name.compare(label);
                    if (cmp == 0) {
                        QwLvItem img{};
                        img.mask = LVIF_IMAGE;
                        img.item = at;
                        qw_send(list, LVM_GETITEMW, 0, (int64_t)(intptr_t)&img);
                        int image = explorer_image_index(s);
                        if (img.image != image) {
                            img.image = image;
                            qw_send(list, LVM_SETITEMW, 0, (int64_t)(intptr_t)&img);
                        }
                        break;
                    }
                    if (cmp < 0) {
                        objlist_insert_item(list, s, at, 0);
                        changed = true;
                        break;
                    }
                    qw_send(list, LVM_DELETEITEM, (uint64_t)at, 0);
                    changed = true;
                }
                at++;
            });
        });
        explorer_guard(1, scope);
    }
    // An error ends the walk quietly: the items after the last one reached go.
    while ((int)qw_send(list, LVM_GETITEMCOUNT, 0, 0) > at) {
        qw_send(list, LVM_DELETEITEM, (uint64_t)at, 0);
        changed = true;
    }
    if (!by_name) {
        objlist_sort(list, wsview_state.sort, (scope ? OBJLIST_GUARDED : 0) | (wsview_state.descending ? OBJLIST_DESCENDING : 0));
        objlist_set_sort_arrow(list, wsview_state.sort, wsview_state.descending);
    }
    qw_send(list, WM_SETREDRAW, 1, 0);
    if (changed) qw_invalidate_rect(list, nullptr, true);
    return total;
}

void wsview_selection_changed(ExplorerView *view, int64_t total, QwHwnd list) {
    if (!view) return;
    if (view->options & EXPLORER_OPT_STATUS) {
        if (total != -1) view->total_bytes = total;
        view->selected_bytes = (int64_t)objlist_selected_bytes(list, wsview_state.scope);
    }
    view->count = qw_send(list, LVM_GETITEMCOUNT, 0, 0);
    if (view->status) view->status(view);
}

void wsview_set_caption(ExplorerView *view, const char16_t *path, QwHwnd list, int64_t total) {
    wsview_selection_changed(view, total, list);
    if (!view || !view->caption) return;
    char16_t copy[EXPLORER_NAME_MAX] = {};
    for (int k = 0; path[k] && k < EXPLORER_NAME_MAX - 1; k++) copy[k] = path[k];
    view->caption(view, copy, wsview_state.scope ? u" (Global Scope)" : u" (Local Scope)");
}

// ---- Renaming ----

bool wsview_rename_item(QwHwnd list, int item, const char16_t *text) {
    std::u16string copy = text;
    QwLvItem edit{};
    edit.item = item;
    edit.text = copy.data();
    return explorer_rename_item(list, &edit, wsview_state.scope) == EXPLORER_COPY_DONE;
}

// ---- Menus ----

static bool menu_has(QwMenu menu, uint32_t id) {
    char16_t t[8];
    return qw_get_menu_string(menu, id, t, 8, MF_BYCOMMAND) > 0 || (qw_get_menu_state(menu, id, MF_BYCOMMAND) != 0xFFFFFFFFu);
}

static void enable(QwMenu menu, uint32_t id, bool on) { qw_enable_menu_item(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }
static void check(QwMenu menu, uint32_t id, bool on) { qw_check_menu_item(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }

void wsview_init_menu(QwMenu menu, ExplorerView *view) {
    QwHwnd list = wsview_list_of(view);
    if (menu_has(menu, WSVIEW_COLUMNS_FIRST)) {
        if (list) objlist_columns_menu(list, menu, WSVIEW_COLUMNS_FIRST);
        return;
    }
    bool busy = explorer_busy();
    bool trace = view && view->trace_form;
    bool selected = view && view->selected_bytes != 0;
    bool dialog = wsview_config_dialog_open && wsview_config_dialog_open();
    enable(menu, 19, true);
    enable(menu, 9, true);
    for (uint32_t id : {38u, 39u, 40u, 31u, 32u}) enable(menu, id, !trace);
    for (uint32_t id : {12u, 11u, 21u, 18u, 13u, 14u}) enable(menu, id, selected && !busy);
    enable(menu, 36, selected && !busy && !dialog);
    enable(menu, 37, !busy && !dialog);
    for (uint32_t id = 520; id <= 521; id++) {
        enable(menu, id, true);
        check(menu, id, (int)id == (wsview_state.scope ? 520 : 521));
    }
    for (uint32_t id = 505; id <= 509; id++) {
        enable(menu, id, true);
        check(menu, id, (int)id == wsview_state.sort);
    }
    for (uint32_t id = 501; id <= 504; id++) {
        enable(menu, id, true);
        check(menu, id, (int)id == wsview_state.view);
    }
    check(menu, 19, wsview_state.auto_arrange != 0);
    for (uint32_t id : {19u, 26u, 25u, 33u}) enable(menu, id, true);
}

// ---- Commands ----

static void refresh(ExplorerView *view) {
    if (view && view->tree) wstree_run_selected(view);
    if (explorer_after_batch_hook) explorer_after_batch_hook();
}

static void select_class(QwHwnd list, ExplorerView *view, int64_t mask) {
    explorer_suppress_notify++;
    objlist_select_all(list, 0);
    if (mask) objlist_for_each_item(list, objlist_select_if_class, mask);
    explorer_suppress_notify--;
    focus_if_same_thread((uint64_t)list);
    wsview_selection_changed(view, -1, list);
}

// The item commands: open 0, edit 1 and 11, delete 12, properties 21, new namespace 23, go to
// 26, print 36 and 37; any other (Find, 20) goes to the hook.
static int item_command(QwHwnd list, int32_t id) {
    ExplorerView *view = view_of_container(qw_get_parent(list));
    QwHwnd tree = view ? view->tree : 0;
    int scope = wsview_state.scope;
    switch (id) {
    case 0: return explorer_open_item(list, tree, view && (view->flags & EXPLORER_PANE));
    case 1: case 11: return explorer_edit_selected(list, scope);
    case 12: return explorer_delete_selected(list, scope);
    case 21: explorer_properties_selected(list); return 1;
    case 23: return explorer_new_namespace(list);
    case 26: return explorer_go_to_dialog(list, tree);
    case 36: case 37: explorer_print_selected(list, scope); return 1;
    default: return wsview_item_command_hook ? wsview_item_command_hook(list, id) : 0;
    }
}

void wsview_command(QwHwnd container, uint64_t wp, int64_t lp) {
    if (wp >> 16 & 0xFFFF) return;
    QwHwnd list = qw_get_dlg_item(container, WSVIEW_LIST_ID);
    if (!list) return;
    ExplorerView *view = view_of_container(container);
    int32_t id = (int32_t)(wp & 0xFFFF);
    auto busy_ok = [&](const char16_t *word) { return explorer_busy_check(word, container, explorer_error_text_box) != 0; };
    if (id >= WSVIEW_COLUMNS_FIRST && id <= WSVIEW_COLUMNS_FIRST + 10) {
        objlist_toggle_column(list, id - WSVIEW_COLUMNS_FIRST);
        return;
    }
    switch (id) {
    case 1: case 11: if (busy_ok(u"edit")) item_command(list, id); break;
    case 9: qw_send(list, LVM_ARRANGE, LVA_ALIGNTOP, 0); break;
    case 10: refresh(view); break;
    case 12: if (busy_ok(u"delete") && item_command(list, id)) refresh(view); break;
    case 13: if (busy_ok(u"move")) explorer_copy_selected(list, 1, wsview_state.scope); break;
    case 14: if (busy_ok(u"copy")) explorer_copy_selected(list, 0, wsview_state.scope); break;
    case 18:
        if (busy_ok(u"rename item")) {
            int64_t first = qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED);
            if (first >= 0) qw_send(list, LVM_EDITLABELW, (uint64_t)first, 0);
        }
        break;
    case 19:
        wsview_state.auto_arrange = !wsview_state.auto_arrange;
        if (wsview_state.auto_arrange) qw_send(list, LVM_ARRANGE, LVA_DEFAULT, 0);
        break;
    case 20: case 26: case 36: case 37: item_command(list, id); break;
    case 21: if (busy_ok(u"show properties")) item_command(list, id); break;
    case 23: if (busy_ok(u"create new space")) item_command(list, id); break;
    case 25:
        if (view && view->tree) {
            char16_t name[EXPLORER_PATH_MAX] = {};
            Word *space = ns_current();
            size_t n = space ? ns_name_length(ws_word(space)) : 0;
            if (n && n < (size_t)EXPLORER_PATH_MAX) {
                ns_name_write(ws_word(space), name + n);
                wstree_go_to(view->tree, name);
            }
        }
        break;
    case 30: break;  // auto refresh is the frame's setting
    case 31: select_class(list, view, 540); break;
    case 38: select_class(list, view, 24); break;
    case 39: select_class(list, view, 4); break;
    case 32:
        objlist_invert_selection(list);
        focus_if_same_thread((uint64_t)list);
        wsview_selection_changed(view, -1, list);
        break;
    case 40: select_class(list, view, 0); break;
    case 33:
        if (busy_ok(u"set session space")) {
            std::u16string path = list_path(list);
            if (explorer_enter_path(path.c_str()) >= 0) item_command(list, id);
        }
        break;
    case 501: case 502: case 503: case 504:
        wsview_state.view = id;
        objlist_set_view(list, id, 1);
        if (view && view->toolbar) qw_send(view->toolbar, TB_CHECKBUTTON, (uint64_t)id, 1);
        break;
    case 505: case 506: case 507: case 508: case 509: case 510: case 511:
        if (!busy_ok(u"sort")) break;
        if (view && view->toolbar) qw_send(view->toolbar, TB_CHECKBUTTON, (uint64_t)wsview_state.sort, 0);
        if ((QwHwnd)lp == list && id == wsview_state.sort) wsview_state.descending = !wsview_state.descending;
        else wsview_state.descending = 0;
        objlist_set_sort_arrow(list, wsview_state.sort, -1);
        wsview_state.sort = id;
        objlist_sort_and_mark(list, id, (wsview_state.descending ? OBJLIST_DESCENDING : 0) | (wsview_state.scope ? OBJLIST_GUARDED : 0));
        if (view && view->toolbar) qw_send(view->toolbar, TB_CHECKBUTTON, (uint64_t)id, 1);
        break;
    case 520: case 521:
        wsview_state.scope = id == 520;
        refresh(view);
        break;
    default: break;
    }
}

// ---- Notifications ----

static int64_t wsview_on_notify(QwHwnd h, QwNmhdr *hdr) {
    if (explorer_suppress_notify) return 0;
    QwHwnd list = qw_get_dlg_item(h, WSVIEW_LIST_ID);
    if (!list || hdr->from != list) return 0;
    ExplorerView *view = view_of_container(h);
    switch (hdr->code) {
    case LVN_COLUMNCLICK:
    case HDN_ITEMCLICKW: {
        QwNmListView *nm = reinterpret_cast<QwNmListView *>(hdr);
        int sort = objlist_sort_id_of_column(nm->sub_item);
        QwHwnd frame = qw_get_parent(h);
        if (sort > 0 && frame) qw_send(frame, WM_COMMAND, (uint64_t)sort, (int64_t)list);
        return 0;
    }
    case LVN_GETDISPINFOW: {
        QwNmLvDispInfo *d = reinterpret_cast<QwNmLvDispInfo *>(hdr);
        if (d->item.sub_item != 0 && qw_send(list, LVM_GETCOLUMNWIDTH, (uint64_t)d->item.sub_item, 0) == 0) return 0;
        char16_t name[EXPLORER_NAME_MAX] = {};
        objlist_item_fullname(list, d->item.item, name, EXPLORER_NAME_MAX);
        objlist_fill_cell(h, &d->item, name, wsview_state.scope);
        return 0;
    }
    case LVN_BEGINLABELEDITW:
        if (!explorer_busy_check(u"rename", h, explorer_error_text_box)) return 1;
        qw_post(h, WSM_HOOK_LABEL_EDIT, 0, 0);  // the edit takes APL keys once it is there
        return 0;
    case LVN_ENDLABELEDITW: {
        // The list keeps the old label: a rename refills it with the new name.
        QwNmLvDispInfo *d = reinterpret_cast<QwNmLvDispInfo *>(hdr);
        if (d->item.text) wsview_rename_item(list, d->item.item, d->item.text);
        return 0;
    }
    case LVN_ITEMACTIVATE:
        if (qw_get_key_state(VK_MENU) < 0) {
            if (explorer_busy_check(u"show properties", h, explorer_error_text_box)) item_command(list, 21);
        } else if (explorer_busy_check(u"edit", h, explorer_error_text_box)) {
            item_command(list, 0);
        }
        return 0;
    case LVN_ITEMCHANGED: {
        QwNmListView *nm = reinterpret_cast<QwNmListView *>(hdr);
        if ((nm->changed & LVIF_STATE) && view && (view->options & EXPLORER_OPT_STATUS)) wsview_selection_changed(view, -1, list);
        return 0;
    }
    case LVN_KEYDOWN: explorer_on_key(h, reinterpret_cast<QwNmKeyDown *>(hdr)->vk); return 0;
    case LVN_GETINFOTIPW: {
        // A function's tip: its full name, then the saved-by text on a line of its own.
        QwNmLvGetInfoTip *tip = reinterpret_cast<QwNmLvGetInfoTip *>(hdr);
        Word *s = objlist_item_symbol(list, tip->item);
        if (!s || sym_class(s) != NC_FUNCTION || !tip->text || tip->text_max <= 0) return 0;
        char16_t name[EXPLORER_NAME_MAX] = {};
        objlist_item_fullname(list, tip->item, name, EXPLORER_NAME_MAX);
        std::u16string text = std::u16string(name) + u"\r";
        int room = tip->text_max - (int)text.size() - 1;
        if (room > 1) {
            std::vector<char16_t> by((size_t)room + 1, 0);
            saved_by_text(s[SYM_VALUE], by.data(), room, 2 | 1 | 4 | 8);
            std::u16string b = by.data();
            if (!b.empty() && b[0] == u' ') b[0] = u'\r';
            text += b;
        }
        size_t n = std::min(text.size(), (size_t)tip->text_max - 1);
        memcpy(tip->text, text.data(), n * sizeof(char16_t));
        tip->text[n] = 0;
        return 0;
    }
    case LVN_BEGINDRAG:
    case LVN_BEGINRDRAG:
        objlist_drag(list, reinterpret_cast<QwNmListView *>(hdr)->item, hdr->code == LVN_BEGINRDRAG, (uint32_t)wsview_state.scope);
        return 0;
    default: return 0;
    }
}

// The keyboard's context menu: at the first selected item's label, 10 pixels right and down, or at
// the cursor when nothing is selected.
static void wsview_context_menu(QwHwnd h, int64_t lp) {
    QwHwnd list = qw_get_dlg_item(h, WSVIEW_LIST_ID);
    QwPoint pt{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    if (lp == -1) {
        int64_t first = list ? qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED) : -1;
        QwRect r{};
        r.top = 0;
        r.left = LVIR_LABEL;
        if (first >= 0 && qw_send(list, LVM_GETSUBITEMRECT, (uint64_t)first, (int64_t)(intptr_t)&r)) {
            pt = QwPoint{r.left + 10, r.top + 10};
            qw_client_to_screen(list, &pt);
        } else {
            qw_get_cursor_pos(&pt);
        }
    }
    popup_menu_show(h, u"WSViewPopup", pt.x, pt.y);
}

int64_t wsview_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE: wsview_on_create(h, reinterpret_cast<ExplorerView *>(lp)); return 0;
    case WM_DESTROY: wsview_on_destroy(h); break;
    case WM_SIZE:
        if (QwHwnd list = qw_get_dlg_item(h, WSVIEW_LIST_ID)) {
            QwRect r;
            qw_get_client_rect(h, &r);
            qw_move_window(list, 0, 0, r.right - r.left, r.bottom - r.top, true);
            if (wsview_state.auto_arrange) qw_send(list, LVM_ARRANGE, LVA_DEFAULT, 0);
        }
        return 0;
    case WM_SETFOCUS:
        if (QwHwnd list = qw_get_dlg_item(h, WSVIEW_LIST_ID)) {
            focus_if_same_thread((uint64_t)list);
            if (objlist_selected_count(list) == 0 && qw_send(list, LVM_GETITEMCOUNT, 0, 0) > 0) {
                explorer_suppress_notify++;
                QwLvItem st{};
                st.state = st.state_mask = LVIS_SELECTED;
                qw_send(list, LVM_SETITEMSTATE, 0, (int64_t)(intptr_t)&st);
                explorer_suppress_notify--;
            }
        }
        return 0;
    case IDE_FONT_CHANGED:
        if (QwHwnd list = qw_get_dlg_item(h, WSVIEW_LIST_ID)) qw_send(list, WM_SETFONT, (uint64_t)ide_font(), 1);
        return 0;
    case WSM_IS_DROP_TARGET: return 1;
    case WSM_HOOK_LABEL_EDIT:
        if (QwHwnd list = qw_get_dlg_item(h, WSVIEW_LIST_ID))
            if (QwHwnd edit = (QwHwnd)qw_send(list, LVM_GETEDITCONTROL, 0, 0)) edit_subclass_install(edit);
        return 0;
    case WSM_ITEM_FULLNAME:
    case WSM_LOCATION: {
        ObjListNameRequest *r = reinterpret_cast<ObjListNameRequest *>(lp);
        QwHwnd list = qw_get_dlg_item(h, WSVIEW_LIST_ID);
        if (!r || !list || r->length <= 0) return 0;
        std::u16string text = list_path(list);
        if (msg == WSM_ITEM_FULLNAME) {
            char16_t label[EXPLORER_NAME_MAX] = {};
            QwLvItem it{};
            it.text = label;
            it.text_max = EXPLORER_NAME_MAX;
            qw_send(list, LVM_GETITEMTEXTW, (uint64_t)r->item, (int64_t)(intptr_t)&it);
            text += u".";
            text += label;
        }
        size_t n = text.size() < (size_t)r->length - 1 ? text.size() : (size_t)r->length - 1;
        memcpy(r->buffer, text.data(), n * sizeof(char16_t));
        r->buffer[n] = 0;
        return 1;
    }
    case WSM_DROP: {
        // A drop onto the list itself copies under new names; one from elsewhere does nothing.
        if (!explorer_busy_check(u"drop objects", h, explorer_error_text_box)) return 0;
        QwHwnd list = qw_get_dlg_item(h, WSVIEW_LIST_ID);
        if (!list || (QwHwnd)wp != list) return 0;
        std::vector<uint8_t> block = drop_block_take(lp);
        if (block.empty()) return 0;
        int copies = explorer_copy_dialog(list, drop_block_names(reinterpret_cast<const DropBlock *>(block.data())));
        ExplorerView *view = view_of_container(h);
        if (copies && view && view->tree) wstree_run_selected(view);
        return copies;
    }
    case WM_NOTIFY: return wsview_on_notify(h, reinterpret_cast<QwNmhdr *>(lp));
    case WM_CONTEXTMENU: wsview_context_menu(h, lp); return 0;
    case WM_COMMAND: wsview_command(h, wp, lp); return 0;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}
