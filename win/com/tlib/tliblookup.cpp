// Member lookup and description over the type-library records (see tlib.h).
//
// Lookup: tlib_lookup_init, tlib_lookup_release, tlib_lookup_property, tlib_lookup_method,
// tlib_lookup_default, tlib_arg_count, tlib_lookup_arg_count, tlib_handle_pack,
// tlib_handle_unpack, tlib_find_enumeration(_deep), tlib_find_constant(_deep), tlib_enum_value,
// tlib_enum_rows. Lists for APL: tlib_type_list, tlib_method_names, tlib_event_names,
// tlib_for_each_property_member, tlib_prop_names, tlib_signature. Descriptions: tlib_type_name,
// tlib_node_typeinfo_doc, tlib_node_doc, tlib_describe_member, tlib_describe_enum,
// tlib_describe_handle, tlib_describe_by_name, tlib_usage_bits, tlib_description_free. Events:
// tlib_event_by_name, tlib_event_by_dispid, tlib_describe_event. The hooks of the GUI and the
// conversions answered from here: tlib_install_hooks.
//
// Every table is scanned in order; names are compared exactly or with the run-time library's
// case folding of 16-bit characters. No lookup allocates, so records are passed as plain words;
// the lists and signatures allocate and keep what they build in roots.
#include "com/tlib/tlib.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "char_macros.h"
#include "com/membercall.h"
#include "com/ocx/ocxevents.h"
#include "com/vconv.h"
#include "com/vtnames.h"
#include "gui/guiobj.h"
#include "gui/objrefs.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"

namespace {

const size_t TLIB_NAME_MAX = 1024;

// A member's first name.
size_t tlib_member_name(Word table, Word i, char16_t *out) {
    return tlib_name16(tlib_member_slot(table, i, MS_NAMES), out, TLIB_NAME_MAX);
}

// Whether the first n units hold a NUL.
bool memchr16(const char16_t *d, size_t n) {
    for (size_t k = 0; k < n; k++)
        if (!d[k]) return true;
    return false;
}

bool tlib_same(const char16_t *a, size_t an, const char16_t *b, int ignore_case) {
    size_t bn = str16_len(b);
    if (an != bn) return false;
    return ignore_case ? chars16_casecmp(a, b, an) == 0 : memcmp(a, b, an * 2) == 0;
}

bool tlib_member_is(Word table, Word i, const char16_t *name, int ignore_case) {
    // The usual names vector, 16-bit: compared in place, the length first.
    Word v = tlib_member_slot(table, i, MS_NAMES);
    if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_elem_type(ws_ptr(v)) == ET_CHAR16) {
        const char16_t *d = reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(v)));
        size_t n = (size_t)ws_array_count(ws_ptr(v)), len = str16_len(name);
        if (len > n || (len < n && d[len] != 0)) return false;
        if (memchr16(d, len)) return false;
        return ignore_case ? chars16_casecmp(d, name, len) == 0 : memcmp(d, name, len * 2) == 0;
    }
    char16_t text[TLIB_NAME_MAX];
    size_t n = tlib_member_name(table, i, text);
    return tlib_same(text, n, name, ignore_case);
}

Word tlib_param_count(Word table, Word i) { return tlib_entries(tlib_member_slot(table, i, MS_PARAMS)); }

void tlib_lk_set(MemberLookup *lk, int s, Word v, int64_t index) {
    slot_release(&lk->slot[s].value);
    lk->slot[s].value = ws_counted(v);
    lk->index[s] = index;
}

// The strictness rules: which members of a name a lookup accepts.
typedef bool (*TlibAccept)(Word table, Word i);
bool accept_any(Word, Word) { return true; }
bool accept_property_get(Word t, Word i) {
    Word n = tlib_param_count(t, i);
    return n == 0 || (n == 1 && (tlib_entry(tlib_member_slot(t, i, MS_PARAMS), 0)->flags & PARAMFLAG_FRETVAL));
}
bool accept_property_put(Word t, Word i) { return tlib_param_count(t, i) == 1; }
bool accept_method_get(Word t, Word i) { return tlib_param_count(t, i) >= 1; }
bool accept_method_put(Word t, Word i) { return tlib_param_count(t, i) >= 2; }

// The first accepted member of the name in a table, or -1; *seen set when any has the name.
int64_t tlib_search(Word table, const char16_t *name, int ignore_case, TlibAccept accept, int *seen) {
    for (Word i = 0, m = tlib_members(table); i < m; i++) {
        if (!tlib_member_is(table, i, name, ignore_case)) continue;
        *seen = 1;
        if (accept(table, i)) return i;
    }
    return -1;
}

struct TlibStep {
    int table;  // TlibInterfaceSlot
    int slot;   // TlibLookupSlot
    int form;
    TlibAccept strict;
};

int tlib_lookup_steps(const TlibStep *steps, int count, Word iface, const char16_t *name, MemberLookup *lk,
                      int strict, int ignore_case, int *near_miss, bool positional) {
    if (near_miss) *near_miss = 0;
    if (!tlib_is_interface(iface) || !name) return 0;
    int seen = 0, forms = 0;
    Word offset = 0;
    for (int k = 0; k < count; k++) {
        Word table = tlib_slot(iface, steps[k].table);
        int64_t i = tlib_search(table, name, ignore_case, strict ? steps[k].strict : accept_any, &seen);
        if (i >= 0) {
            if (positional) {
                if (near_miss) *near_miss = 1;
                return (int)(offset + i + 1);
            }
            forms |= steps[k].form;
            if (lk) tlib_lk_set(lk, steps[k].slot, table, i);
        }
        offset += tlib_members(table);
    }
    if (near_miss) *near_miss = seen;
    return forms;
}

