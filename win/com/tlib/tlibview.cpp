// The type-library browser of the workspace explorer (see tlibview.h).
//
// Plan: the tree's items carry only their kind (no payload). Which library an item shows is found
// again from its texts: the nearest "loaded library" ancestor's text names the library, an
// interface's or coclass's text names its node; so nothing here holds a record across messages.
#include "com/tlib/tlibview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "com/tlib/tlib.h"
#include "config.h"
#include "controls/pictures/resources.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/popupmenu.h"
#include "ide/explorer/explframe.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/treehelpers.h"
#include "ide/explorer/wsprovider.h"
#include "ide/idefonts.h"
#include "ide/themedfields.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/winhelp.h"
#include "com/ocx/ocxclass.h"

namespace {
void tlv_show_help_file(const char16_t *file, uint32_t context) { help_show_file(file, context); }
}  // namespace
void (*tlv_help_viewer)(const char16_t *file, uint32_t context) = tlv_show_help_file;

namespace {

const uint32_t TLV_EX_CLIENTEDGE = 0x200, TLV_LVS_EX_INFOTIP = 0x400;
const int TLV_TEXT_MAX = 256;
const int TLV_LIST_TEXT_PROP = 99;  // a text the explorer keeps for the list
const char16_t TLV_ROOT_TEXT[] = u"TypeLibs";

std::u16string tlv_class;

QwTreeItem tv_next(QwHwnd tree, uint32_t how, QwTreeItem item) {
    return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, how, (int64_t)item);
}
uint32_t kind_of(QwHwnd tree, QwTreeItem item) { return treeview_item_type(tree, item); }
std::u16string text_of(QwHwnd tree, QwTreeItem item) { return treeview_item_text(tree, item); }
QwTreeItem parent_of(QwHwnd tree, QwTreeItem item) { return tv_next(tree, TVGN_PARENT, item); }

// Sets the child of parent with the text (added, or the one of that text updated).
QwTreeItem put(QwHwnd tree, QwTreeItem parent, const std::u16string &label, uint32_t kind, bool children,
               QwTreeItem after = TVI_SORT, bool bold = false) {
    std::u16string text = label.substr(0, TLV_TEXT_MAX - 1);
    QwTvInsert ins{};
    ins.parent = parent;
    ins.after = after;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
    ins.item.text = text.data();
    ins.item.image = ins.item.selected_image = TLV_IMAGE;
    ins.item.children = children ? 1 : 0;
    ins.item.state = bold ? TVIS_BOLD : 0;
    ins.item.state_mask = TVIS_BOLD;
    return treeview_set_child(tree, &ins, kind, nullptr, 0);
}

void set_children(QwHwnd tree, QwTreeItem item, bool on) {
    QwTvItem it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.item = item;
    it.children = on ? 1 : 0;
    qw_send(tree, TVM_SETITEMW, 0, (int64_t)(intptr_t)&it);
}

// ---- Names of records ----

std::u16string name_of(Word record) {
    char16_t text[1024];
    size_t n = ws_is_block(record) ? tlib_name16(tlib_slot(record, 0), text, 1024) : 0;
    return std::u16string(text, n);
}
// A character array as UTF-16, whatever its width.
std::u16string text16(Word value) {
    if (!ws_is_block(value)) return u"";
    Word *a = ws_ptr(value);
    if (!ws_is_char_type(ws_elem_type(a))) return u"";
    std::u16string out((size_t)utf16_bound(a) + 1, u'\0');
    out.resize((size_t)utf16_from_array(out.data(), (Word)out.size(), a, 1));
    return out;
}
// The names of a member: its own, then its parameters'.
std::vector<std::u16string> member_names(Word table, Word i) {
    std::vector<std::u16string> names;
    std::u16string all = text16(tlib_member_slot(table, i, MS_NAMES));
    size_t at = 0;
    for (size_t nul; (nul = all.find(u'\0', at)) != std::u16string::npos; at = nul + 1) names.push_back(all.substr(at, nul - at));
    if (at < all.size()) names.push_back(all.substr(at));
    if (names.empty()) names.push_back(u"");
    return names;
}
std::u16string hex8(uint32_t v) {
    char t[16];
    snprintf(t, sizeof t, "0x%08x", v);
    return std::u16string(t, t + strlen(t));
}
std::u16string decimal(int64_t v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}
std::u16string version_of(Word lib) {
    return decimal(tlib_lib_raw(lib)->major) + u"." + decimal(tlib_lib_raw(lib)->minor);
}

// ---- Records of items ----

Word library_of(QwHwnd tree, QwTreeItem item) {
    QwTreeItem at = treeview_ancestor_of_type(tree, item, TLV_LIBRARY);
    return at ? tlib_find_by_name(text_of(tree, at).c_str()) : 0;
}
int list_of_kind(uint32_t kind) {
    switch (kind) {
    case TLV_COCLASS: return TL_COCLASSES;
    case TLV_EVENT_INTERFACE: return TL_EVENTS;
    default: return TL_INTERFACES;
    }
}
// The node a coclass, interface or event-interface item names: in its library, else (an
// interface a coclass implements from another library) through the coclass's links.
Word node_named(QwHwnd tree, QwTreeItem item, uint32_t kind, const std::u16string &name) {
    Word lib = library_of(tree, item);
    if (!lib) return 0;
    if (Word n = tlib_find_node(tlib_slot(lib, list_of_kind(kind)), name.c_str())) return n;
    if (kind == TLV_COCLASS) return 0;
    QwTreeItem cc = treeview_ancestor_of_type(tree, item, TLV_COCLASS);
    Word coclass = cc ? tlib_find_node(tlib_slot(lib, TL_COCLASSES), text_of(tree, cc).c_str()) : 0;
    if (!coclass) return 0;
    for (int slot : {CC_INTERFACES, CC_EVENTS})
        for (Word link = tlib_slot(coclass, slot); link; link = tlib_next(link))
            if (name_of(tlib_slot(link, 0)) == name) return tlib_slot(link, 0);
    return 0;
}
Word node_of(QwHwnd tree, QwTreeItem item) {
    return item ? node_named(tree, item, kind_of(tree, item), text_of(tree, item)) : 0;
}

