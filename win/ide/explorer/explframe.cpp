// The workspace explorer's frame (see explframe.h).
#include "ide/explorer/explframe.h"
#include "gui/dialogs/metaview.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app.h"
#include "com/tlib/tlibview.h"
#include "config.h"
#include "controls/editsub.h"
#include "controls/pictures/resources.h"
#include "controls/splittree.h"
#include "editor/status.h"
#include "editor/tsmcolumn.h"
#include "editor/wintable.h"
#include "gui/props/coords.h"
#include "host/controls/comctl.h"
#include "host/controls/toolbar.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/user.h"
#include "ide/dpi.h"
#include "ide/explorer/explcopy.h"
#include "ide/explorer/findobj.h"
#include "ide/explorer/findwin.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/treehelpers.h"
#include "ide/explorer/wsprovider.h"
#include "ide/explorer/wsview.h"
#include "names/dot.h"
#include "names/ns.h"
#include "session/dlgsub.h"
#include "session/keytable.h"
#include "session/winhelp.h"
#include "sysfns/delay.h"

ExplorerFrame explorer_frame;

static const char16_t EXPLORER_CLASS[] = u"QuorvaNavigator", CONTAINER_CLASS[] = u"QuorvaNavigatorContainer";
static const uint32_t EXPLORER_EX_CLIENTEDGE = 0x200;
static const int32_t EXPLORER_MENU_BAND_STYLE = 65;

// ---- Registration and creation ----

bool explorer_register_class() {
    std::u16string frame = instance_class_name(EXPLORER_CLASS);
    std::u16string container = instance_class_name(CONTAINER_CLASS);
    if (!qw_class_exists(frame.c_str())) {
        QwClassInfo info{frame.c_str(), explorer_wndproc, 0, COLOR_BTNFACE + 1};
        if (!qw_register_class(&info)) return false;
    }
    if (!qw_class_exists(container.c_str())) {
        QwClassInfo info{container.c_str(), explorer_container_wndproc, 0, COLOR_WINDOW + 1};
        qw_register_class(&info);  // without it the right-hand pane stays empty
    }
    return true;
}

QwHwnd explorer_create_docked(uint32_t, const DockCreate *c) {
    if (!res_library_loaded()) return explorer_frame.window;
    if (!c || !explorer_register_class()) return 0;
    explorer_frame.variant = EXPLORER_VARIANT_FULL;
    return qw_create_window(0, instance_class_name(EXPLORER_CLASS), u"", c->style | WS_CLIPCHILDREN, c->left, c->top,
                            c->width, c->height, c->parent, 0, 0);
}

QwHwnd explorer_create_embedded(QwHwnd parent, QwGdiObj font) {
    if (!explorer_register_class()) return 0;
    explorer_frame.variant = EXPLORER_VARIANT_COMPACT;
    explorer_frame.pane.font = font;
    return qw_create_window(0, instance_class_name(EXPLORER_CLASS), u"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0,
                            parent, 0, 0);
}

void explorer_show() {
    QwHwnd h = explorer_frame.window;
    if (!h) dock_show(sm_main_window, DOCK_ID_EXPLORER, nullptr);
    else if ((qw_get_window_long(h, GWL_STYLE) & WS_CHILD) && qw_get_parent(h)) qw_send(h, EXPLORER_MSG_SHOW, 0, 0);
    else qw_set_focus(h);
}

// ---- Texts ----