const TlibStep PropertySteps[] = {
    {IF_PROPERTIES, LK_PROPERTY, LF_PROPERTY, accept_any},
    {IF_GETS, LK_GET, LF_GET, accept_property_get},
    {IF_PUTS, LK_PUT, LF_PUT, accept_property_put},
    {IF_PUTREFS, LK_PUTREF, LF_PUTREF, accept_property_put},
};
const TlibStep MethodSteps[] = {
    {IF_METHODS, LK_METHOD, LF_METHOD, accept_any},
    {IF_GETS, LK_GET, 2, accept_method_get},
    {IF_PUTS, LK_PUT, 4, accept_method_put},
    {IF_PUTREFS, LK_PUTREF, 8, accept_method_put},
};

}  // namespace

// ---- Building APL values ----

// A new nested vector of n items, all 0 (one prototype slot when empty).
Word tlib_nested(Word n) {
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    memset(ws_array_data(v), 0, (size_t)(n ? n : 1) * sizeof(Word));
    return ws_word(v);
}
// Item k of the nested vector held by root (the vector may move across the allocation).
void tlib_put(LocalRoot *root, Word k, Word item) {
    Word *at = &ws_array_data(ws_ptr(root->value))[k];
    word_slot_release(at);
    ws_array_data(ws_ptr(root->value))[k] = item;
}
Word tlib_text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }
Word tlib_compact_text(const char16_t *s) {
    Word v = tlib_text(s);
    pk_squeeze(ws_ptr(v));
    return v;
}
void tlib_to_register(Word *reg, LocalRoot *root) {
    roots_unlink(root);
    slot_release(reg);
    *reg = root->value;
}

namespace {

// A malloc'd copy of a wide string (null for null).
char16_t *tlib_dup(const char16_t *s) {
    if (!s) return nullptr;
    size_t n = str16_len(s);
    char16_t *d = static_cast<char16_t *>(malloc((n + 1) * 2));
    if (d) memcpy(d, s, (n + 1) * 2);
    return d;
}

// ---- Events ----

// The event interfaces of a library in list order, with the running number of each one's first
// method; fn answers true to stop.
template <class Fn> bool tlib_each_event_interface(Word library, Fn fn) {
    if (!library) return false;
    int32_t base = 0;
    for (Word ev = tlib_slot(library, TL_EVENTS); ev; ev = tlib_next(ev)) {
        Word methods = tlib_slot(ev, IF_METHODS);
        if (fn(ev, methods, base)) return true;
        base += (int32_t)tlib_members(methods);
    }
    return false;
}

bool tlib_connected(Word index, Word ev) { return ocx_has_sink(index, *tlib_node_guid(ev)) != 0; }

// The event interface and member of a running number.
bool tlib_event_at(Word library, int32_t number, Word *iface, Word *member) {
    return tlib_each_event_interface(library, [&](Word ev, Word methods, int32_t base) {
        if (number < base || number >= base + (int32_t)tlib_members(methods)) return false;
        *iface = ev;
        *member = number - base;
        return true;
    });
}

}  // namespace

// ---- Lookup ----

void tlib_lookup_init(MemberLookup *lk) {
    for (int s = 0; s < LK_SLOTS; s++) {
        roots_link(&lk->slot[s]);
        lk->index[s] = 0;
    }
}

void tlib_lookup_release(MemberLookup *lk) { roots_pop_to(&lk->slot[0]); }

int tlib_lookup_property(Word iface, const char16_t *name, MemberLookup *lk, int strict, int ignore_case,
                         int *near_miss) {
    return tlib_lookup_steps(PropertySteps, 4, iface, name, lk, strict, ignore_case, near_miss, lk == nullptr);
}

int tlib_lookup_method(Word iface, const char16_t *name, MemberLookup *lk, int strict, int ignore_case,
                       int *near_miss) {
    return tlib_lookup_steps(MethodSteps, 4, iface, name, lk, strict, ignore_case, near_miss, false);
}

int tlib_lookup_default(Word iface, MemberLookup *lk) {
    if (!tlib_is_interface(iface)) return 0;
    static const struct {
        int table, slot, form;
    } steps[] = {{IF_PROPERTIES, LK_PROPERTY, LF_PROPERTY}, {IF_GETS, LK_GET, LF_GET}, {IF_PUTS, LK_PUT, LF_PUT},
                 {IF_PUTREFS, LK_PUTREF, LF_PUTREF}, {IF_METHODS, LK_METHOD, LF_DEFAULT_METHOD}};
    int forms = 0;
    for (const auto &s : steps) {
        Word table = tlib_slot(iface, s.table);
        int64_t found = -1;
        for (Word i = 0, m = tlib_members(table); i < m; i++)
            if (tlib_member_info(table, i)->dispid == 0) found = i;
        if (found < 0) continue;
        forms |= s.form;
        if (lk) tlib_lk_set(lk, s.slot, table, found);
    }
    return forms;
}

