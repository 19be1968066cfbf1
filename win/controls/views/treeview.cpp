// Items of a TreeView (see treeview.h): textproc_set_tree_items, tree_insert_items,
// textproc_max_depth, tree_next_preorder, tree_descendants, tree_ancestors, the item table
// (tree_item_table_build, tree_item_handle, tree_item_param), tree_item_image, the methods
// (tree_add_items, tree_delete_items), the property splices (tree_props_insert,
// tree_props_delete, props_vector_insert, props_vector_delete), tree_set_item_text and
// treeview_on_notify.
#include "controls/views/treeview.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls/listitems.h"
#include "controls/views/listview.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/parsers.h"
#include "gui/windows/propsheet.h"
#include "gui/windows/winprops.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "session/pump.h"

void *(*tree_table_alloc)(size_t bytes) = malloc;

namespace {

const int TREE_S_DEPTH = 3;  // the held slot of Depth
const int32_t TREE_TEXT_MAX = 255;

QwHwnd tree_window(Word index) { return gui_object_find(index) ? (QwHwnd)gui_object_hwnd(index) : 0; }

QwTreeItem tree_next(QwHwnd w, uint32_t how, QwTreeItem t) { return (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, how, (int64_t)t); }

void tree_drop_table(QwHwnd w) { wprop_remove((uint64_t)w, WPROP_TREE_ITEMS); }

void tree_set_children(QwHwnd w, QwTreeItem t, int32_t children) {
    QwTvItem rec{};
    rec.mask = TVIF_HANDLE | TVIF_CHILDREN;
    rec.item = t;
    rec.children = children;
    qw_send(w, TVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
}

// Item i of an integer value (a one-item value for every i), else dflt.
int32_t tree_int_entry(Word v, Word i, int32_t dflt) {
    return ws_is_block(v) ? pk_item_as_int(ws_ptr(v), (int64_t)i, dflt) : dflt;
}

// The items of a property value that may be given for a single item: a nested vector's, else 1.
Word tree_new_count(Word items) {
    if (!ws_is_block(items)) return 0;
    const Word *a = ws_ptr(items);
    return ws_kind(a) == BK_NESTED ? ws_array_count(a) : 1;
}

// A text value as a nested vector of its items (counted): a nested vector itself, else a
// vector of its text_item_count items, each a character vector of its own width.
Word tree_nested_items(Word value) {
    if (ws_kind(ws_ptr(value)) == BK_NESTED) return ws_counted(value);
    Word n = text_item_count(value);
    LocalRoot hold, keep;
    roots_link(&keep, ws_counted(value));
    roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    memset(ws_array_data(ws_ptr(hold.value)), 0, (size_t)n * sizeof(Word));
    for (Word i = 0; i < n; i++) {
        Word count;
        int type;
        text_item_locate(keep.value, i, &count, &type);
        Word *s = ws_alloc_array(type, 1, count);
        const void *chars = text_item_locate(keep.value, i, &count, &type);  // after the allocation
        if (count) memcpy(ws_array_data(s), chars, (size_t)count * ElementTypeInfoTable[type].size);
        ws_array_data(ws_ptr(hold.value))[i] = ws_word(s);
    }
    roots_unlink(&hold);
    roots_unlink(&keep);
    slot_release(&keep.value);
    return hold.value;
}

// A copy of a zero-based image value given with ⎕IO counted in (0 for none).
Word tree_zero_based(Word images) {
    if (!ws_is_block(images)) return 0;
    int io = quad_io();
    Word n = ws_array_count(ws_ptr(images));
    Word *z = ws_alloc_array(ET_INT32, ws_rank(ws_ptr(images)) ? 1 : 0, n);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(z));
    for (Word i = 0; i < n; i++) d[i] = pk_item_as_int(ws_ptr(images), (int64_t)i, io) - io;
    return ws_word(z);
}

// The four item properties: their held slots and element types.
struct TreePropRow {
    int slot, type;
};
const TreePropRow TREE_PROPS[] = {
    {GS_ITEMS, ET_POINTER}, {TREE_S_DEPTH, ET_INT32}, {GS_IMAGEINDEX, ET_INT32}, {TREE_S_SELIMAGEINDEX, ET_INT32}};

}  // namespace

