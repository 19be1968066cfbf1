// The workspace explorer's "MetaData" node kind (see metaview.h).
#include "gui/dialogs/metaview.h"

#include <cwctype>
#include <string>

#include "controls/pictures/resources.h"
#include "err.h"
#include "host/window/cursor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

int (*meta_bridge_choose)() = nullptr;
int (*meta_bridge_load)(const char16_t *name) = nullptr;

namespace {

const int META_NODE_SLOTS = 4, META_CLASS_SLOTS = 7;
const int META_IMAGE = 8;
const int META_ERR_BUSY_RECORD = 750;

// The item records, one per code; a record's second word is 0 while it is free.
struct MetaItem {
    int64_t code;
    int64_t used;
};
MetaItem meta_items[META_LAST - META_ROOT + 1];

MetaItem *meta_record(int code) {
    MetaItem *m = &meta_items[code - META_ROOT];
    m->code = code;
    return m;
}

// ---- Nodes ----

Word &meta_slot(Word node, int slot) { return ws_ptr(node)[5 + slot]; }
int meta_slots(Word node) { return (int)ws_ptr(node)[4]; }
Word meta_next(Word node) { return ws_ptr(node)[3]; }
Word meta_list(Word node, int slot) { return node && slot < meta_slots(node) ? meta_slot(node, slot) : 0; }

std::u32string meta_chars(Word array) {
    if (!ws_is_block(array)) return U"";
    Word *a = ws_ptr(array);
    std::u32string s((size_t)ws_array_count(a), U'\0');
    s.resize((size_t)pk_chars_to_str32(a, s.data(), (int64_t)s.size()));
    return s;
}
std::u16string meta_text(const std::u32string &s) {
    std::u16string t;
    for (char32_t c : s) {
        if (c >= 0x10000) {
            t.push_back((char16_t)(0xD800 + ((c - 0x10000) >> 10)));
            t.push_back((char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            t.push_back((char16_t)c);
        }
    }
    return t;
}
std::u16string meta_name(Word node) { return meta_text(meta_chars(meta_slot(node, META_S_NAME))); }

Word meta_find_in(Word first, const std::u16string &name) {
    for (Word n = first; n; n = meta_next(n))
        if (meta_name(n) == name) return n;
    return 0;
}

// ---- Tree items ----

std::u16string meta_item_text(QwHwnd tree, QwTreeItem item) {
    char16_t buffer[512] = {};
    QwTvItem t{};
    t.mask = TVIF_TEXT | TVIF_HANDLE;
    t.item = item;
    t.text = buffer;
    t.text_max = 512;
    qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&t);
    return buffer;
}
MetaItem *meta_item_record(QwHwnd tree, QwTreeItem item) {
    QwTvItem t{};
    t.mask = TVIF_PARAM | TVIF_HANDLE;
    t.item = item;
    if (!item || !qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&t)) return nullptr;
    return (MetaItem *)(intptr_t)t.param;
}
QwTreeItem meta_child(QwHwnd tree, QwTreeItem item) { return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)item); }
QwTreeItem meta_sibling(QwHwnd tree, QwTreeItem item) { return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)item); }
QwTreeItem meta_parent(QwHwnd tree, QwTreeItem item) { return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_PARENT, (int64_t)item); }

void meta_set_item(QwHwnd tree, QwTreeItem item, int code, bool children) {
    QwTvItem t{};
    t.mask = TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    t.item = item;
    t.param = (int64_t)(intptr_t)meta_record(code);
    t.children = children ? 1 : 0;
    t.image = t.selected_image = META_IMAGE;
    qw_send(tree, TVM_SETITEMW, 0, (int64_t)(intptr_t)&t);
}
QwTreeItem meta_insert(QwHwnd tree, QwTreeItem parent, QwTreeItem after, const std::u16string &text, int code,
                       bool children) {
    QwTvInsert ins{};
    ins.parent = parent;
    ins.after = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    std::u16string copy = text;
    ins.item.text = copy.data();
    ins.item.param = (int64_t)(intptr_t)meta_record(code);
    ins.item.children = children ? 1 : 0;
    ins.item.image = ins.item.selected_image = META_IMAGE;
    return (QwTreeItem)qw_send(tree, TVM_INSERTITEMW, 0, (int64_t)(intptr_t)&ins);
}
// The child of item with exactly that text, updated to the code; else a new last child.
QwTreeItem meta_set_child(QwHwnd tree, QwTreeItem item, const std::u16string &text, int code, bool children) {
    for (QwTreeItem c = meta_child(tree, item); c; c = meta_sibling(tree, c))
        if (meta_item_text(tree, c) == text) {
            meta_set_item(tree, c, code, children);
            return c;
        }
    return meta_insert(tree, item, TVI_LAST, text, code, children);
}
std::u16string meta_fold(std::u16string s) {
    for (char16_t &c : s) c = (char16_t)towlower(c);
    return s;
}

