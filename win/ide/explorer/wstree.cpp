// The explorer's tree container and its providers (see wstree.h).
#include "ide/explorer/wstree.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app.h"
#include "config.h"
#include "gui/create/create.h"
#include "gui/windows/winprops.h"
#include "host/window/popupmenu.h"
#include "host/draw/font.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/input.h"
#include "host/window/popupmenu.h"
#include "ide/explorer/explcopy.h"
#include "ide/explorer/explframe.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/objdrag.h"
#include "ide/explorer/treehelpers.h"
#include "ide/idefonts.h"
#include "session/winhelp.h"

static const uint32_t WSTREE_TRACKSELECT = 0x200;  // TVS_TRACKSELECT
static const uint32_t WSTREE_EX_NOPARENTNOTIFY = 0x4, WSTREE_EX_CLIENTEDGE = 0x200;
static const int WSTREE_DEFAULT_DEPTH = 48;

static std::u16string wstree_registered;

const char16_t *wstree_class_name() {
    if (wstree_registered.empty()) wstree_registered = instance_class_name(u"QuorvaWSTree");
    return wstree_registered.c_str();
}

WsTreeCtx *wstree_ctx(QwHwnd container) {
    return reinterpret_cast<WsTreeCtx *>(wprop_get((uint64_t)container, WSTREE_CTX_PROP));
}

static WsTreeCtx *ctx_of_control(QwHwnd control) { return wstree_ctx(qw_get_parent(control)); }

QwHwnd wstree_create(QwHwnd parent, ExplorerView *view, int32_t id) {
    const char16_t *name = wstree_class_name();
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, wstree_proc, 0, 0};
        qw_register_class(&info);
    }
    QwHwnd h = qw_create_window(WSTREE_EX_NOPARENTNOTIFY, name, u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                0, 0, parent, (uint64_t)id, (int64_t)(intptr_t)view);
    if (h && view) view->tree = h;
    return h;
}

static void wstree_release_ctx(uint64_t value) { delete reinterpret_cast<WsTreeCtx *>(value); }

static void wstree_on_create(QwHwnd h, ExplorerView *view) {
    WsTreeCtx *c = new WsTreeCtx;
    c->view = view;
    wprop_set((uint64_t)h, WSTREE_CTX_PROP, (uint64_t)(uintptr_t)c, wstree_release_ctx);
    bool pane = view && (view->flags & EXPLORER_PANE);
    uint32_t style = WS_CHILD | WS_TABSTOP | TVS_SHOWSELALWAYS | TVS_HASBUTTONS | TVS_EDITLABELS |
                     (pane ? WSTREE_TRACKSELECT : TVS_LINESATROOT | TVS_HASLINES);
    uint32_t ex = view && (view->flags & EXPLORER_BORDERLESS) ? 0 : WSTREE_EX_CLIENTEDGE;
    c->control = qw_create_window(ex, u"SysTreeView32", u"", style, 0, 0, 0, 0, h, (uint64_t)(int64_t)WSTREE_CONTROL_ID, 0);
    if (!c->control) return;
    QwGdiObj font = pane && view->font ? view->font : ide_font();
    if (font) qw_send(c->control, WM_SETFONT, (uint64_t)font, 0);
    if (!pane && !app_edit_only && explorer_small_images())
        qw_send(c->control, TVM_SETIMAGELIST, 0 /* TVSIL_NORMAL */, (int64_t)explorer_small_images());
    qw_show_window(c->control, SW_SHOWNORMAL);
}

// ---- Providers ----

void wstree_add_provider(QwHwnd container, const TreeProvider *provider, const char16_t *root_text, ExplorerView *view) {
    WsTreeCtx *c = wstree_ctx(container);
    if (!c) return;
    for (const TreeProvider &p : c->providers)
        if (provider->first_type >= p.first_type && provider->first_type <= p.last_type) explorer_internal_fault(1);
    c->providers.insert(c->providers.begin(), *provider);
    if (root_text) {
        c->has_root_text = true;
        c->root_text = root_text;
    }
    if (provider->add_roots) provider->add_roots(c->control, root_text, view);
}

