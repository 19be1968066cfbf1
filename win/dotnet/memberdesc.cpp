// The kind texts and descriptions of names bound to members (see members.h).
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "com/ole/olewrap.h"
#include "com/tlib/tlib.h"
#include "dotnet/guiprops.h"
#include "dotnet/members.h"
#include "gui/guiobj.h"
#include "gui/props/valuehelp.h"
#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "ide/objexport.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/symtab.h"

const size_t GUI_KIND_TEXT_MAX = 256;  // characters of a GUI namespace's kind text

// The kind texts of external values by subtype (4 to 8).
static const char16_t *const ValueKindTextTable[] = {
    u"External Property", u"Internal Property", u"Event Handler", u"External Constant",
    u"External Enumeration",
};

// A GUI object's class name, ": " and its short description (at most 256 characters).
static const char16_t *gui_object_kind_text(Word index) {
    static char16_t text[GUI_KIND_TEXT_MAX + 1];
    size_t n = 0;
    int cls = gui_object_class(index);
    const char16_t *name = cls >= 0 && cls < GUI_CLASSES ? GuiClassNameTable[cls] : u"";
    for (const char16_t *c = name; c && *c && n < GUI_KIND_TEXT_MAX; c++) text[n++] = *c;
    for (const char16_t *c = u": "; *c && n < GUI_KIND_TEXT_MAX; c++) text[n++] = *c;
    text[n] = 0;
    gui_font_desc(index, text + n, GUI_KIND_TEXT_MAX + 1 - n);
    return text;
}

const char16_t *member_kind_text(Word *e) {
    Word v = e[SYM_VALUE];
    switch (sym_class(e)) {
    case NC_FUNCTION: case NC_METHOD:
        switch (member_method_kind(v)) {
        case 2: return u"External Method";
        case GUI_METHOD_KIND: return u"Internal Method";
        default: return u"";
        }
    case NC_PROPERTY: {
        int subtype = member_value_subtype(v);
        return subtype >= 4 && subtype <= 8 ? ValueKindTextTable[subtype - 4] : u"";
    }
    case NC_NAMESPACE: {
        Word *space = ws_is_block(v) ? ns_space_of(v) : nullptr;
        Word index = space ? gui_space_object(space) : 0;
        return index && gui_object_find(index) ? gui_object_kind_text(index) : u"Namespace";
    }
    case NC_NAMESPACE_MARKED: return u"Class Template";
    default: return u"";
    }
}

size_t member_description_write(const char16_t *type, const char16_t *name, const char16_t *iface,
                                char16_t *buffer, size_t size) {
    if (!size) return 0;
    std::u16string text;
    if (type && *type) text += type;
    if (name && *name) {
        if (!text.empty()) text += u':';
        text += name;
    }
    if (iface && *iface) {
        if (!text.empty()) text += u'|';
        text += iface;
    }
    size_t n = text.size() < size ? text.size() : size - 1;
    text.copy(buffer, n);
    buffer[n] = 0;
    return n;
}

// ---- COM members ----

// The object a member value belongs to (the space in word 4 of a value, 5 of a method), or 0.
static Word member_object(Word v) {
    if (!ws_is_block(v)) return 0;
    Word *p = ws_ptr(v);
    Word space = member_method_kind(v) ? p[5] : p[4];
    Word *s = ws_is_block(space) ? ns_space_of(space) : nullptr;
    return s ? gui_space_object(s) : 0;
}

// The member handle a value carries, or 0.
static Word member_handle(Word v) {
    if (member_method_kind(v) == COM_METHOD_KIND) return ws_ptr(v)[6];
    int subtype = member_value_subtype(v);
    if (subtype == COM_SUBTYPE_PROPERTY || subtype == COM_SUBTYPE_INDEXED_PROPERTY ||
        subtype == COM_SUBTYPE_CONSTANT || subtype == COM_SUBTYPE_ENUMERATION || subtype == GUI_EVENT_SUBTYPE)
        return ws_ptr(v)[5];
    return 0;
}

