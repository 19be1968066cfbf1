// The workspace provider of the explorer tree (see wsprovider.h).
#include "ide/explorer/wsprovider.h"

#include <string>

#include "gui/guiobj.h"
#include "host/window/dialogbox.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/treehelpers.h"
#include "ide/explorer/wsview.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/script.h"
#include "session/winhelp.h"
#include "sysfns/sysnames.h"

bool (*explorer_preview_hook)(ExplorerView *view, Word *symbol);
bool (*explorer_preview_busy_hook)(ExplorerView *view);

static const Word NSF_TOP_BIT = (Word)1 << 31;

static char16_t ws_separator(QwHwnd, QwTreeItem) { return u'.'; }

const TreeProvider WsProvider = {
    0, 255, ws_separator, wstree_on_refresh, wstree_add_roots, wstree_on_expand, nullptr, nullptr, nullptr,
    nullptr, wstree_on_run, wstree_on_select, wstree_on_leave, wstree_on_command, nullptr, wstree_on_init_menu,
};

static QwTreeItem tv_next(QwHwnd tree, uint32_t how, QwTreeItem item) {
    return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, how, (int64_t)item);
}

static bool item_expanded(QwHwnd tree, QwTreeItem item) {
    QwTvItem it{};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.item = item;
    it.state_mask = TVIS_EXPANDED;
    return qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&it) && (it.state & TVIS_EXPANDED);
}

static void set_button(QwHwnd tree, QwTreeItem item, bool on) {
    QwTvItem it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.item = item;
    it.children = on ? 1 : 0;
    qw_send(tree, TVM_SETITEMW, 0, (int64_t)(intptr_t)&it);
}

uint32_t wstree_group_mask(uint32_t type) {
    if (type < WS_ITEM_VARS || type > WS_ITEM_SPACES) return 0;
    return 1u << ((type + 6) % 32);
}

static uint32_t group_mask_of(uint32_t type) { return type == WS_ITEM_FNS ? WS_MASK_FNS : wstree_group_mask(type); }

// Whether the space holds a name of a class in the mask.
static bool space_has(Word *space, uint32_t mask) {
    Word *root = space ? ws_ptr(space[NS_TABLE]) : nullptr;
    if (!root) return false;
    for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e))
        if (mask & (1u << sym_class(e))) return true;
    return false;
}

static Word *space_of_symbol(Word *s) {
    if (!s) return nullptr;
    if (sym_class(s) == NC_SYSTEM) {
        std::u16string n = sym_name_u16(s);
        return is_quad_se(n.data(), ET_CHAR16) ? ns_session_space() : nullptr;
    }
    return sym_class(s) == NC_NAMESPACE ? ns_space_of(s[SYM_VALUE]) : nullptr;
}

bool ns_is_scripted(Word *symbol) {
    Word *space = space_of_symbol(symbol);
    return space && (space[NS_FLAGS] & NSF_CLASS) && oo_script_source(ws_word(space), true);
}

static bool is_ocx(Word *space) {
    Word index = space ? gui_space_object(space) : 0;
    uint8_t *r = index ? gui_object_find_checked(index) : nullptr;
    return r && (r[GREC_CLASS] == GC_OCXCONTROL || r[GREC_CLASS] == GC_OLECLIENT);
}

bool symbol_has_children(Word *symbol) {
    Word *space = space_of_symbol(symbol);
    if (!space) return false;
    if (is_ocx(space) || ns_is_scripted(symbol)) return true;
    return !(space[NS_FLAGS] & NSF_TOP_BIT) && space_has(space, WS_MASK_ALL);
}

uint32_t wstree_item_type(QwHwnd tree, Word *symbol, uint32_t mask) {
    int c = sym_class(symbol);
    if (!(mask & (1u << c))) return 0;
    if (c != NC_NAMESPACE) return 10 + (uint32_t)c;
    Word *space = ns_space_of(symbol[SYM_VALUE]);
    if (space && (space[NS_FLAGS] & NSF_TOP_BIT)) return WS_ITEM_TOP;
    if (ns_is_scripted(symbol) && wstree_has_provider(tree, WS_ITEM_SCRIPTED)) return WS_ITEM_SCRIPTED;
    if (is_ocx(space) && wstree_has_provider(tree, WS_ITEM_OCX)) return WS_ITEM_OCX;
    return WS_ITEM_NAMESPACE;
}