static TreeProvider *provider_for_type(WsTreeCtx *c, uint32_t type) {
    for (TreeProvider &p : c->providers)
        if (type >= p.first_type && type <= p.last_type) return &p;
    return nullptr;
}

TreeProvider *wstree_provider_of(QwHwnd container, QwTreeItem item) {
    WsTreeCtx *c = wstree_ctx(container);
    TreeProvider *p = c ? provider_for_type(c, treeview_item_type(c->control, item)) : nullptr;
    if (!p) explorer_internal_fault(2);
    return p;
}

bool wstree_has_provider(QwHwnd control, uint32_t type) {
    WsTreeCtx *c = ctx_of_control(control);
    return c && provider_for_type(c, type);
}

// ---- Items ----

static QwTreeItem tree_next(QwHwnd control, uint32_t how, QwTreeItem item) {
    return (QwTreeItem)qw_send(control, TVM_GETNEXTITEM, how, (int64_t)item);
}

void wstree_delete_item(QwHwnd container, QwTreeItem item) {
    WsTreeCtx *c = wstree_ctx(container);
    if (!c || !item) return;
    wstree_delete_children(container, item);
    TreeItemData *d = treeview_item_param(c->control, item);
    c->deleting++;
    qw_send(c->control, TVM_DELETEITEM, 0, (int64_t)item);
    c->deleting--;
    treeview_free_block(c->control, d);
}

void wstree_delete_children(QwHwnd container, QwTreeItem item) {
    WsTreeCtx *c = wstree_ctx(container);
    if (!c) return;
    while (QwTreeItem child = tree_next(c->control, TVGN_CHILD, item)) wstree_delete_item(container, child);
}

static void select_as_caret(QwHwnd control, QwTreeItem item) {
    QwTvItem it{};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.item = item;
    it.state = TVIS_SELECTED;
    it.state_mask = TVIS_SELECTED;
    qw_send(control, TVM_SETITEMW, 0, (int64_t)(intptr_t)&it);
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item);
}

int wstree_expand_item(QwHwnd container, QwTreeItem item, int select) {
    WsTreeCtx *c = wstree_ctx(container);
    if (!c) return 0;
    if (select) select_as_caret(c->control, item);
    TreeProvider *p = wstree_provider_of(container, item);
    if (!p->expand) return 1;
    wstree_delete_children(container, item);
    return p->expand(c->control, item);
}

int wstree_depth_limit(bool reset) {
    static int limit = -1;
    if (reset) limit = -1;
    if (limit < 0) {
        const char16_t *v = config_value(u"EXPLORER_DEPTH_LIMIT");
        limit = WSTREE_DEFAULT_DEPTH;
        if (v && *v) {
            int n = 0;
            for (; *v >= u'0' && *v <= u'9'; v++) n = n * 10 + (*v - u'0') > 1000000 ? 1000000 : n * 10 + (*v - u'0');
            limit = n;
        }
    }
    return limit;
}

void wstree_expand_deep(QwHwnd control, QwTreeItem item, int recursive, int select) {
    if (!item) return;
    int depth = 0;
    for (QwTreeItem up = item; up; up = tree_next(control, TVGN_PARENT, up)) depth++;
    if (depth >= wstree_depth_limit()) return;
    QwHwnd container = qw_get_parent(control);
    // Expanding asks the container, which refills the children; an item already open is
    // refilled here.
    bool open = false;
    QwTvItem it{};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.item = item;
    it.state_mask = TVIS_EXPANDED;
    if (qw_send(control, TVM_GETITEMW, 0, (int64_t)(intptr_t)&it)) open = it.state & TVIS_EXPANDED;
    if (open) wstree_expand_item(container, item, select);
    else qw_send(control, TVM_EXPAND, TVE_EXPAND, (int64_t)item);
    if (!recursive) return;
    for (QwTreeItem child = tree_next(control, TVGN_CHILD, item); child; child = tree_next(control, TVGN_NEXT, child))
        wstree_expand_deep(control, child, recursive, 0);
}