static std::u16string explframe_decimal(int64_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The workspace's allotted size less the words of every block in use.
static uint64_t free_bytes() {
    uint64_t used = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
        if (p[0] < 0) used += (uint64_t)ws_block_words(p);
    uint64_t limit = ws_limit_bytes();
    return limit > used * 8 ? limit - used * 8 : 0;
}

void explorer_status(int64_t used, int64_t selected, int64_t count) {
    std::u16string sel = selected == -1 ? u"Unknown" : explframe_decimal(selected);
    if (used == -1) used = explorer_frame.last_used;
    explorer_frame.last_used = used;
    QwHwnd bar = explorer_frame.status;
    if (!bar) return;
    std::u16string part1 = used == -2 ? u"Unknown bytes used (" + sel + u" bytes selected)"
                                      : explframe_decimal(used) + u" bytes used (" + sel + u" bytes selected)";
    std::u16string part0 = explframe_decimal(count) + u" object(s).";
    if (explorer_frame.auto_refresh) {
        char16_t size[SIZE_TEXT_MAX] = {};
        size_text_scaled(free_bytes(), size, SIZE_TEXT_MAX, false);
        part0 += u" " + std::u16string(size) + u" free.";
    }
    qw_send(bar, SB_SETTEXTW, 1, (int64_t)(intptr_t)part1.c_str());
    qw_send(bar, SB_SETTEXTW, 0, (int64_t)(intptr_t)part0.c_str());
}

void explorer_status_from_pane(ExplorerView *pane) {
    if (pane) explorer_status(pane->total_bytes, pane->selected_bytes, pane->count);
}

// The caption's {XLOC} field; {TITLE} and the IDE's fields follow through caption_expand.
static const char16_t *explorer_location_field;
static size_t format_location(char16_t *out, size_t room, const void *) {
    size_t n = 0;
    for (const char16_t *p = explorer_location_field; p && *p && n < room; p++) out[n++] = *p;
    return n;
}

// The fields {XLOC} does not fill stay as they are for the IDE's caption fields.
static size_t keep_field(char16_t *out, size_t room, const char16_t *field, size_t length) {
    size_t n = 0;
    auto put = [&](char16_t c) {
        if (n < room) out[n++] = c;
    };
    put(u'{');
    for (size_t i = 0; i < length; i++) put(field[i]);
    put(u'}');
    return n;
}

void explorer_set_location(ExplorerView *pane, const char16_t *location, const char16_t *suffix) {
    (void)pane;
    std::u16string text;
    if (location) text = u"Contents of " + std::u16string(location) + (suffix ? suffix : u"");
    if (explorer_frame.tree_status) qw_send(explorer_frame.tree_status, SB_SETTEXTW, 2, (int64_t)(intptr_t)text.c_str());
    QwHwnd h = explorer_frame.window;
    if (!h) return;
    // A template stored as empty text stays empty (caption_setting would fall back).
    RegistryKey *root = nullptr;
    const char16_t *base = config_store_key(&root);
    size_t bytes = reg_read_value(u"Captions\\EXPLORER", nullptr, 0, root, base);
    bool stored_empty = bytes > 0 && bytes <= sizeof(char16_t);  // the terminator alone
    const char16_t *tmpl = stored_empty ? u"" : caption_setting(u"EXPLORER", u"{WSID} Exploring [{XLOC}]");
    if (!tmpl || !*tmpl) {
        qw_set_window_text(h, text.c_str());
        return;
    }
    // {XLOC} first, then the IDE's caption fields with the title "Explorer".
    explorer_location_field = location ? location : u"";
    static const TextField fields[] = {{u"XLOC", nullptr}, {nullptr, nullptr}};
    const TextFieldTable table{fields, format_location, keep_field, nullptr};
    char16_t located[256] = {}, caption[256] = {};
    text_expand_fields(tmpl, located, 256, &table);
    caption_expand(located, u"Explorer", caption, 256);
    qw_set_window_text(h, caption);
}

// ---- Notices ----

void explorer_notify_changed() {
    if (explorer_frame.window) qw_post(explorer_frame.window, EXPLORER_MSG_CHANGED, 0, 0);
    if (findobj_state.window) qw_post(findobj_state.window, FINDOBJ_MSG_CHANGED, 0, 0);
}

static bool dock_hides_explorer() { return explorer_is_collapsed(); }

void explorer_refresh() {
    wstree_run_selected(&explorer_frame.pane);
    explorer_status_from_pane(&explorer_frame.pane);
}

void explorer_refresh_if_shown() {
    if (explorer_frame.window && !dock_hides_explorer()) explorer_refresh();
}

void explorer_check_find_button(bool checked) {
    if (explorer_frame.toolbar) qw_send(explorer_frame.toolbar, TB_CHECKBUTTON, EXPLORER_CMD_FIND, checked ? 1 : 0);
}

void explorer_auto_refresh_prompt() {
    if (!explorer_frame.auto_refresh) return;
    explorer_refresh_if_shown();
    findobj_refresh();
}

// ---- Bars and layout ----

static std::vector<QwTbButton> explorer_tool_buttons() {
    const uint8_t B = BTNS_BUTTON, C = BTNS_CHECK, G = BTNS_CHECKGROUP, S = BTNS_SEP;
    return {toolbar_button(9, 22, B, u"Parent"),    toolbar_button(11, 14, B, u"Copy"),   toolbar_button(10, 12, B, u"Delete"),
            toolbar_button(8, 20, C, u"Find"),      toolbar_button(12, 21, B, u"Props"),  toolbar_button(0, 0, S, nullptr),
            toolbar_button(13, 23, B, u"New"),      toolbar_button(0, 0, S, nullptr),     toolbar_button(0, 501, G, u"Large"),
            toolbar_button(1, 502, G, u"Small"),    toolbar_button(2, 503, G, u"List"),   toolbar_button(3, 504, G, u"Details"),
            toolbar_button(0, 0, S, nullptr),       toolbar_button(4, 505, G, u"Name"),   toolbar_button(5, 507, G, u"Size"),
            toolbar_button(6, 508, G, u"Date"),     toolbar_button(7, 506, G, u"Type")};
}

static bool visible(QwHwnd w) { return w && (qw_get_window_long(w, GWL_STYLE) & WS_VISIBLE); }

// The tool bar, made again (captions by flag 4, shown by flag 2) in its band.
static void make_toolbar(QwHwnd h) {
    ExplorerFrame &f = explorer_frame;
    if (f.toolbar) {
        int64_t band = f.rebar ? qw_send(f.rebar, RB_IDTOINDEX, (uint64_t)EXPLORER_TOOLBAR_ID, 0) : -1;
        if (band >= 0) qw_send(f.rebar, RB_DELETEBAND, (uint64_t)band, 0);
        qw_destroy_window(f.toolbar);
        f.toolbar = 0;
    }
    std::vector<QwTbButton> buttons = explorer_tool_buttons();
    bool shown = f.flags & EXPLORER_OPT_TOOLBAR, captions = f.flags & EXPLORER_OPT_CAPTIONS;
    f.toolbar = toolbar_create(h, f.rebar, buttons.data(), (int)buttons.size(), shown ? WS_VISIBLE : 0, captions);
    f.pane.toolbar = f.toolbar;
    if (f.rebar && f.toolbar)
        rebar_add_band(f.rebar, f.toolbar, (shown ? 0 : RBBS_HIDDEN) | (f.band ? RBBS_BREAK : 0), 0,
                       dpi_scale(captions ? 38 : 22), EXPLORER_TOOLBAR_ID, -1);  // a row below the menu band
    if (f.rebar) qw_show_window(f.rebar, shown || f.band ? SW_SHOWNA : SW_HIDE);  // the menu band always shows
    if (findobj_state.window) explorer_check_find_button(true);
}

static QwHwnd top_bar() { return explorer_frame.rebar ? explorer_frame.rebar : explorer_frame.toolbar; }

static QwRect rect_in(QwHwnd parent, QwHwnd child) { return gui_window_rect_in(parent, child); }

// The height of the top bar: it counts while shown, or while the explorer itself is not.
static int32_t top_height(QwHwnd h) {
    QwHwnd bar = top_bar();
    if (!bar || (!visible(bar) && visible(h))) return 0;
    if (!visible(bar)) return 0;
    return qw_rect_height(rect_in(h, bar));
}

static int32_t status_height(QwHwnd bar) { return visible(bar) ? dpi_scale(EXPLORER_STATUS_HEIGHT) : 0; }

// The area the tree and the container share.
static QwRect pane_area(QwHwnd h) {
    QwRect r{};
    qw_get_client_rect(h, &r);
    r.top += top_height(h) + status_height(explorer_frame.tree_status);
    r.bottom -= status_height(explorer_frame.status);
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

static void divide_tree_status(QwHwnd h) {
    QwHwnd bar = explorer_frame.tree_status;
    if (!bar) return;
    QwRect client{};
    qw_get_client_rect(h, &client);
    int32_t tree_right = explorer_frame.pane.tree ? rect_in(h, explorer_frame.pane.tree).right : client.right / 2;
    int32_t parts[3] = {tree_right, tree_right + 2, -1};
    qw_send(bar, SB_SETPARTS, 3, (int64_t)(intptr_t)parts);
}

static void layout(QwHwnd h) {
    ExplorerFrame &f = explorer_frame;
    QwRect client{};
    qw_get_client_rect(h, &client);
    if (f.rebar) {
        int32_t bh = (int32_t)qw_send(f.rebar, RB_GETBARHEIGHT, 0, 0);
        qw_move_window(f.rebar, 0, 0, client.right, bh > 0 ? bh : qw_rect_height(rect_in(h, f.rebar)), true);
    } else if (f.toolbar) {
        qw_send(f.toolbar, TB_AUTOSIZE, 0, 0);
    }
    int32_t top = top_height(h), sh = dpi_scale(EXPLORER_STATUS_HEIGHT);
    if (f.tree_status) qw_move_window(f.tree_status, 0, top, client.right, sh, true);
    if (f.status) qw_move_window(f.status, 0, client.bottom - sh, client.right, sh, true);
    if (SplitHost *host = split_host_of(h)) split_relayout_all(host);
    else if (f.pane.tree) {
        QwRect a = pane_area(h);
        int32_t w = rect_in(h, f.pane.tree).right;
        qw_move_window(f.pane.tree, 0, a.top, w, qw_rect_height(a), true);
        if (f.pane.frame) qw_move_window(f.pane.frame, w, a.top, std::max(0, a.right - w), qw_rect_height(a), true);
    }
    divide_tree_status(h);
}

static void show_status_bars(QwHwnd h) {
    int cmd = explorer_frame.flags & EXPLORER_OPT_STATUS ? SW_SHOWNA : SW_HIDE;
    if (explorer_frame.tree_status) qw_show_window(explorer_frame.tree_status, cmd);
    if (explorer_frame.status) qw_show_window(explorer_frame.status, cmd);
    explorer_frame.pane.options = explorer_frame.flags;
    layout(h);
}

static void make_status(QwHwnd h) {
    ExplorerFrame &f = explorer_frame;
    if (f.status) qw_destroy_window(f.status);
    bool top_level = !(qw_get_window_long(h, GWL_STYLE) & WS_CHILD);
    uint32_t shown = f.flags & EXPLORER_OPT_STATUS ? WS_VISIBLE : 0;
    QwRect client{};
    qw_get_client_rect(h, &client);
    f.status = qw_create_window(0, u"msctls_statusbar32", u"", WS_CHILD | shown | (top_level ? SBARS_SIZEGRIP : 0), 0,
                                client.bottom - dpi_scale(EXPLORER_STATUS_HEIGHT), client.right,
                                dpi_scale(EXPLORER_STATUS_HEIGHT), h, EXPLORER_STATUS_ID, 0);
    if (f.status) {
        int32_t parts[2] = {250, -1};
        qw_send(f.status, SB_SETPARTS, 2, (int64_t)(intptr_t)parts);
    }
}

// ---- Creation ----

// After a batch of copies, moves or renames: the tree and the status while the explorer is shown,
// and an open Find Objects search run again.
static void explorer_after_batch() {
    explorer_refresh_if_shown();
    findobj_refresh();
}

static void explorer_on_create(QwHwnd h) {
    ExplorerFrame &f = explorer_frame;
    f.window = h;
    jwm_explorer_hwnd = (int32_t)h;
    explorer_after_batch_hook = explorer_after_batch;
    // The common dialog handling; the caption is this window's own template.
    dlg_attach(h, u"Explorer", DLG_NO_RECT | DLG_RAW_TITLE, 0);
    if (!f.menu) f.menu = res_load_menu(RES_PROGRAM, u"#1203");
    f.flags = 0;
    if (!config_quiet_runtime()) {
        const char16_t *v = config_value(u"Explorer\\Flags");
        for (; v && *v >= u'0' && *v <= u'9'; v++) f.flags = f.flags * 10 + (uint32_t)(*v - u'0');
    }
    f.rebar = rebar_create(h);
    // The menu moves into a band of the coolbar (the window's own menu without one).
    if (f.menu && !qw_send(h, EXPLORER_MSG_MENU, 0, (int64_t)f.menu)) {
        f.band = f.rebar ? menuband_create(f.menu, f.rebar) : 0;
        if (f.band) rebar_add_band(f.rebar, f.band, EXPLORER_BAND_STYLE, 0, EXPLORER_BAND_HEIGHT, MENUBAND_ID, 0);
        else qw_set_menu(h, f.menu);
    }
    make_toolbar(h);
    QwRect client{};
    qw_get_client_rect(h, &client);
    uint32_t shown = f.flags & EXPLORER_OPT_STATUS ? WS_VISIBLE : 0;
    f.tree_status = qw_create_window(0, u"msctls_statusbar32", u"", WS_CHILD | shown, 0, top_height(h), client.right,
                                     dpi_scale(EXPLORER_STATUS_HEIGHT), h, EXPLORER_TREE_STATUS_ID, 0);
    if (f.tree_status) {
        int32_t parts[3] = {client.right / 2, client.right / 2 + 3, -1};
        qw_send(f.tree_status, SB_SETPARTS, 3, (int64_t)(intptr_t)parts);
        qw_send(f.tree_status, SB_SETTEXTW, 0, (int64_t)(intptr_t)u"Workspace Tree");
    }
    make_status(h);
    // The pane record: the container holds what the tree shows.
    f.pane = ExplorerView{};
    f.pane.flags = f.variant;
    f.pane.options = f.flags;
    f.pane.toolbar = f.toolbar;
    f.pane.status = explorer_status_from_pane;
    f.pane.caption = explorer_set_location;
    QwRect area = pane_area(h);
    int32_t tree_w = f.variant == EXPLORER_VARIANT_COMPACT ? EXPLORER_COMPACT_TREE_WIDTH : client.right / 4;
    std::u16string container = instance_class_name(CONTAINER_CLASS);
    if (qw_class_exists(container.c_str()))
        f.pane.frame = qw_create_window(app_preview ? 0 : EXPLORER_EX_CLIENTEDGE, container.c_str(), u"",
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP, tree_w, area.top,
                                        std::max(0, client.right - tree_w), qw_rect_height(area), h,
                                        EXPLORER_CONTAINER_ID, 0);
    QwHwnd tree = wstree_create(h, &f.pane, EXPLORER_TREE_ID);
    if (tree) {
        qw_move_window(tree, 0, area.top, tree_w, qw_rect_height(area), false);
        wstree_add_provider(tree, &WsProvider, nullptr, &f.pane);
        if (!(f.pane.flags & EXPLORER_PANE)) {
            wstree_add_provider(tree, &TlibExplorerHandler, nullptr, &f.pane);
            wstree_add_provider(tree, &MetaExplorerHandler, nullptr, &f.pane);
        }
        qw_show_window(tree, SW_SHOWNA);
    }
    if (tree && f.pane.frame && splitter_install(h)) {
        QwRect t = rect_in(h, tree);
        SplitterRequest q{};
        q.flags = SPLIT_VERTICAL;
        q.thickness = 3;
        q.window1 = (int64_t)tree;
        q.window2 = (int64_t)f.pane.frame;
        q.x = t.right;
        q.y = t.bottom;
        q.object = -2;
        qw_send(h, GUI_MSG_SPLITTER_NEW, 0, (int64_t)(intptr_t)&q);
    }
    layout(h);
    // The current space selected and expanded.
    if (tree) {
        std::u16string path = u"#";
        if (Word space = ws_word(ns_current())) {
            size_t n = ns_name_length(space);
            path.assign(n, u' ');
            if (n) ns_name_write(space, path.data() + n);
        }
        if (WsTreeCtx *c = wstree_ctx(tree)) {
            QwTreeItem item = treeview_open_path(c->control, path.c_str());
            if (!item) item = treeview_find_path(c->control, u"#");
            if (item) {
                qw_send(c->control, TVM_EXPAND, TVE_EXPAND, (int64_t)item);
                qw_send(c->control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item);
            }
        }
    }
}

static void explorer_on_destroy(QwHwnd h) {
    ExplorerFrame &f = explorer_frame;
    if (explorer_after_batch_hook == explorer_after_batch) explorer_after_batch_hook = nullptr;
    if (!config_quiet_runtime()) config_write_int(u"Explorer\\Flags", (int32_t)f.flags);
    if (qw_get_menu(h) == f.menu) qw_set_menu(h, 0);
    qw_send(h, EXPLORER_MSG_MENU, 1, 0);
    if (split_host_of(h)) split_uninstall(h);
    f.window = 0;
    jwm_explorer_hwnd = 0;
    f.rebar = f.toolbar = f.tree_status = f.status = 0;
    f.pane.frame = f.pane.tree = f.pane.toolbar = 0;
    f.band = 0;
}

// ---- Menus and commands ----

static QwTreeItem selected_item() {
    WsTreeCtx *c = explorer_frame.pane.tree ? wstree_ctx(explorer_frame.pane.tree) : nullptr;
    return c ? (QwTreeItem)qw_send(c->control, TVM_GETNEXTITEM, TVGN_CARET, 0) : 0;
}

static TreeProvider *kind_of(QwTreeItem item) {
    QwHwnd tree = explorer_frame.pane.tree;
    WsTreeCtx *c = tree ? wstree_ctx(tree) : nullptr;
    if (!c) return nullptr;
    uint32_t type = treeview_item_type(c->control, item);
    for (TreeProvider &p : c->providers)
        if (type >= p.first_type && type <= p.last_type) return &p;
    return nullptr;
}

// The position of the popup of the menu that holds the command, -1 when none does.
static int popup_holding(QwMenu menu, int64_t command) {
    for (int i = 0; i < qw_get_menu_item_count(menu); i++) {
        QwMenu sub = qw_get_sub_menu(menu, i);
        if (!sub) continue;
        for (int k = 0; k < qw_get_menu_item_count(sub); k++)
            if (qw_get_menu_item_id(sub, k) == command) return i;
    }
    return -1;
}

void explorer_init_menu(QwHwnd h, QwMenu menu) {
    ExplorerFrame &f = explorer_frame;
    auto check = [&](int32_t id, bool on) { qw_check_menu_item(menu, (uint32_t)id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    auto able = [&](int32_t id, bool on) { qw_enable_menu_item(menu, (uint32_t)id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    check(EXPLORER_CMD_TOOLBAR, f.flags & EXPLORER_OPT_TOOLBAR);
    check(EXPLORER_CMD_STATUS, f.flags & EXPLORER_OPT_STATUS);
    check(EXPLORER_CMD_CAPTIONS, f.flags & EXPLORER_OPT_CAPTIONS);
    check(EXPLORER_CMD_AUTO_REFRESH, f.auto_refresh != 0);
    QwTreeItem item = selected_item();
    WsTreeCtx *c = f.pane.tree ? wstree_ctx(f.pane.tree) : nullptr;
    bool children = c && item && qw_send(c->control, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)item);
    able(72, children);
    for (int32_t id : {19, 26, 25, 33}) able(id, false);
    for (int64_t id : {800, 520, 505}) {
        int at = popup_holding(menu, id);
        if (at >= 0) qw_enable_menu_item(menu, (uint32_t)at, MF_BYPOSITION | MF_GRAYED);
    }
    for (int32_t id : {12, 11, 36, 37, 21, 18, 33, 13, 14, 19, 9, 520, 521}) able(id, false);
    for (int32_t id = 501; id <= 509; id++) able(id, false);
    tsm_check_menu(menu);
    (void)h;
    if (TreeProvider *p = kind_of(item))
        if (p->init_menu) p->init_menu(c->control, item, menu, &f.pane);
}

static void toggle(QwHwnd h, uint32_t bit) {
    explorer_frame.flags ^= bit;
    explorer_frame.pane.options = explorer_frame.flags;
    if (bit == EXPLORER_OPT_STATUS) {
        show_status_bars(h);
    } else if (bit == EXPLORER_OPT_TOOLBAR) {
        bool shown = explorer_frame.flags & EXPLORER_OPT_TOOLBAR;
        if (QwHwnd rebar = explorer_frame.rebar) {
            int64_t band = qw_send(rebar, RB_IDTOINDEX, (uint64_t)EXPLORER_TOOLBAR_ID, 0);
            if (band >= 0) qw_send(rebar, RB_SHOWBAND, (uint64_t)band, shown ? 1 : 0);
            qw_show_window(rebar, shown || explorer_frame.band ? SW_SHOWNA : SW_HIDE);  // the menu band stays
        }
        if (explorer_frame.toolbar) qw_show_window(explorer_frame.toolbar, shown ? SW_SHOWNA : SW_HIDE);
        layout(h);
    } else {
        make_toolbar(h);
        layout(h);
    }
    if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, EXPLORER_MSG_DOCK_RELAYOUT, 0, 0);
}

static int64_t explorer_command(QwHwnd h, uint64_t wp, int64_t lp) {
    int32_t id = (int32_t)(wp & 0xFFFF);
    QwTreeItem item = selected_item();
    WsTreeCtx *c = explorer_frame.pane.tree ? wstree_ctx(explorer_frame.pane.tree) : nullptr;
    switch (id) {
    case 2:
        if (!qw_get_capture() && !(qw_get_window_long(h, GWL_STYLE) & WS_CHILD)) qw_send(h, WM_CLOSE, 0, 0);
        return 0;
    case EXPLORER_CMD_CLOSE: qw_send(h, WM_CLOSE, 0, 0); return 0;
    case EXPLORER_CMD_PARENT:
        if (c && item)
            if (QwTreeItem parent = (QwTreeItem)qw_send(c->control, TVM_GETNEXTITEM, TVGN_PARENT, (int64_t)item))
                qw_send(c->control, TVM_SELECTITEM, TVGN_CARET, (int64_t)parent);
        return 0;
    case EXPLORER_CMD_TOOLBAR: toggle(h, EXPLORER_OPT_TOOLBAR); return 0;
    case EXPLORER_CMD_STATUS: toggle(h, EXPLORER_OPT_STATUS); return 0;
    case EXPLORER_CMD_CAPTIONS: toggle(h, EXPLORER_OPT_CAPTIONS); return 0;
    case EXPLORER_CMD_EXPAND_ALL: wstree_expand_all(&explorer_frame.pane); return 0;
    case EXPLORER_CMD_AUTO_REFRESH:
        explorer_frame.auto_refresh = !explorer_frame.auto_refresh;
        if (explorer_frame.auto_refresh) {
            if (!dock_hides_explorer()) explorer_refresh();
            findobj_refresh();
        }
        return 0;
    case EXPLORER_CMD_FIND:
        findobj_open();
        return 0;
    default: break;
    }
    if (TreeProvider *p = kind_of(item))
        if (p->command && c) return p->command(c->control, item, &explorer_frame.pane, wp, lp);
    return 0;
}

// ---- The frame's procedure ----

int64_t explorer_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    ExplorerFrame &f = explorer_frame;
    switch (msg) {
    case WM_CREATE: explorer_on_create(h); return 0;
    case WM_DESTROY: explorer_on_destroy(h); return 0;
    case WM_SIZE: layout(h); return 0;
    case WM_COMMAND: return explorer_command(h, wp, lp);
    case WM_CLOSE: {
        QwTreeItem item = selected_item();
        if (!item) return 0;
        TreeProvider *p = kind_of(item);
        WsTreeCtx *c = wstree_ctx(f.pane.tree);
        if (p && p->leave && c && !p->leave(c->control, item, 0, &f.pane)) return 0;
        qw_show_window(h, SW_HIDE);
        qw_set_menu(h, 0);
        qw_destroy_window(h);
        return 0;
    }
    case WM_INITMENUPOPUP: explorer_init_menu(h, (QwMenu)wp); return 0;
    case WM_MENUCHAR:  // a key the open menu does not know: the band's menus
        if (menuband_key(f.band, (uint32_t)(wp & 0xFFFF))) return (int64_t)1 << 16;  // MNC_CLOSE
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_SYSCOMMAND:  // Alt and a key: the band's menu it marks
        if ((wp & 0xFFF0) == SC_KEYMENU && lp && menuband_key(f.band, (uint32_t)lp)) return 0;
        return qw_def_window_proc(h, msg, wp, lp);
    case WM_SYSCOLORCHANGE: make_toolbar(h); layout(h); return 0;
    case WM_SETFONT:
        if (f.pane.tree) qw_send(f.pane.tree, WM_SETFONT, wp, lp);
        if (f.tree_status) qw_send(f.tree_status, WM_SETFONT, wp, lp);
        f.pane.font = (QwGdiObj)wp;
        return 0;
    case WM_NOTIFY: {
        QwNmhdr *nm = reinterpret_cast<QwNmhdr *>(lp);
        if (menuband_notify(f.band, nm)) return 0;
        if (nm && nm->code == TTN_GETDISPINFOW) {
            QwNmTtDispInfo *d = reinterpret_cast<QwNmTtDispInfo *>(nm);
            explorer_tooltip_text((int32_t)nm->id, d->buffer);
        }
        return 0;
    }
    case EXPLORER_MSG_EDIT_LABEL: {
        // lParam the label's edit control, or 0: the one of the tree (wParam 1) or of the list.
        QwHwnd edit = (QwHwnd)lp;
        WsTreeCtx *tree = !edit && wp == 1 && f.pane.tree ? wstree_ctx(f.pane.tree) : nullptr;
        if (tree && tree->control) edit = (QwHwnd)qw_send(tree->control, TVM_GETEDITCONTROL, 0, 0);
        if (edit) edit_subclass_install(edit);
        return 0;
    }
    case EXPLORER_MSG_CHANGED:
        if (f.auto_refresh && f.window && !dock_hides_explorer()) explorer_refresh();
        return 1;
    case EXPLORER_MSG_FONT: qw_send(h, WM_SETFONT, wp, 1); return 0;
    case EXPLORER_MSG_MENU: return 0;
    case SPLIT_NOTE_AREA:
        if (QwRect *r = reinterpret_cast<QwRect *>(lp)) *r = pane_area(h);
        return 0;
    case SPLIT_NOTE_MOVED:
        divide_tree_status(h);
        if (f.tree_status) qw_send(f.tree_status, SB_SETTEXTW, 1, (int64_t)(intptr_t)u"");
        return 0;
    case EXPLORER_MSG_DOCK: {
        // wParam the new style, lParam the rectangle; the parent in the rectangle's record.
        const DockCreate *d = reinterpret_cast<const DockCreate *>(lp);
        qw_show_window(h, SW_HIDE);
        if (!d) return (int64_t)h;
        if (d->style & WS_CHILD) {
            qw_set_parent(h, d->parent);
        } else {
            QwHwnd old = qw_get_parent(h);
            qw_set_parent(h, 0);
            if (old) qw_send(old, SPLIT_MSG_REMOVE_PANE, 0, (int64_t)h);
        }
        qw_set_window_long(h, GWL_STYLE, d->style | WS_CLIPCHILDREN);
        qw_move_window(h, d->left, d->top, d->width, d->height, true);
        make_status(h);
        layout(h);
        return (int64_t)h;
    }
    case EXPLORER_MSG_DOCK_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_RESTORE && !dock_hides_explorer()) explorer_refresh();
        return 0;
    case EXPLORER_MSG_FOCUS_TREE:
        if (f.pane.tree) qw_set_focus(f.pane.tree);
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

// ---- The container ----

static QwHwnd first_visible_child(QwHwnd h) {
    for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (visible(c)) return c;
    return 0;
}

static void set_client_edge(QwHwnd h, bool on) {
    if (app_preview) return;
    int64_t ex = qw_get_window_long(h, GWL_EXSTYLE);
    int64_t want = on ? ex | EXPLORER_EX_CLIENTEDGE : ex & ~(int64_t)EXPLORER_EX_CLIENTEDGE;
    if (want == ex) return;
    qw_set_window_long(h, GWL_EXSTYLE, want);
    qw_set_window_pos(h, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

static void container_paint(QwHwnd h) {
    QwPaint ps{};
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwRect r{};
    qw_get_client_rect(h, &r);
    qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_WINDOW));
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    QwGdiObj old = qw_select_object(dc, qw_get_stock_object(DEFAULT_GUI_FONT));
    qw_draw_text(dc, EXPLORER_NO_CONTENT, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    qw_select_object(dc, old);
    qw_set_bk_mode(dc, mode);
    qw_end_paint(h, &ps);
}

int64_t explorer_container_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_SIZE: {
        QwRect r{};
        qw_get_client_rect(h, &r);
        QwHwnd c = qw_get_window(h, GW_CHILD);
        if (!c) qw_invalidate_rect(h, nullptr, true);
        for (; c; c = qw_get_window(c, GW_HWNDNEXT)) qw_move_window(c, 0, 0, r.right, r.bottom, true);
        return 0;
    }
    case WM_SETFOCUS: {
        QwHwnd child = first_visible_child(h), from = (QwHwnd)wp;
        uint64_t me = qw_thread_id();
        if (child && qw_window_thread(child) == me && (!from || qw_window_thread(from) == me)) qw_set_focus(child);
        return 0;
    }
    case WM_PAINT: container_paint(h); return 0;
    case WM_NOTIFY: case WM_CONTEXTMENU: case WM_COMMAND: case WSM_ITEM_FULLNAME: case WSM_LOCATION:
        return qw_send(qw_get_parent(h), msg, wp, lp);
    case WM_PARENTNOTIFY: {
        uint32_t event = (uint32_t)(wp & 0xFFFF);
        if (event == WM_CREATE) {
            QwRect r{};
            qw_get_client_rect(h, &r);
            if (QwHwnd child = (QwHwnd)lp) qw_move_window(child, 0, 0, r.right, r.bottom, true);
            set_client_edge(h, false);
        } else if (event == WM_DESTROY) {
            // The child going is still there: it was the last when it is the only one.
            QwHwnd first = qw_get_window(h, GW_CHILD);
            bool last = !first || (first == (QwHwnd)lp && !qw_get_window(first, GW_HWNDNEXT));
            if (last) set_client_edge(h, true);
        }
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

// ---- Keys of the embedded explorer ----

static bool within(QwHwnd w, QwHwnd root) {
    for (; w; w = qw_get_parent(w))
        if (w == root) return true;
    return false;
}

int explorer_preview_key(const QwMsg *msg) {
    uint32_t mods = (qw_get_key_state(VK_SHIFT) < 0 ? 1 : 0) | (qw_get_key_state(VK_CONTROL) < 0 ? 2 : 0) |
                    (qw_get_key_state(VK_MENU) < 0 ? 4 : 0);
    QwHwnd tree = explorer_frame.pane.tree, container = explorer_frame.pane.frame;
    bool tab = msg->wparam == VK_TAB;
    if (tree && within(msg->hwnd, tree)) {
        if (tab && mods == 0) {
            if (QwHwnd child = container ? first_visible_child(container) : 0) qw_set_focus(child);
            return 0;
        }
        if (tab) return 1;
    } else if (!container || !within(msg->hwnd, container)) {
        for (QwHwnd w = msg->hwnd; w; w = qw_get_parent(w))
            if (jwm_index_of_hwnd((int32_t)w) >= 0) return 0;
        return 2;
    } else if (tab) {
        if (!(mods & 1)) return 1;
        if (tree) qw_set_focus(tree);
        return 0;
    }
    return kbd_find_key((int32_t)msg->wparam, (int32_t)mods) ? 2 : 0;
}