// Inserts or updates the child of parent labelled label (sorted).
static QwTreeItem put_item(QwHwnd tree, QwTreeItem parent, const char16_t *label, uint32_t type, int image, bool button) {
    std::u16string text(label);
    if (text.size() > 255) text.resize(255);
    QwTvInsert ins{};
    ins.parent = parent;
    ins.after = TVI_SORT;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    ins.item.text = text.data();
    ins.item.image = ins.item.selected_image = image;
    ins.item.children = button ? 1 : 0;
    return treeview_set_child(tree, &ins, type, nullptr, 0);
}

QwTreeItem wstree_add_name(QwHwnd tree, QwTreeItem parent, Word *symbol, uint32_t type) {
    return put_item(tree, parent, sym_name_u16(symbol).c_str(), type, explorer_image_index(symbol), symbol_has_children(symbol));
}

QwTreeItem wstree_add_vars_folder(QwHwnd tree, QwTreeItem parent) {
    return put_item(tree, parent, u"[Vars]", WS_ITEM_VARS, EXPLORER_IMAGE_VARIABLE, true);
}

QwTreeItem wstree_add_fns_folder(QwHwnd tree, QwTreeItem parent) {
    return put_item(tree, parent, u"[Fns/Ops]", WS_ITEM_FNS, EXPLORER_IMAGE_FUNCTION, true);
}

// ---- Roots and expansion ----

void wstree_add_roots(QwHwnd tree, const char16_t *, ExplorerView *view) {
    QwTvInsert ins{};
    ins.parent = TVI_ROOT;
    ins.after = TVI_FIRST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    char16_t hash[] = u"#";
    ins.item.text = hash;
    ins.item.image = ins.item.selected_image = EXPLORER_IMAGE_GUI;
    ins.item.children = 1;
    treeview_set_child(tree, &ins, WS_ITEM_ROOT, nullptr, 0);
    if (view && (view->flags & EXPLORER_PANE)) return;
    char16_t se[] = u"\u2395SE";
    ins.after = TVI_LAST;
    ins.item.text = se;
    treeview_set_child(tree, &ins, WS_ITEM_SESSION, nullptr, 0);
}

void wstree_fill_space(const char16_t *path, QwHwnd tree, QwTreeItem item, uint32_t mask) {
    int scope = wsview_scope();
    if (!explorer_guard(0, scope)) {
        explorer_error_box(0);
        return;
    }
    int en = explorer_trap_run([&] {
        explorer_for_each_in_path(path, [&](Word *s) {
            uint32_t type = wstree_item_type(tree, s, mask);
            if (type) wstree_add_name(tree, item, s, type);
        });
    });
    explorer_guard(1, scope);
    if (en) explorer_error_box((uint32_t)en);
    set_button(tree, item, tv_next(tree, TVGN_CHILD, item) != 0);
}

int wstree_on_expand(QwHwnd tree, QwTreeItem item) {
    uint32_t type = treeview_item_type(tree, item);
    if (type == WS_ITEM_ROOT || type == WS_ITEM_SESSION || type == WS_ITEM_NAMESPACE) {
        std::u16string path = wstree_item_path(tree, item);
        Word *s = type == WS_ITEM_ROOT ? nullptr : explorer_find_symbol(path.c_str());
        Word *space = type == WS_ITEM_ROOT ? ws_ptr(root_slot(RT_ROOT_SPACE)) : type == WS_ITEM_SESSION ? ns_session_space() : space_of_symbol(s);
        if (space_has(space, WS_MASK_VARS)) wstree_add_vars_folder(tree, item);
        if (space_has(space, WS_MASK_FNS)) wstree_add_fns_folder(tree, item);
        wstree_fill_space(path.c_str(), tree, item, WS_MASK_SPACES);
    } else if (uint32_t mask = group_mask_of(type)) {
        QwTreeItem parent = tv_next(tree, TVGN_PARENT, item);
        std::u16string path = wstree_item_path(tree, parent);
        wstree_fill_space(path.c_str(), tree, item, mask);
    }
    return 1;
}

// ---- Refreshing ----