int tlib_arg_count(Word table, Word index) {
    if (!ws_is_block(table) || index >= tlib_members(table)) return 0;
    Word params = tlib_member_slot(table, index, MS_PARAMS);
    int n = 0;
    for (Word e = 0, k = tlib_entries(params); e < k; e++)
        if (!(tlib_entry(params, e)->flags & PARAMFLAG_FRETVAL)) n++;
    return n;
}

int tlib_lookup_arg_count(const MemberLookup *lk) {
    if (lk->slot[LK_GET].value) return tlib_arg_count(lk->slot[LK_GET].value, (Word)lk->index[LK_GET]);
    if (lk->slot[LK_METHOD].value) return tlib_arg_count(lk->slot[LK_METHOD].value, (Word)lk->index[LK_METHOD]);
    return 0;
}

// Handle slots 0-4 and 6 are lookup slots 0-4 and 8; handle slot 5 the constant's or enumeration's node.
static const int HandleIndexSlots[MH_INDICES] = {LK_METHOD, LK_PROPERTY, LK_GET, LK_PUT, LK_PUTREF, LK_CONSTANT, LK_ENUM, LK_EVENT};

Word tlib_handle_pack(const MemberLookup *lk) {
    Word h = ws_word(frame_new(TLIB_HANDLE, MH_SLOTS + MH_INDICES, MH_SLOTS));
    for (int s = 0; s < 5; s++) tlib_slot(h, s) = ws_counted(lk->slot[s].value);
    Word node = lk->slot[LK_ENUM].value ? lk->slot[LK_ENUM].value : lk->slot[LK_CONSTANT].value;
    tlib_slot(h, 5) = ws_counted(node);
    tlib_slot(h, 6) = ws_counted(lk->slot[LK_EVENT].value);
    for (int k = 0; k < MH_INDICES; k++) tlib_handle_indices(h)[k] = lk->index[HandleIndexSlots[k]];
    return h;
}

void tlib_handle_unpack(Word handle, MemberLookup *lk) {
    if (!tlib_is(handle, TLIB_HANDLE)) return;
    for (int s = 0; s < 5; s++) tlib_lk_set(lk, s, tlib_slot(handle, s), tlib_handle_indices(handle)[s]);
    tlib_lk_set(lk, LK_CONSTANT, tlib_slot(handle, 5), 0);
    tlib_lk_set(lk, LK_ENUM, tlib_slot(handle, 5), tlib_handle_indices(handle)[6]);
    tlib_lk_set(lk, LK_EVENT, tlib_slot(handle, 6), tlib_handle_indices(handle)[7]);
}

// Depth first over the library and the libraries of its reference list (each once).
template <class Fn> static int tlib_deep(Word library, Fn fn, std::vector<Word> *seen) {
    if (!library) return 0;
    for (Word s : *seen)
        if (s == library) return 0;
    seen->push_back(library);
    if (fn(library)) return 1;
    for (Word link = tlib_slot(library, TL_LINKS); link; link = tlib_next(link))
        if (tlib_deep(tlib_slot(link, 0), fn, seen)) return 1;
    return 0;
}

int tlib_find_enumeration(Word library, const char16_t *name, MemberLookup *lk) {
    Word en = library ? tlib_find_node(tlib_slot(library, TL_ENUMS), name) : 0;
    if (!en) return 0;
    tlib_lk_set(lk, LK_ENUM, en, 0);
    return 1;
}

int tlib_find_enumeration_deep(Word library, const char16_t *name, MemberLookup *lk) {
    std::vector<Word> seen;
    return tlib_deep(library, [&](Word lib) { return tlib_find_enumeration(lib, name, lk); }, &seen);
}

int tlib_find_constant(Word library, const char16_t *name, MemberLookup *lk) {
    if (!library) return 0;
    for (Word en = tlib_slot(library, TL_ENUMS); en; en = tlib_next(en)) {
        Word rows = tlib_slot(en, EN_CONSTANTS);
        if (!ws_is_block(rows) || ws_rank(ws_ptr(rows)) != 2) continue;
        Word n = ws_ptr(rows)[3];
        for (Word r = 0; r < n; r++) {
            Word *row = &ws_array_data(ws_ptr(rows))[r * 3];
            bool hit = ws_is_block(row[0]) && pk_chars_cmp_str(ws_ptr(row[0]), name, ET_CHAR16) == 0;
            if (!hit) hit = ws_is_block(row[1]) && pk_chars_cmp_str(ws_ptr(row[1]), name, ET_CHAR16) == 0;
            if (!hit) continue;
            tlib_lk_set(lk, LK_CONSTANT, en, (int64_t)r);
            return 1;
        }
    }
    return 0;
}

int tlib_find_constant_deep(Word library, const char16_t *name, MemberLookup *lk) {
    std::vector<Word> seen;
    return tlib_deep(library, [&](Word lib) { return tlib_find_constant(lib, name, lk); }, &seen);
}

// Whether two character arrays (scalars count as one character) hold the same text ignoring case.
static bool tlib_text_casecmp(Word a, Word b) {
    if (!ws_is_block(a) || !ws_is_block(b)) return false;
    Word *pa = ws_ptr(a), *pb = ws_ptr(b);
    for (Word *p : {pa, pb})
        if (ws_kind(p) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(p))) return false;
    Word n = ws_array_count(pa);
    if (n != ws_array_count(pb)) return false;
    std::vector<char32_t> bx((size_t)n + 1), by((size_t)n + 1);
    pk_chars_to_str32(pa, bx.data(), n);
    pk_chars_to_str32(pb, by.data(), n);
    for (Word i = 0; i < n; i++) {
        if (bx[i] == by[i]) continue;
        char16_t w = (char16_t)by[i];
        if (by[i] > 0xFFFF || chars32_16_casecmp(&bx[i], &w, 1) != 0) return false;
    }
    return true;
}

