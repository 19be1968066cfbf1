// The class outline view (see oview.h).
//
// Plan: the pane's outline is walked once per heading to learn whether it has members, and once
// more to fill an expanded heading; members are found by their names among the heading's
// children, so a refresh updates the tree in place. Nested classes, sections and namespaces are
// filled as they are added (their headings only count their members until opened).
#include "ide/oview.h"

#include <climits>
#include <string>
#include <vector>

#include "controls/pictures/resources.h"
#include "controls/promptdlg.h"
#include "editor/bywindow.h"
#include "editor/outline.h"
#include "editor/outlinenav.h"
#include "editor/select.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/dialogbox.h"
#include "ide/explorer/treehelpers.h"
#include "ide/explorer/wstree.h"
#include "ide/traceform/formopen.h"
#include "memory/regs.h"
#include "names/symtab.h"

namespace {

const int OVIEW_TEXT_MAX = 255;
const int OVIEW_CLASS_LIKE = OK_CLASS;  // Insert Item's parent kind
const uint32_t OVIEW_CLOSE_REQUEST = 0x4;

// The headings in the order a fill adds them.
const struct OviewHeading {
    uint32_t type;
    const char16_t *text;
} OviewHeadings[] = {
    {OVIEW_H_CONSTRUCTORS, u"[Constructors]"}, {OVIEW_H_FIELDS, u"[Fields]"}, {OVIEW_H_PROPERTIES, u"[Properties]"},
    {OVIEW_H_METHODS, u"[Methods]"}, {OVIEW_H_CLASSES, u"[Classes]"}, {OVIEW_H_NAMESPACES, u"[Namespaces]"},
    {OVIEW_H_DFNS, u"[Dfns]"}, {OVIEW_H_SECTIONS, u"[Sections]"},
};
// Which nodes stand under which heading: the node's kind, its flags under the mask equal to want,
// and the member item's type. [Dfns] has none.
const struct OviewMembership {
    uint32_t heading;
    int kind;
    uint32_t mask, want, member;
} OviewMembers[] = {
    {OVIEW_H_FIELDS, OK_FIELD, 0, 0, OVIEW_FIELD},
    {OVIEW_H_PROPERTIES, OK_PROPERTY, 0, 0, OVIEW_PROPERTY},
    {OVIEW_H_METHODS, OK_FUNCTION, 0x1A, 0, OVIEW_METHOD},
    {OVIEW_H_METHODS, OK_DFN, 0, 0, OVIEW_METHOD},
    {OVIEW_H_CLASSES, OK_CLASS, 0, 0, OVIEW_TOP},
    {OVIEW_H_CONSTRUCTORS, OK_FUNCTION, 0x02, 0x02, OVIEW_CONSTRUCTOR},
    {OVIEW_H_SECTIONS, OK_SECTION, 0, 0, OVIEW_SECTION},
    {OVIEW_H_NAMESPACES, OK_NAMESPACE, 0, 0, OVIEW_NAMESPACE},
};

bool oview_is_heading(uint32_t type) {
    for (const OviewHeading &h : OviewHeadings)
        if (h.type == type) return true;
    return false;
}
const char16_t *oview_heading_text(uint32_t type) {
    for (const OviewHeading &h : OviewHeadings)
        if (h.type == type) return h.text;
    return u"";
}
// The member type a node has under the heading (0: it is no member there).
uint32_t oview_member_type(uint32_t heading, const Word *node) {
    int kind = outline_int(node, ON_KIND);
    uint32_t flags = (uint32_t)node[ON_FLAGS];
    for (const OviewMembership &m : OviewMembers)
        if (m.heading == heading && m.kind == kind && (flags & m.mask) == m.want) return m.member;
    return 0;
}
// Items that contain headings when filled.
bool oview_fills(uint32_t type) { return type == 0 || type == OVIEW_TOP || type == OVIEW_SECTION || type == OVIEW_NAMESPACE; }

// ---- The views: each tree's pane and form ----

struct OviewView {
    QwHwnd tree, pane, form;
};
std::vector<OviewView> oview_views;

OviewView *oview_view(QwHwnd tree) {
    for (OviewView &v : oview_views)
        if (v.tree == tree) return &v;
    return nullptr;
}

// ---- Tree items ----

// Items carry TreeItemData blocks (treehelpers.h): members an OviewRange as payload, the top
// item and headings none.
QwTreeItem oview_next(QwHwnd tree, QwTreeItem item, uint32_t how) {
    return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, how, (int64_t)item);
}
void oview_set_children(QwHwnd tree, QwTreeItem item, bool any) {
    QwTvItem t{};
    t.mask = TVIF_CHILDREN | TVIF_HANDLE;
    t.item = item;
    t.children = any ? 1 : 0;
    qw_send(tree, TVM_SETITEMW, 0, (int64_t)(intptr_t)&t);
}
bool oview_expanded(QwHwnd tree, QwTreeItem item) {
    QwTvItem t{};
    t.mask = TVIF_STATE | TVIF_HANDLE;
    t.item = item;
    t.state_mask = TVIS_EXPANDED;
    qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&t);
    return (t.state & TVIS_EXPANDED) != 0;
}

