// The tree view ("SysTreeView32"): items in slots, each linked to its parent, its first and
// last child and its siblings, so that inserting at either end or after an item and every
// step of TVM_GETNEXTITEM take constant time. A handle is the slot in its low 32 bits and a
// serial of the process in its high 32 (never 0, wrapping only after 2^32 inserts); the slot
// keeps its handle, so a stale or foreign handle finds nothing. A text of
// LPSTR_TEXTCALLBACKW and the I_CHILDRENCALLBACK count are asked of the parent
// (TVN_GETDISPINFOW, with the item's lParam) whenever they are needed. Painting draws every
// item in pre-order, indented by depth.
//
// Holds: the tree view model (qw_treeview_proc): items by handle linked to parent, children and
// siblings (insert first, last, after, sorted; delete a subtree or all; TVM_GETNEXTITEM with the
// next visible row), expansion asked of the parent (TVN_ITEMEXPANDINGW, TVE_COLLAPSERESET), the caret's
// move told with the old and new item (TVN_SELCHANGEDW),
// TVN_GETDISPINFOW for callback texts and child counts, painting indented by depth, TVM_HITTEST
// over the painted rows, a key told to the parent (TVN_KEYDOWN), an item's drag by either button told to the parent (TVN_BEGINDRAGW,
// TVN_BEGINRDRAGW), check boxes by the state image with TVS_CHECKBOXES, a label edited in place
// (TVM_EDITLABELW under TVS_EDITLABELS, TVM_GETEDITCONTROL, TVM_ENDEDITLABELNOW: comctl's label
// edit, TVN_BEGINLABELEDITW and TVN_ENDLABELEDITW); the driver's qwt_treeview_capacity.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