// ---- Resolving an item to its node ----

Word meta_class_anywhere(const std::u16string &name) {
    for (Word f = meta_loaded_files(); f; f = meta_next(f))
        for (Word m = meta_list(f, META_S_FIRST); m; m = meta_next(m))
            for (Word ns = meta_list(m, META_S_FIRST); ns; ns = meta_next(ns))
                if (Word c = meta_find_in(meta_list(ns, META_S_FIRST), name)) return c;
    return 0;
}

int meta_busy = 0;

int meta_load_through_bridge(QwHwnd tree, const std::u16string &name) {
    if (!meta_bridge_load) return 0;
    if (meta_busy++ != -1) qw_set_cursor(qw_load_cursor(IDC_WAIT));
    qw_enable_window(tree, false);
    int loaded = meta_bridge_load(name.c_str());
    qw_enable_window(tree, true);
    if (meta_busy > 0) meta_busy--;
    qw_set_cursor(qw_load_cursor(meta_busy ? IDC_WAIT : IDC_ARROW));
    return loaded;
}

// The node an item stands for (a file, module, namespace, class or enumeration), 0 when it is
// not in the list.
Word meta_resolve(QwHwnd tree, QwTreeItem item) {
    std::u16string file, module, space, cls;
    int cls_code = 0, first = 0;
    for (QwTreeItem i = item; i; i = meta_parent(tree, i)) {
        MetaItem *r = meta_item_record(tree, i);
        int code = r ? (int)r->code : 0;
        if (code == META_FILE && file.empty()) file = meta_item_text(tree, i);
        else if (code == META_MODULE && module.empty()) module = meta_item_text(tree, i);
        else if (code == META_NAMESPACE && space.empty()) space = meta_item_text(tree, i);
        else if ((code == META_CLASS || code == META_ENUM) && !cls_code) cls = meta_item_text(tree, i), cls_code = code;
        else continue;
        if (!first) first = code;
    }
    Word f = meta_find_file(file.c_str());
    Word m = meta_find_in(meta_list(f, META_S_FIRST), module);
    Word ns = meta_find_in(meta_list(m, META_S_FIRST), space);
    if (first == META_FILE) return f;
    if (first == META_MODULE) return m;
    if (first == META_NAMESPACE) return ns;
    if (!cls_code) return 0;
    Word c = meta_find_in(meta_list(ns, cls_code == META_CLASS ? META_S_FIRST : META_S_SECOND), cls);
    if (!c && cls_code == META_CLASS) {
        c = meta_class_anywhere(cls);
        if (!c && meta_load_through_bridge(tree, cls)) c = meta_class_anywhere(cls);
    }
    return c;
}

// One child item per node of a list.
void meta_fill_list(QwHwnd tree, QwTreeItem item, Word first, int code, bool children) {
    for (Word n = first; n; n = meta_next(n)) meta_set_child(tree, item, meta_name(n), code, children);
}
void meta_heading(QwHwnd tree, QwTreeItem item, Word first, const char16_t *text, int code) {
    if (first) meta_set_child(tree, item, text, code, true);
}

struct MetaHeadingRow {
    int code;
    const char16_t *text;
    int slot;
    int item_code;
};
const MetaHeadingRow MetaHeadingTable[] = {
    {META_CONSTRUCTORS, u"Constructors", META_S_CONSTRUCTORS, META_CONSTRUCTOR},
    {META_METHODS, u"Methods", META_S_FIRST, META_METHOD},
    {META_FIELDS, u"Fields", META_S_SECOND, META_FIELD},
    {META_PROPERTIES, u"Properties", META_S_PROPERTIES, META_PROPERTY},
    {META_EVENTS, u"Events", META_S_EVENTS, META_EVENT},
};

}  // namespace

// ---- The list ----

Word meta_loaded_files() { return root_slot(RT_META_FILES); }