void wstree_expand_all(ExplorerView *view) {
    WsTreeCtx *c = view ? wstree_ctx(view->tree) : nullptr;
    if (!c) return;
    // The busy box belongs to the interrupt thread, which this edition does not run: the walk
    // runs without it.
    explorer_wait_cursor_raise();
    qw_send(c->control, WM_SETREDRAW, 0, 0);
    c->expanding_all = 1;
    wstree_expand_deep(c->control, tree_next(c->control, TVGN_CARET, 0), 1, 1);
    c->expanding_all = 0;
    qw_send(c->control, WM_SETREDRAW, 1, 0);
    qw_invalidate_rect(c->control, nullptr, true);
    explorer_wait_cursor_lower();
}

// ---- Refreshes ----

int outline_item_at_line(QwHwnd container, OutlineVisitor visitor, uint32_t type, void *user) {
    WsTreeCtx *c = wstree_ctx(container);
    TreeProvider *p = c ? provider_for_type(c, type) : nullptr;
    if (!p) explorer_internal_fault(2);
    for (QwTreeItem item = tree_next(c->control, TVGN_ROOT, 0); item;) {
        QwTreeItem next = tree_next(c->control, TVGN_NEXTVISIBLE, item);
        uint32_t t = treeview_item_type(c->control, item);
        if (t >= p->first_type && t <= p->last_type)
            if (int r = visitor(c->control, item, t, user)) return r;
        item = next;
    }
    return 0;
}

static int refresh_visitor(QwHwnd tree, QwTreeItem item, uint32_t type, void *user) {
    TreeProvider *p = static_cast<TreeProvider *>(user);
    return p->refresh(tree, item, type, p);
}

void wstree_refresh_type(QwHwnd container, uint32_t type) {
    WsTreeCtx *c = wstree_ctx(container);
    TreeProvider *p = c ? provider_for_type(c, type) : nullptr;
    if (!p) explorer_internal_fault(2);
    if (p->refresh) outline_item_at_line(container, refresh_visitor, p->first_type, p);
}

void wstree_run_selected(ExplorerView *view) {
    WsTreeCtx *c = view ? wstree_ctx(view->tree) : nullptr;
    if (!c) return;
    QwTreeItem item = tree_next(c->control, TVGN_CARET, 0);
    if (item) {
        TreeProvider *p = wstree_provider_of(view->tree, item);
        if (p->run) p->run(c->control, item, view);
    }
    for (size_t i = 0; i < c->providers.size(); i++) {
        TreeProvider p = c->providers[i];  // a refresh may register nothing, but keeps its copy
        if (p.refresh) outline_item_at_line(view->tree, refresh_visitor, p.first_type, &p);
    }
}

// ---- Paths ----

QwTreeItem wstree_go_to(QwHwnd container, const char16_t *path) {
    WsTreeCtx *c = wstree_ctx(container);
    if (!c) return 0;
    QwTreeItem item = treeview_open_path(c->control, path);
    if (!item) return 0;
    qw_send(c->control, TVM_EXPAND, TVE_EXPAND, (int64_t)item);
    select_as_caret(c->control, item);
    return item;
}

static char16_t wstree_path_buffer[WSTREE_PATH_MAX];