// The value an entry describes (a system name's through its cell).
static Word described_value(Word *e) {
    if (sym_class(e) == NC_SYSTEM) return 0;
    return e[SYM_VALUE];
}

int member_kind_flags(Word *e, MemberDescription *d) {
    Word v = described_value(e);
    uint32_t forms;
    if (member_method_kind(v) == COM_METHOD_KIND) {
        forms = MD_METHOD;
    } else {
        switch (member_value_subtype(v)) {
        case COM_SUBTYPE_PROPERTY: case GUI_MEMBER_PROP_SUBTYPE:
            forms = MD_PROPERTY | MD_PUT | MD_GET | MD_PUTREF;
            break;
        case GUI_EVENT_SUBTYPE: forms = MD_EVENT; break;
        case COM_SUBTYPE_CONSTANT: forms = MD_CONSTANT; break;
        case COM_SUBTYPE_ENUMERATION: forms = MD_ENUM; break;
        default: return 0;
        }
    }
    d->request |= forms;
    Word handle = member_handle(v);
    Word index = member_object(v);
    int cls = gui_object_class(index);
    if (!tlib_is(handle, TLIB_HANDLE) || (cls != GC_OLECLIENT && cls != GC_OCXCONTROL)) return 1;
    LocalRoot held;
    roots_link(&held, ws_counted(handle));
    tlib_describe_handle(tlib_object_names_interface(index), held.value, d);
    roots_unlink(&held);
    slot_release(&held.value);
    return 1;
}

size_t member_description_text(Word *e, char16_t *buffer, size_t size) {
    MemberDescription d = {};
    d.request = MD_TYPE | MD_NAME | MD_INTERFACE;
    member_kind_flags(e, &d);
    size_t n = member_description_write(d.type_name, d.name, d.interface_name, buffer, size);
    tlib_description_free(&d);
    return n;
}

int com_member_signature(const char16_t *name, size_t length, int kind) {
    Word index = gui_space_object(ns_current());
    Word iface = tlib_object_names_interface(index);
    std::u16string text(name, length);
    if (kind == 2) {
        Word library = tlib_object_library_of(index), events = 0;
        int32_t number = 0;
        if (!tlib_event_by_name(library, index, text.c_str(), &number, &events, 1)) return 0;
        // The event's place in its own interface: its running number less the events before.
        for (Word ev = tlib_slot(library, TL_EVENTS); ev && ev != events; ev = tlib_next(ev))
            number -= (int32_t)tlib_members(tlib_slot(ev, IF_METHODS));
        return tlib_signature(events, tlib_slot(events, IF_METHODS), (Word)number, 0);
    }
    if (!iface) return 0;
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int near_miss = 0;
    Word table = 0, at = 0;
    if (kind == 0 && tlib_lookup_method(iface, text.c_str(), &lk, 1, 1, &near_miss)) {
        table = lk.slot[LK_METHOD].value;
        at = (Word)lk.index[LK_METHOD];
    } else if (kind == 1 && tlib_lookup_property(iface, text.c_str(), &lk, 0, 1, &near_miss)) {
        for (int form : {LK_PROPERTY, LK_PUT, LK_GET, LK_PUTREF})
            if (!table && lk.slot[form].value) {
                table = lk.slot[form].value;
                at = (Word)lk.index[form];
            }
    }
    // The table stays held by the interface once the lookup's roots go.
    tlib_lookup_release(&lk);
    return table ? tlib_signature(iface, table, at, kind == 1 ? 1 : 0) : 0;
}

// A COM method's usage bits set again when its handle names the redefined member.
static void member_refresh_usage(Word *block, Word table, Word index) {
    if (ws_kind(block) != BK_SYMBOL) return;
    int c = sym_class(block);
    Word v = block[SYM_VALUE];
    if ((c != NC_FUNCTION && c != NC_METHOD) || member_method_kind(v) != COM_METHOD_KIND) return;
    Word handle = ws_ptr(v)[6];
    if (!tlib_is(handle, TLIB_HANDLE)) return;
    bool named = false;
    for (int s = 0; s < 5; s++)
        named |= tlib_slot(handle, s) == table && tlib_handle_indices(handle)[s] == (int64_t)index;
    if (!named) return;
    Word *p = ws_ptr(v);
    p[2] = (p[2] & ~(Word)0xFFFF0) | (Word)(tlib_usage_bits(handle) & 0xFFFF) << 4;
}

