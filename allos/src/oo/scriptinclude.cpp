// :Include in class scripts: the functions and operators of a plain namespace become members
// of the class, and follow the namespace when its script is fixed again.
//
// IncludeRecord: a 3-item nested vector on the include list of the class's own level
// (ClassLevel word 8, a chain through item 0): item 1 the namespace's NsRef, item 2 the names
// included from it, a chain of 3-item vectors (next, the class's symbol, the IncludeLink it was
// given). The class's symbol holds that link (alias class), which leads to the namespace's
// entry: a function fixed again in the namespace is what the class calls from then on. A name
// still holding the link it was given belongs to the inclusion; one that was redefined since
// does not, and a refresh leaves it alone.
//
// The namespace gets the included mark (NSF_INCLUDED); fixing a script that replaces a marked
// namespace refreshes every class that includes it: the names it gave are expunged and the
// new namespace's functions are included in the names left free.
//
// Routines: oo_script_include (AC556–558; recorded on the class's own level as an IncludeRecord
// with the values given, the namespace marked NSF_INCLUDED), oo_refresh_includers (hands every
// including class over to the namespace a refix makes).
#include "oo/script.h"

#include "core/defn.h"
#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "oo/classes.h"

const int INCLUDE_ITEMS = 3;

// The include record of the namespace ns on the current class's own level, or null; *level
// gets that level (null when the class has none).
static Word *incl_record(Word ns, Word **level) {
    Word cls = ws_word(ns_current());
    *level = oo_level_in(cls, cls);
    Word *target = ns_space_of(ns);
    for (Word r = *level ? (*level)[CL_INCLUDES] : 0; ws_is_block(r); r = ws_array_data(ws_ptr(r))[0])
        if (ns_space_of(ws_array_data(ws_ptr(r))[1]) == target) return ws_ptr(r);
    return nullptr;
}

// Makes the name of the namespace's entry (held in *entry) a member of the current class,
// holding the same function; the pair joins the record in *record. When refreshing only a
// free name is taken; otherwise a name with a value is replaced after AC557.
static void incl_function(Word *entry, Word *record, bool refreshing) {
    LocalRoot name, member, link;
    roots_link(&name, ws_word(pk_symbol_name_vector(ws_ptr(*entry))));
    Word *nv = ws_ptr(name.value);
    sym_lookup_array(sym_insert, nv);
    Word *e = sym_last_found;  // the class's own entry, not where a link of it leads
    roots_link(&member, ws_counted(ws_word(e)));
    if (sym_class(e) != NC_UNDEFINED) {
        if (refreshing) {
            slot_release(&member.value);
            roots_unlink(&member);
            slot_release(&name.value);
            roots_unlink(&name);
            return;
        }
        if (!(oo_fix_frame()[FF_FLAGS] & FIX_QUIET)) {
            char16_t buffer[256];
            oo_symbol_name16(ws_ptr(member.value), buffer, 256);
            diag_warning(557, buffer);
        }
    }
    // The name leads to the namespace's entry through an IncludeLink: it follows whatever the
    // namespace defines under the name from then on.
    roots_link(&link, ws_word(sym_alias_record_new()));
    e = ws_ptr(member.value);
    Word *from = ws_ptr(*entry);
    ns_bind_include_link(ws_ptr(link.value), e, from, ns_space_of(ws_array_data(ws_ptr(*record))[1]));
    Word fn = from[SYM_VALUE];
    Word flags = pi_kind(fn) == BK_FNBODY ? oo_fn_member_flags(fn) : 0;
    e[2] |= SYMF_DECLARED;
    if (flags & MF_PUBLIC) e[2] |= SYMF_PUBLIC;
    else e[2] &= ~SYMF_PUBLIC;
    // The pair (member, value) at the head of the record's names.
    Word *pair = ws_alloc_array(ET_POINTER, 1, 3);
    Word *r = ws_ptr(*record);
    ws_array_data(pair)[0] = ws_array_data(r)[2];
    ws_array_data(pair)[1] = member.value;
    ws_array_data(pair)[2] = link.value;  // the root's count moves into the pair
    ws_array_data(ws_ptr(*record))[2] = ws_word(pair);
    link.value = member.value = 0;
    roots_unlink(&link);
    roots_unlink(&member);
    slot_release(&name.value);
    roots_unlink(&name);
}