int tlib_enum_value(Word value, Word enum_node, Word *slot, int32_t *vartype) {
    if (!tlib_is(enum_node, TLIB_ENUM)) return 0;
    if (vartype) *vartype = tlib_enum_raw(enum_node)->value_type;
    Word rows = tlib_slot(enum_node, EN_CONSTANTS);
    if (!ws_is_block(rows) || ws_rank(ws_ptr(rows)) != 2) return 0;
    for (Word r = 0, n = ws_ptr(rows)[3]; r < n; r++) {
        Word *row = &ws_array_data(ws_ptr(rows))[r * 3];
        if (!tlib_text_casecmp(row[1], value) && !tlib_text_casecmp(row[0], value)) continue;
        Word v = ws_counted(row[2]);
        slot_release(slot);
        *slot = v;
        return 1;
    }
    return 0;
}

int tlib_enum_rows(Word library, const char16_t *name, size_t length) {
    Word found = 0;
    std::vector<Word> seen;
    tlib_deep(library, [&](Word lib) {
        for (Word en = tlib_slot(lib, TL_ENUMS); en && !found; en = tlib_next(en)) {
            char32_t text[256];
            int64_t k = pk_chars_to_str32(ws_ptr(tlib_slot(en, EN_NAME)), text, 255);
            size_t m = std::min((size_t)k, length);
            if (chars32_16_casecmp(text, name, m) == 0) found = en;
        }
        return found != 0;
    }, &seen);
    if (!found) return 0;
    LocalRoot en, out;
    roots_link(&en, ws_counted(found));
    Word rows = tlib_slot(en.value, EN_CONSTANTS);
    Word n = ws_is_block(rows) && ws_rank(ws_ptr(rows)) == 2 ? ws_ptr(rows)[3] : 0;
    roots_link(&out, tlib_nested(n));
    for (Word r = 0; r < n; r++) {
        Word item = tlib_nested(3);
        Word *row = &ws_array_data(ws_ptr(tlib_slot(en.value, EN_CONSTANTS)))[r * 3];
        static const int order[3] = {0, 2, 1};  // name, value, help string
        for (int k = 0; k < 3; k++) ws_array_data(ws_ptr(item))[k] = ws_counted(row[order[k]]);
        tlib_put(&out, r, item);
    }
    tlib_to_register(&Rslt(), &out);
    roots_unlink(&en);
    slot_release(&en.value);
    return 1;
}

// ---- Lists for APL ----

int tlib_type_list(Word library) {
    if (!library || !tlib_slot(library, TL_ENUMS)) return 0;
    std::vector<Word> enums;
    for (Word en = tlib_slot(library, TL_ENUMS); en; en = tlib_next(en)) enums.push_back(en);
    LocalRoot lib, out;
    roots_link(&lib, ws_counted(library));
    roots_link(&out, tlib_nested((Word)enums.size()));
    // The list is newest first: the first read is its last.
    Word k = 0;
    for (Word en = tlib_slot(lib.value, TL_ENUMS); en; en = tlib_next(en), k++)
        tlib_put(&out, (Word)enums.size() - 1 - k, ws_counted(tlib_slot(en, EN_NAME)));
    tlib_to_register(&reg_ctx.scratch, &out);
    roots_unlink(&lib);
    slot_release(&lib.value);
    return (int)enums.size();
}

// The first names of the members of tables into a new nested vector in the scratch register.
static int tlib_names_list(const std::vector<std::pair<Word, Word>> &members) {
    LocalRoot out;
    Word n = (Word)members.size();
    roots_link(&out, n ? tlib_nested(n) : ws_word(pk_empty_text_list()));
    // The tables are held by their interfaces, and nothing here frees one.
    for (Word k = 0; k < n; k++) {
        char16_t text[TLIB_NAME_MAX];
        tlib_member_name(members[k].first, members[k].second, text);
        tlib_put(&out, k, tlib_compact_text(text));
    }
    tlib_to_register(&reg_ctx.scratch, &out);
    return (int)n;
}

int tlib_method_names(Word iface) {
    if (!tlib_is_interface(iface)) return 0;
    std::vector<std::pair<Word, Word>> members;
    Word methods = tlib_slot(iface, IF_METHODS);
    for (Word i = 0, m = tlib_members(methods); i < m; i++) members.push_back({methods, i});
    return tlib_names_list(members);
}