static void member_kind_texts(Word *e, std::u16string *first, std::u16string *second);
extern const bool memberdesc_installed;

bool member_has_type_page(Word *e) {
    (void)memberdesc_installed;
    Word v = described_value(e);
    int subtype = member_value_subtype(v);
    if (subtype == COM_SUBTYPE_CONSTANT || subtype == COM_SUBTYPE_ENUMERATION) return true;
    if (subtype != COM_SUBTYPE_PROPERTY) return false;
    // A property whose type is an enumeration.
    bool enumeration = false;
    Word handle = member_handle(v);
    for (int s = 0; s < 5 && tlib_is(handle, TLIB_HANDLE) && !enumeration; s++) {
        Word table = tlib_slot(handle, s);
        if (!ws_is_block(table)) continue;
        Word result = tlib_member_slot(table, (Word)tlib_handle_indices(handle)[s], MS_RESULT);
        enumeration = tlib_entries(result) && tlib_is(tlib_slot(result, 0), TLIB_ENUM);
    }
    return enumeration;
}

bool member_has_description_page(Word *e) {
    Word v = described_value(e);
    return member_method_kind(v) == COM_METHOD_KIND || member_value_subtype(v) == GUI_EVENT_SUBTYPE;
}

// ---- The Object Properties sheet's pages ----

namespace {

void page_columns(QwHwnd list, std::initializer_list<std::pair<const char16_t *, int>> columns) {
    int k = 0;
    for (const auto &[title, width] : columns) {
        QwLvColumn c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.cx = width;
        c.text = const_cast<char16_t *>(title);
        qw_send(list, LVM_INSERTCOLUMNW, (uint64_t)k++, (int64_t)(intptr_t)&c);
    }
}

void page_row(QwHwnd list, const std::vector<std::u16string> &cells) {
    QwLvItem item{};
    item.mask = LVIF_TEXT;
    item.item = (int32_t)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
    item.text = const_cast<char16_t *>(cells[0].c_str());
    int64_t row = qw_send(list, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&item);
    for (size_t k = 1; k < cells.size(); k++) {
        QwLvItem sub{};
        sub.mask = LVIF_TEXT;
        sub.item = (int32_t)row;
        sub.sub_item = (int32_t)k;
        sub.text = const_cast<char16_t *>(cells[k].c_str());
        qw_send(list, LVM_SETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&sub);
    }
}

std::u16string page_text(Word v) {
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) return u"";
    Word *a = ws_ptr(v);
    if (ws_is_char_type(ws_elem_type(a))) {
        std::u32string t((size_t)ws_array_count(a), U'\0');
        pk_chars_to_str32(a, t.data(), (int64_t)t.size());
        return std::u16string(t.begin(), t.end());
    }
    if (!ws_array_count(a)) return u"";
    double d = pk_item_as_double(a, 0, 0);
    char buf[40];
    if (d == (double)(int64_t)d) snprintf(buf, sizeof buf, "%lld", (long long)d);
    else snprintf(buf, sizeof buf, "%.17g", d);
    return std::u16string(buf, buf + strlen(buf));
}

// The enumeration node a value's member stands for: the constant's or enumeration's own, or the
// enumeration a property's type names.
Word page_enum_node(Word v) {
    Word handle = member_handle(v);
    if (!tlib_is(handle, TLIB_HANDLE)) return 0;
    if (tlib_is(tlib_slot(handle, 5), TLIB_ENUM)) return tlib_slot(handle, 5);
    for (int s = 0; s < 5; s++) {
        Word table = tlib_slot(handle, s);
        if (!ws_is_block(table)) continue;
        Word result = tlib_member_slot(table, (Word)tlib_handle_indices(handle)[s], MS_RESULT);
        if (tlib_entries(result) && tlib_is(tlib_slot(result, 0), TLIB_ENUM)) return tlib_slot(result, 0);
    }
    return 0;
}

}  // namespace

