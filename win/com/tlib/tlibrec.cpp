// The type-library records (see tlib.h): is_typelib_object, the constructors tlib_new_library,
// tlib_new_enum, tlib_new_interface, tlib_new_event_interface, tlib_new_coclass,
// tlib_new_member_table, tlib_new_type_record, tlib_add_link, tlib_set_name, tlib_replace_slot,
// tlib_names_vector, tlib_link_library;
// the finders tlib_find_by_name, tlib_find_by_libid, tlib_find_interface, tlib_find_node,
// tlib_find_enum, tlib_find_guid, tlib_enum_for_type, tlib_owner; the cached interfaces
// tlib_library_typelib, tlib_node_typeinfo, tlib_release_interfaces; tlib_unload; tlib_name16.
#include "com/tlib/tlib.h"

#include <cstring>

#include "char_macros.h"
#include "controls/textconv.h"
#include "core/standins.h"
#include "memory/pockutil.h"

const ComGuid LIBID_GENERATED_TYPES = {0x51C0A7E2, 0x3B14, 0x4F5D, {0x8E, 0x21, 0x6D, 0x90, 0x47, 0xB3, 0x0C, 0x5A}};

const KnownAlias KnownAliasTable[KNOWN_ALIASES] = {
    {u"OLE_COLOR", TC_COLOR, u"{66504301-BE0F-101A-8BBB-00AA00300CAB}"},
    {u"OLE_HANDLE", TC_HANDLE, u"{66504313-BE0F-101A-8BBB-00AA00300CAB}"},
    {u"OLE_XPOS_PIXELS", TC_COORD, u"{66504302-BE0F-101A-8BBB-00AA00300CAB}"},
    {u"OLE_YPOS_PIXELS", TC_COORD, u"{66504303-BE0F-101A-8BBB-00AA00300CAB}"},
    {u"IPictureDisp", TC_PICTURE, nullptr},
    {u"IFontDisp", TC_FONT, u"{BEF6E003-A874-101A-8BBA-00AA00300CAB}"},
};

int is_typelib_object(Word *record) {
    Word t = record[2];
    int sub = (int)((t >> 4) & 0xFF), cls = (int)((t >> 12) & 15);
    return (cls == 5 && sub == TLIB_LIBRARY) || (sub >= TLIB_ENUM && sub <= TLIB_INTERFACE);
}

Word tlib_library_list() { return root_slot(RT_LIBRARY_LIST); }

// ---- Constructors ----

static Word tlib_new_record(int subtype, Word slots, Word raw_words) {
    return ws_word(frame_new(subtype, slots + raw_words, slots));
}

Word tlib_new_library() { return tlib_new_record(TLIB_LIBRARY, TL_SLOTS, sizeof(TypeLibRaw) / 8); }

// A node of the subtype linked at the head of the library's list slot.
static Word tlib_new_node(Word *library, int subtype, Word slots, Word raw_words, int list, const ComGuid &guid) {
    Word node = tlib_new_record(subtype, slots, raw_words);
    *tlib_node_guid(node) = guid;
    Word &head = tlib_slot(*library, list);
    tlib_next(node) = head;
    head = node;
    return node;
}

Word tlib_new_enum(Word *library, const ComGuid &guid) {
    return tlib_new_node(library, TLIB_ENUM, EN_SLOTS, sizeof(EnumRaw) / 8, TL_ENUMS, guid);
}
Word tlib_new_interface(Word *library, const ComGuid &iid) {
    return tlib_new_node(library, TLIB_INTERFACE, IF_SLOTS, sizeof(InterfaceRaw) / 8, TL_INTERFACES, iid);
}
Word tlib_new_event_interface(Word *library, const ComGuid &iid) {
    return tlib_new_node(library, TLIB_EVENT_INTERFACE, IF_SLOTS, sizeof(InterfaceRaw) / 8, TL_EVENTS, iid);
}
Word tlib_new_coclass(Word *library, const ComGuid &clsid) {
    return tlib_new_node(library, TLIB_COCLASS, CC_SLOTS, sizeof(CoClassRaw) / 8, TL_COCLASSES, clsid);
}

Word tlib_new_member_table(Word m) { return m ? tlib_new_record(TLIB_TABLE, m * MS_SLOTS, m) : 0; }
Word tlib_new_type_record(Word n) { return tlib_new_record(TLIB_TYPES, n, (n + 1) / 2); }

void tlib_add_link(Word *list, Word record) {
    Word link = tlib_new_record(TLIB_LINK, 1, 0);
    tlib_slot(link, 0) = ws_counted(record);
    tlib_next(link) = *list;
    *list = link;
}

