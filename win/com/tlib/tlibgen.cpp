// Generated types and member definitions (see tlib.h): the library of generated types
// (tlib_generated_library, "Unknown Types", the fixed LIBID), interfaces known only by their IID
// (tlib_add_iid_interface), "Automatically Generated Types" interfaces
// (tlib_new_generated_interface) with the members met at call time (tlib_add_generated_property,
// tlib_add_event_member, tlib_add_funcdesc), tables grown a member at a time (tlib_grow_table),
// and members defined or replaced from a declaration (tlib_define_member, tlib_append_member,
// tlib_fill_member). tlib_object_flags gives an object's reading flags.
//
// Growing copies the table per member, as the readers' tables are sized once; the generated
// members of one object are few (those met without type information).
#include "com/tlib/tlib.h"

#include <cstring>
#include <vector>

#include "char_macros.h"
#include "err.h"
#include "gui/guiobj.h"
#include "host/com/guid.h"
#include "memory/pockutil.h"

static void tlib_refresh_none(Word *, Word, Word) {}
void (*com_method_refresh_usage)(Word *block, Word table, Word index) = tlib_refresh_none;

namespace {

const char *const TLIB_SOURCE = "tlib";

int tlib_kind_table(uint32_t kind) {
    switch (kind) {
    case MK_METHOD: return IF_METHODS;
    case MK_GET: return IF_GETS;
    case MK_PUT: return IF_PUTS;
    case MK_PUTREF: return IF_PUTREFS;
    case MK_PROPERTY: return IF_PROPERTIES;
    default: return -1;
    }
}
int tlib_kind_slot(uint32_t kind) {
    switch (kind) {
    case MK_METHOD: return LK_METHOD;
    case MK_GET: return LK_GET;
    case MK_PUT: return LK_PUT;
    case MK_PUTREF: return LK_PUTREF;
    default: return LK_PROPERTY;
    }
}

Word *tlib_offer_refresh(Word *block, void *data) {
    Word *pair = static_cast<Word *>(data);
    com_method_refresh_usage(block, pair[0], pair[1]);
    return block;
}

}  // namespace

int32_t tlib_object_flags(Word index) {
    uint8_t *r = gui_object_find_checked(index);
    // LateBind 0 is bit 12 of the record's flag word set.
    return r && (gui_rec_flags(r) & 0x1000) ? 0 : TLR_NAMES_ONLY;
}

Word tlib_generated_library() {
    if (Word lib = tlib_find_by_libid(LIBID_GENERATED_TYPES, 1, 0)) return lib;
    LocalRoot lib;
    roots_link(&lib, tlib_new_library());
    TypeLibRaw *r = tlib_lib_raw(lib.value);
    r->libid = LIBID_GENERATED_TYPES;
    r->live = 1;
    r->major = 1;
    Word name = ws_word(pk_vector_from_str8("Unknown Types"));
    tlib_slot(lib.value, TL_NAME) = name;
    roots_unlink(&lib);
    tlib_link_library(lib.value);
    return lib.value;
}

Word tlib_add_iid_interface(Word *library, const ComGuid &iid) {
    tlib_new_interface(library, iid);
    char16_t text[64];
    Word name = StringFromGUID2(iid, text, 64) > 0 ? ws_word(pk_vector_from_wstr(text)) : ws_word(pk_vector_from_wstr(u""));
    Word node = tlib_slot(*library, TL_INTERFACES);  // the head, found again after the allocation
    tlib_replace_slot(node, IF_NAME, name);
    return node;
}

Word tlib_new_generated_interface(Word *library) {
    ComGuid iid;
    UuidCreate(&iid);
    tlib_new_interface(library, iid);
    Word name = ws_word(pk_vector_from_str8("Automatically Generated Types"));
    Word node = tlib_slot(*library, TL_INTERFACES);
    tlib_replace_slot(node, IF_NAME, name);
    return node;
}