int tlib_event_names(Word iface, Word index, int class_flag) {
    if (!tlib_is_interface(iface)) return 0;
    Word library = tlib_owner(iface);
    std::vector<Word> sets;
    if (class_flag && library) {
        for (Word cc = tlib_slot(library, TL_COCLASSES); cc && sets.empty(); cc = tlib_next(cc)) {
            bool lists = false;
            for (int list : {CC_INTERFACES, CC_EVENTS})
                for (Word link = tlib_slot(cc, list); link; link = tlib_next(link)) lists |= tlib_slot(link, 0) == iface;
            if (!lists) continue;
            for (Word link = tlib_slot(cc, CC_EVENTS); link; link = tlib_next(link)) sets.push_back(tlib_slot(link, 0));
            if (sets.empty()) break;
        }
        if (sets.empty())
            for (Word ev = tlib_slot(library, TL_EVENTS); ev; ev = tlib_next(ev)) sets.push_back(ev);
    } else if (library) {
        for (Word ev = tlib_slot(library, TL_EVENTS); ev; ev = tlib_next(ev))
            if (tlib_connected(index, ev)) sets.push_back(ev);
    }
    std::vector<std::pair<Word, Word>> members;
    for (Word ev : sets) {
        Word methods = tlib_is_interface(ev) ? tlib_slot(ev, IF_METHODS) : 0;
        for (Word i = 0, m = tlib_members(methods); i < m; i++) members.push_back({methods, i});
    }
    return tlib_names_list(members);
}

int tlib_for_each_property_member(Word iface, TlibMemberFn fn, void *data) {
    if (!tlib_is_interface(iface)) return 0;
    int n = 0;
    for (int t : {IF_PROPERTIES, IF_GETS, IF_PUTS, IF_PUTREFS}) {
        Word table = tlib_slot(iface, t);
        for (Word i = 0, m = tlib_members(table); i < m; i++, n++) fn(table, i, data);
    }
    return n;
}

int tlib_prop_names(Word iface) {
    if (!tlib_is_interface(iface)) return 0;
    std::vector<std::pair<Word, Word>> members;
    tlib_for_each_property_member(iface, [](Word table, Word i, void *data) {
        static_cast<std::vector<std::pair<Word, Word>> *>(data)->push_back({table, i});
    }, &members);
    return tlib_names_list(members);
}

int tlib_signature(Word iface, Word table, Word index, int layout) {
    if (!ws_is_block(table) || index >= tlib_members(table)) return 0;
    LocalRoot held, out;
    roots_link(&held, ws_counted(table));
    std::u16string result = tlib_type_name(tlib_member_slot(table, index, MS_RESULT), 0);
    std::u16string help = tlib_node_typeinfo_doc(iface, tlib_member_info(table, index)->dispid, nullptr, nullptr);
    Word params = tlib_member_slot(table, index, MS_PARAMS);
    Word p = tlib_entries(params);
    Word optional = tlib_member_info(table, index)->optional;
    // The parameters' names follow the member's in the names vector.
    std::vector<std::u16string> names;
    {
        Word v = tlib_member_slot(table, index, MS_NAMES);
        std::vector<char32_t> all(ws_array_count(ws_ptr(v)) + 1);
        int64_t n = pk_chars_to_str32(ws_ptr(v), all.data(), (int64_t)all.size() - 1);
        std::u16string cur;
        for (int64_t i = 0; i < n; i++) {
            if (all[i]) cur += (char16_t)all[i];
            else names.push_back(cur), cur.clear();
        }
    }
    std::vector<std::u16string> types;
    for (Word e = 0; e < p; e++) types.push_back(tlib_type_name(params, e));
    Word head = layout ? 2 : 1;
    roots_link(&out, tlib_nested(head + p));
    if (layout) {
        tlib_put(&out, 0, tlib_text(result.c_str()));
        tlib_put(&out, 1, tlib_text(help.c_str()));
    } else {
        LocalRoot pair;
        roots_link(&pair, tlib_nested(2));
        tlib_put(&pair, 0, tlib_text(help.c_str()));
        tlib_put(&pair, 1, tlib_text(result.c_str()));
        roots_unlink(&pair);
        tlib_put(&out, 0, pair.value);
    }
    for (Word e = 0; e < p; e++) {
        std::u16string name = e + 1 < (Word)names.size() ? names[e + 1] : u"";
        if (e >= p - optional) name = u"[" + name + u"]";
        LocalRoot pair;
        roots_link(&pair, tlib_nested(2));
        tlib_put(&pair, 0, tlib_text(name.c_str()));
        tlib_put(&pair, 1, tlib_text(types[e].c_str()));
        roots_unlink(&pair);
        tlib_put(&out, head + e, pair.value);
    }
    tlib_to_register(&Rslt(), &out);
    roots_unlink(&held);
    slot_release(&held.value);
    return 1;
}

// ---- Descriptions ----

const char16_t *tlib_type_name(Word types, Word e) {
    static char16_t buffer[512];
    buffer[0] = 0;
    if (!ws_is_block(types) || e >= tlib_entries(types)) return buffer;
    uint32_t code = (uint16_t)tlib_entry(types, e)->code;
    Word node = tlib_slot(types, e);
    char16_t name[256];
    size_t n = ws_is_block(node) ? tlib_name16(tlib_slot(node, 0), name, 256) : 0;
    uint32_t base = code & 0xFFF;
    if ((base == VT_DISPATCH || base == (uint32_t)TC_COCLASS) && n) {
        memcpy(buffer, name, (n + 1) * 2);
        return buffer;
    }
    if (base == VT_USERDEFINED || base == (uint32_t)TC_STRUCTURE || base == VT_DISPATCH || base == (uint32_t)TC_COCLASS) {
        if (base == VT_USERDEFINED || base == (uint32_t)TC_STRUCTURE) {
            std::u16string s;
            if (code & VT_BYREF) s += std::u16string(vt_exact_name(VT_BYREF)) + u" to ";
            if (code & VT_ARRAY) s += std::u16string(vt_exact_name(VT_ARRAY)) + u" of ";
            s += n ? name : u"VT_UNSUPPORTED";
            size_t k = std::min(s.size(), (size_t)511);
            memcpy(buffer, s.data(), k * 2);
            buffer[k] = 0;
            return buffer;
        }
    }
    const char16_t *t = vt_name(code);
    size_t k = std::min(str16_len(t), (size_t)511);
    memcpy(buffer, t, k * 2);
    buffer[k] = 0;
    return buffer;
}