// ---- Filling ----

int32_t textproc_max_depth() {
    Word d = Larg();
    if (!ws_is_block(d)) return 0;
    Word n = ws_array_count(ws_ptr(d));
    if (!n) return -1;
    int32_t most = 0;
    for (Word i = 0; i < n; i++) most = std::max<int32_t>(most, (int16_t)pk_item_as_int(ws_ptr(d), (int64_t)i, 0));
    return most;
}

int tree_insert_items(Word index, Word count, QwTreeItem parent, QwTreeItem after) {
    QwHwnd w = tree_window(index);
    if (!w) return 1;
    std::vector<QwTreeItem> parents((size_t)std::max(textproc_max_depth(), 0) + 1, 0);
    Word depths = ws_is_block(Larg()) ? ws_array_count(ws_ptr(Larg())) : 0;
    int32_t depth = depths ? std::max<int32_t>((int16_t)pk_item_as_int(ws_ptr(Larg()), 0, 0), 0) : 0;
    QwTvInsert ins{};
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    ins.item.text = LPSTR_TEXTCALLBACKW;  // asked of the form when shown (treeview_on_notify)
    ins.item.text_max = TREE_TEXT_MAX;
    QwTreeItem place = after;
    int ok = 1;
    for (Word i = 0; i < count; i++) {
        int32_t next = i + 1 < depths ? std::max<int32_t>((int16_t)pk_item_as_int(ws_ptr(Larg()), (int64_t)i + 1, 0), 0) : depth;
        // A top-level item follows the one placed before it; a deeper one ends its parent's children.
        QwTreeItem under = depth > 0 ? parents[std::min((size_t)depth - 1, parents.size() - 1)] : 0;
        bool top = !under;
        ins.parent = top ? parent : under;
        ins.after = top ? place : TVI_LAST;
        ins.item.image = tree_int_entry(GuiValueReg(), i, 0);
        ins.item.selected_image = ws_is_block(Rslt()) ? tree_int_entry(Rslt(), i, 0) : ins.item.image;
        ins.item.children = next > depth;
        QwTreeItem t = (QwTreeItem)qw_send(w, TVM_INSERTITEMW, 0, (int64_t)(intptr_t)&ins);
        if (!t) {
            ok = 0;
            break;
        }
        if (top && after != TVI_LAST) place = t;
        if ((size_t)depth < parents.size()) parents[(size_t)depth] = t;
        depth = next;
    }
    tree_drop_table(w);
    return ok;
}

int textproc_set_tree_items(Word index) {
    QwHwnd w = tree_window(index);
    if (!w) return 1;
    qw_send(w, WM_SETREDRAW, 0, 0);
    qw_send(w, TVM_DELETEITEM, 0, (int64_t)TVI_ROOT);
    tree_drop_table(w);
    int ok = 1;
    if (Word items = gui_held_value(index, GS_ITEMS); ws_is_block(items)) {
        reg_save(REG_LARG, 3);
        reg_save(REG_GUI_VALUE, 1);
        Rarg() = ws_counted(items);
        Larg() = ws_counted(gui_held_value(index, TREE_S_DEPTH));
        GuiValueReg() = ws_counted(gui_held_value(index, GS_IMAGEINDEX));
        Rslt() = ws_counted(gui_held_value(index, TREE_S_SELIMAGEINDEX));
        ok = tree_insert_items(index, text_item_count(Rarg()), 0, TVI_LAST);
        reg_restore(REG_GUI_VALUE, 1);
        reg_restore(REG_LARG, 3);
    }
    // Redraw comes back on even for an emptied tree (unless Redraw is 0).
    uint8_t *r = gui_object_find(index);
    if (r && !(gui_rec_u32(r, GREC_OPTIONS) & TEXTPROC_REDRAW_OFF)) qw_send(w, WM_SETREDRAW, 1, 0);
    invalidate_window(w, nullptr, true);
    return ok;
}

// ---- Walking ----

QwTreeItem tree_next_preorder(QwHwnd w, QwTreeItem item) {
    if (QwTreeItem c = tree_next(w, TVGN_CHILD, item)) return c;
    for (QwTreeItem t = item; t; t = tree_next(w, TVGN_PARENT, t))
        if (QwTreeItem n = tree_next(w, TVGN_NEXT, t)) return n;
    return 0;
}