// The GUI object of the workspace name of the outermost object item, when it is an OLE object.
Word object_of(QwHwnd tree, QwTreeItem item) {
    QwTreeItem at = treeview_topmost_of_type(tree, item, TLV_OBJECT);
    if (!at) return 0;
    Word *symbol = wstree_item_symbol(tree, at);
    if (!symbol || sym_class(symbol) != NC_NAMESPACE) return 0;
    Word *space = ns_space_of(symbol[SYM_VALUE]);
    Word index = space ? gui_space_object(space) : 0;
    uint8_t *r = index ? gui_object_find_checked(index) : nullptr;
    return r && (r[GREC_CLASS] == GC_OLECLIENT || r[GREC_CLASS] == GC_OCXCONTROL) ? index : 0;
}

// The interface whose members an item lists or names.
Word interface_of(QwHwnd tree, QwTreeItem item) {
    switch (kind_of(tree, item)) {
    case TLV_OBJECT_METHOD: case TLV_OBJECT_METHODS: case TLV_OBJECT_PROPERTIES: {
        Word index = object_of(tree, item);
        return index ? tlib_object_names_interface(index) : 0;
    }
    case TLV_INTERFACE: case TLV_EVENT_INTERFACE: return node_of(tree, item);
    case TLV_EVENTS: case TLV_METHODS: case TLV_PROPERTIES: return node_of(tree, parent_of(tree, item));
    case TLV_EVENT: return node_of(tree, treeview_ancestor_of_type(tree, item, TLV_EVENT_INTERFACE));
    case TLV_METHOD: return node_of(tree, parent_of(tree, parent_of(tree, item)));
    case TLV_PROPERTY: {
        QwTreeItem up = parent_of(tree, item);
        return kind_of(tree, up) == TLV_OBJECT_PROPERTIES ? interface_of(tree, up) : node_of(tree, parent_of(tree, up));
    }
    default: return 0;
    }
}

bool has_members(Word iface, std::initializer_list<int> tables) {
    for (int t : tables)
        if (tlib_members(tlib_slot(iface, t))) return true;
    return false;
}

// ---- The registry's items ----

// A registered library's item text, and the parts cut from it again.
std::u16string registered_text(const std::u16string &description, const char16_t *version, int32_t locale) {
    return description + u". (Version:" + version + u",Locale:" + decimal(locale) + u")";
}
struct RegisteredItem {
    std::u16string description, version, locale;
    int32_t position = 1;  // among the identical texts just before it, itself counted
};
bool registered_parts(QwHwnd tree, QwTreeItem item, RegisteredItem *r) {
    std::u16string t = text_of(tree, item);
    size_t colon = t.rfind(u':');
    if (colon == std::u16string::npos) return false;
    size_t end = t.find(u')', colon);
    r->locale = t.substr(colon + 1, end == std::u16string::npos ? std::u16string::npos : end - colon - 1);
    size_t vcolon = t.rfind(u':', colon - 1), comma = t.rfind(u',', colon);
    if (vcolon == std::u16string::npos || comma == std::u16string::npos || comma < vcolon) return false;
    r->version = t.substr(vcolon + 1, comma - vcolon - 1);
    size_t dot = t.rfind(u'.', vcolon);
    if (dot == std::u16string::npos) return false;
    r->description = t.substr(0, dot);
    for (QwTreeItem prev = tv_next(tree, TVGN_PREVIOUS, item); prev && text_of(tree, prev) == t;
         prev = tv_next(tree, TVGN_PREVIOUS, prev))
        r->position++;
    return true;
}
// The LIBID of a registered library's item (the registry walked with the wait cursor).
bool registered_libid(QwHwnd tree, QwTreeItem item, RegisteredItem *r, ComGuid *libid) {
    if (!registered_parts(tree, item, r)) return false;
    TlibFindLibid f;
    f.description = r->description;
    f.version = r->version;
    f.locale = tlib_reg_number(r->locale.c_str());
    f.count = r->position;
    RegistryKey *key = nullptr;
    explorer_wait_cursor_raise();
    if (tlib_reg_open(&key) == 0) tlib_reg_enumerate(tlib_reg_find_libid, &f, &key);
    explorer_wait_cursor_lower();
    *libid = f.libid;
    return f.found;
}

struct RegisteredAdd {
    QwHwnd tree;
    QwTreeItem parent;
};
int add_registered(RegistryKey *, RegistryKey *, RegistryKey *vk, const char16_t *, const char16_t *version,
                   int32_t locale, void *data) {
    RegisteredAdd *a = static_cast<RegisteredAdd *>(data);
    put(a->tree, a->parent, registered_text(tlib_reg_description(vk), version, locale), TLV_REGISTERED_LIBRARY, false);
    return 1;
}

// ---- Expanding ----

void add_nodes(QwHwnd tree, QwTreeItem item, Word first, uint32_t kind, bool children) {
    for (Word n = first; n; n = tlib_next(n)) put(tree, item, name_of(n), kind, children);
}
void add_links(QwHwnd tree, QwTreeItem item, Word first, uint32_t kind) {
    for (Word link = first; link; link = tlib_next(link)) put(tree, item, name_of(tlib_slot(link, 0)), kind, true);
}
void add_members(QwHwnd tree, QwTreeItem item, Word table, uint32_t kind, bool bold_default) {
    for (Word i = 0, m = tlib_members(table); i < m; i++) {
        bool bold = bold_default && tlib_member_info(table, i)->dispid == 0;
        put(tree, item, member_names(table, i)[0], kind, false, TVI_SORT, bold);
    }
}
// Each property name once: properties, gets, puts and putrefs in that order.
void add_properties(QwHwnd tree, QwTreeItem item, Word iface) {
    for (int t : {IF_PROPERTIES, IF_GETS, IF_PUTS, IF_PUTREFS}) {
        Word table = tlib_slot(iface, t);
        for (Word i = 0, m = tlib_members(table); i < m; i++) {
            std::u16string name = member_names(table, i)[0];
            if (treeview_find_exact(tree, item, name.c_str())) continue;
            put(tree, item, name, TLV_PROPERTY, false, TVI_SORT, tlib_member_info(table, i)->dispid == 0);
        }
    }
}

}  // namespace