void tlib_set_name(Word *slot, const char16_t *name) {
    Word v = ws_word(pk_vector_from_wstr(name));
    word_slot_release(slot);
    *slot = v;
}

void tlib_replace_slot(Word record, Word i, Word value) {
    Word old = tlib_slot(record, i);
    tlib_slot(record, i) = value;
    word_slot_release(&old);
}

Word tlib_names_vector(const char16_t *const *names, size_t count) {
    size_t n = 0;
    for (size_t k = 0; k < count; k++) n += (names[k] ? str16_len(names[k]) : 0) + 1;
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(v));
    for (size_t k = 0; k < count; k++) {
        size_t len = names[k] ? str16_len(names[k]) : 0;
        if (len) memcpy(d, names[k], len * 2);
        d += len;
        *d++ = 0;
    }
    return ws_word(v);
}

void tlib_link_library(Word library) {
    Word &head = root_slot(RT_LIBRARY_LIST);
    tlib_next(library) = head;
    head = library;
}

// ---- Names ----

// The items of a simple character array up to its first NUL as UTF-16 (any width), cut at cap - 1.
size_t tlib_name16(Word names, char16_t *out, size_t cap) {
    size_t n = 0;
    if (ws_is_block(names) && ws_kind(ws_ptr(names)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(names)))) {
        Word *a = ws_ptr(names);
        Word count = ws_array_count(a);
        const void *d = ws_array_data(a);
        int t = ws_elem_type(a);
        for (Word i = 0; i < count && n + 1 < cap; i++) {
            char32_t c = t == ET_CHAR16 ? ((const char16_t *)d)[i]
                         : t == ET_CHAR32 ? ((const char32_t *)d)[i]
                                          : (char32_t)((const uint8_t *)d)[i];
            if (!c) break;
            out[n++] = (char16_t)c;
        }
    }
    if (cap) out[n] = 0;
    return n;
}

// Whether a node's name is exactly the string.
static bool tlib_name_is(Word node, const char16_t *name) {
    Word v = tlib_slot(node, 0);
    return ws_is_block(v) && pk_chars_cmp_str(ws_ptr(v), name, ET_CHAR16) == 0;
}

// ---- Finders ----

Word tlib_find_by_name(const char16_t *name) {
    for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib)) {
        char16_t text[256];
        gui_text_to_wide(tlib_slot(lib, TL_NAME), text, 256);
        if (str16_cmp(text, name) == 0) return lib;
    }
    return 0;
}

Word tlib_find_by_libid(const ComGuid &libid, int32_t major, int32_t minor) {
    for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib)) {
        TypeLibRaw *r = tlib_lib_raw(lib);
        if (memcmp(&r->libid, &libid, sizeof libid)) continue;
        if (major >= 0 && (r->major != major || r->minor != minor)) continue;
        return lib;
    }
    return 0;
}

Word tlib_find_guid(Word first, const ComGuid &guid) {
    for (Word n = first; ws_is_block(n); n = tlib_next(n))
        if (!memcmp(tlib_node_guid(n), &guid, sizeof guid)) return n;
    return 0;
}

// Within one library: a coclass of that CLSID answers its first dispatch interface found.
static Word tlib_find_interface_in(Word library, const ComGuid &iid, int load, int32_t flags) {
    if (Word cc = tlib_find_guid(tlib_slot(library, TL_COCLASSES), iid)) {
        ComObject *ti = tlib_node_typeinfo(cc);
        if (!ti) {
            // A coclass made without type information: the dispatch interfaces it links to.
            for (Word link = tlib_slot(cc, CC_INTERFACES); link; link = tlib_next(link)) {
                Word target = tlib_slot(link, 0);
                if (!tlib_is(target, TLIB_INTERFACE)) continue;
                if (Word found = tlib_find_interface_in(library, *tlib_node_guid(target), 0, flags)) return found;
            }
            return 0;
        }
        TYPEATTR *attr = nullptr;
        if (typeinfo_type_attr(ti, &attr) != COM_S_OK) return 0;
        Word found = 0;
        for (uint32_t i = 0; i < attr->cImplTypes && !found; i++) {
            HREFTYPE href;
            ComObject *ref = nullptr;
            TYPEATTR *ra = nullptr;
            if (typeinfo_ref_of_impl_type(ti, i, &href) != COM_S_OK || typeinfo_ref_type_info(ti, href, &ref) != COM_S_OK)
                continue;
            if (typeinfo_type_attr(ref, &ra) == COM_S_OK) {
                if (ra->typekind == TKIND_DISPATCH) found = tlib_find_interface_in(library, ra->guid, load, flags);
                typeinfo_release_type_attr(ref, ra);
            }
            com_release(ref);
        }
        typeinfo_release_type_attr(ti, attr);
        return found;
    }
    if (Word found = tlib_find_guid(tlib_slot(library, TL_INTERFACES), iid)) return found;
    if (!load) return 0;
    ComObject *tl = tlib_library_typelib(library);
    ComObject *ti = nullptr;
    if (!tl || typelib_type_info_of_guid(tl, iid, &ti) != COM_S_OK) return 0;
    LocalRoot lib;
    roots_link(&lib, ws_counted(library));
    tlib_read_interface(&lib.value, nullptr, ti, 1, flags & ~TLR_MEMBERS);
    Word node = tlib_read_interface(&lib.value, nullptr, ti, 1, flags | TLR_MEMBERS);
    roots_unlink(&lib);
    slot_release(&lib.value);
    com_release(ti);
    return node;
}

