// Replacing a class on refix: when a script fixes a class under a name that held a class, the
// workspace's holders of the old class go on with the new one.
//
// Plan: oo_replace_class holds both spaces (record and own reference) in local roots for the
// whole replacement, replaces the classes nested in the old one by those of the same name in
// the new one (oo_carry_nested_classes: the deepest first), then
//   1. rewires the suspended calls of the old class's defined functions to the functions of
//      the same name in the new class (fn_replace_pendent, the same rewiring ⎕FX does);
//   2. merges every level that an instance has for the old class (oo_merge_level): the level
//      gets a table filled from the new class as a new instance's is, and each instance field
//      present in both keeps the instance's value (a counted reference, not a copy);
//   3. walks every slot of the register context and the heap once: a slot holding the old
//      record or the old reference takes the new one, counts moved. The old space's slots
//      that hold itself (own reference, the reference's target, its tables' owners) are left,
//      so that it can still be released; the weak-reference table is written without counts.
// Nothing in the walk allocates, so no block moves under it. Running calls (and running dfn
// methods) finish with the code they started with; their next call takes the new definition.
// Step 1 covers every APL thread: a thread not running whose frames hold a suspended call of
// the old class has its frames and locals put in place for the rewiring, as a switch to it
// would, and the running thread's put back after.
//
// Not done here: include lists of the old class's levels are not redone.
//
// Routines: oo_replace_class; oo_carry_nested_classes (the classes nested in it replaced first);
// suspended calls of its functions in every APL thread rewired to the new ones; oo_merge_level
// (fields in both keep the instance's values); every slot holding the old class moved to the new;
// oo_same_definition_name; oo_refix_functions (fix-only-functions: changed and new functions fixed
// into the existing class, new ones bound in live instances by oo_rebind_in_instances, source links
// taken from the new definition).
#include "oo/script.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "names/functions/fnrepr.h"
#include "oo/classes.h"
#include "search/match.h"
#include "structural/srclink.h"
#include "threads/thread_table.h"