int wstree_sync_children(QwHwnd tree, QwTreeItem item, uint32_t mask) {
    int count = 0;
    std::vector<Word *> marked;
    for (QwTreeItem c = tv_next(tree, TVGN_CHILD, item); c; c = tv_next(tree, TVGN_NEXT, c)) {
        std::u16string label = treeview_item_text(tree, c);
        while (!label.empty() && label.back() == u' ') label.pop_back();
        while (!label.empty() && label[0] == u' ') label.erase(0, 1);
        if (label.empty() || label[0] == u'[') continue;
        // A system name the table does not know is passed over; a known one answers its entry.
        if (label[0] == u'\u2395' && !is_quad_se(label.data(), ET_CHAR16) &&
            sysvar_code_by_name(label.data() + 1, ET_CHAR16, label.size() - 1) < 0)
            continue;
        Word *s = sym_resolve_path(label.data(), (Word)label.size(), ET_CHAR16, nullptr);
        if (!s) continue;
        if (!(s[2] & SYMF_MARK)) marked.push_back(s);
        s[2] |= SYMF_MARK;
        count++;
    }
    Word *root = ws_ptr(root_slot(RT_SYMTAB));
    for (Word *s = root ? symtab_next(root, nullptr) : nullptr; s; s = symtab_next(root, s)) {
        if (!(s[2] & SYMF_MARK) && (mask & (1u << sym_class(s)))) {
            wstree_add_name(tree, item, s, wstree_item_type(tree, s, 0xFFFF));
            count++;
        }
        s[2] &= ~SYMF_MARK;
    }
    for (Word *s : marked) s[2] &= ~SYMF_MARK;
    return count;
}

// Whether the symbol may stay under an item of parent_type.
static bool may_stay(Word *s, uint32_t type, uint32_t parent_type) {
    if (!s || sym_class(s) == NC_UNDEFINED) return false;
    bool under_space = parent_type == WS_ITEM_ROOT || parent_type == WS_ITEM_SESSION || parent_type == WS_ITEM_NAMESPACE;
    int c = sym_class(s);
    if (c == NC_VARIABLE) return parent_type == WS_ITEM_VARS || under_space;
    if (c == NC_FUNCTION || c == NC_OPERATOR) return parent_type == WS_ITEM_FNS || under_space;
    if (c == NC_NAMESPACE) return type == WS_ITEM_NAMESPACE || type > 255;
    return true;
}

static void refresh_space_part(QwHwnd tree, QwTreeItem item) {
    wstree_sync_children(tree, item, WS_MASK_SPACES);
    Word *space = ns_current();
    set_button(tree, item, space_has(space, WS_MASK_ALL));
    if (space_has(space, WS_MASK_VARS)) wstree_add_vars_folder(tree, item);
    if (space_has(space, WS_MASK_FNS)) wstree_add_fns_folder(tree, item);
}

void wstree_refresh_item(QwHwnd tree, QwTreeItem item) {
    QwHwnd container = qw_get_parent(tree);
    uint32_t type = treeview_item_type(tree, item);
    ns_push_frame();
    bool space_part = false;
    if (type == WS_ITEM_ROOT || type == WS_ITEM_SESSION) {
        Word *space = type == WS_ITEM_ROOT ? ws_ptr(root_slot(RT_ROOT_SPACE)) : ns_session_space();
        if (!space) {
            ns_pop_frame();
            return;
        }
        ns_set_current(ws_word(space));
        space_part = true;
    } else if (type == WS_ITEM_VARS || type == WS_ITEM_FNS) {
        uint32_t mask = type == WS_ITEM_VARS ? WS_MASK_VARS : WS_MASK_FNS;
        if (item_expanded(tree, item)) set_button(tree, item, wstree_sync_children(tree, item, mask) > 0);
        else set_button(tree, item, space_has(ns_current(), mask));
    } else {
        Word *s = explorer_find_symbol(wstree_item_path(tree, item));
        QwTreeItem parent = tv_next(tree, TVGN_PARENT, item);
        if (!may_stay(s, type, treeview_item_type(tree, parent))) {
            ns_pop_frame();
            wstree_delete_item(container, item);
            return;
        }
        if (type == WS_ITEM_NAMESPACE || type > 255) {
            if (Word *space = space_of_symbol(s)) ns_set_current(ws_word(space));
            space_part = type == WS_ITEM_NAMESPACE;
        }
    }
    if (space_part) refresh_space_part(tree, item);
    if (item_expanded(tree, item))
        for (QwTreeItem c = tv_next(tree, TVGN_CHILD, item); c;) {
            QwTreeItem next = tv_next(tree, TVGN_NEXT, c);  // a child may delete itself
            if (treeview_item_type(tree, c) <= 255) wstree_refresh_item(tree, c);
            c = next;
        }
    ns_pop_frame();
}