// A BSTR into a static buffer of cap units (cut), freed.
static const char16_t *tlib_take_bstr(BSTR b, char16_t *buffer, size_t cap) {
    size_t n = 0;
    for (; b && b[n] && n + 1 < cap; n++) buffer[n] = b[n];
    buffer[n] = 0;
    if (b) SysFreeString(b);
    return buffer;
}

const char16_t *tlib_node_typeinfo_doc(Word iface, MEMBERID id, uint32_t *context, const char16_t **file) {
    static char16_t help[1024], help_file[1024];
    help[0] = help_file[0] = 0;
    if (context) *context = 0;
    if (file) *file = help_file;
    ComObject *ti = ws_is_block(iface) ? tlib_node_typeinfo(iface) : nullptr;
    BSTR doc = nullptr, hf = nullptr;
    uint32_t ctx = 0;
    if (!ti || typeinfo_documentation(ti, id, nullptr, &doc, &ctx, &hf) != COM_S_OK) return help;
    tlib_take_bstr(doc, help, 1024);
    tlib_take_bstr(hf, help_file, 1024);
    if (context) *context = ctx;
    return help;
}

const char16_t *tlib_node_doc(Word library, Word node, uint32_t *context, const char16_t **file) {
    const char16_t *f = nullptr;
    const char16_t *help = tlib_node_typeinfo_doc(node, MEMBERID_NIL, context, &f);
    if (file) *file = f;
    if (f && *f) return help;
    ComObject *tl = nullptr;
    if (!library) return help;
    TypeLibRaw *r = tlib_lib_raw(library);
    if (LoadRegTypeLib(r->libid, (uint16_t)r->major, (uint16_t)r->minor, (LCID)r->locale, &tl) != COM_S_OK) return help;
    BSTR hf = nullptr;
    if (com_call<HResult>(tl, TLS_GETDOCUMENTATION, MEMBERID_NIL, (BSTR *)nullptr, (BSTR *)nullptr, (uint32_t *)nullptr,
                          &hf) == COM_S_OK)
        tlib_take_bstr(hf, const_cast<char16_t *>(f), 1024);
    com_release(tl);
    return help;
}

void tlib_description_free(MemberDescription *d) {
    for (char16_t **s : {&d->name, &d->help, &d->type_name, &d->interface_name, &d->help_file}) {
        free(*s);
        *s = nullptr;
    }
}

static void tlib_describe_common(Word iface, Word table, Word i, MemberDescription *d) {
    char16_t text[TLIB_NAME_MAX];
    if (d->request & MD_NAME) {
        tlib_member_name(table, i, text);
        d->name = tlib_dup(text);
    }
    if (d->request & MD_INTERFACE) {
        tlib_name16(tlib_slot(iface, IF_NAME), text, TLIB_NAME_MAX);
        d->interface_name = tlib_dup(text);
    }
    if (d->request & MD_TYPE) {
        Word result = tlib_member_slot(table, i, MS_RESULT);
        d->type_code = tlib_entries(result) ? tlib_entry(result, 0)->code : 0;
        d->type_name = tlib_dup(tlib_type_name(result, 0));
    }
}

int tlib_describe_member(ComObject *typeinfo, Word iface, const MemberLookup *lk, int slot, MemberDescription *d) {
    Word table = lk->slot[slot].value;
    Word i = (Word)lk->index[slot];
    if (!ws_is_block(table) || i >= tlib_members(table)) return 0;
    if ((d->request & MD_HELP) && typeinfo) {
        BSTR doc = nullptr, hf = nullptr;
        uint32_t ctx = 0;
        if (typeinfo_documentation(typeinfo, tlib_member_info(table, i)->dispid, nullptr, &doc, &ctx, &hf) == COM_S_OK) {
            char16_t buffer[1024];
            d->help = tlib_dup(tlib_take_bstr(doc, buffer, 1024));
            d->help_file = tlib_dup(tlib_take_bstr(hf, buffer, 1024));
            d->help_context = ctx;
        }
    }
    tlib_describe_common(iface, table, i, d);
    return 1;
}

int tlib_describe_enum(Word iface, const MemberLookup *lk, MemberDescription *d) {
    Word en = lk->slot[LK_ENUM].value;
    if (!tlib_is(en, TLIB_ENUM)) return 0;
    char16_t text[TLIB_NAME_MAX];
    if (d->request & MD_HELP) {
        ComObject *ti = tlib_node_typeinfo(en);
        BSTR doc = nullptr, hf = nullptr;
        uint32_t ctx = 0;
        if (ti && typeinfo_documentation(ti, MEMBERID_NIL, nullptr, &doc, &ctx, &hf) == COM_S_OK) {
            char16_t buffer[1024];
            d->help = tlib_dup(tlib_take_bstr(doc, buffer, 1024));
            d->help_file = tlib_dup(tlib_take_bstr(hf, buffer, 1024));
            d->help_context = ctx;
        }
    }
    if (d->request & MD_NAME) {
        tlib_name16(tlib_slot(en, EN_NAME), text, TLIB_NAME_MAX);
        d->name = tlib_dup(text);
    }
    if ((d->request & MD_INTERFACE) && tlib_is_interface(iface)) {
        tlib_name16(tlib_slot(iface, IF_NAME), text, TLIB_NAME_MAX);
        d->interface_name = tlib_dup(text);
    }
    if (d->request & MD_TYPE) d->type_name = tlib_dup(vt_name((uint32_t)tlib_enum_raw(en)->value_type));
    return 1;
}