bool oo_is_include_link(Word *entry) {
    Word v = entry[SYM_VALUE];
    return sym_class(entry) == NC_ALIAS && ws_is_block(v) && sym_alias_target(ws_ptr(v));
}

bool oo_let_go_include_link(Word *entry) {
    if (!oo_is_include_link(entry)) return false;
    slot_release(&entry[SYM_VALUE]);
    sym_set_class(entry, NC_UNDEFINED);
    return true;
}

// Includes every function and operator of the namespace (its NsRef in *ns) in the current
// class, on the record in *record.
static void incl_namespace_functions(Word *ns, Word *record, bool refreshing) {
    LocalRoot entry;
    roots_link(&entry);
    for (;;) {
        Word *table = ws_ptr(ns_space_of(*ns)[NS_TABLE]);
        Word *next = symtab_next(table, ws_ptr(entry.value));
        slot_release(&entry.value);
        if (!next) break;
        entry.value = ws_counted(ws_word(next));
        int nc = sym_class(next);
        if (nc == NC_FUNCTION || nc == NC_OPERATOR) incl_function(&entry.value, record, refreshing);
    }
    roots_unlink(&entry);
}

// Includes the namespace (an NsRef in *ns) in the current class: marked, recorded once on
// the class's own level, its functions included.
static void incl_namespace(Word *ns) {
    ns_space_of(*ns)[NS_FLAGS] |= NSF_INCLUDED;
    Word *level;
    if (incl_record(*ns, &level) || !level) return;
    LocalRoot record;
    roots_link(&record, ws_word(ws_alloc_array(ET_POINTER, 1, INCLUDE_ITEMS)));
    ws_array_data(ws_ptr(record.value))[1] = ws_counted(*ns);
    Word cls = ws_word(ns_current());
    level = oo_level_in(cls, cls);
    ws_array_data(ws_ptr(record.value))[0] = level[CL_INCLUDES];
    level[CL_INCLUDES] = ws_counted(record.value);
    incl_namespace_functions(ns, &record.value, false);
    slot_release(&record.value);
    roots_unlink(&record);
}

void oo_script_include() {
    Word length = oo_qualified_name_length();
    if (!length) return diag_error(558);
    Word *e = oo_resolve_in_parent(oo_fix_frame()[FF_POS], length);
    Word *s = oo_entry_space(e);
    oo_advance(length);
    if (!s || (s[NS_FLAGS] & (NSF_OBJECT | NSF_SPECIAL))) {
        diag_error(556);
    } else {
        LocalRoot ns;
        roots_link(&ns, ws_counted(oo_ref_of(ws_word(s))));
        incl_namespace(&ns.value);
        slot_release(&ns.value);
        roots_unlink(&ns);
    }
    if (oo_text_left()) diag_error(583);
}

// ---- Refreshing the includers ----

// Calls fn on every class (in heap order) whose own level includes the space old; answers
// how many.
template <typename Fn> static Word incl_each_includer(Word *old, Fn fn) {
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) {
        if (p[0] >= 0 || (p[2] & 0xFFFF) != NS_RECORD_TYPE || !(p[NS_FLAGS] & NSF_CLASS)) continue;
        Word *level = oo_level_in(ws_word(p), ws_word(p));
        bool found = false;
        for (Word r = level ? level[CL_INCLUDES] : 0; ws_is_block(r) && !found; r = ws_array_data(ws_ptr(r))[0])
            found = ns_space_of(ws_array_data(ws_ptr(r))[1]) == old;
        if (found) fn(p, n++);
    }
    return n;
}