// ---- The handler ----

const TreeProvider TlibExplorerHandler = {
    TLV_OBJECT, TLV_LAST, tlv_path_separator, tlv_refresh_item, tlv_install, tlv_expand, nullptr, nullptr,
    tlv_context_menu, nullptr, nullptr, tlv_select, tlv_close, tlv_command, tlv_remove, tlv_init_menu,
};

char16_t tlv_path_separator(QwHwnd tree, QwTreeItem item) { return kind_of(tree, item) == TLV_OBJECT ? u'.' : u'/'; }

void tlv_install(QwHwnd tree, const char16_t *, ExplorerView *) { put(tree, TVI_ROOT, TLV_ROOT_TEXT, TLV_ROOT, true, TVI_LAST); }

bool tlv_installed(QwHwnd tree) {
    QwTreeItem root = treeview_find_exact(tree, TVI_ROOT, TLV_ROOT_TEXT);
    return root && kind_of(tree, root) == TLV_ROOT;
}

int tlv_expand(QwHwnd tree, QwTreeItem item) {
    uint32_t kind = kind_of(tree, item);
    switch (kind) {
    case TLV_OBJECT:
        if (object_of(tree, item)) {
            put(tree, item, u"[Methods]", TLV_OBJECT_METHODS, true);
            put(tree, item, u"[Properties]", TLV_OBJECT_PROPERTIES, true);
        }
        break;
    case TLV_ROOT:
        put(tree, item, u"Loaded Libraries", TLV_LOADED, tlib_library_list() != 0);
        put(tree, item, u"Registered Libraries", TLV_REGISTERED, true);
        break;
    case TLV_REGISTERED: {
        RegisteredAdd a{tree, item};
        RegistryKey *key = nullptr;
        explorer_wait_cursor_raise();
        if (tlib_reg_open(&key) == 0) tlib_reg_enumerate(add_registered, &a, &key);
        explorer_wait_cursor_lower();
        break;
    }
    case TLV_LOADED:
        for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib))
            if (!com_guid_equal(tlib_lib_raw(lib)->libid, LIBID_GENERATED_TYPES)) put(tree, item, name_of(lib), TLV_LIBRARY, true);
        break;
    case TLV_LIBRARY: {
        Word lib = tlib_find_by_name(text_of(tree, item).c_str());
        if (!lib) break;
        if (tlib_slot(lib, TL_COCLASSES)) put(tree, item, u"Object CoClasses", TLV_COCLASSES, true, TVI_LAST);
        if (tlib_slot(lib, TL_INTERFACES)) put(tree, item, u"Objects", TLV_INTERFACES, true, TVI_LAST);
        if (tlib_slot(lib, TL_ENUMS)) put(tree, item, u"Enums", TLV_ENUMS, true, TVI_LAST);
        if (tlib_slot(lib, TL_EVENTS)) put(tree, item, u"Event Sets", TLV_EVENT_SETS, true, TVI_LAST);
        break;
    }
    case TLV_ENUMS: case TLV_COCLASSES: case TLV_INTERFACES: case TLV_EVENT_SETS: {
        Word lib = library_of(tree, item);
        if (!lib) break;
        if (kind == TLV_ENUMS) add_nodes(tree, item, tlib_slot(lib, TL_ENUMS), TLV_ENUM, false);
        if (kind == TLV_COCLASSES) add_nodes(tree, item, tlib_slot(lib, TL_COCLASSES), TLV_COCLASS, true);
        if (kind == TLV_INTERFACES) add_nodes(tree, item, tlib_slot(lib, TL_INTERFACES), TLV_INTERFACE, true);
        if (kind == TLV_EVENT_SETS) add_nodes(tree, item, tlib_slot(lib, TL_EVENTS), TLV_EVENT_INTERFACE, true);
        break;
    }
    case TLV_COCLASS: {
        Word cc = node_of(tree, item);
        if (cc && tlib_slot(cc, CC_INTERFACES)) put(tree, item, u"Interfaces", TLV_COCLASS_INTERFACES, true);
        if (cc && tlib_slot(cc, CC_EVENTS)) put(tree, item, u"Event Sets", TLV_COCLASS_EVENT_SETS, true);
        break;
    }
    case TLV_COCLASS_INTERFACES: case TLV_COCLASS_EVENT_SETS: {
        Word cc = node_of(tree, parent_of(tree, item));
        if (!cc) break;
        if (kind == TLV_COCLASS_INTERFACES) add_links(tree, item, tlib_slot(cc, CC_INTERFACES), TLV_INTERFACE);
        else add_links(tree, item, tlib_slot(cc, CC_EVENTS), TLV_EVENT_INTERFACE);
        break;
    }
    case TLV_INTERFACE: {
        Word iface = node_of(tree, item);
        if (!iface) break;
        if (has_members(iface, {IF_METHODS})) put(tree, item, u"Methods", TLV_METHODS, true);
        if (has_members(iface, {IF_PROPERTIES, IF_GETS, IF_PUTS})) put(tree, item, u"Properties", TLV_PROPERTIES, true);
        break;
    }
    case TLV_EVENT_INTERFACE: {
        Word iface = node_of(tree, item);
        if (iface && has_members(iface, {IF_METHODS})) put(tree, item, u"Events", TLV_EVENTS, true);
        break;
    }
    case TLV_EVENTS: case TLV_METHODS: case TLV_OBJECT_METHODS: {
        Word iface = interface_of(tree, item);
        uint32_t child = kind == TLV_EVENTS ? TLV_EVENT : kind == TLV_METHODS ? TLV_METHOD : TLV_OBJECT_METHOD;
        if (iface) add_members(tree, item, tlib_slot(iface, IF_METHODS), child, kind != TLV_EVENTS);
        break;
    }
    case TLV_PROPERTIES: case TLV_OBJECT_PROPERTIES:
        if (Word iface = interface_of(tree, item)) add_properties(tree, item, iface);
        break;
    default: break;
    }
    return 1;
}