int tlib_describe_handle(Word iface, Word handle, MemberDescription *d) {
    ComObject *ti = tlib_is_interface(iface) ? tlib_node_typeinfo(iface) : nullptr;
    if (!ti) return 0;
    MemberLookup lk;
    tlib_lookup_init(&lk);
    tlib_handle_unpack(handle, &lk);
    static const struct {
        uint32_t form;
        int slot;
    } order[] = {{MD_METHOD, LK_METHOD}, {MD_PROPERTY, LK_PROPERTY}, {MD_GET, LK_GET}, {MD_PUT, LK_PUT},
                 {MD_PUTREF, LK_PUTREF}, {MD_CONSTANT, LK_CONSTANT}, {MD_EVENT, LK_EVENT}, {MD_ENUM, LK_ENUM}};
    int done = 0;
    for (const auto &o : order) {
        if (!(d->request & o.form) || !lk.slot[o.slot].value) continue;
        // A handle keeps no constant's row: a constant is described by its enumeration.
        if (o.form == MD_ENUM || o.form == MD_CONSTANT) done = tlib_describe_enum(iface, &lk, d);
        else
            done = tlib_describe_member(o.form == MD_EVENT ? nullptr : ti, iface, &lk, o.slot, d);
        if (done) break;
    }
    tlib_lookup_release(&lk);
    return done;
}

int tlib_describe_by_name(Word library, const char16_t *name, MemberDescription *d) {
    if (!library) return 0;
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int done = 0;
    for (Word iface = tlib_slot(library, TL_INTERFACES); iface && !done; iface = tlib_next(iface))
        for (int t : {IF_METHODS, IF_PROPERTIES, IF_GETS, IF_PUTS, IF_PUTREFS}) {
            Word table = tlib_slot(iface, t);
            for (Word i = tlib_members(table); i-- > 0 && !done;) {
                if (!tlib_member_is(table, i, name, 0)) continue;
                tlib_lk_set(&lk, LK_METHOD, table, (int64_t)i);
                done = tlib_describe_member(tlib_node_typeinfo(iface), iface, &lk, LK_METHOD, d);
            }
            if (done) break;
        }
    for (Word ev = tlib_slot(library, TL_EVENTS); ev && !done; ev = tlib_next(ev)) {
        Word table = tlib_slot(ev, IF_METHODS);
        for (Word i = tlib_members(table); i-- > 0 && !done;) {
            if (!tlib_member_is(table, i, name, 0)) continue;
            tlib_lk_set(&lk, LK_METHOD, table, (int64_t)i);
            done = tlib_describe_member(tlib_node_typeinfo(ev), ev, &lk, LK_METHOD, d);
        }
    }
    tlib_lookup_release(&lk);
    return done;
}

static uint32_t tlib_usage_of(Word table, Word i, bool put) {
    if (!ws_is_block(table) || i >= tlib_members(table)) return 0;
    if (tlib_member_info(table, i)->flags & MF_GENERATED) return 0x3C;
    Word p = tlib_param_count(table, i);
    uint32_t bits = 0;
    if (put) bits = p > 1 ? 0x1C : 0;
    else {
        Word result = tlib_member_slot(table, i, MS_RESULT);
        uint32_t c = tlib_entries(result) ? (uint16_t)tlib_entry(result, 0)->code & 0xFFF : (uint32_t)VT_VOID;
        // A member answering a status gives its result through its [out, retval] parameter.
        Word params = tlib_member_slot(table, i, MS_PARAMS);
        if (c == VT_HRESULT)
            for (Word e = 0, k = tlib_entries(params); e < k; e++)
                if (tlib_entry(params, e)->flags & PARAMFLAG_FRETVAL) c = (uint16_t)tlib_entry(params, e)->code & 0xFFF;
        if (c != VT_VOID && c != VT_HRESULT) {  // a void member (or one answering a status alone) has no result
            bool object = c == VT_DISPATCH || c == VT_UNKNOWN || c == (uint32_t)TC_COCLASS;
            bits = object ? 0x60 : 0x20;
            if ((object || c == VT_VARIANT) && p) bits += 0x18;
        }
    }
    if (p) bits += 4;
    return bits;
}

uint32_t tlib_usage_bits(Word handle) {
    if (!tlib_is(handle, TLIB_HANDLE)) return 0;
    uint32_t bits = 0;
    for (int s = 0; s < 5; s++)
        bits |= tlib_usage_of(tlib_slot(handle, s), (Word)tlib_handle_indices(handle)[s], s == LK_PUT || s == LK_PUTREF);
    return bits;
}

// ---- Events ----