namespace {

struct TreeNode {
    QwTreeItem self;                             // 0: a free slot
    QwTreeItem parent, first, last, next, prev;  // 0 none; parent 0 for a top-level item
    std::u16string text;
    bool callback;
    int32_t image, selected_image, children;
    uint32_t state;
    int64_t param;
};
struct TreeModel {
    // The slots in chunks of TREEVIEW_CHUNK: a chunk stays below the allocator's mapping
    // threshold and is never moved, so growing touches no fresh pages and copies nothing.
    std::vector<std::unique_ptr<TreeNode[]>> chunks;
    uint32_t slots = 0;
    std::vector<uint32_t> free_slots;
    size_t live = 0;
    QwTreeItem first = 0, last = 0, caret = 0;
    QwImageList images = 0;
    uint32_t text_colour = CLR_DEFAULT, bk_colour = CLR_DEFAULT;  // TVM_SETTEXTCOLOR, TVM_SETBKCOLOR
    QwHwnd edit = 0;  // the label edit under way (TVM_EDITLABELW) and its item
    QwTreeItem edit_item = 0;
    QwHwnd tips = 0;          // TVS_INFOTIP's tooltip control
    QwTreeItem tip_item = 0;  // the item under the pointer at the last move
    std::u16string tip_text;  // the text last given to it
};
std::unordered_map<QwHwnd, TreeModel> treeview_models;
uint32_t treeview_serial;
size_t treeview_capacity;  // 0: no limit

const int32_t TREEVIEW_INDENT = 16;
const uint32_t TREEVIEW_CHUNK_BITS = 10, TREEVIEW_CHUNK = 1u << TREEVIEW_CHUNK_BITS;

// The node of a handle known to be live.
TreeNode &treeview_at(TreeModel &m, QwTreeItem t) {
    uint32_t slot = (uint32_t)t;
    return m.chunks[slot >> TREEVIEW_CHUNK_BITS][slot & (TREEVIEW_CHUNK - 1)];
}

TreeNode *treeview_node(TreeModel &m, QwTreeItem t) {
    if (!t || (uint32_t)t >= m.slots) return nullptr;
    TreeNode &n = treeview_at(m, t);
    return n.self == t ? &n : nullptr;
}

// The first and last child slots of a parent (the tree's own for the top level).
void treeview_ends(TreeModel &m, QwTreeItem parent, QwTreeItem **first, QwTreeItem **last) {
    if (parent) {
        TreeNode &p = treeview_at(m, parent);
        *first = &p.first;
        *last = &p.last;
    } else {
        *first = &m.first;
        *last = &m.last;
    }
}

void treeview_store(TreeNode &n, const QwTvItem &rec) {
    if (rec.mask & TVIF_TEXT) {
        n.callback = rec.text == LPSTR_TEXTCALLBACKW;
        n.text = n.callback || !rec.text ? u"" : rec.text;
    }
    if (rec.mask & TVIF_IMAGE) n.image = rec.image;
    if (rec.mask & TVIF_SELECTEDIMAGE) n.selected_image = rec.selected_image;
    if (rec.mask & TVIF_CHILDREN) n.children = rec.children;
    if (rec.mask & TVIF_STATE) n.state = (n.state & ~rec.state_mask) | (rec.state & rec.state_mask);
    if (rec.mask & TVIF_PARAM) n.param = rec.param;
}

QwTreeItem treeview_insert(QwHwnd h, TreeModel &m, const QwTvInsert *ins) {
    if (!ins) return 0;
    if (treeview_capacity && m.live >= treeview_capacity) return 0;
    QwTreeItem parent = ins->parent == TVI_ROOT ? 0 : ins->parent;
    if (parent && !treeview_node(m, parent)) return 0;
    QwTreeItem after = ins->after;
    if (after != TVI_FIRST && after != TVI_LAST && after != TVI_SORT) {
        TreeNode *a = treeview_node(m, after);
        if (!a || a->parent != parent) return 0;
    }
    if (++treeview_serial == 0) treeview_serial = 1;
    uint32_t slot;
    if (m.free_slots.empty()) {
        slot = m.slots++;
        if (slot >> TREEVIEW_CHUNK_BITS == m.chunks.size()) m.chunks.emplace_back(new TreeNode[TREEVIEW_CHUNK]());
    } else {
        slot = m.free_slots.back();
        m.free_slots.pop_back();
    }
    QwTreeItem t = (QwTreeItem)treeview_serial << 32 | slot;
    TreeNode &n = treeview_at(m, t);
    n = TreeNode{t, parent, 0, 0, 0, 0, u"", false, 0, 0, 0, 0, 0};
    treeview_store(n, ins->item);
    m.live++;
    QwTreeItem *first, *last;
    treeview_ends(m, parent, &first, &last);
    if (after == TVI_SORT) {
        // Before the first sibling whose kept text is greater (callback texts sort as empty).
        after = TVI_LAST;
        for (QwTreeItem s = *first; s; s = treeview_at(m, s).next) {
            if (treeview_at(m, s).text > n.text) break;
            after = s;
        }
        if (after == TVI_LAST && *first && treeview_at(m, *first).text > n.text) after = TVI_FIRST;
    }
    if (after == TVI_FIRST || (after == TVI_LAST && !*last)) {
        n.next = *first;
        if (*first) treeview_at(m, *first).prev = t;
        *first = t;
        if (!*last) *last = t;
    } else {
        QwTreeItem a = after == TVI_LAST ? *last : after;
        TreeNode &an = treeview_at(m, a);
        n.prev = a;
        n.next = an.next;
        if (an.next) treeview_at(m, an.next).prev = t;
        else *last = t;
        an.next = t;
    }
    qw_invalidate_rect(h, nullptr, true);
    return t;
}

// Removes t with its subtree, unlinking it from its siblings (no recursion: a chain may be deep).
void treeview_delete(TreeModel &m, QwTreeItem t) {
    TreeNode &n = treeview_at(m, t);
    QwTreeItem *first, *last;
    treeview_ends(m, n.parent, &first, &last);
    if (n.prev) treeview_at(m, n.prev).next = n.next;
    else *first = n.next;
    if (n.next) treeview_at(m, n.next).prev = n.prev;
    else *last = n.prev;
    std::vector<QwTreeItem> pending{t};
    while (!pending.empty()) {
        QwTreeItem x = pending.back();
        pending.pop_back();
        TreeNode &gone = treeview_at(m, x);
        for (QwTreeItem c = gone.first; c; c = treeview_at(m, c).next) pending.push_back(c);
        if (m.caret == x) m.caret = 0;
        gone = TreeNode{};
        m.free_slots.push_back((uint32_t)x);
        m.live--;
    }
}

QwTreeItem treeview_next(TreeModel &m, uint32_t how, QwTreeItem t) {
    if (how == TVGN_ROOT) return m.first;
    if (how == TVGN_CARET) return m.caret;
    if (how == TVGN_CHILD && (t == 0 || t == TVI_ROOT)) return m.first;
    TreeNode *n = treeview_node(m, t);
    if (!n) return 0;
    switch (how) {
    case TVGN_NEXT: return n->next;
    case TVGN_PREVIOUS: return n->prev;
    case TVGN_PARENT: return n->parent;
    case TVGN_CHILD: return n->first;
    case TVGN_NEXTVISIBLE: {  // the next row shown: the first child of an open item, else onwards
        if ((n->state & TVIS_EXPANDED) && n->first) return n->first;
        for (TreeNode *up = n; up; up = up->parent ? &treeview_at(m, up->parent) : nullptr)
            if (up->next) return up->next;
        return 0;
    }
    default: return 0;
    }
}

// Fills rec for the fields of its mask, asking the parent for callback fields. The text goes
// into rec's own buffer.
bool treeview_get(QwHwnd h, TreeModel &m, QwTvItem *rec) {
    TreeNode *n = rec ? treeview_node(m, rec->item) : nullptr;
    if (!n) return false;
    QwTreeItem t = rec->item;
    uint32_t ask = 0;
    if ((rec->mask & TVIF_TEXT) && n->callback) ask |= TVIF_TEXT;
    if ((rec->mask & TVIF_CHILDREN) && n->children == I_CHILDRENCALLBACK) ask |= TVIF_CHILDREN;
    if ((rec->mask & TVIF_IMAGE) && n->image == I_IMAGECALLBACK) ask |= TVIF_IMAGE;
    if ((rec->mask & TVIF_SELECTEDIMAGE) && n->selected_image == I_IMAGECALLBACK) ask |= TVIF_SELECTEDIMAGE;
    rec->image = n->image;
    rec->selected_image = n->selected_image;
    rec->children = n->children;
    rec->param = n->param;
    rec->state = n->state & (rec->mask & TVIF_STATE ? rec->state_mask : ~0u);
    if (rec->mask & TVIF_TEXT) comctl_copy_text(n->text.c_str(), rec->text, rec->text_max);
    if (!ask) return true;
    char16_t buf[COMCTL_TEXT_BUFFER] = {0};
    QwNmTvDispInfo nm{};
    nm.item = QwTvItem{ask, t, n->state, 0, buf, COMCTL_TEXT_BUFFER, n->image, n->selected_image, n->children, n->param};
    comctl_notify(h, &nm.hdr, TVN_GETDISPINFOW);
    if (ask & TVIF_TEXT) comctl_copy_text(nm.item.text ? nm.item.text : buf, rec->text, rec->text_max);
    if (ask & TVIF_CHILDREN) rec->children = nm.item.children;
    if (ask & TVIF_IMAGE) rec->image = nm.item.image;
    if (ask & TVIF_SELECTEDIMAGE) rec->selected_image = nm.item.selected_image;
    return true;
}

// The item after t in pre-order, with depth kept: the first child, else the next sibling of the
// nearest item that has one; 0 at the end.
QwTreeItem treeview_preorder(TreeModel &m, QwTreeItem t, int32_t *depth) {
    const TreeNode *n = treeview_node(m, t);
    if (!n) return 0;
    if (n->first) {
        ++*depth;
        return n->first;
    }
    while (t && !treeview_at(m, t).next) {
        t = treeview_at(m, t).parent;
        --*depth;
    }
    return t ? treeview_at(m, t).next : 0;
}

// The row under a client point, as painted: one item height each from the top in pre-order,
// the label from the item's indent to the right edge.
// The check box an item shows (its state image 1 clear or 2 checked) under TVS_CHECKBOXES; 0
// for none.
uint32_t treeview_check_image(QwHwnd h, TreeModel &m, QwTreeItem t) {
    if (!(qw_get_window_long(h, GWL_STYLE) & TVS_CHECKBOXES)) return 0;
    uint32_t image = treeview_at(m, t).state >> 12 & 0xF;
    return image == 1 || image == 2 ? image : 0;
}

void treeview_hit(QwHwnd h, TreeModel &m, QwTvHitTestInfo *hit) {
    QwRect client;
    qw_get_client_rect(h, &client);
    hit->item = 0;
    QwPoint p = hit->pt;
    hit->flags = (p.y < 0 ? TVHT_ABOVE : 0) | (p.y >= client.bottom ? TVHT_BELOW : 0) | (p.x < 0 ? TVHT_TOLEFT : 0) |
                 (p.x >= client.right ? TVHT_TORIGHT : 0);
    if (hit->flags) return;
    int32_t row = p.y >= 1 ? (p.y - 1) / QW_LIST_ITEM_HEIGHT : -1, depth = 0;
    QwTreeItem t = row >= 0 ? m.first : 0;
    for (int32_t k = 0; t && k < row; k++) t = treeview_preorder(m, t, &depth);
    if (!t) {
        hit->flags = TVHT_NOWHERE;
        return;
    }
    hit->item = t;
    int32_t indent = 2 + depth * TREEVIEW_INDENT;
    int32_t box = treeview_check_image(h, m, t) ? CTLFACE_GLYPH + 2 : 0;
    hit->flags = p.x < indent             ? TVHT_ONITEMINDENT
                 : p.x < indent + box     ? TVHT_ONITEMSTATEICON
                 : p.x < client.right - 2 ? TVHT_ONITEMLABEL
                                          : TVHT_ONITEMRIGHT;
}

void treeview_paint(QwHwnd h, TreeModel &m) {
    QwPaint ps;
    QwRect client;
    QwHdc dc = sysclass_paint_box(h, &ps, &client);
    if (!dc) return;
    if (m.bk_colour != CLR_DEFAULT) {
        QwRect inside{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
        QwGdiObj brush = qw_create_solid_brush((QwColor)m.bk_colour);
        qw_fill_rect(dc, &inside, brush);
        qw_delete_object(brush);
    }
    qw_set_text_color(dc, m.text_colour == CLR_DEFAULT ? qw_get_sys_color(COLOR_WINDOWTEXT) : (QwColor)m.text_colour);
    int32_t y = 1, depth = 0;
    QwTreeItem t = m.first;
    while (t && y < client.bottom) {
        char16_t buf[COMCTL_TEXT_BUFFER];
        QwTvItem rec{TVIF_TEXT, t, 0, 0, buf, COMCTL_TEXT_BUFFER, 0, 0, 0, 0};
        if (!treeview_get(h, m, &rec) || !qw_window(h)) break;
        QwRect r{2 + depth * TREEVIEW_INDENT, y, client.right - 2, y + QW_LIST_ITEM_HEIGHT};
        if (t == m.caret) qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
        // With check boxes, the label follows its item's box: state image 1 clear, 2 checked.
        uint32_t image = treeview_check_image(h, m, t);
        if (image) {
            ctlface_check_glyph(dc, r.left, y + (QW_LIST_ITEM_HEIGHT - CTLFACE_GLYPH) / 2, image == 2, false, false, true);
            r.left += CTLFACE_GLYPH + 2;
        }
        qw_draw_text(dc, buf, -1, &r, DT_SINGLELINE | DT_VCENTER);
        y += QW_LIST_ITEM_HEIGHT;
        t = treeview_preorder(m, t, &depth);
    }
    qw_end_paint(h, &ps);
}

// ---- Label editing ----

// The row of t as painted (pre-order from the top) and its depth; -1 when t is no item.
int32_t treeview_row_of(TreeModel &m, QwTreeItem t, int32_t *depth) {
    int32_t row = 0;
    *depth = 0;
    for (QwTreeItem k = m.first; k; k = treeview_preorder(m, k, depth), row++)
        if (k == t) return row;
    return -1;
}

// The item's record as the label notices carry it, its text in buf.
QwNmTvDispInfo treeview_label_notice(TreeNode &n, char16_t *text) {
    QwNmTvDispInfo nm{};
    nm.item = QwTvItem{TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE, n.self, n.state, 0, text, COMCTL_TEXT_BUFFER,
                       n.image, n.selected_image, n.children, n.param};
    return nm;
}

// The label edit ends: the parent told the text (null when dropped), the label set when it agrees.
void treeview_end_edit(QwHwnd h, bool keep) {
    auto at = treeview_models.find(h);
    if (at == treeview_models.end() || !at->second.edit) return;
    QwHwnd edit = at->second.edit;
    QwTreeItem item = at->second.edit_item;
    at->second.edit = 0, at->second.edit_item = 0;
    std::u16string text = comctl_label_edit_take(h, edit);
    at = treeview_models.find(h);
    TreeNode *n = at == treeview_models.end() ? nullptr : treeview_node(at->second, item);
    if (!n) return;  // the item went meanwhile
    QwNmTvDispInfo nm = treeview_label_notice(*n, keep ? text.data() : nullptr);
    if (!keep) nm.item.text = nullptr;
    if (comctl_notify(h, &nm.hdr, TVN_ENDLABELEDITW) && keep && qw_window(h)) {
        QwTvItem set{TVIF_TEXT, item, 0, 0, text.data(), 0, 0, 0, 0, 0};
        qw_send(h, TVM_SETITEMW, 0, (int64_t)(intptr_t)&set);
    }
}

// The label edit of item t begins unless the parent refuses it; the edit window, 0 when none.
QwHwnd treeview_edit_label(QwHwnd h, QwTreeItem t) {
    auto at = treeview_models.find(h);
    if (at == treeview_models.end() || !treeview_node(at->second, t) || !(qw_get_window_long(h, GWL_STYLE) & TVS_EDITLABELS))
        return 0;
    if (at->second.edit) treeview_end_edit(h, true);
    char16_t text[COMCTL_TEXT_BUFFER] = {};
    QwTvItem get{TVIF_TEXT, t, 0, 0, text, COMCTL_TEXT_BUFFER, 0, 0, 0, 0};
    if (!treeview_get(h, treeview_models[h], &get)) return 0;
    at = treeview_models.find(h);
    TreeNode *n = at == treeview_models.end() ? nullptr : treeview_node(at->second, t);
    if (!n) return 0;
    QwNmTvDispInfo nm = treeview_label_notice(*n, text);
    if (comctl_notify(h, &nm.hdr, TVN_BEGINLABELEDITW) || !qw_window(h)) return 0;
    at = treeview_models.find(h);
    if (at == treeview_models.end() || !treeview_node(at->second, t) || at->second.edit) return 0;
    TreeModel &m = at->second;
    // Over the label as it is painted: its row, after the indent and any check box.
    int32_t depth = 0, row = treeview_row_of(m, t, &depth);
    QwRect client;
    qw_get_client_rect(h, &client);
    int32_t left = 2 + depth * TREEVIEW_INDENT + (treeview_check_image(h, m, t) ? CTLFACE_GLYPH + 2 : 0);
    int32_t top = 1 + row * QW_LIST_ITEM_HEIGHT;
    QwRect r{left, top, std::max(client.right - 2, left + 1), top + QW_LIST_ITEM_HEIGHT};
    QwHwnd edit = comctl_label_edit_begin(h, r, text);
    at = treeview_models.find(h);
    if (at == treeview_models.end()) return 0;
    at->second.edit = edit, at->second.edit_item = t;
    return edit;
}

}  // namespace

// The item's row or label rectangle (client coordinates); false for an item not shown.
bool treeview_item_rect(QwHwnd h, TreeModel &m, QwTreeItem t, bool label, QwRect *r) {
    int32_t depth = 0, row = treeview_node(m, t) ? treeview_row_of(m, t, &depth) : -1;
    if (row < 0) return false;
    QwRect client;
    qw_get_client_rect(h, &client);
    int32_t left = label ? 2 + depth * TREEVIEW_INDENT + (treeview_check_image(h, m, t) ? CTLFACE_GLYPH + 2 : 0) : 0;
    *r = {left, 1 + row * QW_LIST_ITEM_HEIGHT, client.right, 1 + (row + 1) * QW_LIST_ITEM_HEIGHT};
    return true;
}

// The info tips' control, its one tool the whole view.
void treeview_tips_create(QwHwnd h, TreeModel &m) {
    m.tips = qw_create_window(0, u"tooltips_class32", u"", WS_POPUP | TTS_NOPREFIX, 0, 0, 0, 0, h, 0, 0);
    if (!m.tips) return;
    QwToolInfo tool{sizeof(QwToolInfo), TTF_IDISHWND | TTF_SUBCLASS, h, (uint64_t)h, {0, 0, 0, 0}, 0, LPSTR_TEXTCALLBACKW, 0};
    qw_send(m.tips, TTM_ADDTOOLW, 0, (int64_t)(intptr_t)&tool);
}

// TTN_GETDISPINFOW of the info tips: the parent's text for the item under the pointer.
void treeview_tip_text(QwHwnd h, TreeModel &m, QwNmTtDispInfo *d) {
    QwPoint p;
    qw_get_cursor_pos(&p);
    qw_screen_to_client(h, &p);
    QwTvHitTestInfo hit{p, 0, 0};
    treeview_hit(h, m, &hit);
    m.tip_text.clear();
    TreeNode *n = hit.item ? treeview_node(m, hit.item) : nullptr;
    if (n) {
        char16_t buffer[1024] = {};
        QwNmTvGetInfoTip q{{h, (uint64_t)qw_get_window_long(h, GWL_ID), TVN_GETINFOTIPW}, buffer, 1024, hit.item, n->param};
        if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, WM_NOTIFY, q.hdr.id, (int64_t)(intptr_t)&q);
        buffer[1023] = 0;
        m.tip_text = buffer;
    }
    d->text = m.tip_text.c_str();
}