namespace {

// The state of one replacement: the two spaces' records and own references (uncounted
// copies of what the caller's roots hold) and the slots the walk leaves alone.
struct Replacement {
    Word old_record, old_ref, new_record, new_ref;
    std::vector<Word *> skip;
    Word *weak_first, *weak_end;
};

// Stores v (counted) in a slot, releasing what it held.
void replace_store(Word *slot, Word v) {
    ws_add_ref(v);
    Word old = *slot;
    *slot = v;
    slot_release(&old);
}

bool is_field(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == FIELD_SUBTYPE;
}

// The table a class's members are looked up in: its own level's, else its own.
Word *class_table(Word cls) {
    Word own = oo_level_symtab(cls);
    return ws_ptr(ws_is_block(own) ? own : ns_space_of(cls)[NS_TABLE]);
}

bool is_old_suspended(const Word *f, const Word *old_space) {
    if (frame_class(f) != FC_FN || frame_subtype(f) != FNF_SUSPENDED) return false;
    Word fn = f[FNW_FUNCTION];
    return pi_kind(fn) == BK_FNBODY && ns_space_of(ws_ptr(fn)[FNH_SPACE]) == old_space;
}

// Pairs of words found by collect, held counted in a new vector in pairs->value (0 when there
// are none); answers their number. The pairs are found twice, once to count them and again once
// the vector is allocated: a word found before the allocation would stand for a moved block.
template <typename Collect>
Word pairs_held(LocalRoot *pairs, Collect collect) {
    std::vector<std::pair<Word, Word>> found;
    collect(found);
    if (found.empty()) return 0;
    pairs->value = ws_word(ws_alloc_array(ET_POINTER, 1, 2 * (Word)found.size()));
    size_t n = found.size();
    found.clear();
    collect(found);
    n = std::min(n, found.size());
    Word *items = ws_array_data(ws_ptr(pairs->value));
    for (size_t i = 0; i < n; i++) {
        items[2 * i] = ws_counted(found[i].first);
        items[2 * i + 1] = ws_counted(found[i].second);
    }
    return (Word)n;
}

// 1. Suspended calls of the old class's functions in the frames now in place go on with the
// new class's function of the same name (a defined function replacing a defined function only).
// The classes are read from their roots at each collection: the pairs' vector moves them.
void replace_suspended_here(const LocalRoot *old_cls, const LocalRoot *new_cls) {
    LocalRoot pairs;
    roots_link(&pairs, 0);
    Word n = pairs_held(&pairs, [&](std::vector<std::pair<Word, Word>> &found) {
        Word *old_space = ns_space_of(old_cls->value);
        for (Word *f = pi_top_frame(); f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr) {
            if (!is_old_suspended(f, old_space)) continue;
            Word fn = f[FNW_FUNCTION];
            bool seen = false;
            for (auto &p : found) seen |= p.first == fn;
            if (seen) continue;
            Word *name = fn_name_entry(fn);
            if (!name) continue;
            std::u16string text = sym_name_u16(name);
            Word *e = sym_lookup_in(class_table(new_cls->value), text.data(), text.size(), ET_CHAR16, 1);
            if (!e || pi_kind(e[SYM_VALUE]) != BK_FNBODY) continue;
            found.emplace_back(fn, e[SYM_VALUE]);
        }
    });
    // Held as a vector, so that the rewiring's allocations keep them current.
    for (Word i = 0; i < n; i++) {
        pi_reg_set(REG_RSLT, ws_counted(ws_array_data(ws_ptr(pairs.value))[2 * i]));
        pi_reg_set(REG_RARG, ws_counted(ws_array_data(ws_ptr(pairs.value))[2 * i + 1]));
        fn_replace_pendent();
        slot_release(&Rslt());
        slot_release(&Rarg());
    }
    slot_release(&pairs.value);
    roots_unlink(&pairs);
}

// The same in the thread at table position i (not the running one): its frames and locals
// are put in place, the running thread's (with the frames it borrows) set aside, and back.
void replace_suspended_in_thread(Word i, LocalRoot *old_cls, LocalRoot *new_cls) {
    si_swap_locals(0);
    thread_unlend_frames();
    LocalRoot mine;
    roots_link(&mine, reg_ctx.frame_list);  // the chain's count moves into the root
    Word *t = thread_entry(i);
    reg_ctx.frame_list = t[TR_FRAMES];
    t[TR_FRAMES] = 0;
    si_swap_locals(1);
    replace_suspended_here(old_cls, new_cls);
    si_swap_locals(0);
    t = thread_entry(i);
    t[TR_FRAMES] = reg_ctx.frame_list;
    reg_ctx.frame_list = mine.value;
    mine.value = 0;
    roots_unlink(&mine);
    thread_lend_frames();
    si_swap_locals(1);
}

// Every APL thread's suspended calls of the old class: the running thread's first.
void replace_suspended(LocalRoot *old_cls, LocalRoot *new_cls) {
    replace_suspended_here(old_cls, new_cls);
    for (Word i = 1; i < thread_count(); i++) {
        Word *t = thread_entry(i);
        if (t[TR_WAIT] == WC_PENDING || t[TR_WAIT] == WC_EXITING) continue;
        bool found = false;
        const Word *old_space = ns_space_of(old_cls->value);
        for (Word *f = ws_is_block(t[TR_FRAMES]) ? ws_ptr(t[TR_FRAMES]) : nullptr; f && !found;
             f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
            found = is_old_suspended(f, old_space);
        if (found) replace_suspended_in_thread(i, old_cls, new_cls);
    }
}

bool has_level_of(const Word *p, const Word *old_space) {
    if (p[0] >= 0 || (p[2] & 0xFFFF) != NS_RECORD_TYPE || (p[NS_FLAGS] & (NSF_INSTANCE | NSF_CAST)) != NSF_INSTANCE)
        return false;
    Word info = p[NS_CLASS];
    if (!ws_is_block(info) || ws_array_count(ws_ptr(info)) <= CI_LEVELS) return false;
    for (Word l = ws_array_data(ws_ptr(info))[CI_LEVELS]; ws_is_block(l); l = ws_ptr(l)[CL_NEXT])
        if (ns_space_of(ws_ptr(l)[CL_OBJECT]) == old_space) return true;
    return false;
}

}  // namespace

void oo_merge_level(Word instance, Word old_cls, Word new_cls) {
    // The instance and the new class are held (counted, as every root is) across the
    // allocations below, which may move them.
    LocalRoot inst, cls, level, table;
    roots_link(&inst, ws_counted(instance));
    roots_link(&cls, ws_counted(new_cls));
    Word *lv = oo_level_in(instance, old_cls);
    roots_link(&level, ws_counted(lv ? ws_word(lv) : 0));
    roots_link(&table, 0);
    if (level.value) {
        ns_push_frame();
        ns_set_current(inst.value);
        Word *t = symtab_new_root();
        t[1] = 1;
        table.value = ws_word(t);
        // The old table's count of the instance moves to the new one.
        Word *old_table = ws_ptr(ws_ptr(level.value)[CL_TABLE]);
        if (old_table[SYM_OWNER] == oo_ref_of(inst.value)) {
            t[SYM_OWNER] = old_table[SYM_OWNER];
            old_table[SYM_OWNER] = 0;
        } else {
            replace_store(&t[SYM_OWNER], oo_ref_of(inst.value));
        }
        oo_fill_level_table(&table, cls.value);
        // The instance's own field values carry over by name; the rest is the new class's.
        old_table = ws_ptr(ws_ptr(level.value)[CL_TABLE]);
        for (Word *e = symtab_next(ws_ptr(table.value), nullptr); e; e = symtab_next(ws_ptr(table.value), e)) {
            if (!is_field(e[SYM_VALUE]) || (ws_ptr(e[SYM_VALUE])[FM_FLAGS] & MF_SHARED)) continue;
            std::u16string text = sym_name_u16(e);
            Word *o = sym_lookup_in(old_table, text.data(), text.size(), ET_CHAR16, 1);
            if (!o || !is_field(o[SYM_VALUE]) || (ws_ptr(o[SYM_VALUE])[FM_FLAGS] & MF_SHARED)) continue;
            replace_store(&ws_ptr(e[SYM_VALUE])[FM_VALUE], ws_ptr(o[SYM_VALUE])[FM_VALUE]);
        }
        Word *l = ws_ptr(level.value);
        if (root_slot(RT_SYMTAB) == l[CL_TABLE]) replace_store(&root_slot(RT_SYMTAB), table.value);
        Word old = l[CL_TABLE];
        l[CL_TABLE] = table.value;  // the root's count moves into the level
        table.value = old;
        ns_pop_frame();
    }
    slot_release(&table.value);
    roots_unlink(&table);
    slot_release(&level.value);
    roots_unlink(&level);
    slot_release(&cls.value);
    roots_unlink(&cls);
    slot_release(&inst.value);
    roots_unlink(&inst);
}

namespace {

// Every instance with a level for the class held in *cls: a pointer vector of their references
// (counted; 0 where an instance went), or 0 when there is none.
Word instances_with_level(LocalRoot *cls) {
    Word *space = ns_space_of(cls->value);
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) n += has_level_of(p, space);
    if (!n) return 0;
    Word *list = ws_alloc_array(ET_POINTER, 1, n);
    space = ns_space_of(cls->value);
    Word k = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] && k < n; p += ws_block_words(p))
        if (has_level_of(p, space)) ws_array_data(list)[k++] = ws_counted(p[NS_OWN_REF]);
    for (; k < n; k++) ws_array_data(list)[k] = 0;
    return ws_word(list);
}