int tlib_event_by_name(Word library, Word index, const char16_t *name, int32_t *number, Word *iface,
                       int ignore_case) {
    return tlib_each_event_interface(library, [&](Word ev, Word methods, int32_t base) {
        if (!tlib_connected(index, ev)) return false;
        for (Word i = 0, m = tlib_members(methods); i < m; i++) {
            if (!tlib_member_is(methods, i, name, ignore_case)) continue;
            if (number) *number = base + (int32_t)i;
            if (iface) *iface = ev;
            return true;
        }
        return false;
    });
}

int tlib_event_by_dispid(Word library, Word index, const ComGuid &iid, DISPID id, int32_t *number) {
    static const ComGuid nil = {};
    bool any = com_guid_equal(iid, nil);
    return tlib_each_event_interface(library, [&](Word ev, Word methods, int32_t base) {
        if (any ? !tlib_connected(index, ev) : !com_guid_equal(*tlib_node_guid(ev), iid)) return false;
        for (Word i = 0, m = tlib_members(methods); i < m; i++) {
            if (tlib_member_info(methods, i)->dispid != id) continue;
            if (number) *number = base + (int32_t)i;
            return true;
        }
        return false;
    });
}

int16_t tlib_describe_event(Word library, int32_t number, MemberDescription *d) {
    Word ev = 0, i = 0;
    if (!tlib_event_at(library, number, &ev, &i)) return 0;
    MemberLookup lk;
    tlib_lookup_init(&lk);
    tlib_lk_set(&lk, LK_EVENT, tlib_slot(ev, IF_METHODS), (int64_t)i);
    tlib_describe_member(nullptr, ev, &lk, LK_EVENT, d);
    tlib_lookup_release(&lk);
    return d->type_code;
}

// ---- The hooks of the GUI and the conversions ----

Word *tlib_object_block(Word index) {
    uint8_t *r = gui_object_find_checked(index);
    if (!r) return nullptr;
    int kind = r[GREC_KIND];
    if (kind != GK_OCXCONTROL && kind != GC_OLECLIENT && kind != GC_OCXCLASS && kind != GC_ACTIVEXCONTAINER) return nullptr;
    Word *b = gui_object_block(index);
    return b && ws_block_words(b) > 15 ? b : nullptr;
}
Word tlib_object_library_of(Word index) {
    Word *b = tlib_object_block(index);
    return b && tlib_is(b[14], TLIB_LIBRARY) ? b[14] : 0;
}
Word tlib_object_interface_of(Word index) {
    Word *b = tlib_object_block(index);
    return b && tlib_is_interface(b[15]) ? b[15] : 0;
}

Word tlib_object_names_interface(Word index) {
    if (Word iface = tlib_object_interface_of(index)) return iface;
    uint8_t *r = gui_object_find_checked(index);
    Word cls = r && r[GREC_KIND] == GK_OCXCONTROL ? gui_ocx_class_or_self(index) : 0;
    return cls && cls != index ? tlib_object_interface_of(cls) : 0;
}

int tlib_member_search(Word index, const char16_t *name, bool) {
    return tlib_lookup_property(tlib_object_names_interface(index), name, nullptr, 0, 1, nullptr);
}

void tlib_object_event_name(Word index, int member, char16_t *buffer, size_t capacity) {
    Word library = tlib_object_library_of(index);
    if (!library) return ocx_member_event_name(index, member, buffer, capacity);
    Word ev = 0, i = 0;
    if (capacity) buffer[0] = 0;
    if (tlib_event_at(library, member, &ev, &i)) tlib_name16(tlib_member_slot(tlib_slot(ev, IF_METHODS), i, MS_NAMES), buffer, capacity);
}

int tlib_object_event_number(Word index, const char16_t *name) {
    // An OLE client's events are named among its connected event interfaces, which it connects
    // when one is first bound: by the Event property as by an "on" name (once an object, and
    // only once it has its COM object).
    if (gui_object_class(index) == GC_OLECLIENT && ocx_control_of(index)) ocx_connect_events(index);
    Word library = tlib_object_library_of(index);
    if (!library) return ocx_member_event_number(index, name);
    int32_t number = -1;
    return tlib_event_by_name(library, index, name, &number, nullptr, 1) ? number : -1;
}

int32_t tlib_vt_library_lookup(Word object, const char16_t *word, int32_t so_far, void **record) {
    Word library = tlib_object_library_of(object);
    if (!library) return -1;
    if (so_far == VT_DISPATCH) {
        Word iface = tlib_find_node(tlib_slot(library, TL_INTERFACES), word);
        if (!iface) return -1;
        *record = ws_ptr(iface);
        return 0;
    }
    Word en = tlib_find_node(tlib_slot(library, TL_ENUMS), word);
    if (!en) return -1;
    *record = ws_ptr(en);
    return VT_USERDEFINED;
}

static Word tlib_node_enum(const ParamNode *node) {
    Word r = node->type_held ? node->type_record.value : 0;
    return tlib_is(r, TLIB_ENUM) ? r : 0;
}
int32_t tlib_enum_vartype(const ParamNode *node) {
    Word en = tlib_node_enum(node);
    return en ? tlib_enum_raw(en)->value_type : -1;
}
int tlib_enum_member(const ParamNode *node, Word *slot) {
    Word en = tlib_node_enum(node);
    int32_t vt = 0;
    return en ? tlib_enum_value(*slot, en, slot, &vt) : 0;
}