Word tree_descendants(QwHwnd w, QwTreeItem item) {
    if (!item || item == TVI_ROOT) return 0;
    Word n = 0;
    QwTreeItem t = tree_next(w, TVGN_CHILD, item);
    while (t) {
        n++;
        if (QwTreeItem c = tree_next(w, TVGN_CHILD, t)) {
            t = c;
            continue;
        }
        while (t != item && !tree_next(w, TVGN_NEXT, t)) t = tree_next(w, TVGN_PARENT, t);
        if (t == item || !t) break;
        t = tree_next(w, TVGN_NEXT, t);
    }
    return n;
}

Word tree_ancestors(QwHwnd w, QwTreeItem item) {
    Word n = 0;
    if (item && item != TVI_ROOT)
        for (QwTreeItem t = tree_next(w, TVGN_PARENT, item); t; t = tree_next(w, TVGN_PARENT, t)) n++;
    return n;
}

// ---- The item table ----

QwTreeItem *tree_item_table_build(QwHwnd w) {
    int64_t n = std::max<int64_t>(qw_send(w, TVM_GETCOUNT, 0, 0), 0);
    QwTreeItem *table = static_cast<QwTreeItem *>(tree_table_alloc(sizeof(QwTreeItem) * (size_t)(n + 1)));
    if (!table) sys_error(145);
    int64_t k = 0;
    for (QwTreeItem t = tree_next(w, TVGN_ROOT, 0); t && k < n; t = tree_next_preorder(w, t)) {
        QwTvItem rec{};
        rec.mask = TVIF_HANDLE | TVIF_PARAM;
        rec.item = t;
        rec.param = k;
        qw_send(w, TVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
        table[1 + k++] = t;
    }
    table[0] = (QwTreeItem)k;
    wprop_set_owned((uint64_t)w, WPROP_TREE_ITEMS, table);
    return table;
}

// The table of a tree window, built when it is missing or out of step with the tree.
static QwTreeItem *tree_table(QwHwnd w) {
    QwTreeItem *t = reinterpret_cast<QwTreeItem *>(wprop_get((uint64_t)w, WPROP_TREE_ITEMS));
    if (!t || (int64_t)t[0] != qw_send(w, TVM_GETCOUNT, 0, 0)) t = tree_item_table_build(w);
    return t;
}

QwTreeItem tree_item_handle(Word index, int32_t position) {
    QwHwnd w = tree_window(index);
    if (!w || position < 0 || position >= qw_send(w, TVM_GETCOUNT, 0, 0)) return 0;
    QwTreeItem *t = tree_table(w);
    return (QwTreeItem)position < t[0] ? t[1 + position] : 0;
}

int64_t tree_item_param(Word index, QwTreeItem item) {
    QwHwnd w = tree_window(index);
    if (!w) return -1;
    tree_table(w);
    QwTvItem rec{};
    rec.mask = TVIF_HANDLE | TVIF_PARAM;
    rec.item = item;
    return qw_send(w, TVM_GETITEMW, 0, (int64_t)(intptr_t)&rec) ? rec.param : -1;
}

int32_t tree_item_image(Word index, int64_t position, int selected, int32_t dflt) {
    return tree_int_entry(gui_held_value(index, selected ? TREE_S_SELIMAGEINDEX : GS_IMAGEINDEX), (Word)position, dflt);
}

// ---- Splicing the item properties ----

Word props_vector_insert(Word old, Word position, Word n, int type, Word count, int32_t add, Word new_values) {
    LocalRoot o, add_in;
    roots_link(&add_in, ws_counted(new_values));
    roots_link(&o, ws_counted(old));
    if (type == ET_INT32 && (!ws_is_block(o.value) || ws_array_count(ws_ptr(o.value)) == 1)) {
        int32_t v = tree_int_entry(o.value, 0, 0);
        Word *z = ws_alloc_array(ET_INT32, 1, n);
        std::fill_n(reinterpret_cast<int32_t *>(ws_array_data(z)), (size_t)n, v);
        slot_release(&o.value);
        o.value = ws_word(z);
    } else if (type == ET_POINTER) {
        Word z = ws_is_block(o.value) ? tree_nested_items(o.value) : ws_word(pk_empty_text_list());
        slot_release(&o.value);
        o.value = z;
    }
    Word result = 0;
    if (ws_is_block(o.value) && ws_array_count(ws_ptr(o.value)) >= position) {
        Word m = ws_array_count(ws_ptr(o.value));
        Word *z = ws_alloc_array(type, 1, m + count);
        const Word *src = ws_array_data(ws_ptr(o.value));
        if (type == ET_POINTER) {
            Word *d = ws_array_data(z);
            bool nested = ws_is_block(add_in.value) && ws_kind(ws_ptr(add_in.value)) == BK_NESTED;
            for (Word i = 0; i < position; i++) d[i] = ws_counted(src[i]);
            for (Word k = 0; k < count; k++) {
                Word item = !ws_is_block(add_in.value) ? 0 : nested ? ws_array_data(ws_ptr(add_in.value))[k] : add_in.value;
                d[position + k] = item ? ws_counted(item) : 0;
            }
            for (Word i = position; i < m; i++) d[count + i] = ws_counted(src[i]);
            for (Word k = 0; k < count; k++)  // an absent text is the empty one
                if (!d[position + k]) d[position + k] = ws_word(pk_vector_from_wstr(u""));
        } else {
            int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(z));
            for (Word i = 0; i < position; i++) d[i] = pk_item_as_int(ws_ptr(o.value), (int64_t)i, 0);
            for (Word k = 0; k < count; k++) d[position + k] = tree_int_entry(add_in.value, k, 0) + add;
            for (Word i = position; i < m; i++) d[count + i] = pk_item_as_int(ws_ptr(o.value), (int64_t)i, 0);
        }
        result = ws_word(z);
    }
    roots_unlink(&o);
    roots_unlink(&add_in);
    slot_release(&o.value);
    slot_release(&add_in.value);
    return result;
}