const char16_t *wstree_item_path(QwHwnd control, QwTreeItem item) {
    wstree_path_buffer[0] = 0;
    WsTreeCtx *c = ctx_of_control(control);
    TreeProvider *p = c ? provider_for_type(c, treeview_item_type(control, item)) : nullptr;
    char16_t sep = p && p->separator ? p->separator(control, item) : u'.';
    std::vector<std::u16string> labels;
    for (QwTreeItem up = item; up; up = tree_next(control, TVGN_PARENT, up)) labels.push_back(treeview_item_text(control, up));
    std::u16string path;
    if (c && c->has_root_text) path = c->root_text;
    for (size_t k = labels.size(); k-- > 0;) {
        const std::u16string &l = labels[k];
        if (!l.empty() && l[0] == u'[') continue;
        if (l.empty()) continue;
        if (!path.empty()) path += sep;
        path += l;
    }
    if (path.size() >= (size_t)WSTREE_PATH_MAX) return wstree_path_buffer;  // never cut into another name
    std::copy(path.begin(), path.end(), wstree_path_buffer);
    wstree_path_buffer[path.size()] = 0;
    return wstree_path_buffer;
}

void wstree_set_root_text(QwHwnd container, const char16_t *text) {
    WsTreeCtx *c = wstree_ctx(container);
    if (!c) return;
    c->has_root_text = text != nullptr;
    c->root_text = text ? text : u"";
}

// ---- Dispatch ----

void wstree_context_menu(QwHwnd container, int32_t x, int32_t y) {
    WsTreeCtx *c = wstree_ctx(container);
    QwTreeItem item = c ? tree_next(c->control, TVGN_CARET, 0) : 0;
    if (!item) return;
    TreeProvider *p = wstree_provider_of(container, item);
    if (p->context_menu) p->context_menu(c->control, item, x, y);
}

int wstree_leave_item(QwHwnd container, ExplorerView *view, QwTreeItem old_item, QwTreeItem new_item) {
    WsTreeCtx *c = wstree_ctx(container);
    if (!c || !old_item) return 1;
    TreeProvider *p = wstree_provider_of(container, old_item);
    return p->leave ? p->leave(c->control, old_item, new_item, view) : 1;
}

void wstree_select_item(QwHwnd container, ExplorerView *view, QwTreeItem new_item) {
    WsTreeCtx *c = wstree_ctx(container);
    if (!c || c->deleting || !new_item) return;
    TreeProvider *p = wstree_provider_of(container, new_item);
    if (p->select) p->select(c->control, new_item, view);
}