// Answers 0: the refresh walk goes on to the kind's other items.
int tlv_refresh_item(QwHwnd tree, QwTreeItem item, uint32_t kind, TreeProvider *) {
    if (kind != TLV_LOADED) return 0;
    set_children(tree, item, tlib_library_list() != 0);
    for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib)) {
        std::u16string name = name_of(lib);
        if (!treeview_find_exact(tree, item, name.c_str())) put(tree, item, name, TLV_LIBRARY, true);
    }
    for (QwTreeItem child = tv_next(tree, TVGN_CHILD, item); child;) {
        QwTreeItem next = tv_next(tree, TVGN_NEXT, child);
        if (!tlib_find_by_name(text_of(tree, child).c_str())) wstree_delete_item(qw_get_parent(tree), child);
        child = next;
    }
    set_children(tree, item, tlib_library_list() != 0);
    return 0;
}

// ---- Loading and unloading ----

void tlv_context_menu(QwHwnd tree, QwTreeItem item, int32_t x, int32_t y) {
    int64_t command = popup_menu_choose(tree, u"MetaViewPopup", x, y);
    if (command == TLV_CMD_LOAD || command == TLV_CMD_UNLOAD) tlv_load_unload(tree, item, command);
}

void tlv_load_unload(QwHwnd tree, QwTreeItem item, int64_t command) {
    uint32_t kind = kind_of(tree, item);
    if (kind == TLV_REGISTERED_LIBRARY) {
        RegisteredItem r;
        ComGuid libid{};
        if (!registered_libid(tree, item, &r, &libid)) return;
        if (command == TLV_CMD_LOAD)
            tlib_load_prompt((uint64_t)tree, r.description.c_str(), tlib_libid_text(libid).c_str(), r.version.c_str(), r.locale.c_str());
        else
            tlib_unload_prompt((uint64_t)tree, r.description.c_str(), libid, r.version.c_str());
    } else if (kind == TLV_LIBRARY && command == TLV_CMD_UNLOAD) {
        Word lib = tlib_find_by_name(text_of(tree, item).c_str());
        if (!lib) return;
        ComGuid libid = tlib_lib_raw(lib)->libid;
        tlib_unload_prompt((uint64_t)tree, text_of(tree, item).c_str(), libid, version_of(lib).c_str());
    } else {
        return;
    }
    wstree_refresh_type(qw_get_parent(tree), TLV_ROOT);
}

// ---- The list ----