// 2. Every instance level of the old class, merged.
void replace_instances(LocalRoot *old_cls, LocalRoot *new_cls) {
    LocalRoot list;
    roots_link(&list, 0);
    list.value = instances_with_level(old_cls);
    for (Word i = 0; list.value && i < ws_array_count(ws_ptr(list.value)); i++) {
        Word v = ws_array_data(ws_ptr(list.value))[i];
        if (ns_space_of(v)) oo_merge_level(v, old_cls->value, new_cls->value);
    }
    slot_release(&list.value);
    roots_unlink(&list);
}

// 4. Every instance with a level of the class set up again: a level for a base class or
// interface the new class brings, and the members that classes below stand for bound again
// (the new class's functions, or none where it no longer replaces them).
void setup_instances_of(LocalRoot *cls) {
    LocalRoot list;
    roots_link(&list, 0);
    list.value = instances_with_level(cls);
    for (Word i = 0; list.value && i < ws_array_count(ws_ptr(list.value)); i++) {
        Word v = ws_array_data(ws_ptr(list.value))[i];
        if (ns_space_of(v)) oo_setup_instance(v);
    }
    slot_release(&list.value);
    roots_unlink(&list);
}

// 3. One slot: the old record or reference becomes the new one.
void replace_slot(Word *slot, void *ctx) {
    Replacement *r = static_cast<Replacement *>(ctx);
    Word to;
    if (*slot == r->old_ref) to = r->new_ref;
    else if (*slot == r->old_record) to = r->new_record;
    else return;
    for (Word *s : r->skip)
        if (s == slot) return;
    Word from = *slot;
    *slot = to;
    if (slot >= r->weak_first && slot < r->weak_end) return;  // weak slots hold no counts
    ws_add_ref(to);
    ws_ptr(from)[1]--;  // the replacement's roots hold it: never the last count here
}

}  // namespace