Word meta_add_child(Word parent, Word name, int slot, bool is_class) {
    LocalRoot p, n;
    roots_link(&p, ws_counted(parent));
    roots_link(&n, ws_is_block(name) && ws_array_count(ws_ptr(name)) ? ws_counted(name)
                                                                      : ws_word(pk_vector_from_wstr(u"[Unnamed]")));
    std::u16string text = meta_text(meta_chars(n.value));
    Word first = p.value ? meta_list(p.value, slot) : root_slot(RT_META_FILES);
    Word found = meta_find_in(first, text);
    if (!found) {
        int slots = is_class ? META_CLASS_SLOTS : META_NODE_SLOTS;
        Word *node = frame_new(META_SUBTYPE, slots, slots);
        Word &head = p.value ? meta_slot(p.value, slot) : root_slot(RT_META_FILES);
        node[3] = head;
        node[5 + META_S_NAME] = n.value;
        n.value = 0;
        head = ws_word(node);
        found = head;
    }
    roots_unlink(&n);
    slot_release(&n.value);
    roots_unlink(&p);
    slot_release(&p.value);
    return found;
}

void meta_set_base(Word cls, Word name) {
    if (meta_slots(cls) <= META_S_BASE) return;
    Word held = ws_counted(name);
    slot_release(&meta_slot(cls, META_S_BASE));
    meta_slot(cls, META_S_BASE) = held;
}

Word meta_find_file(const char16_t *name) { return meta_find_in(meta_loaded_files(), name); }

bool meta_remove_file(Word file) {
    for (Word *link = &root_slot(RT_META_FILES); *link; link = &ws_ptr(*link)[3]) {
        if (*link != file) continue;
        Word held = *link;
        *link = ws_ptr(held)[3];
        ws_ptr(held)[3] = 0;
        slot_release(&held);
        return true;
    }
    return false;
}

// ---- The node kind ----

int meta_path_separator() { return '/'; }

int meta_item_code(QwHwnd tree, QwTreeItem item) {
    MetaItem *r = meta_item_record(tree, item);
    return r && r->code >= META_ROOT && r->code <= META_LAST ? (int)r->code : 0;
}

int meta_expand(QwHwnd tree, QwTreeItem item, int code) {
    if (code != META_LOADED) return 0;
    meta_set_item(tree, item, META_LOADED, meta_loaded_files() != 0);
    for (Word f = meta_loaded_files(); f; f = meta_next(f)) {
        std::u16string name = meta_name(f);
        QwTreeItem same = 0, folded = 0;
        for (QwTreeItem c = meta_child(tree, item); c && !same; c = meta_sibling(tree, c)) {
            std::u16string t = meta_item_text(tree, c);
            if (t == name) same = c;
            else if (!folded && meta_fold(t) == meta_fold(name)) folded = c;
        }
        if (same) continue;
        if (folded) {
            MetaItem *r = meta_item_record(tree, folded);
            if (r && r->used) sys_error(META_ERR_BUSY_RECORD);
            meta_set_item(tree, folded, META_FILE, meta_list(f, META_S_FIRST) != 0);
        } else {
            meta_insert(tree, item, TVI_LAST, name, META_FILE, meta_list(f, META_S_FIRST) != 0);
        }
    }
    // Children no longer loaded go.
    for (QwTreeItem c = meta_child(tree, item); c;) {
        QwTreeItem next = meta_sibling(tree, c);
        if (!meta_find_file(meta_item_text(tree, c).c_str())) qw_send(tree, TVM_DELETEITEM, 0, (int64_t)c);
        c = next;
    }
    return 0;
}

QwTreeItem meta_add_root(QwHwnd tree) {
    QwTreeItem last = 0;
    for (QwTreeItem c = meta_child(tree, TVI_ROOT); c; c = meta_sibling(tree, c)) {
        if (meta_item_code(tree, c) == META_ROOT) {
            meta_set_item(tree, c, META_ROOT, true);
            return c;
        }
        last = c;
    }
    return meta_insert(tree, TVI_ROOT, last ? last : TVI_LAST, u"MetaData", META_ROOT, true);
}