namespace {

std::u16string columns_key(uint32_t kind) { return u"Explorer\\TLIBView" + decimal(kind); }

int column_count(QwHwnd list) {
    int n = 0;
    for (;; n++) {
        QwLvColumn col{};
        col.mask = LVCF_WIDTH;
        if (!qw_send(list, LVM_GETCOLUMNW, (uint64_t)n, (int64_t)(intptr_t)&col)) return n;
    }
}

// A row at the end of the list: its texts by column.
int add_row(QwHwnd list, std::initializer_list<std::u16string> texts) {
    int at = (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
    int c = 0;
    for (const std::u16string &t : texts) {
        std::u16string text = t;
        QwLvItem it{};
        it.mask = LVIF_TEXT;
        it.item = at;
        it.sub_item = c;
        it.text = text.data();
        if (c == 0) at = (int)qw_send(list, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&it);
        else qw_send(list, LVM_SETITEMTEXTW, (uint64_t)at, (int64_t)(intptr_t)&it);
        c++;
    }
    return at + 1;
}

// The value of a constant's row: its first item as an integer (a double truncated), 0 when empty.
int64_t constant_value(Word value) {
    if (!ws_is_block(value) || ws_array_count(ws_ptr(value)) == 0) return 0;
    Word *a = ws_ptr(value);
    int t = ws_elem_type(a);
    if (t == ET_INT64) return reinterpret_cast<int64_t *>(ws_array_data(a))[0];
    if (ws_is_char_type(t) || t == ET_POINTER) return 0;
    return (int64_t)pk_item_as_double(a, 0, 0);
}

void list_methods(QwHwnd list, Word iface) {
    Word table = tlib_slot(iface, IF_METHODS);
    for (Word i = 0, m = tlib_members(table); i < m; i++)
        add_row(list, {member_names(table, i)[0], tlib_type_name(tlib_member_slot(table, i, MS_RESULT), 0)});
}

void list_properties(QwHwnd list, Word iface) {
    static const struct {
        int table;
        const char16_t *type;
    } forms[] = {{IF_PROPERTIES, u"Property"}, {IF_GETS, u"Get"}, {IF_PUTS, u"Put"}, {IF_PUTREFS, u"PutRef"}};
    for (const auto &f : forms) {
        Word table = tlib_slot(iface, f.table);
        for (Word i = 0, m = tlib_members(table); i < m; i++)
            add_row(list, {member_names(table, i)[0], f.type, decimal((int64_t)tlib_entries(tlib_member_slot(table, i, MS_PARAMS))),
                           tlib_type_name(tlib_member_slot(table, i, MS_RESULT), 0)});
    }
}

// The form a lookup found first in the order given, and its slot.
const int MethodForms[][2] = {{LF_METHOD, LK_METHOD}, {2, LK_GET}, {4, LK_PUT}, {8, LK_PUTREF}};
const struct {
    int form, slot;
    const char16_t *title;
} PropertyForms[] = {{LF_PROPERTY, LK_PROPERTY, u"Property:"}, {LF_GET, LK_GET, u"Get:"}, {LF_PUT, LK_PUT, u"Put:"},
                     {LF_PUTREF, LK_PUTREF, u"PutRef:"}};

void list_method_of(QwHwnd list, Word iface, const std::u16string &name, uint32_t kind) {
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int forms = iface ? tlib_lookup_method(iface, name.c_str(), &lk, 0, 0, nullptr) : 0;
    bool listed = false;
    for (const auto &f : MethodForms)
        if ((forms & f[0]) && !listed) {
            tlv_list_member(iface, lk.slot[f[1]].value, (Word)lk.index[f[1]], list, kind);
            listed = true;
        }
    if (!listed) tlv_list_member(0, 0, 0, list, kind);
    tlib_lookup_release(&lk);
}

void list_property_of(QwHwnd list, Word iface, const std::u16string &name, uint32_t kind) {
    static const TlvColumn cols[] = {{nullptr, 150}, {nullptr, 150}, {nullptr, 150}};
    tlv_set_columns(list, cols, 3, kind);
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int forms = iface ? tlib_lookup_property(iface, name.c_str(), &lk, 0, 0, nullptr) : 0;
    int row = 0;
    for (const auto &f : PropertyForms) {
        if (!(forms & f.form)) continue;
        row = add_row(list, {f.title});
        row = tlv_member_rows(iface, lk.slot[f.slot].value, (Word)lk.index[f.slot], row, list);
        row = add_row(list, {u""});
    }
    tlib_lookup_release(&lk);
}

// The registry's entries as rows of the registered libraries' list.
int registered_row(RegistryKey *, RegistryKey *, RegistryKey *vk, const char16_t *libid, const char16_t *version,
                   int32_t locale, void *data) {
    QwHwnd list = *static_cast<QwHwnd *>(data);
    ComGuid g{};
    CLSIDFromString(libid, &g);
    std::u16string v = version;
    size_t dot = v.find(u'.');
    int32_t major = tlib_reg_number(v.c_str()), minor = dot == std::u16string::npos ? 0 : tlib_reg_number(v.c_str() + dot + 1);
    bool loaded = tlib_find_by_libid(g, major, minor) != 0;
    add_row(list, {tlib_reg_description(vk), loaded ? u"Yes" : u"", libid, version, decimal((uint32_t)locale)});
    return 1;
}

void caption(ExplorerView *view, QwHwnd tree, QwTreeItem item) {
    if (view && view->caption) view->caption(view, text_of(tree, item).substr(0, 255).c_str(), u"");
}

}  // namespace

void tlv_set_columns(QwHwnd list, const TlvColumn *columns, int count, uint32_t kind) {
    for (int c = 0; c < count; c++) {
        std::u16string text = columns[c].text ? columns[c].text : u"";
        QwLvColumn col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = 0;
        col.cx = columns[c].width;
        col.text = text.data();
        col.sub_item = c;
        qw_send(list, LVM_INSERTCOLUMNW, (uint64_t)c, (int64_t)(intptr_t)&col);
    }
    objlist_load_columns(list, columns_key(kind).c_str(), count);
}

void tlv_list_constants(Word enum_node, QwHwnd list) {
    static const TlvColumn cols[] = {{u"Name", 200}, {u"Value", 60}, {u"Help", 200}};
    tlv_set_columns(list, cols, 3, TLV_ENUM);
    Word rows = tlib_is(enum_node, TLIB_ENUM) ? tlib_slot(enum_node, EN_CONSTANTS) : 0;
    Word n = ws_is_block(rows) && ws_rank(ws_ptr(rows)) == 2 ? ws_ptr(rows)[3] : 0;
    for (Word r = 0; r < n; r++) {
        Word *cells = ws_array_data(ws_ptr(rows)) + r * 3;
        add_row(list, {text16(cells[0]), decimal(constant_value(cells[2])), text16(cells[1])});
    }
}

void tlv_list_member(Word iface, Word table, Word index, QwHwnd list, uint32_t kind) {
    static const TlvColumn cols[] = {{nullptr, 150}, {nullptr, 150}, {nullptr, 150}};
    tlv_set_columns(list, cols, 3, kind);
    if (ws_is_block(table)) tlv_member_rows(iface, table, index, 0, list);
}

int tlv_member_rows(Word iface, Word table, Word index, int row, QwHwnd list) {
    if (!ws_is_block(table) || index >= tlib_members(table)) return row;
    (void)row;
    const MemberInfo info = *tlib_member_info(table, index);
    std::vector<std::u16string> names = member_names(table, index);
    uint32_t context = 0;
    std::u16string help = tlib_node_typeinfo_doc(iface, info.dispid, &context, nullptr);
    add_row(list, {u"Name", names[0]});
    add_row(list, {u"Help String", help});
    add_row(list, {u"HelpID", hex8(context)});
    add_row(list, {u"DispID", hex8((uint32_t)info.dispid)});
    add_row(list, {u""});
    add_row(list, {u"Result", tlib_type_name(tlib_member_slot(table, index, MS_RESULT), 0)});
    int next = add_row(list, {u""});
    Word params = tlib_member_slot(table, index, MS_PARAMS);
    Word count = tlib_entries(params);
    bool generated = info.flags & MF_GENERATED;
    if (!count && !generated) return next;
    next = add_row(list, {u"Arguments:"});
    if (!count) return add_row(list, {u"Unknown until call time"});
    for (Word p = 0; p < count; p++) {
        uint16_t flags = tlib_entry(params, p)->flags;
        std::u16string attrs;
        auto add = [&](const char16_t *a) { attrs += (attrs.empty() ? u"" : u",") + std::u16string(a); };
        if (p + info.optional >= count && !(flags & PARAMFLAG_FRETVAL)) add(u"[Optional]");
        if (flags & PARAMFLAG_FIN) add(u"[in]");
        if (flags & PARAMFLAG_FOUT) add(u"[out]");
        if (flags & PARAMFLAG_FRETVAL) add(u"[result]");
        next = add_row(list, {(size_t)p + 1 < names.size() ? names[(size_t)p + 1] : u"", tlib_type_name(params, p), attrs});
    }
    return next;
}

void tlv_list_library(QwHwnd list, const ComGuid &libid, const char16_t *version, const char16_t *locale) {
    std::u16string id = tlib_libid_text(libid), help_file;
    uint32_t context = 0;
    ComObject *tl = nullptr;
    if (tlib_load_registered(id.c_str(), version, locale, &tl) == COM_S_OK && tl) {
        BSTR file = nullptr;
        if (com_call<HResult>(tl, TLS_GETDOCUMENTATION, MEMBERID_NIL, (BSTR *)nullptr, (BSTR *)nullptr, &context, &file) == COM_S_OK &&
            file)
            help_file = file;
        SysFreeString(file);
        com_release(tl);
    }
    add_row(list, {u"CLSID", id});
    add_row(list, {u"Version", version});
    add_row(list, {u"FileName", tlib_reg_file(libid, version)});
    add_row(list, {u"HelpDir", tlib_reg_helpdir(libid, version)});
    add_row(list, {u"HelpFile", help_file});
    add_row(list, {u"HelpID", hex8(context)});
}

void tlv_list_node(QwHwnd list, Word library, Word node) {
    if (!ws_is_block(node)) return;
    uint32_t context = 0;
    const char16_t *file = nullptr;
    std::u16string help = tlib_node_doc(library, node, &context, &file);
    std::u16string help_file = file ? file : u"";
    add_row(list, {u"Name", name_of(node)});
    add_row(list, {u"CLSID", tlib_libid_text(*tlib_node_guid(node))});
    add_row(list, {u"HelpString", help});
    add_row(list, {u"HelpFile", help_file});
    add_row(list, {u"HelpID", hex8(context)});
    if (!tlib_is_interface(node)) return;
    add_row(list, {u""});
    static const struct {
        const char16_t *title;
        int table;
    } counts[] = {{u"Properties:", IF_PROPERTIES}, {u"Methods:", IF_METHODS}, {u"Gets:", IF_GETS}, {u"Puts:", IF_PUTS},
                  {u"Refs:", IF_PUTREFS}};
    for (const auto &c : counts) add_row(list, {c.title, decimal((int64_t)tlib_members(tlib_slot(node, c.table)))});
}

void tlv_select(QwHwnd tree, QwTreeItem item, ExplorerView *view) {
    uint32_t kind = kind_of(tree, item);
    QwHwnd list = tlv_container(view ? view->frame : 0, kind);
    if (!list) return;
    qw_send(list, LVM_DELETEALLITEMS, 0, 0);
    while (qw_send(list, LVM_DELETECOLUMN, 0, 0)) {
    }
    qw_send(list, WM_SETREDRAW, 0, 0);
    bool sorted = true;
    std::u16string text = text_of(tree, item);
    switch (kind) {
    case TLV_ROOT: caption(view, tree, item); break;
    case TLV_REGISTERED: {
        static const TlvColumn cols[] = {{u"Name", 200}, {u"Loaded", 50}, {u"CLSID", 260}, {u"Version", 50}, {u"Locale", 50}};
        tlv_set_columns(list, cols, 5, kind);
        RegistryKey *key = nullptr;
        explorer_wait_cursor_raise();
        if (tlib_reg_open(&key) == 0) tlib_reg_enumerate(registered_row, &list, &key);
        explorer_wait_cursor_lower();
        caption(view, tree, item);
        break;
    }
    case TLV_REGISTERED_LIBRARY: {
        static const TlvColumn cols[] = {{u"Attribute", 100}, {u"Value", 450}};
        tlv_set_columns(list, cols, 2, kind);
        RegisteredItem r;
        ComGuid libid{};
        if (registered_libid(tree, item, &r, &libid)) tlv_list_library(list, libid, r.version.c_str(), r.locale.c_str());
        break;
    }
    case TLV_LOADED: {
        static const TlvColumn cols[] = {{u"Name", 200}, {u"Loaded", 50}, {u"CLSID", 260}, {u"Version", 100}};
        tlv_set_columns(list, cols, 4, kind);
        for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib))
            add_row(list, {name_of(lib), u"Yes", tlib_libid_text(tlib_lib_raw(lib)->libid), version_of(lib)});
        caption(view, tree, item);
        break;
    }
    case TLV_LIBRARY: {
        static const TlvColumn cols[] = {{u"Attribute", 100}, {u"Value", 450}};
        tlv_set_columns(list, cols, 2, kind);
        sorted = false;
        if (Word lib = tlib_find_by_name(text.c_str()))
            tlv_list_library(list, tlib_lib_raw(lib)->libid, version_of(lib).c_str(), decimal(tlib_lib_raw(lib)->locale).c_str());
        break;
    }
    case TLV_ENUMS: {
        static const TlvColumn cols[] = {{u"Name", 300}};
        tlv_set_columns(list, cols, 1, kind);
        if (Word lib = library_of(tree, item))
            for (Word n = tlib_slot(lib, TL_ENUMS); n; n = tlib_next(n)) add_row(list, {name_of(n)});
        break;
    }
    case TLV_COCLASSES: case TLV_INTERFACES: case TLV_EVENT_SETS: {
        static const TlvColumn cols[] = {{u"Name", 200}, {u"CLSID", 350}};
        tlv_set_columns(list, cols, 2, kind);
        int slot = kind == TLV_COCLASSES ? TL_COCLASSES : kind == TLV_INTERFACES ? TL_INTERFACES : TL_EVENTS;
        if (Word lib = library_of(tree, item))
            for (Word n = tlib_slot(lib, slot); n; n = tlib_next(n)) add_row(list, {name_of(n), tlib_libid_text(*tlib_node_guid(n))});
        break;
    }
    case TLV_ENUM: {
        sorted = false;
        Word lib = library_of(tree, item);
        tlv_list_constants(lib ? tlib_find_node(tlib_slot(lib, TL_ENUMS), text.c_str()) : 0, list);
        break;
    }
    case TLV_COCLASS: case TLV_INTERFACE: case TLV_EVENT_INTERFACE: {
        static const TlvColumn cols[] = {{nullptr, 100}, {nullptr, 450}};
        tlv_set_columns(list, cols, 2, kind);
        sorted = false;
        tlv_list_node(list, library_of(tree, item), node_of(tree, item));
        break;
    }
    case TLV_OBJECT_METHODS: case TLV_EVENTS: case TLV_METHODS: {
        static const TlvColumn cols[] = {{u"Name", 200}, {u"Result", 350}};
        tlv_set_columns(list, cols, 2, kind);
        if (Word iface = interface_of(tree, item)) list_methods(list, iface);
        break;
    }
    case TLV_OBJECT_PROPERTIES: case TLV_PROPERTIES: {
        static const TlvColumn cols[] = {{u"Name", 150}, {u"Type", 100}, {u"Arg. count", 100}, {u"Result", 250}};
        tlv_set_columns(list, cols, 4, kind);
        if (Word iface = interface_of(tree, item)) list_properties(list, iface);
        break;
    }
    case TLV_OBJECT_METHOD: case TLV_EVENT: case TLV_METHOD:
        sorted = false;
        list_method_of(list, interface_of(tree, item), text, kind);
        break;
    case TLV_PROPERTY:
        sorted = false;
        list_property_of(list, interface_of(tree, item), text, kind);
        break;
    default: sorted = false; break;
    }
    if (sorted) qw_send(list, LVM_SORTITEMSEX, (uint64_t)list, (int64_t)(intptr_t)&objlist_compare_names);
    qw_send(list, WM_SETREDRAW, 1, 0);
    qw_invalidate_rect(list, nullptr, true);
}