// An item found by text under parent (0: the top level) is given the type, range, image and
// child count (a heading found where a member carries its range: system error 750); else a new
// one is inserted after `after`. The item.
QwTreeItem oview_set_child(QwHwnd tree, QwTreeItem parent, QwTreeItem after, const std::u16string &text,
                           uint32_t type, const OviewRange *range, int32_t image, int children) {
    QwTvInsert ins{};
    ins.parent = parent ? parent : TVI_ROOT;
    ins.after = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    std::u16string copy = text.substr(0, OVIEW_TEXT_MAX);
    ins.item.text = copy.data();
    ins.item.image = ins.item.selected_image = image;
    ins.item.children = children;
    return treeview_set_child(tree, &ins, type, range, range ? sizeof *range : 0);
}

void oview_mark_stale(QwHwnd tree, QwTreeItem item) {
    for (QwTreeItem c = oview_next(tree, item, TVGN_CHILD); c; c = oview_next(tree, c, TVGN_NEXT))
        if (TreeItemData *d = treeview_item_param(tree, c)) d->type = OVIEW_STALE;
}
// The blocks of an item and of everything below it freed.
void oview_free_below(QwHwnd tree, QwTreeItem item) {
    for (QwTreeItem c = oview_next(tree, item, TVGN_CHILD); c; c = oview_next(tree, c, TVGN_NEXT)) oview_free_below(tree, c);
    treeview_free_block(tree, treeview_item_param(tree, item));
}
void oview_delete_stale(QwHwnd tree, QwTreeItem item) {
    for (QwTreeItem c = oview_next(tree, item, TVGN_CHILD); c;) {
        QwTreeItem next = oview_next(tree, c, TVGN_NEXT);
        if (treeview_item_type(tree, c) == OVIEW_STALE) {
            oview_free_below(tree, c);
            qw_send(tree, TVM_DELETEITEM, 0, (int64_t)c);
        }
        c = next;
    }
}