namespace {

// The space a name of cls holds when it is a definition nested in cls, else null.
Word *nested_in(Word *e, Word cls) {
    Word *sp = oo_entry_space(e);
    if (!sp || !(sp[NS_FLAGS] & NSF_NESTED_DEF)) return nullptr;
    return ns_space_of(sp[NS_PARENT]) == ns_space_of(cls) ? sp : nullptr;
}

}  // namespace

void oo_carry_nested_classes(Word existing, Word new_value) {
    LocalRoot old_cls, new_cls, pairs;
    roots_link(&old_cls, ws_counted(existing));
    roots_link(&new_cls, ws_counted(new_value));
    roots_link(&pairs, 0);
    // The pairs first (old space, new space), held as a vector: each replacement allocates.
    Word n = pairs_held(&pairs, [&](std::vector<std::pair<Word, Word>> &found) {
        if (!ns_space_of(old_cls.value) || !ns_space_of(new_cls.value)) return;
        Word *table = class_table(new_cls.value);
        for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
            Word *nested = nested_in(e, new_cls.value);
            if (!nested) continue;
            std::u16string text = sym_name_u16(e);
            Word *o = sym_lookup_in(class_table(old_cls.value), text.data(), text.size(), ET_CHAR16, 1);
            Word *was = nested_in(o, old_cls.value);
            if (was && was != nested) found.emplace_back(ws_word(was), ws_word(nested));
        }
    });
    for (Word i = 0; i < n; i++) {
        Word *items = ws_array_data(ws_ptr(pairs.value));
        oo_replace_class(items[2 * i], items[2 * i + 1]);
    }
    for (LocalRoot *x : {&pairs, &new_cls, &old_cls}) {
        slot_release(&x->value);
        roots_unlink(x);
    }
}

bool oo_same_definition_name(Word a, Word b) {
    Word *x = ns_space_of(a), *y = ns_space_of(b);
    if (!x || !y) return false;
    Word nx = x[NS_NAME], ny = y[NS_NAME];
    if (!ws_is_block(nx) || !ws_is_block(ny)) return !ws_is_block(nx) && !ws_is_block(ny);
    return sym_name_u16(ws_ptr(nx)) == sym_name_u16(ws_ptr(ny));
}

void oo_replace_class(Word old_value, Word new_value) {
    Word *o = ns_space_of(old_value), *nw = ns_space_of(new_value);
    if (!o || !nw || o == nw || !oo_same_definition_name(old_value, new_value)) return;
    LocalRoot oref, orec, nref, nrec;
    roots_link(&oref, ws_counted(o[NS_OWN_REF]));
    roots_link(&orec, ws_counted(ws_word(o)));
    roots_link(&nref, ws_counted(nw[NS_OWN_REF]));
    roots_link(&nrec, ws_counted(ws_word(nw)));
    oo_carry_nested_classes(oref.value, nref.value);
    replace_suspended(&oref, &nref);
    replace_instances(&oref, &nref);
    Replacement r{orec.value, oref.value, nrec.value, nref.value, {}, nullptr, nullptr};
    // The old space's hold on itself stays, so that it can be released when nothing else
    // holds it: its own reference, that reference's target, the owners of its tables.
    Word *old = ws_ptr(orec.value);
    r.skip.push_back(&old[NS_OWN_REF]);
    r.skip.push_back(&ws_ptr(oref.value)[NSREF_TARGET]);
    if (ws_is_block(old[NS_TABLE])) r.skip.push_back(&ws_ptr(old[NS_TABLE])[SYM_OWNER]);
    for (Word l = oo_info_item(orec.value, CI_LEVELS); ws_is_block(l); l = ws_ptr(l)[CL_NEXT]) {
        Word t = ws_ptr(l)[CL_TABLE];
        if (ws_is_block(t)) r.skip.push_back(&ws_ptr(t)[SYM_OWNER]);
    }
    Word weak = root_slot(RT_WEAK_TABLE);
    if (ws_is_block(weak)) {
        r.weak_first = ws_ptr(weak);
        r.weak_end = r.weak_first + ws_block_words(r.weak_first);
    }
    ws_walk_all_slots(replace_slot, &r);
    setup_instances_of(&nref);
    for (LocalRoot *x : {&nrec, &nref, &orec, &oref}) {
        slot_release(&x->value);
        roots_unlink(x);
    }
}