void tlib_add_generated_property(Word index, Word *library, Word *iface, Word name, DISPID id) {
    LocalRoot lib, node, table, text;
    roots_link(&lib, ws_counted(library && *library ? *library : tlib_generated_library()));
    roots_link(&node, ws_counted(iface ? *iface : 0));
    roots_link(&text, ws_counted(name));
    if (!node.value) {
        node.value = ws_counted(tlib_new_generated_interface(&lib.value));
        if (iface) {
            word_slot_release(iface);
            *iface = ws_counted(node.value);
        }
    }
    roots_link(&table, ws_counted(tlib_slot(node.value, IF_METHODS)));
    Word m = tlib_grow_table(&table.value) - 1;
    tlib_replace_slot(node.value, IF_METHODS, ws_counted(table.value));
    // The name's characters as a BSTR.
    Word *a = ws_ptr(text.value);
    Word count = ws_array_count(a);
    if ((uint64_t)count > 4294967295u) err_raise(EN_LIMIT, 0, 0, TLIB_SOURCE, 1);
    std::vector<char32_t> chars((size_t)count + 1);
    pk_chars_to_str32(a, chars.data(), count);
    std::vector<char16_t> wide((size_t)count);
    for (Word i = 0; i < count; i++) wide[i] = (char16_t)chars[i];
    BSTR b = SysAllocStringLen(wide.data(), (uint32_t)count);
    if (!b) err_raise(EN_LIMIT, 0, 0, TLIB_SOURCE, 2);
    FUNCDESC f = {};
    f.memid = id;
    f.elemdescFunc.tdesc.vt = VT_VARIANT;
    f.invkind = (INVOKEKIND)0;
    tlib_read_method(nullptr, &lib.value, &table.value, -1, m, &b, 1, &f, 0, tlib_object_flags(index));
    tlib_member_info(table.value, m)->flags |= MF_GENERATED;
    SysFreeString(b);
    roots_pop_to(&lib);
}

Word tlib_object_member_interface(Word index) {
    Word *b = tlib_object_block(index);
    if (!b) return 0;
    if (!tlib_is(b[14], TLIB_LIBRARY)) {
        Word lib = ws_counted(tlib_generated_library());
        b = tlib_object_block(index);
        word_slot_release(&b[14]);
        b[14] = lib;
    }
    if (tlib_is_interface(b[15])) return b[15];
    LocalRoot lib;
    roots_link(&lib, ws_counted(b[14]));
    Word node = tlib_new_generated_interface(&lib.value);
    b = tlib_object_block(index);
    word_slot_release(&b[15]);
    b[15] = ws_counted(node);
    roots_unlink(&lib);
    slot_release(&lib.value);
    return b[15];
}

void tlib_add_event_member(Word index, ComObject *typeinfo, uint32_t function_index, FUNCDESC *func) {
    LocalRoot node;
    roots_link(&node, ws_counted(tlib_object_member_interface(index)));
    if (node.value) tlib_add_funcdesc(&node.value, typeinfo, function_index, func, tlib_object_flags(index));
    roots_unlink(&node);
    slot_release(&node.value);
}

void tlib_add_funcdesc(Word *iface, ComObject *typeinfo, uint32_t function_index, FUNCDESC *func, int32_t flags) {
    LocalRoot lib, node, table;
    roots_link(&lib, ws_counted(tlib_owner(*iface)));
    roots_link(&node, ws_counted(*iface));
    BSTR names[32] = {};
    uint32_t count = 0;
    if (typeinfo) typeinfo_names(typeinfo, func->memid, names, 32, &count);
    for (uint32_t i = 0; i < count; i++)
        if (!names[i]) names[i] = SysAllocStringLen(u"", 0);
    int t = func->invkind == INVOKE_PROPERTYGET ? IF_GETS
            : func->invkind == INVOKE_PROPERTYPUT ? IF_PUTS
            : func->invkind == INVOKE_PROPERTYPUTREF ? IF_PUTREFS
                                                     : IF_METHODS;
    roots_link(&table, ws_counted(tlib_slot(node.value, t)));
    Word m = tlib_grow_table(&table.value) - 1;
    tlib_replace_slot(node.value, t, ws_counted(table.value));
    tlib_read_method(typeinfo, &lib.value, &table.value, (int32_t)function_index, m, names, count, func, func->invkind,
                     flags);
    for (uint32_t i = 0; i < count; i++) SysFreeString(names[i]);
    roots_pop_to(&lib);
}

Word tlib_grow_table(Word *table) {
    Word m = tlib_members(*table);
    Word grown = tlib_new_member_table(m + 1);
    Word old = *table;
    for (Word k = 0; k < m * MS_SLOTS; k++) tlib_slot(grown, k) = ws_counted(tlib_slot(old, k));
    if (m) memcpy(tlib_member_info(grown, 0), tlib_member_info(old, 0), (size_t)m * sizeof(MemberInfo));
    *table = grown;
    word_slot_release(&old);
    return m + 1;
}