Word props_vector_delete(Word old, Word start, Word count, int type) {
    if (!ws_is_block(old)) return 0;
    LocalRoot o;
    roots_link(&o, type == ET_POINTER ? tree_nested_items(old) : ws_counted(old));
    Word m = ws_array_count(ws_ptr(o.value)), result = 0;
    if (m >= start && (type == ET_POINTER || m > 1)) {
        Word end = std::min(m, start + count), k = m - (end - start);
        Word *z = !k && type == ET_POINTER ? pk_empty_text_list() : ws_alloc_array(type, 1, k);
        for (Word i = 0, j = 0; i < m; i++) {
            if (i >= start && i < end) continue;
            if (type == ET_POINTER) ws_array_data(z)[j++] = ws_counted(ws_array_data(ws_ptr(o.value))[i]);
            else reinterpret_cast<int32_t *>(ws_array_data(z))[j++] = pk_item_as_int(ws_ptr(o.value), (int64_t)i, 0);
        }
        result = ws_word(z);
    }
    roots_unlink(&o);
    slot_release(&o.value);
    return result;
}

void tree_props_insert(Word index, Word d, Word r, int32_t depth_add, Word count) {
    const Word given[] = {Rarg(), Larg(), GuiValueReg(), Rslt()};
    for (size_t p = 0; p < 4; p++) {
        const TreePropRow &row = TREE_PROPS[p];
        Word old = gui_held_value(index, row.slot);
        // The images join only a tree that has them or new items that give them.
        if (p >= 2 && !ws_is_block(old) && !ws_is_block(given[p])) continue;
        Word z = props_vector_insert(old, r, d, row.type, count, p == 1 ? depth_add : 0, given[p]);
        if (z) gui_held_set(index, row.slot, z);
    }
}

void tree_props_delete(Word index, Word start, Word count) {
    for (const TreePropRow &row : TREE_PROPS)
        if (Word z = props_vector_delete(gui_held_value(index, row.slot), start, count, row.type)) gui_held_set(index, row.slot, z);
}

// ---- The methods ----