// ---- The pane ----

// The container's columns kept under its kind (whatever list it shows by then), and the text the
// explorer kept for its list freed; then it goes. (Its list goes before the container hears of
// its own end, so this is done first.)
static void tlv_container_close(QwHwnd container) {
    if (QwHwnd list = qw_get_dlg_item(container, TLV_LIST_ID)) {
        objlist_save_columns(list, columns_key((uint32_t)qw_get_window_long(container, GWL_USERDATA)).c_str(), column_count(list));
        if (void *text = reinterpret_cast<void *>(wprop_get((uint64_t)list, TLV_LIST_TEXT_PROP))) {
            wprop_remove((uint64_t)list, TLV_LIST_TEXT_PROP);
            free(text);
        }
    }
    qw_destroy_window(container);
}

int tlv_close(QwHwnd, QwTreeItem, QwTreeItem, ExplorerView *view) {
    QwHwnd pane = view ? view->frame : 0;
    if (!pane) return 1;
    if (QwHwnd container = qw_get_dlg_item(pane, TLV_CONTAINER_ID)) tlv_container_close(container);
    if (QwHwnd form = trace_form_of(pane)) {
        qw_send(form, WM_CLOSE, 0, 0);
        if (qw_is_window(form)) return 0;
        if (view->trace_form == form) view->trace_form = 0;
    }
    return 1;
}