int64_t wstree_drop(QwHwnd container, const DropBlock *drop) {
    if (!explorer_busy_check(u"drop objects", container, explorer_error_text_box)) return 0;
    WsTreeCtx *c = wstree_ctx(container);
    if (!c || !drop) return 0;
    QwPoint pt{drop->x, drop->y};
    QwHwnd under = qw_window_from_point(pt);
    if (under != c->control) return 0;
    qw_screen_to_client(c->control, &pt);
    QwTvHitTestInfo hit{};
    hit.pt = pt;
    QwTreeItem item = (QwTreeItem)qw_send(c->control, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
    if (!item || !(hit.flags & TVHT_ONITEM)) return 0;
    std::u16string path = wstree_item_path(c->control, item);
    if (path.empty()) return 0;
    return explorer_copy_names(drop_block_names(drop), path.c_str(), drop->keys & DROP_KEY_COPY ? 0 : 1,
                               (int)drop->scope);
}

static int64_t wstree_on_notify(QwHwnd h, WsTreeCtx *c, QwNmhdr *hdr) {
    if (explorer_suppress_notify || hdr->from != c->control) return 0;
    QwNmTreeView *nm = reinterpret_cast<QwNmTreeView *>(hdr);
    switch (hdr->code) {
    case TVN_SELCHANGEDW:
        if (wstree_leave_item(h, c->view, nm->old_item.item, nm->new_item.item))
            wstree_select_item(h, c->view, nm->new_item.item);
        return 0;
    case TVN_ITEMEXPANDINGW: {
        QwTreeItem item = nm->new_item.item;
        if ((nm->action & 3) == TVE_EXPAND) return !wstree_expand_item(h, item, !c->expanding_all);
        TreeProvider *p = wstree_provider_of(h, item);
        int allow = p->collapse ? p->collapse(c->control, item) : 1;
        if (!allow) return 1;
        // The children go with the collapse: their blocks are freed here.
        wstree_delete_children(h, item);
        nm->action |= TVE_COLLAPSERESET;
        return 0;
    }
    case TVN_BEGINDRAGW:
    case TVN_BEGINRDRAGW: return 0;  // items are not dragged out of the tree
    case TVN_KEYDOWN: explorer_on_key(h, reinterpret_cast<QwNmKeyDown *>(hdr)->vk); return 0;
    case TVN_BEGINLABELEDITW: {
        // Only an item whose kind renames takes an edit; it gets APL keys from the frame.
        QwNmTvDispInfo *d = reinterpret_cast<QwNmTvDispInfo *>(hdr);
        TreeProvider *p = wstree_provider_of(h, d->item.item);
        if (!p || !p->end_label_edit || !explorer_busy_check(u"rename", h, explorer_error_text_box)) return 1;
        if (QwHwnd frame = qw_get_parent(h)) qw_post(frame, EXPLORER_MSG_EDIT_LABEL, 1, 0);  // 1: the tree's edit
        return 0;
    }
    case TVN_ENDLABELEDITW: {
        QwNmTvDispInfo *d = reinterpret_cast<QwNmTvDispInfo *>(hdr);
        TreeProvider *p = wstree_provider_of(h, d->item.item);
        if (p->end_label_edit && d->item.text) p->end_label_edit(c->control, d->item.item, d->item.text);
        return 0;
    }
    default: return 0;
    }
}

int64_t wstree_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    WsTreeCtx *c = wstree_ctx(h);
    switch (msg) {
    case WM_CREATE:
        wstree_on_create(h, reinterpret_cast<ExplorerView *>(lp));
        return 0;
    case WM_SIZE:
        if (c && c->control) {
            QwRect r;
            qw_get_client_rect(h, &r);
            qw_move_window(c->control, 0, 0, r.right - r.left, r.bottom - r.top, true);
        }
        return 0;
    case WM_SETFOCUS:
        if (c && c->control) focus_if_same_thread((uint64_t)c->control);
        return 0;
    case WM_SETFONT:
        if (c && c->control) qw_send(c->control, WM_SETFONT, wp, lp);
        return 0;
    case IDE_FONT_CHANGED:
        if (c && c->control) qw_send(c->control, WM_SETFONT, (uint64_t)ide_font(), 1);
        return 0;
    case WM_COMMAND: return qw_send(qw_get_parent(h), WM_COMMAND, wp, lp);
    case WM_CONTEXTMENU: wstree_context_menu(h, (int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)); return 0;
    case WM_NOTIFY: return c ? wstree_on_notify(h, c, reinterpret_cast<QwNmhdr *>(lp)) : 0;
    case WSM_IS_DROP_TARGET: return 1;
    case WSM_DROP: {
        std::vector<uint8_t> block = drop_block_take(lp);
        int64_t r = block.empty() ? 0 : wstree_drop(h, reinterpret_cast<const DropBlock *>(block.data()));
        if (c) wstree_drop_highlight(c->control, 0, QwPoint{0, 0});
        return r;
    }
    case WSM_DRAGOVER: {
        DragOverBlock d{};
        if (!c || !drag_over_block_take(lp, &d)) return 0;
        return wstree_drop_highlight(c->control, (QwHwnd)wp, QwPoint{d.x, d.y});
    }
    case WM_NCDESTROY:
        if (c) treeview_free_blocks(c->control);  // the items' blocks go with the tree
        wprop_remove((uint64_t)h, WSTREE_CTX_PROP);
        return qw_def_window_proc(h, msg, wp, lp);
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