// The record of the current class for old gets the new namespace: the names it gave that
// still hold what they were given are expunged, and the new namespace's functions fill the
// names left free.
static void incl_refresh_class(Word *old_ref, Word *new_ref) {
    Word *level;
    Word *r = incl_record(*old_ref, &level);
    if (!r) return;
    LocalRoot record;
    roots_link(&record, ws_counted(ws_word(r)));
    Word *d = ws_array_data(ws_ptr(record.value));
    slot_release(&d[1]);
    ws_array_data(ws_ptr(record.value))[1] = ws_counted(*new_ref);
    LocalRoot names;
    roots_link(&names, ws_array_data(ws_ptr(record.value))[2]);
    ws_array_data(ws_ptr(record.value))[2] = 0;
    // Each link still held leads on to the new namespace's entry of its name (made there,
    // without value, for a dropped name): every holder, live instances among them, follows.
    // The class's name then lets it go, to be included afresh below.
    // The cursor counts for the pair it holds, as every root does.
    LocalRoot cursor;
    roots_link(&cursor, ws_counted(names.value));
    while (ws_is_block(cursor.value)) {
        Word *pair = ws_array_data(ws_ptr(cursor.value));
        if (ws_ptr(pair[1])[SYM_VALUE] == pair[2]) {
            if (Word *old_target = sym_alias_target(ws_ptr(pair[2]))) {
                Word *t = sym_entry_named_in(ns_space_of(*new_ref), old_target);
                pair = ws_array_data(ws_ptr(cursor.value));
                sym_alias_record_set(ws_ptr(pair[2]), t, ns_space_of(*new_ref));
            }
            Word *e = ws_ptr(pair[1]);
            slot_release(&e[SYM_VALUE]);
            sym_set_class(e, NC_UNDEFINED);
        }
        Word next = ws_counted(ws_array_data(ws_ptr(cursor.value))[0]);
        slot_release(&cursor.value);
        cursor.value = next;
    }
    roots_unlink(&cursor);
    slot_release(&names.value);
    roots_unlink(&names);
    incl_namespace_functions(new_ref, &record.value, true);
    slot_release(&record.value);
    roots_unlink(&record);
}

void oo_refresh_includers(Word old_ref, Word new_ref) {
    Word *old = ns_space_of(old_ref);
    if (!old || !(old[NS_FLAGS] & NSF_INCLUDED)) return;
    LocalRoot from, to, classes;
    roots_link(&from, ws_counted(old_ref));
    roots_link(&to, ws_counted(new_ref));
    roots_link(&classes);
    ns_space_of(new_ref)[NS_FLAGS] |= NSF_INCLUDED;
    // Counted first, then gathered without allocating; a count that moved is taken again.
    for (;;) {
        Word n = incl_each_includer(old, [](Word *, Word) {});
        if (!n) break;
        Word *v = ws_alloc_array(ET_POINTER, 1, n);
        Word *d = ws_array_data(v);
        old = ns_space_of(from.value);
        Word m = incl_each_includer(old, [&](Word *p, Word k) {
            if (k < n) d[k] = ws_counted(p[NS_OWN_REF]);
        });
        for (Word k = m; k < n; k++) d[k] = 0;
        classes.value = ws_word(v);
        if (m == n) break;
        slot_release(&classes.value);
    }
    for (Word k = 0; classes.value && k < ws_array_count(ws_ptr(classes.value)); k++) {
        if (!ws_array_data(ws_ptr(classes.value))[k]) continue;
        // The class is read after the push, which can move it.
        oo_push_space();
        ns_enter_value(ws_array_data(ws_ptr(classes.value))[k]);
        incl_refresh_class(&from.value, &to.value);
        oo_pop_space();
    }
    slot_release(&classes.value);
    slot_release(&to.value);
    slot_release(&from.value);
    roots_unlink(&classes);
    roots_unlink(&to);
    roots_unlink(&from);
}