void meta_fill(QwHwnd tree, QwTreeItem item) {
    int code = meta_item_code(tree, item);
    switch (code) {
    case META_ROOT: meta_set_child(tree, item, u"Loaded Metadata", META_LOADED, true); return;
    case META_LOADED: meta_expand(tree, item, code); return;
    default: break;
    }
    Word node = 0;
    QwTreeItem owner = item;
    if (code == META_MODULES || code == META_NAMESPACES || code == META_CLASSES || code == META_ENUMS ||
        code == META_BASE || code == META_MEMBERS || (code >= META_METHODS && code <= META_EVENTS && code % 2))
        owner = meta_parent(tree, item);
    node = meta_resolve(tree, owner);
    if (!node) return;
    switch (code) {
    case META_FILE: meta_heading(tree, item, meta_list(node, META_S_FIRST), u"Modules", META_MODULES); return;
    case META_MODULES: meta_fill_list(tree, item, meta_list(node, META_S_FIRST), META_MODULE, true); return;
    case META_MODULE: meta_heading(tree, item, meta_list(node, META_S_FIRST), u"Namespaces", META_NAMESPACES); return;
    case META_NAMESPACES: meta_fill_list(tree, item, meta_list(node, META_S_FIRST), META_NAMESPACE, true); return;
    case META_NAMESPACE:
        meta_heading(tree, item, meta_list(node, META_S_FIRST), u"Classes", META_CLASSES);
        meta_heading(tree, item, meta_list(node, META_S_SECOND), u"Enums", META_ENUMS);
        return;
    case META_CLASSES: meta_fill_list(tree, item, meta_list(node, META_S_FIRST), META_CLASS, true); return;
    case META_ENUMS: meta_fill_list(tree, item, meta_list(node, META_S_SECOND), META_ENUM, true); return;
    case META_CLASS:
        for (const MetaHeadingRow &h : MetaHeadingTable) meta_heading(tree, item, meta_list(node, h.slot), h.text, h.code);
        if (meta_list(node, META_S_BASE)) meta_set_child(tree, item, u"Base Class", META_BASE, true);
        return;
    case META_ENUM: meta_heading(tree, item, meta_list(node, META_S_SECOND), u"Members", META_MEMBERS); return;
    case META_MEMBERS: meta_fill_list(tree, item, meta_list(node, META_S_SECOND), META_MEMBER, false); return;
    case META_BASE:
        if (Word base = meta_list(node, META_S_BASE))
            meta_set_child(tree, item, meta_text(meta_chars(base)), META_CLASS, true);
        return;
    default: break;
    }
    for (const MetaHeadingRow &h : MetaHeadingTable)
        if (h.code == code) meta_fill_list(tree, item, meta_list(node, h.slot), h.item_code, false);
}

void meta_context_menu(QwHwnd tree, QwTreeItem item, int32_t x, int32_t y) {
    // The menu lies in the resource library; without it nothing is shown.
    int64_t command = popup_menu_choose(tree, u"MetaViewPopup", x, y);
    if (command > 0) meta_command(tree, item, (int)command);
}

void meta_command(QwHwnd tree, QwTreeItem item, int command) {
    int code = meta_item_code(tree, item);
    if (command == META_COMMAND_CHOOSE && code == META_ROOT) {
        if (meta_bridge_choose) meta_bridge_choose();
    } else if (command == META_COMMAND_REMOVE && code == META_FILE) {
        meta_remove_file(meta_find_file(meta_item_text(tree, item).c_str()));
    }
    meta_refresh(tree);
}

void meta_run_record(const MetaRunRecord *record) {
    if (record && record->routine) record->routine(0, 0);
}

void meta_refresh(QwHwnd tree) {
    for (QwTreeItem c = meta_child(tree, TVI_ROOT); c; c = meta_sibling(tree, c)) {
        if (meta_item_code(tree, c) != META_ROOT) continue;
        meta_fill(tree, c);
        for (QwTreeItem k = meta_child(tree, c); k; k = meta_sibling(tree, k))
            if (meta_item_code(tree, k) == META_LOADED) meta_expand(tree, k, META_LOADED);
    }
}

const ExplorerNodeKind MetaNodeKind = {META_ROOT,  META_LAST,         meta_path_separator, meta_expand, meta_add_root,
                                       meta_fill,  meta_context_menu, meta_run_record,     meta_refresh};

// ---- In the workspace explorer ----

namespace {

char16_t meta_tree_separator(QwHwnd, QwTreeItem) { return (char16_t)meta_path_separator(); }
int meta_tree_refresh(QwHwnd tree, QwTreeItem, uint32_t code, TreeProvider *) {
    if (code == META_ROOT) meta_refresh(tree);
    return 0;  // on to the kind's next item
}
void meta_tree_install(QwHwnd tree, const char16_t *, ExplorerView *) { meta_add_root(tree); }
int meta_tree_expand(QwHwnd tree, QwTreeItem item) {
    meta_fill(tree, item);
    return 1;
}

}  // namespace

const TreeProvider MetaExplorerHandler = {
    META_ROOT, META_LAST, meta_tree_separator, meta_tree_refresh, meta_tree_install, meta_tree_expand, nullptr,
    nullptr,   meta_context_menu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