int64_t tlv_command(QwHwnd, QwTreeItem, ExplorerView *view, uint64_t wp, int64_t lp) {
    QwHwnd pane = view ? view->frame : 0;
    if (!pane) return 0;
    QwHwnd form = trace_form_of(pane);
    if (lp == 0 && form) return qw_send(form, WM_COMMAND, wp, lp);
    if (QwHwnd container = qw_get_dlg_item(pane, TLV_CONTAINER_ID)) return qw_send(container, WM_COMMAND, wp, lp);
    return 0;
}

int tlv_remove(QwHwnd tree) {
    for (QwTreeItem item = tv_next(tree, TVGN_ROOT, 0); item;) {
        QwTreeItem next = tv_next(tree, TVGN_NEXTVISIBLE, item);
        if (kind_of(tree, item) == TLV_ROOT) {
            // What follows it in visible order may be its own child: go on from its next sibling.
            next = tv_next(tree, TVGN_NEXT, item);
            for (QwTreeItem up = item; !next && (up = parent_of(tree, up));) next = tv_next(tree, TVGN_NEXT, up);
            wstree_delete_item(qw_get_parent(tree), item);
        }
        item = next;
    }
    return 1;
}

void tlv_init_menu(QwHwnd, QwTreeItem, QwMenu menu, ExplorerView *view) {
    QwHwnd pane = view ? view->frame : 0;
    QwHwnd container = pane ? qw_get_dlg_item(pane, TLV_CONTAINER_ID) : 0;
    QwHwnd list = container ? qw_get_dlg_item(container, TLV_LIST_ID) : 0;
    if (!list) return;
    // The popup that holds the columns' items is enabled again (the frame grays it).
    for (int i = 0; i < qw_get_menu_item_count(menu); i++)
        if (QwMenu sub = qw_get_sub_menu(menu, i))
            if (qw_get_menu_state(sub, (uint32_t)TLV_CMD_COLUMNS, MF_BYCOMMAND) != 0xFFFFFFFFu)
                qw_enable_menu_item(menu, (uint32_t)i, MF_BYPOSITION | MF_ENABLED);
    if (qw_get_menu_state(menu, (uint32_t)TLV_CMD_COLUMNS, MF_BYCOMMAND) == 0xFFFFFFFFu) return;
    objlist_columns_menu(list, menu, (int)TLV_CMD_COLUMNS);
}