Word tlib_append_member(Word *table, const MemberDefinition *def) {
    Word m = tlib_members(*table);
    Word grown = tlib_new_member_table(m + 1);
    Word old = *table;
    for (Word k = 0; k < m * MS_SLOTS; k++) {
        tlib_slot(grown, k) = tlib_slot(old, k);
        tlib_slot(old, k) = 0;
    }
    if (m) memcpy(tlib_member_info(grown, 0), tlib_member_info(old, 0), (size_t)m * sizeof(MemberInfo));
    *table = grown;
    word_slot_release(&old);
    MemberInfo *info = tlib_member_info(*table, m);
    info->dispid = def->dispid;
    info->function_index = (int16_t)def->function_index;
    info->optional = def->optional;
    if (def->param_count) {
        Word params = tlib_new_type_record(def->param_count);
        tlib_member_slot(*table, m, MS_PARAMS) = params;
    }
    return m;
}

void tlib_fill_member(Word *table, Word i, const MemberDefinition *def) {
    LocalRoot held;
    roots_link(&held, ws_counted(*table));
    Word n = def->param_count;
    if (tlib_entries(tlib_member_slot(held.value, i, MS_PARAMS)) != n) {
        Word params = n ? tlib_new_type_record(n) : 0;
        Word old = tlib_member_slot(held.value, i, MS_PARAMS);
        tlib_member_slot(held.value, i, MS_PARAMS) = params;
        word_slot_release(&old);
    }
    std::vector<const char16_t *> names{def->name};
    for (Word k = 0; k < n; k++) names.push_back(def->params[k].name ? def->params[k].name : u"");
    Word v = tlib_names_vector(names.data(), names.size());
    Word old = tlib_member_slot(held.value, i, MS_NAMES);
    tlib_member_slot(held.value, i, MS_NAMES) = v;
    word_slot_release(&old);
    Word params = tlib_member_slot(held.value, i, MS_PARAMS);
    for (Word k = 0; k < n; k++) {
        tlib_entry(params, k)->code = def->params[k].code;
        Word node = ws_counted(def->params[k].node);
        word_slot_release(&tlib_slot(params, k));
        tlib_slot(params, k) = node;
    }
    if (def->result) {
        if (!tlib_member_slot(held.value, i, MS_RESULT)) {
            Word result = tlib_new_type_record(1);
            tlib_member_slot(held.value, i, MS_RESULT) = result;
        }
        Word result = tlib_member_slot(held.value, i, MS_RESULT);
        tlib_entry(result, 0)->code = def->result->code;
        Word node = ws_counted(def->result->node);
        word_slot_release(&tlib_slot(result, 0));
        tlib_slot(result, 0) = node;
    } else {
        word_slot_release(&tlib_member_slot(held.value, i, MS_RESULT));
    }
    MemberInfo *info = tlib_member_info(held.value, i);
    info->flags &= (uint8_t)~MF_GENERATED;
    if (def->function_index != -1) info->function_index = (int16_t)def->function_index;
    Word pair[2] = {held.value, i};
    ws_walk_blocks_until(tlib_offer_refresh, pair);
    *table = held.value;
    roots_unlink(&held);
    slot_release(&held.value);
}

void tlib_define_member(Word *iface, const MemberDefinition *def, uint32_t kind) {
    int t = tlib_kind_table(kind);
    if (t < 0) err_raise(EN_DOMAIN, 0, 0, TLIB_SOURCE, 3);
    LocalRoot node, table;
    roots_link(&node, ws_counted(*iface));
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int forms = kind == MK_METHOD ? tlib_lookup_method(node.value, def->name, &lk, 1, 1, nullptr)
                                  : tlib_lookup_property(node.value, def->name, &lk, 1, 1, nullptr);
    int slot = tlib_kind_slot(kind);
    Word i;
    if (forms && lk.slot[slot].value == tlib_slot(node.value, t) && lk.slot[slot].value) {
        i = (Word)lk.index[slot];
        roots_link(&table, ws_counted(lk.slot[slot].value));
    } else {
        roots_link(&table, ws_counted(tlib_slot(node.value, t)));
        i = tlib_append_member(&table.value, def);
        tlib_replace_slot(node.value, t, ws_counted(table.value));
    }
    tlib_fill_member(&table.value, i, def);
    roots_unlink(&table);
    slot_release(&table.value);
    tlib_lookup_release(&lk);
    roots_unlink(&node);
    slot_release(&node.value);
}