int wstree_on_refresh(QwHwnd tree, QwTreeItem item, uint32_t type, TreeProvider *) {
    if (type != WS_ITEM_ROOT && type != WS_ITEM_SESSION) return 0;
    int scope = wsview_scope();
    if (!explorer_guard(0, scope)) return 1;
    int en = explorer_trap_run([&] { wstree_refresh_item(tree, item); });
    explorer_guard(1, scope);
    if (en) explorer_error_box((uint32_t)en);
    return 1;
}

// ---- Showing the selection ----

Word *wstree_item_symbol(QwHwnd tree, QwTreeItem item) {
    int scope = wsview_scope();
    if (!explorer_guard(0, scope)) return nullptr;
    Word *s = explorer_find_symbol(wstree_item_path(tree, item));
    explorer_guard(1, scope);
    return s;
}

int wstree_show_item(QwHwnd tree, QwTreeItem item, QwHwnd list, ExplorerView *view) {
    uint32_t type = treeview_item_type(tree, item), mask = 0;
    std::u16string path;
    if (type == WS_ITEM_ROOT || type == WS_ITEM_SESSION || type == WS_ITEM_NAMESPACE) {
        mask = WS_MASK_ALL;
        path = wstree_item_path(tree, item);
    } else if ((mask = group_mask_of(type)) != 0) {
        path = wstree_item_path(tree, tv_next(tree, TVGN_PARENT, item));
    } else {
        return 0;
    }
    if (path.empty()) return 0;
    if (!list) list = wsview_create(view);
    if (!list) return 0;
    int64_t total = wsview_fill(list, path.c_str(), mask, view ? view->options & EXPLORER_OPT_STATUS : 0);
    wsview_set_caption(view, path.c_str(), list, total);
    return 1;
}

void wstree_on_run(QwHwnd tree, QwTreeItem item, ExplorerView *view) {
    QwHwnd list = wsview_list_of(view);
    if (list) wstree_show_item(tree, item, list, view);
}

void wstree_on_select(QwHwnd tree, QwTreeItem item, ExplorerView *view) {
    if (view && view->caption) view->caption(view, nullptr, nullptr);
    uint32_t type = treeview_item_type(tree, item);
    if (type >= WS_ITEM_VARIABLE && type <= WS_ITEM_OPERATOR) {
        if (!explorer_preview_hook) {  // the frame's trace form
            explorer_preview_item(view, tree, item, type, 0);
            return;
        }
        if (explorer_preview_busy_hook && explorer_preview_busy_hook(view)) return;  // unsaved changes stay
        if (Word *s = wstree_item_symbol(tree, item)) explorer_preview_hook(view, s);
        return;
    }
    wstree_show_item(tree, item, wsview_list_of(view), view);
}

int wstree_on_leave(QwHwnd, QwTreeItem, QwTreeItem, ExplorerView *view) {
    if (!view || !view->frame) return 1;
    if (QwHwnd container = qw_get_dlg_item(view->frame, WSVIEW_CONTAINER_ID)) {
        QwHwnd focus = qw_get_focus();
        bool had = focus && (focus == container || qw_is_child(container, focus));
        qw_destroy_window(container);
        if (had) focus_if_same_thread((uint64_t)view->frame);
    }
    if (view->trace_form) {
        qw_send(view->trace_form, WM_CLOSE, 0, 0);
        if (qw_is_window(view->trace_form)) return 0;  // it refused: the new item is not shown
        view->trace_form = 0;
    }
    return 1;
}

int64_t wstree_on_command(QwHwnd, QwTreeItem, ExplorerView *view, uint64_t wp, int64_t lp) {
    if (!view) return 0;
    if (lp == 0 && view->trace_form) return qw_send(view->trace_form, WM_COMMAND, wp, lp);
    if (QwHwnd container = view->frame ? qw_get_dlg_item(view->frame, WSVIEW_CONTAINER_ID) : 0)
        return qw_send(container, WM_COMMAND, wp, lp);
    return 0;
}

void wstree_on_init_menu(QwHwnd, QwTreeItem, QwMenu menu, ExplorerView *view) { wsview_init_menu(menu, view); }