QwHwnd tlv_container(QwHwnd pane, uint32_t kind) {
    if (!pane) return 0;
    if (tlv_class.empty()) tlv_class = instance_class_name(u"QuorvaTlibViewContainer");
    if (!qw_class_exists(tlv_class.c_str())) {
        QwClassInfo info{tlv_class.c_str(), tlv_container_proc, 0, COLOR_WINDOW + 1};
        if (qw_register_class(&info) && std::find(ClassUnregisterList.begin(), ClassUnregisterList.end(), tlv_class) ==
                                            ClassUnregisterList.end())
            ClassUnregisterList.push_back(tlv_class);
    }
    QwHwnd container = qw_get_dlg_item(pane, TLV_CONTAINER_ID);
    if (!container) {
        QwRect r{};
        qw_get_client_rect(pane, &r);
        container = qw_create_window(0, tlv_class.c_str(), u"", WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP, 0, 0, r.right - r.left,
                                     r.bottom - r.top, pane, TLV_CONTAINER_ID, (int64_t)kind);
    }
    return container ? qw_get_dlg_item(container, TLV_LIST_ID) : 0;
}

int64_t tlv_container_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd list = qw_get_dlg_item(h, TLV_LIST_ID);
    switch (msg) {
    case WM_CREATE: {
        qw_set_window_long(h, GWL_USERDATA, lp);
        list = qw_create_window(TLV_EX_CLIENTEDGE, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_SHOWSELALWAYS | LVS_REPORT,
                                0, 0, 0, 0, h, TLV_LIST_ID, 0);
        if (!list) return -1;
        // The shell's double-click setting has no counterpart here: the list opens items as with
        // it on (no one-click activation).
        qw_send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, TLV_LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
        theme_subclass_border(list);
        if (QwGdiObj font = explorer_frame.pane.font ? explorer_frame.pane.font : ide_font())
            qw_send(list, WM_SETFONT, (uint64_t)font, 0);
        qw_show_window(h, SW_SHOWNA);
        return 0;
    }
    case WM_SIZE:
        if (list) {
            QwRect r{};
            qw_get_client_rect(h, &r);
            qw_move_window(list, 0, 0, r.right - r.left, r.bottom - r.top, true);
        }
        return 0;
    case WM_SETFOCUS:
        if (list) focus_if_same_thread((uint64_t)list);
        return 0;
    case WM_CONTEXTMENU:
        popup_menu_show(h, u"NavigatorTypeLibPopup", (int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF));
        return 0;
    case WM_COMMAND: {
        int64_t id = (int64_t)(wp & 0xFFFF);
        if (id >= TLV_CMD_COLUMNS && id <= TLV_CMD_COLUMNS_LAST && list) {
            objlist_toggle_column(list, (int)(id - TLV_CMD_COLUMNS));
        } else if (id == TLV_CMD_HELP && list) {
            QwHwnd frame = qw_get_parent(qw_get_parent(h));
            WsTreeCtx *c = frame ? wstree_ctx(qw_get_dlg_item(frame, EXPLORER_TREE_ID)) : nullptr;
            if (!c) return 0;
            char16_t text[TLV_TEXT_MAX] = {};
            int row = (int)qw_send(list, LVM_GETNEXTITEM, (uint64_t)(int64_t)-1, LVNI_SELECTED);
            if (row >= 0) {
                QwLvItem it{};
                it.text = text;
                it.text_max = TLV_TEXT_MAX;
                qw_send(list, LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&it);
            }
            tlv_help(c->control, tv_next(c->control, TVGN_CARET, 0), text);
        }
        return 0;
    }
    case TLV_MSG_FONT:
        if (list) qw_send(list, WM_SETFONT, wp, 1);
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

// ---- Help ----

namespace {

// The help of a member's forms in order (lookup slots), until one names a file.
bool member_help(Word iface, const MemberLookup *lk, int forms, bool property, std::u16string *file, uint32_t *context) {
    ComObject *ti = tlib_node_typeinfo(iface);
    for (int k = 0; k < 4; k++) {
        int form = property ? PropertyForms[k].form : MethodForms[k][0];
        int slot = property ? PropertyForms[k].slot : MethodForms[k][1];
        if (!(forms & form)) continue;
        MemberDescription d{};
        d.request = MD_HELP;
        bool yields = tlib_describe_member(ti, iface, lk, slot, &d) && d.help_file && *d.help_file;
        if (yields) {
            *file = d.help_file;
            *context = d.help_context;
        }
        tlib_description_free(&d);
        if (yields) return true;
    }
    return false;
}

bool lookup_help(Word iface, const char16_t *text, bool property, std::u16string *file, uint32_t *context) {
    if (!iface) return false;
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int forms = property ? tlib_lookup_property(iface, text, &lk, 0, 0, nullptr) : tlib_lookup_method(iface, text, &lk, 0, 0, nullptr);
    bool found = forms && member_help(iface, &lk, forms, property, file, context);
    tlib_lookup_release(&lk);
    return found;
}

}  // namespace

int tlv_help(QwHwnd tree, QwTreeItem item, const char16_t *text) {
    if (!item) return 0;
    uint32_t kind = kind_of(tree, item), context = 0;
    std::u16string file;
    switch (kind) {
    case TLV_OBJECT_PROPERTIES: lookup_help(interface_of(tree, item), text, true, &file, &context); break;
    case TLV_COCLASSES: case TLV_INTERFACES: case TLV_EVENT_SETS: {
        uint32_t child = kind == TLV_COCLASSES ? TLV_COCLASS : kind == TLV_INTERFACES ? TLV_INTERFACE : TLV_EVENT_INTERFACE;
        Word node = node_named(tree, item, child, text);
        const char16_t *f = nullptr;
        if (node) tlib_node_doc(library_of(tree, item), node, &context, &f);
        if (f) file = f;
        break;
    }
    case TLV_COCLASS: case TLV_INTERFACE: case TLV_EVENT_INTERFACE: case TLV_EVENT: case TLV_METHOD: case TLV_PROPERTY:
        return tlv_help(tree, parent_of(tree, item), text_of(tree, item).c_str());
    case TLV_EVENTS: case TLV_METHODS: lookup_help(interface_of(tree, item), text, false, &file, &context); break;
    case TLV_PROPERTIES: lookup_help(interface_of(tree, item), text, true, &file, &context); break;
    default: return 0;
    }
    if (file.empty()) return 0;
    if (tlv_help_viewer) tlv_help_viewer(file.c_str(), context);
    return 1;
}