Word tlib_find_interface(Word library, const ComGuid &iid, int load, int32_t flags) {
    if (library) return tlib_find_interface_in(library, iid, load, flags);
    for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib))
        if (Word found = tlib_find_interface_in(lib, iid, 0, flags)) return found;
    return 0;
}

Word tlib_find_node(Word first, const char16_t *name) {
    for (Word n = first; ws_is_block(n); n = tlib_next(n))
        if (tlib_name_is(n, name)) return n;
    return 0;
}

Word tlib_find_enum(Word library, const char16_t *name) {
    if (!library) return 0;
    size_t len = str16_len(name);
    for (Word n = tlib_slot(library, TL_ENUMS); n; n = tlib_next(n)) {
        char32_t text[256];
        int64_t k = pk_chars_to_str32(ws_ptr(tlib_slot(n, EN_NAME)), text, 255);
        size_t m = std::min((size_t)k, len);
        if (chars32_16_casecmp(text, name, m) == 0) return n;
    }
    return 0;
}

static bool tlib_guid_is_nil(const ComGuid &g) {
    static const ComGuid nil = {};
    return !memcmp(&g, &nil, sizeof g);
}

Word tlib_enum_for_type(Word library, const TYPEATTR *attr, ComObject *typeinfo) {
    if (!library) return 0;
    if (!tlib_guid_is_nil(attr->guid)) return tlib_find_guid(tlib_slot(library, TL_ENUMS), attr->guid);
    BSTR name = nullptr;
    if (typeinfo_documentation(typeinfo, MEMBERID_NIL, &name, nullptr, nullptr, nullptr) != COM_S_OK) return 0;
    char16_t text[256];
    size_t n = 0;
    for (; name && name[n] && n < 255; n++) text[n] = name[n];
    text[n] = 0;
    SysFreeString(name);
    return tlib_find_enum(library, text);
}

Word tlib_owner(Word node) {
    static const int lists[] = {TL_INTERFACES, TL_ENUMS, TL_EVENTS, TL_COCLASSES};
    for (int list : lists)
        for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib))
            for (Word n = tlib_slot(lib, list); n; n = tlib_next(n))
                if (n == node) return lib;
    return 0;
}

// ---- Cached interfaces ----

ComObject *tlib_library_typelib(Word library) {
    if (!library) return nullptr;
    TypeLibRaw *r = tlib_lib_raw(library);
    if (!r->typelib) {
        ComObject *tl = nullptr;
        if (LoadRegTypeLib(r->libid, (uint16_t)r->major, (uint16_t)r->minor, (LCID)r->locale, &tl) != COM_S_OK)
            return nullptr;
        tlib_lib_raw(library)->typelib = tl;
    }
    return tlib_lib_raw(library)->typelib;
}

// Where a node keeps its ITypeInfo pointer.
static ComObject **tlib_typeinfo_cache(Word node) {
    switch (tlib_subtype(node)) {
    case TLIB_ENUM: return &tlib_enum_raw(node)->typeinfo;
    case TLIB_COCLASS: return &tlib_cc_raw(node)->typeinfo;
    default: return &tlib_if_raw(node)->typeinfo;
    }
}