void com_member_show_enum(Word *e, QwHwnd list) {
    page_columns(list, {{u"Name", 140}, {u"Value", 80}, {u"Help", 220}});
    Word node = page_enum_node(described_value(e));
    Word rows = node ? tlib_slot(node, EN_CONSTANTS) : 0;
    if (!ws_is_block(rows) || ws_rank(ws_ptr(rows)) != 2) return;
    LocalRoot held;
    roots_link(&held, ws_counted(rows));
    for (Word r = 0, n = ws_ptr(held.value)[3]; r < n; r++) {
        Word *row = &ws_array_data(ws_ptr(held.value))[r * 3];
        page_row(list, {page_text(row[0]), page_text(row[2]), page_text(row[1])});
    }
    roots_unlink(&held);
    slot_release(&held.value);
}

void com_member_show_description(Word *e, QwHwnd list) {
    page_columns(list, {{u"Parameter", 140}, {u"Type", 200}});
    Word v = described_value(e);
    Word handle = member_handle(v);
    if (!tlib_is(handle, TLIB_HANDLE)) return;
    // The first form present: a method's own first; a property's get, put and putref first; an
    // event's event form.
    static const int MethodOrder[] = {0, 1, 2, 3, 4}, PropertyOrder[] = {2, 3, 4, 0, 1}, EventOrder[] = {6};
    bool event = member_value_subtype(v) == GUI_EVENT_SUBTYPE;
    const int *order = event ? EventOrder : member_method_kind(v) ? MethodOrder : PropertyOrder;
    size_t count = event ? 1 : 5;
    Word table = 0, index = 0;
    for (size_t k = 0; k < count && !table; k++)
        if (ws_is_block(tlib_slot(handle, order[k]))) {
            table = tlib_slot(handle, order[k]);
            index = (Word)tlib_handle_indices(handle)[order[k] == 6 ? 7 : order[k]];
        }
    if (!table || index >= tlib_members(table)) return;
    LocalRoot held;
    roots_link(&held, ws_counted(table));
    // The names: the member's, then each parameter's, each ended by NUL.
    std::vector<std::u16string> names;
    std::u16string all = page_text(tlib_member_slot(held.value, index, MS_NAMES));
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find(u'\0', at);
        if (end == std::u16string::npos) end = all.size();
        names.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    Word params = tlib_member_slot(held.value, index, MS_PARAMS);
    for (Word k = 0, n = tlib_entries(params); k < n; k++)
        page_row(list, {(size_t)k + 1 < names.size() ? names[(size_t)k + 1] : u"", tlib_type_name(params, k)});
    Word result = tlib_member_slot(held.value, index, MS_RESULT);
    if (tlib_entries(result)) page_row(list, {u"(result)", tlib_type_name(result, 0)});
    roots_unlink(&held);
    slot_release(&held.value);
}

// The page's texts: the kind, and the help the type information gives.
static void member_kind_texts(Word *e, std::u16string *first, std::u16string *second) {
    *first = member_kind_text(e);
    MemberDescription d = {};
    d.request = MD_HELP;
    member_kind_flags(e, &d);
    *second = d.help ? d.help : u"";
    tlib_description_free(&d);
}

// The tlib layer's refresh hook and the Object Properties sheet's COM member pages.
const bool memberdesc_installed = [] {
    com_method_refresh_usage = member_refresh_usage;
    objexport.is_method = member_has_description_page;
    objexport.is_enum = member_has_type_page;
    objexport.kind_texts = member_kind_texts;
    objexport.list_details = com_member_show_description;
    objexport.list_enum = com_member_show_enum;
    objexport.has_help = [](Word *e) { return ole_member_has_help(e) != 0; };
    objexport.show_help = [](Word *e) { ole_member_show_help(e); };
    return true;
}();