int32_t tree_add_items(Word index, int children, int32_t position, Word items, Word depths, Word images, Word selected_images) {
    QwHwnd w = tree_window(index);
    if (!w) return -1;
    if (ws_is_block(depths)) gui_check_depth(depths);
    Word count = tree_new_count(items);
    Word d = (Word)std::max<int64_t>(qw_send(w, TVM_GETCOUNT, 0, 0), 0);
    QwTreeItem h = TVI_ROOT, parent = TVI_ROOT, after = TVI_FIRST;
    Word r = 0;
    int32_t b = 0;
    if (position >= 0) {
        if ((Word)position >= d) position = (int32_t)std::max<Word>(d, 1) - 1;
        h = d ? tree_item_handle(index, position) : 0;
        r = h ? (Word)position + 1 + tree_descendants(w, h) : 0;
        if (children) {
            parent = h ? h : TVI_ROOT;
            after = TVI_LAST;
        } else {
            parent = h ? tree_next(w, TVGN_PARENT, h) : TVI_ROOT;
            after = h ? h : TVI_LAST;
        }
        if (h) b = (children ? 1 : 0) + (int32_t)tree_ancestors(w, h);
    } else if (children) {
        // No place for new children: they end the top level, their entries end the properties.
        after = TVI_LAST;
        r = d;
    }
    if (!count) return (int32_t)r;
    if (parent && parent != TVI_ROOT) tree_set_children(w, parent, 1);
    reg_save(REG_LARG, 3);
    reg_save(REG_GUI_VALUE, 1);
    Rarg() = ws_counted(items);
    Larg() = ws_counted(depths);
    GuiValueReg() = tree_zero_based(images);
    Rslt() = tree_zero_based(selected_images);
    int ok = tree_insert_items(index, count, parent, after);
    if (ok) tree_props_insert(index, d, r, b, count);
    reg_restore(REG_GUI_VALUE, 1);
    reg_restore(REG_LARG, 3);
    return ok ? (int32_t)r : -1;
}

int32_t tree_delete_items(Word index, int children, int32_t position, int32_t count) {
    QwHwnd w = tree_window(index);
    if (!w || position < 0 || count < 0) return -1;
    QwTreeItem h = tree_item_handle(index, position);
    if (!h) return 0;
    Word removed = 0;
    QwTreeItem check;
    if (children) {
        removed = tree_descendants(w, h);
        while (QwTreeItem c = tree_next(w, TVGN_CHILD, h)) qw_send(w, TVM_DELETEITEM, 0, (int64_t)c);
        check = h;
    } else {
        check = tree_next(w, TVGN_PARENT, h);
        QwTreeItem t = h;
        for (int32_t k = 0; k < count && t; k++) {
            QwTreeItem next = tree_next(w, TVGN_NEXT, t);
            removed += 1 + tree_descendants(w, t);
            qw_send(w, TVM_DELETEITEM, 0, (int64_t)t);
            t = next;
        }
    }
    tree_drop_table(w);
    if (!removed) return 0;
    if (check && !tree_next(w, TVGN_CHILD, check)) tree_set_children(w, check, 0);
    tree_props_delete(index, (Word)position + (children ? 1 : 0), removed);
    return (int32_t)removed;
}

// ---- Label edits and display information ----

int tree_set_item_text(Word index, int32_t position, Word text) {
    if (ws_is_block(text) && textproc_set_item_text(index, position, text)) {
        if (QwTreeItem h = tree_item_handle(index, position)) {
            // The item keeps asking for its text, which is now the edited one.
            QwTvItem rec{};
            rec.mask = TVIF_HANDLE | TVIF_TEXT;
            rec.item = h;
            rec.text = LPSTR_TEXTCALLBACKW;
            rec.text_max = TREE_TEXT_MAX;
            qw_send(tree_window(index), TVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
        }
    }
    gui_page_changed(index);
    return 1;
}

int treeview_on_notify(Word index, QwNmhdr *hdr, int64_t *answer) {
    if (hdr->code != TVN_GETDISPINFOW) return 0;
    QwTvItem &item = reinterpret_cast<QwNmTvDispInfo *>(hdr)->item;
    if (item.mask & TVIF_TEXT && item.text && item.text_max > 0) {
        // The position is asked of the table, so that it is current after any insertion.
        int64_t p = tree_item_param(index, item.item);
        item.text[0] = 0;
        if (p >= 0) text_item_wide(gui_held_value(index, GS_ITEMS), (Word)p, item.text, item.text_max);
    }
    *answer = 0;
    return 1;
}