ComObject *tlib_node_typeinfo(Word node) {
    if (!ws_is_block(node)) return nullptr;
    ComObject **cache = tlib_typeinfo_cache(node);
    if (!*cache) {
        ComObject *tl = tlib_library_typelib(tlib_owner(node));
        ComObject *ti = nullptr;
        if (!tl || typelib_type_info_of_guid(tl, *tlib_node_guid(node), &ti) != COM_S_OK) return nullptr;
        *tlib_typeinfo_cache(node) = ti;
    }
    return *tlib_typeinfo_cache(node);
}

void tlib_release_interfaces(Word library) {
    static const int lists[] = {TL_INTERFACES, TL_ENUMS, TL_EVENTS, TL_COCLASSES};
    for (int list : lists)
        for (Word n = tlib_slot(library, list); n; n = tlib_next(n)) {
            ComObject **cache = tlib_typeinfo_cache(n);
            if (*cache) com_release(*cache);
            *cache = nullptr;
        }
    TypeLibRaw *r = tlib_lib_raw(library);
    if (r->typelib) com_release(r->typelib);
    r->typelib = nullptr;
}

void tlib_unload_all() {
    while (Word lib = tlib_library_list()) tlib_unload(lib);
}

// ---- After a load ----

void typelib_records_after_load() {
    for (Word *p = ws_heap.start; p && p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] >= 0 || ws_kind(p) != BK_RECORD || ((p[2] >> 12) & 15) != 5 || !is_typelib_object(p)) continue;
        Word r = ws_word(p);
        switch (tlib_subtype(r)) {
        case TLIB_LIBRARY: tlib_lib_raw(r)->typelib = nullptr; break;
        case TLIB_ENUM: case TLIB_COCLASS: case TLIB_INTERFACE: case TLIB_EVENT_INTERFACE:
            *tlib_typeinfo_cache(r) = nullptr;
            break;
        default: break;
        }
    }
    word_slot_release(&root_slot(RT_LIBRARY_LIST));
}

// ---- Unloading ----

// Releases and clears every node reference of a table's parameter and result records.
static void tlib_drop_type_refs(Word table) {
    for (Word i = 0, m = tlib_members(table); i < m; i++)
        for (int which : {MS_PARAMS, MS_RESULT}) {
            Word types = tlib_member_slot(table, i, which);
            for (Word e = 0, n = tlib_entries(types); e < n; e++) word_slot_release(&tlib_slot(types, e));
        }
}

// Unlinks and releases the links of a list slot that refer to target (every link when target is 0).
static void tlib_unlink_refs(Word *list, Word target) {
    for (Word *at = list; *at;) {
        Word link = *at;
        if (target && tlib_slot(link, 0) != target) {
            at = &tlib_next(link);
            continue;
        }
        *at = tlib_next(link);
        tlib_next(link) = 0;
        word_slot_release(&link);
    }
}

void tlib_unload(Word library) {
    if (!library) return;
    LocalRoot held;
    roots_link(&held, ws_counted(library));
    // 1. Links of every library to this one.
    for (Word lib = tlib_library_list(); lib; lib = tlib_next(lib)) tlib_unlink_refs(&tlib_slot(lib, TL_LINKS), library);
    // 2. The cycles through types.
    for (int list : {TL_INTERFACES, TL_EVENTS})
        for (Word n = tlib_slot(library, list); n; n = tlib_next(n))
            for (int t : {IF_PROPERTIES, IF_GETS, IF_PUTS, IF_PUTREFS, IF_METHODS}) tlib_drop_type_refs(tlib_slot(n, t));
    // 3. The libraries this one refers to, unloaded when nothing else holds them.
    Word &links = tlib_slot(held.value, TL_LINKS);
    while (links) {
        Word link = links;
        links = tlib_next(link);
        tlib_next(link) = 0;
        LocalRoot other;
        roots_link(&other, ws_counted(tlib_slot(link, 0)));
        word_slot_release(&link);
        // Held now by LibraryList and this root alone.
        bool listed = false;
        for (Word lib = tlib_library_list(); lib && !listed; lib = tlib_next(lib)) listed = lib == other.value;
        if (listed && ws_ptr(other.value)[1] == 2) tlib_unload(other.value);
        roots_unlink(&other);
        slot_release(&other.value);
    }
    // 4. Off the list; its cached interfaces released at once, since no list reaches them now.
    for (Word *at = &root_slot(RT_LIBRARY_LIST); *at; at = &tlib_next(*at)) {
        if (*at != held.value) continue;
        *at = tlib_next(held.value);
        tlib_next(held.value) = 0;
        Word listed = held.value;
        word_slot_release(&listed);
        break;
    }
    tlib_release_interfaces(held.value);
    roots_unlink(&held);
    slot_release(&held.value);
}