std::u16string oview_utf16(const std::u32string &s) {
    std::u16string out;
    for (char32_t c : s) {
        if (c < 0x10000) {
            out += (char16_t)c;
        } else {
            out += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            out += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}
std::u32string oview_utf32(const char16_t *s) {
    std::u32string out;
    for (; *s; s++) {
        if (*s >= 0xD800 && *s < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
            out += (char32_t)(0x10000 + ((s[0] - 0xD800) << 10) + (s[1] - 0xDC00));
            s++;
        } else {
            out += (char32_t)*s;
        }
    }
    return out;
}
std::u16string oview_node_name(const Word *node) {
    Word v = node[ON_NAME];
    if (!ws_is_block(v)) return {};
    Word *a = ws_ptr(v);
    return oview_utf16(std::u32string((const char32_t *)ws_array_data(a), (size_t)ws_array_count(a)));
}

int oview_count_member(Word *node, void *context) {
    OviewWalk *w = static_cast<OviewWalk *>(context);
    const OviewRange &g = w->range;
    if (!oview_member_type(w->type, node) || oview_node_name(node).empty()) return 0;
    int first = outline_int(node, ON_FIRST), last = outline_int(node, ON_LAST);
    if (first > g.first && last <= g.last && outline_int(node, ON_LEVEL) == g.level + 1) w->count++;
    return 0;
}

// A heading's members refilled (it is expanded).
void oview_refill_heading(QwHwnd tree, QwTreeItem heading, uint32_t type) {
    QwTreeItem parent = oview_next(tree, heading, TVGN_PARENT);
    OviewWalk w{tree, heading, parent, type, {}, 0};
    oview_mark_stale(tree, heading);
    oview_walk_nodes(tree, heading, parent, type, oview_add_member, &w);
    oview_delete_stale(tree, heading);
}

}  // namespace

void oview_attach(QwHwnd tree, QwHwnd pane, QwHwnd form) {
    // Views whose tree went with its window are forgotten.
    for (size_t i = 0; i < oview_views.size(); i++)
        if (!qw_is_window(oview_views[i].tree)) oview_views.erase(oview_views.begin() + (long)i--);
    if (OviewView *v = oview_view(tree)) {
        v->pane = pane, v->form = form;
        return;
    }
    oview_views.push_back(OviewView{tree, pane, form});
}

void oview_detach(QwHwnd tree) {
    if (qw_is_window(tree))
        for (QwTreeItem c = oview_next(tree, TVI_ROOT, TVGN_ROOT); c; c = oview_next(tree, c, TVGN_NEXT)) oview_free_below(tree, c);
    for (size_t i = 0; i < oview_views.size(); i++)
        if (oview_views[i].tree == tree) oview_views.erase(oview_views.begin() + (long)i--);
}

OviewRange *oview_item_range(QwHwnd tree, QwTreeItem item) {
    TreeItemData *d = treeview_item_param(tree, item);
    return d && d->size == sizeof(OviewRange) ? static_cast<OviewRange *>(tree_item_payload(d)) : nullptr;
}

QwTreeItem oview_add_root(QwHwnd tree, const char16_t *name) {
    return oview_set_child(tree, 0, TVI_SORT, std::u16string(name).substr(0, OVIEW_TEXT_MAX), OVIEW_TOP, nullptr,
                           OVIEW_IMAGE_TOP, 1);
}

QwTreeItem oview_show_path(QwHwnd tree, const char16_t *path) {
    QwTreeItem top = oview_add_root(tree, path);
    if (top) {
        oview_fill(tree, top);
        qw_send(tree, TVM_EXPAND, TVE_EXPAND, (int64_t)top);
    }
    return top;
}

QwTreeItem oview_add_heading(QwHwnd tree, QwTreeItem parent, uint32_t type, QwTreeItem after) {
    return oview_set_child(tree, parent, after ? after : TVI_FIRST, oview_heading_text(type), type, nullptr,
                           OVIEW_IMAGE_HEADING, 1);
}

void oview_fill(QwHwnd tree, QwTreeItem item) {
    oview_mark_stale(tree, item);
    QwTreeItem after = 0;
    for (const OviewHeading &h : OviewHeadings) {
        OviewWalk w{tree, 0, item, h.type, {}, 0};
        if (!oview_walk_nodes(tree, 0, item, h.type, oview_count_member, &w) || !w.count) continue;
        QwTreeItem heading = oview_add_heading(tree, item, h.type, after);
        if (!heading) continue;
        after = heading;
        oview_expand(tree, heading, h.type);
    }
    oview_set_children(tree, item, after != 0);
    oview_delete_stale(tree, item);
}

int oview_add_member(Word *node, void *context) {
    OviewWalk *w = static_cast<OviewWalk *>(context);
    int before = w->count;
    oview_count_member(node, w);
    if (w->count == before) return 0;
    uint32_t type = oview_member_type(w->type, node);
    OviewRange range{outline_int(node, ON_FIRST), outline_int(node, ON_LAST), outline_int(node, ON_LEVEL)};
    QwTreeItem item = oview_set_child(w->tree, w->heading, TVI_SORT, oview_node_name(node), type, &range,
                                      outline_node_icon(node), oview_fills(type) ? 1 : 0);
    if (item) oview_expand(w->tree, item, type);
    return 0;
}

bool oview_walk_nodes(QwHwnd tree, QwTreeItem, QwTreeItem parent, uint32_t type, int (*routine)(Word *, void *),
                      OviewWalk *walk) {
    OviewView *v = oview_view(tree);
    if (!v || !qw_is_window(v->pane)) return false;
    int32_t pane = (int32_t)(uintptr_t)v->pane;
    OviewRange *r = oview_item_range(tree, parent);
    walk->type = type;
    if (r) {
        walk->range = *r;
    } else {
        // The whole text: members at level 1, or at level 0 where the window's top-level classes
        // and namespaces are nodes themselves.
        walk->range = OviewRange{-1, INT_MAX, jwm_object_kind_of_hwnd(pane) == OUTLINE_MULTIPLE ? -1 : 0};
    }
    jedit_outline_walk_hwnd(pane, routine, walk);
    return true;
}

void oview_expand(QwHwnd tree, QwTreeItem item, uint32_t type) {
    if (oview_fills(type)) {
        oview_fill(tree, item);
        return;
    }
    if (!oview_is_heading(type)) return;
    OviewWalk w{tree, item, oview_next(tree, item, TVGN_PARENT), type, {}, 0};
    oview_walk_nodes(tree, item, w.parent, type, oview_count_member, &w);
    oview_set_children(tree, item, w.count > 0);
    if (oview_expanded(tree, item)) oview_refill_heading(tree, item, type);
}

void oview_on_expanding(QwHwnd tree, QwTreeItem item) {
    uint32_t type = treeview_item_type(tree, item);
    if (oview_is_heading(type)) {
        // Opening: its members are made now.
        OviewWalk w{tree, item, oview_next(tree, item, TVGN_PARENT), type, {}, 0};
        oview_walk_nodes(tree, item, w.parent, type, oview_count_member, &w);
        oview_set_children(tree, item, w.count > 0);
        oview_refill_heading(tree, item, type);
        return;
    }
    oview_expand(tree, item, type);
}

void oview_select(QwHwnd, QwHwnd tree, QwTreeItem item) {
    OviewRange *r = oview_item_range(tree, item);
    OviewView *v = oview_view(tree);
    if (!r || !v || qw_get_focus() != tree) return;
    int32_t pane = (int32_t)(uintptr_t)v->pane;
    jedit_show_range_hwnd(pane, r->first, r->last - r->first);
    jedit_select_line(pane);
}

void oview_on_select(QwHwnd tree, QwTreeItem item) {
    TreeItemData *r = treeview_item_param(tree, item);
    OviewView *v = oview_view(tree);
    if (!r || !v || oview_is_heading(r->type)) return;  // a heading only previews
    oview_select(v->form, tree, item);
}

int oview_on_close_request(QwHwnd tree, QwTreeItem item, uint32_t notification) {
    OviewView *v = oview_view(tree);
    uint32_t type = treeview_item_type(tree, item);
    if (!(notification & OVIEW_CLOSE_REQUEST) || (type >= OVIEW_TOP && type <= OVIEW_STALE) || !v || !v->form) return 0;
    QwHwnd form = v->form;
    qw_send(form, WM_CLOSE, 0, 0);
    return !qw_is_window(form);
}

int oview_popup(QwHwnd tree, QwTreeItem item, int32_t x, int32_t y) {
    int64_t command = popup_menu_choose(tree, u"OOViewPopup", x, y);
    if (command <= 0) return 1;
    // The top item above the clicked one must be there to show the script.
    QwTreeItem top = item;
    while (QwTreeItem up = top ? oview_next(tree, top, TVGN_PARENT) : 0) top = up;
    OviewView *v = oview_view(tree);
    if (!top || !v) return 1;
    oview_insert_item(v->form, tree, (int)(command - OVIEW_COMMAND_BASE));
    return 1;
}

void oview_insert_item(QwHwnd, QwHwnd tree, int kind) {
    static const int kinds[] = {OK_CLASS, OK_PROPERTY, OK_FIELD, OK_FUNCTION, 254, 255};
    bool known = false;
    for (int k : kinds) known = known || k == kind;
    OviewView *v = oview_view(tree);
    if (!known || !v || !qw_is_window(v->pane)) return;
    int32_t pane = (int32_t)(uintptr_t)v->pane;
    char32_t caption[OVIEW_TEXT_MAX + 1] = {};
    int32_t selection = jedit_member_caption(pane, kind, caption);
    std::u16string proposed = oview_utf16(caption).substr(0, OVIEW_TEXT_MAX);
    char16_t text[PROMPT_TEXT_MAX] = {};
    proposed.copy(text, PROMPT_TEXT_MAX - 1);
    PromptRecord prompt{u"Insert Item", u"Enter new item name or header", text, 1, (uint32_t)selection};
    if (prompt_dialog_run(tree, &prompt) != 1) return;
    slot_release(&Rslt());  // the member's skeleton is made from the text
    jedit_insert_member(jwm_id_of_hwnd(pane), -1, oview_utf32(text), kind, OVIEW_CLASS_LIKE);
}

// ---- The view's provider in a tree container ----

namespace {

char16_t oview_separator(QwHwnd, QwTreeItem) { return u'.'; }
int oview_provider_refresh(QwHwnd tree, QwTreeItem item, uint32_t type, TreeProvider *) {
    oview_expand(tree, item, type);
    return 0;
}
void oview_provider_roots(QwHwnd tree, const char16_t *root_text, ExplorerView *) {
    if (root_text && *root_text) oview_show_path(tree, root_text);
}
int oview_provider_expand(QwHwnd tree, QwTreeItem item) {
    oview_on_expanding(tree, item);
    return 1;
}
void oview_provider_menu(QwHwnd tree, QwTreeItem item, int32_t x, int32_t y) { oview_popup(tree, item, x, y); }
void oview_provider_select(QwHwnd tree, QwTreeItem item, ExplorerView *) { oview_on_select(tree, item); }
int oview_refresh_visitor(QwHwnd tree, QwTreeItem item, uint32_t type, void *) {
    oview_expand(tree, item, type);
    return 0;
}

}  // namespace

const TreeProvider OviewProvider = {
    OVIEW_TOP, OVIEW_STALE, oview_separator, oview_provider_refresh, oview_provider_roots, oview_provider_expand, nullptr,
    nullptr, oview_provider_menu, nullptr, nullptr, oview_provider_select, nullptr, nullptr, nullptr, nullptr,
};

void jedit_refresh_outline_pane(EditWindowRef *ref) {
    QwHwnd text = ref ? (QwHwnd)(uint32_t)editrec_int(editref_record(ref), ER_HWND) : 0;
    QwHwnd form = text ? trace_text_window_form(text) : 0;
    QwHwnd pane = form ? qw_get_dlg_item(form, TRACE_TREE_ID) : 0;
    WsTreeCtx *c = pane ? wstree_ctx(pane) : nullptr;
    if (!c || !wstree_has_provider(c->control, OVIEW_TOP)) return;
    // A pane made before its window showed an object gets the object's top item now.
    Word name = editref_record(ref)[ER_NAME];
    if (!oview_next(c->control, TVI_ROOT, TVGN_ROOT) && ws_is_block(name))
        oview_show_path(c->control, sym_name_u16(ws_ptr(name)).c_str());
    outline_item_at_line(pane, oview_refresh_visitor, OVIEW_TOP, nullptr);
}