int64_t qw_treeview_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    TreeModel *mp = qw_window(h) ? sysclass_model(treeview_models, h, msg) : nullptr;
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    TreeModel &m = *mp;
    switch (msg) {
    case TVM_INSERTITEMW: return (int64_t)treeview_insert(h, m, (const QwTvInsert *)(intptr_t)lp);
    case TVM_DELETEITEM: {
        QwTreeItem t = (QwTreeItem)lp;
        if (t == TVI_ROOT || t == 0) {
            m.chunks.clear();
            m.slots = 0;
            m.free_slots.clear();
            m.live = 0;
            m.first = m.last = m.caret = 0;
        } else if (treeview_node(m, t)) {
            treeview_delete(m, t);
        } else {
            return 0;
        }
        if (m.edit && !treeview_node(m, m.edit_item)) treeview_end_edit(h, false);  // its item went
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case TVM_GETCOUNT: return (int64_t)m.live;
    case TVM_GETNEXTITEM: return (int64_t)treeview_next(m, (uint32_t)wp, (QwTreeItem)lp);
    case TVM_GETITEMW: return treeview_get(h, m, (QwTvItem *)(intptr_t)lp);
    case TVM_SETITEMW: {
        const QwTvItem *rec = (const QwTvItem *)(intptr_t)lp;
        TreeNode *n = rec ? treeview_node(m, rec->item) : nullptr;
        if (!n) return 0;
        treeview_store(*n, *rec);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case TVM_EXPAND: {
        QwTreeItem t = (QwTreeItem)lp;
        TreeNode *n = treeview_node(m, t);
        if (!n) return 0;
        uint32_t how = (uint32_t)wp & 3;
        bool was = n->state & TVIS_EXPANDED;
        bool open = how == TVE_EXPAND || (how == TVE_TOGGLE && !was);
        uint32_t action = open ? TVE_EXPAND : TVE_COLLAPSE | ((uint32_t)wp & TVE_COLLAPSERESET);
        if (open != was) {
            // The parent may refuse, and may refill or reset the item's children meanwhile.
            QwNmTreeView nm{};
            nm.action = action;
            nm.new_item.item = t;
            nm.new_item.state = n->state;
            nm.new_item.param = n->param;
            if (comctl_notify(h, &nm.hdr, TVN_ITEMEXPANDINGW)) return 0;
            action |= nm.action & TVE_COLLAPSERESET;
            n = treeview_node(m, t);
            if (!n) return 0;
            n->state = open ? n->state | TVIS_EXPANDED : n->state & ~TVIS_EXPANDED;
        }
        if (!open && (action & TVE_COLLAPSERESET))
            while (n->first) {
                treeview_delete(m, n->first);
                n = &treeview_at(m, t);
            }
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case TVM_SELECTITEM: {
        QwTreeItem t = (QwTreeItem)lp;
        if ((uint32_t)wp != TVGN_CARET || (t && !treeview_node(m, t))) return 0;
        if (t != m.caret) {
            QwNmTreeView nm{};
            nm.old_item.item = m.caret;
            if (m.caret) nm.old_item.param = treeview_at(m, m.caret).param;
            m.caret = t;
            nm.new_item.item = t;
            if (t) nm.new_item.param = treeview_at(m, t).param;
            comctl_notify(h, &nm.hdr, TVN_SELCHANGEDW);
            qw_invalidate_rect(h, nullptr, true);
        }
        return 1;
    }
    case WM_KEYDOWN: {  // told to the parent
        QwNmKeyDown kd{};
        kd.vk = (uint16_t)wp;
        comctl_notify(h, &kd.hdr, TVN_KEYDOWN);
        return 0;
    }
    case TVM_SETIMAGELIST: return comctl_swap_image_list(&m.images, lp);
    case TVM_CREATEDRAGIMAGE: {  // a list of a row's size
        QwRect client;
        qw_get_client_rect(h, &client);
        return treeview_node(m, (QwTreeItem)lp) ? qw_image_list_create(std::max(client.right - 2, 1), QW_LIST_ITEM_HEIGHT, ILC_COLOR32, 1, 1) : 0;
    }
    case TVM_HITTEST: {
        QwTvHitTestInfo *hit = (QwTvHitTestInfo *)(intptr_t)lp;
        if (!hit) return 0;
        treeview_hit(h, m, hit);
        return (int64_t)hit->item;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {  // an item dragged is told to the parent
        QwTvHitTestInfo hit{{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}, 0, 0};
        treeview_hit(h, m, &hit);
        if (hit.item && (hit.flags & TVHT_ONITEM) && comctl_drag_begins(h, msg, lp)) {
            QwNmTreeView nm{};
            nm.new_item.item = hit.item;
            nm.new_item.param = treeview_at(m, hit.item).param;
            nm.drag = hit.pt;
            comctl_notify(h, &nm.hdr, msg == WM_LBUTTONDOWN ? TVN_BEGINDRAGW : TVN_BEGINRDRAGW);
        }
        return qw_def_window_proc(h, msg, wp, lp);
    }
    case WM_PAINT: treeview_paint(h, m); return 0;
    case TVM_GETITEMRECT: {
        QwRect *r = (QwRect *)(intptr_t)lp;
        QwTreeItem t = 0;
        if (!r) return 0;
        memcpy(&t, r, sizeof t);
        return treeview_item_rect(h, m, t, wp != 0, r) ? 1 : 0;
    }
    case TVM_GETTOOLTIPS:
        if ((qw_get_window_long(h, GWL_STYLE) & TVS_INFOTIP) && !qw_is_window(m.tips)) treeview_tips_create(h, m);
        return (int64_t)(qw_is_window(m.tips) ? m.tips : 0);
    case WM_MOUSEMOVE: {
        if (!(qw_get_window_long(h, GWL_STYLE) & TVS_INFOTIP)) break;
        if (!qw_is_window(m.tips)) treeview_tips_create(h, m);
        QwTvHitTestInfo hit{{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}, 0, 0};
        treeview_hit(h, m, &hit);
        if (hit.item != m.tip_item && m.tips) {
            // Another item's tip: the shown one goes and the wait starts again from this move.
            qw_send(m.tips, TTM_POP, 0, 0);
            QwMsg move{h, msg, wp, lp, 0};
            qw_send(m.tips, TTM_RELAYEVENT, 0, (int64_t)(intptr_t)&move);
        }
        m.tip_item = hit.item;
        break;
    }
    case WM_NOTIFY: {
        QwNmhdr *nm = (QwNmhdr *)(intptr_t)lp;
        if (nm && m.tips && nm->from == m.tips && nm->code == TTN_GETDISPINFOW) treeview_tip_text(h, m, (QwNmTtDispInfo *)nm);
        return 0;
    }
    case WM_DESTROY:
        if (qw_is_window(m.tips)) qw_destroy_window(m.tips);
        m.tips = 0;
        break;
    case TVM_SETTEXTCOLOR: case TVM_SETBKCOLOR: {
        uint32_t &kept = msg == TVM_SETTEXTCOLOR ? m.text_colour : m.bk_colour;
        uint32_t old = kept;
        kept = (uint32_t)lp;
        qw_invalidate_rect(h, nullptr, true);
        return old == CLR_DEFAULT ? -1 : (int64_t)old;
    }
    case TVM_GETTEXTCOLOR: return m.text_colour == CLR_DEFAULT ? -1 : (int64_t)m.text_colour;
    case TVM_GETBKCOLOR: return m.bk_colour == CLR_DEFAULT ? -1 : (int64_t)m.bk_colour;
    case TVM_EDITLABELW: return (int64_t)treeview_edit_label(h, (QwTreeItem)lp);
    case TVM_GETEDITCONTROL: return (int64_t)m.edit;
    case TVM_ENDEDITLABELNOW:  // wParam set: the text dropped
        if (!m.edit) return 0;
        treeview_end_edit(h, wp == 0);
        return 1;
    case QW_LABEL_EDIT_END:
        if (m.edit && (QwHwnd)lp == m.edit) treeview_end_edit(h, wp != 0);
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

void qwt_treeview_capacity(size_t items) { treeview_capacity = items; }