// ---- Refixing only the functions of a class ----
//
// The editor's fix-only-functions road: the existing class stays (its fields, instances and
// references untouched) and each function of the new definition that differs from the one of
// the same name is fixed into it as ⎕FX into a class fixes (suspended calls rewired, references
// redirected, member statements bound); a dfn is stored with its names bound in the class. A
// function new to the class reaches the levels of live instances, those of derived classes
// too. Every function, changed or not, and the class take the new definition's source links.

namespace {

bool is_dfn(Word v) { return pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE; }

// The source lines of a function (fn_source_lines), counted; the registers are left empty.
Word refix_lines(Word fn) {
    pi_reg_set(REG_RARG, ws_counted(fn));
    fn_source_lines();
    Word lines = reg_take(REG_RSLT);
    slot_release(&Rarg());
    return lines;
}

// Whether the existing function (or none) differs from the new one: another kind, a script
// file behind either (its text may have changed on disk), or other source lines.
bool refix_differs(Word old_fn, Word new_fn) {
    if (!pi_is_block(old_fn) || pi_kind(old_fn) != pi_kind(new_fn)) return true;
    for (Word f : {old_fn, new_fn}) {
        Word *slot = src_slot(f);
        if (slot && pi_is_block(*slot)) {
            Word info = ws_ptr(*slot)[SRC_SCRIPT];
            if (pi_kind(info) == BK_NESTED && script_file_is_record(ws_array_data(ws_ptr(info))[0])) return true;
        }
    }
    LocalRoot a, b;
    roots_link(&a, refix_lines(old_fn));
    roots_link(&b, refix_lines(new_fn));
    bool differs = arrays_match(a.value, b.value) != 1;
    for (LocalRoot *x : {&b, &a}) {
        slot_release(&x->value);
        roots_unlink(x);
    }
    return differs;
}

// Fixes the new function (held in *fn) into the current class under its name (held in *name,
// a character vector); answers the class's symbol of it, counted.
Word refix_one(LocalRoot *fn, LocalRoot *name, LocalRoot *replaced) {
    if (is_dfn(fn->value)) {
        Word *e = sym_lookup_array(sym_insert, ws_ptr(name->value));
        LocalRoot sym;
        roots_link(&sym, ws_counted(ws_word(e)));
        LocalRoot v;
        roots_link(&v, ws_counted(fn->value));
        fn_rebind_names(&v.value);
        e = ws_ptr(sym.value);
        slot_release(&replaced->value);
        replaced->value = e[SYM_VALUE];  // the entry's count moves into the root
        e[SYM_VALUE] = v.value;          // and the root's into the entry
        v.value = 0;
        roots_unlink(&v);
        sym_set_class(e, NC_FUNCTION);
        roots_unlink(&sym);
        return sym.value;
    }
    static const uint8_t FIX_ONE[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    pi_reg_set(REG_RARG, refix_lines(fn->value));
    aplfun_fix(nullptr, FIX_ONE);
    Word sym = pi_kind(Rarg()) == BK_SYMBOL ? reg_take(REG_RARG) : 0;
    slot_release(&Rarg());
    slot_release(&Rslt());
    if (sym) oo_bind_fixed_function(sym);
    return sym;
}

}  // namespace

void oo_rebind_in_instances(Word cls, Word symbol, Word replaced) {
    LocalRoot c, sym, list, was;
    roots_link(&c, ws_counted(cls));
    roots_link(&sym, ws_counted(symbol));
    roots_link(&was, ws_counted(replaced));
    roots_link(&list, 0);
    list.value = instances_with_level(&c);
    for (Word i = 0; list.value && i < ws_array_count(ws_ptr(list.value)); i++) {
        Word inst = ws_array_data(ws_ptr(list.value))[i];
        Word *lv = ns_space_of(inst) ? oo_level_in(inst, c.value) : nullptr;
        if (!lv || !ws_is_block(lv[CL_TABLE])) continue;
        // The lookup inserts into the installed table: the level's, for the while.
        LocalRoot prev, name;
        roots_link(&prev, root_slot(RT_SYMTAB));  // the slot's count moves into the root
        root_slot(RT_SYMTAB) = ws_counted(lv[CL_TABLE]);
        roots_link(&name, ws_word(pk_symbol_name_vector(ws_ptr(sym.value))));
        sym_lookup_array(sym_insert, ws_ptr(name.value));
        // The level's own entry: one that led to an included function takes the class's own.
        Word *e = sym_last_found;
        if (sym_class(e) == NC_UNDEFINED || (was.value && e[SYM_VALUE] == was.value) || oo_is_include_link(e)) {
            Word *from = ws_ptr(sym.value);
            ws_add_ref(from[SYM_VALUE]);
            Word old = e[SYM_VALUE];
            e[SYM_VALUE] = from[SYM_VALUE];
            sym_set_class(e, sym_class(from));
            e[2] = (e[2] & ~(SYMF_PUBLIC | SYMF_DECLARED)) | (from[2] & (SYMF_PUBLIC | SYMF_DECLARED));
            slot_release(&old);
        }
        slot_release(&name.value);
        roots_unlink(&name);
        slot_release(&root_slot(RT_SYMTAB));
        root_slot(RT_SYMTAB) = prev.value;
        roots_unlink(&prev);
    }
    for (LocalRoot *x : {&list, &was, &sym, &c}) {
        slot_release(&x->value);
        roots_unlink(x);
    }
}

void oo_refix_functions(Word new_value, Word existing) {
    LocalRoot nw, old, fns;
    roots_link(&nw, ws_counted(new_value));
    roots_link(&old, ws_counted(existing));
    roots_link(&fns, 0);
    // The new definition's functions first, as (name, function) pairs: fixing allocates.
    std::vector<Word *> found;
    Word *table = class_table(nw.value);
    for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e))
        if ((sym_class(e) == NC_FUNCTION || sym_class(e) == NC_OPERATOR) &&
            (pi_kind(e[SYM_VALUE]) == BK_FNBODY || is_dfn(e[SYM_VALUE])))
            found.push_back(e);
    if (!found.empty()) {
        fns.value = ws_word(ws_alloc_array(ET_POINTER, 1, 2 * found.size()));
        for (size_t i = 0; i < found.size(); i++) {
            ws_array_data(ws_ptr(fns.value))[2 * i] = ws_counted(ws_word(found[i]));
            ws_array_data(ws_ptr(fns.value))[2 * i + 1] = ws_counted(found[i][SYM_VALUE]);
        }
    }
    ns_push_frame();
    ns_set_current(old.value);
    oo_fix_in_own_level();
    for (size_t i = 0; i < found.size(); i++) {
        LocalRoot name, fn, sym;
        roots_link(&name, ws_word(pk_symbol_name_vector(ws_ptr(ws_array_data(ws_ptr(fns.value))[2 * i]))));
        roots_link(&fn, ws_counted(ws_array_data(ws_ptr(fns.value))[2 * i + 1]));
        Word *e = sym_lookup_array(sym_insert, ws_ptr(name.value));
        bool had = sym_class(e) != NC_UNDEFINED;
        roots_link(&sym, ws_counted(ws_word(e)));
        if (refix_differs(had ? ws_ptr(sym.value)[SYM_VALUE] : 0, fn.value)) {
            // A dfn replaced: instance levels holding the old one take the new one too (a
            // defined function's references were redirected by its fix).
            LocalRoot replaced;
            roots_link(&replaced, 0);
            Word s = refix_one(&fn, &name, &replaced);
            slot_release(&sym.value);
            sym.value = s;
            if (sym.value && (!had || replaced.value)) oo_rebind_in_instances(old.value, sym.value, replaced.value);
            slot_release(&replaced.value);
            roots_unlink(&replaced);
        }
        if (sym.value && pi_is_block(ws_ptr(sym.value)[SYM_VALUE]))
            src_link_share(fn.value, ws_ptr(sym.value)[SYM_VALUE]);
        for (LocalRoot *x : {&sym, &fn, &name}) {
            slot_release(&x->value);
            roots_unlink(x);
        }
    }
    ns_pop_frame();
    src_link_share(nw.value, old.value);
    for (LocalRoot *x : {&fns, &old, &nw}) {
        slot_release(&x->value);
        roots_unlink(x);
    }
}
