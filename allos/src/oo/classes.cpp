// Classes and instances: the ClassInfo record, the class levels of an instance and their
// tables, the selection of the this level, and the making of an instance.
//
// Plan:
//  - A ClassInfo is made on first need and widened to 11 items when an older one is met.
//  - An instance's levels are built once, when it is made: each level's table is filled while
//    the instance is the current space, so that its entries are owned by the instance.
//  - Selecting a level only switches RootTable slots 5 and 15; nothing is copied.
//
// Routines: oo_info, oo_info_widen, oo_info_set; class levels (oo_level_new, oo_level_merge,
// oo_class_own_level, oo_level_in, oo_find_level); oo_new_instance (the levels and tables of a new
// instance) and oo_setup_instances (their set-up made again after an older image); the this level
// (oo_set_this, oo_select_this_level, oo_select_level, oo_level_of_fn); ns_enter_value;
// sysvars_store_block.
#include "oo/classes.h"

#include "core/defn.h"
#include "err.h"
#include "memory/regs.h"
#include "names/extvalue.h"
#include "names/symtab.h"

static const char OO_CORE[] = "oo_core";

// Stores v (counted) in a slot, releasing what it held.
static void oo_store(Word *slot, Word v) {
    ws_add_ref(v);
    Word old = *slot;
    *slot = v;
    slot_release(&old);
}

Word oo_ref_of(Word value) {
    Word *ns = ns_space_of(value);
    return ns ? ns[NS_OWN_REF] : 0;
}

// ---- ClassInfo ----

void oo_info_widen(Word *space) {
    Word info = space[NS_CLASS];
    if (!ws_is_block(info) || ws_array_count(ws_ptr(info)) >= OO_INFO_ITEMS) return;
    LocalRoot held;
    roots_link(&held, ws_word(space));
    Word *wide = ws_alloc_array(ET_POINTER, 1, OO_INFO_ITEMS);
    space = ws_ptr(held.value);
    Word *old = ws_ptr(space[NS_CLASS]);
    Word n = ws_array_count(old);
    Word *from = ws_array_data(old), *to = ws_array_data(wide);
    for (Word i = 0; i < n; i++) {
        ws_add_ref(from[i]);
        to[i] = from[i];
    }
    Word before = space[NS_CLASS];
    space[NS_CLASS] = ws_word(wide);
    roots_unlink(&held);
    slot_release(&before);
}

Word *oo_info(Word value) {
    Word *ns = ns_space_of(value);
    if (!ns || !ws_is_block(ns[NS_CLASS])) return nullptr;
    oo_info_widen(ns);
    ns = ns_space_of(value);
    return ws_ptr(ns[NS_CLASS]);
}

Word *oo_info_make(Word value) {
    if (Word *info = oo_info(value)) return info;
    LocalRoot held;
    ws_add_ref(value);
    roots_link(&held, value);
    Word *info = ws_alloc_array(ET_POINTER, 1, OO_INFO_ITEMS);
    ns_space_of(held.value)[NS_CLASS] = ws_word(info);  // the count moves into the space
    slot_release(&held.value);
    roots_unlink(&held);
    return info;
}

Word oo_info_item(Word value, int i) {
    Word *info = oo_info(value);
    return info ? ws_array_data(info)[i] : 0;
}

void oo_info_set(Word space, int i, Word value) {
    LocalRoot s, v;
    ws_add_ref(space);
    roots_link(&s, space);
    ws_add_ref(value);
    roots_link(&v, value);
    Word *info = oo_info_make(s.value);
    oo_store(ws_array_data(info) + i, v.value);
    slot_release(&v.value);
    roots_unlink(&v);
    slot_release(&s.value);
    roots_unlink(&s);
}

Word *oo_class_of(Word value) {
    Word *ns = ns_space_of(value);
    if (!ns) return nullptr;
    Word c = oo_info_item(value, CI_CLASS);
    if (ws_is_block(c)) return ns_space_of(c);
    return ns[NS_FLAGS] & NSF_CLASS_OR_INTERFACE ? ns : nullptr;
}

Word *oo_base_of(Word value) {
    Word b = oo_info_item(value, CI_BASE);
    return ws_is_block(b) ? ns_space_of(b) : nullptr;
}

// ---- Levels ----

// The new record may compact the heap: the values are held as roots until they are stored.
Word *oo_level_new(Word object, Word table, Word sysvars, Word includes) {
    LocalRoot o, t, sv, inc;
    roots_link(&o, ws_counted(oo_ref_of(object)));
    roots_link(&t, ws_counted(table));
    roots_link(&sv, ws_counted(sysvars));
    roots_link(&inc, ws_counted(includes));
    Word *l = frame_new(CLASS_LEVEL_SUBTYPE, 4, 4);
    // The roots' counts move into the record.
    l[CL_INCLUDES] = inc.value;
    roots_unlink(&inc);
    l[CL_SYSVARS] = sv.value;
    roots_unlink(&sv);
    l[CL_TABLE] = t.value;
    roots_unlink(&t);
    l[CL_OBJECT] = o.value;
    roots_unlink(&o);
    return l;
}

Word *oo_level_in(Word space, Word object) {
    Word *target = ns_space_of(object);
    if (!target) return nullptr;
    for (Word l = oo_info_item(space, CI_LEVELS); ws_is_block(l); l = ws_ptr(l)[CL_NEXT])
        if (ns_space_of(ws_ptr(l)[CL_OBJECT]) == target) return ws_ptr(l);
    return nullptr;
}

Word *oo_find_level(Word object) {
    Word *cur = ns_current();
    return cur ? oo_level_in(ws_word(cur), object) : nullptr;
}

Word oo_level_symtab(Word object) {
    Word *l = oo_level_in(object, object);
    return l ? l[CL_TABLE] : 0;
}

void oo_level_merge(Word space, Word *level) {
    Word *same = oo_level_in(space, level[CL_OBJECT]);
    if (same) {
        oo_store(&same[CL_SYSVARS], level[CL_SYSVARS]);
        return;
    }
    LocalRoot lv;
    ws_add_ref(ws_word(level));
    roots_link(&lv, ws_word(level));
    Word *info = oo_info_make(space);
    Word *slot = ws_array_data(info) + CI_LEVELS;
    while (ws_is_block(*slot)) slot = ws_ptr(*slot) + CL_NEXT;
    *slot = lv.value;  // the root's count moves into the chain
    roots_unlink(&lv);
}

// ---- Fields ----

Word *oo_field_new(Word flags) {
    Word *f = indirect_alloc(FIELD_WORDS, FIELD_SUBTYPE);
    f[FM_FLAGS] = flags;
    return f;
}

// Fills the table held in table (a local root) with the instance's entries for class C: a
// new field or property member for each one that is not Shared (same flags, value, trigger
// or accessors), a new reference to every other value. The
// instance is the current space, so that it owns the new entries.
void oo_fill_level_table(LocalRoot *table, Word cls) {
    LocalRoot src, entry;
    Word own = oo_level_symtab(cls);
    Word s = ws_is_block(own) ? own : ns_space_of(cls)[NS_TABLE];
    ws_add_ref(s);
    roots_link(&src, s);
    roots_link(&entry, 0);
    bool iface = (ns_space_of(cls)[NS_FLAGS] & NSF_INTERFACE) != 0;
    for (Word *e = symtab_next(ws_ptr(src.value), nullptr); e;
         e = symtab_next(ws_ptr(src.value), ws_ptr(entry.value))) {
        oo_store(&entry.value, ws_word(e));
        int c = sym_class(e);
        if (c == NC_UNDEFINED || c == NC_NAMESPACE_MARKED) continue;
        Word flags = e[2] & (SYMF_PUBLIC | SYMF_DECLARED | SYMF_ROOT_COPY);
        if (iface) flags |= SYMF_PUBLIC;
        // The name's length: the entry's characters up to the NUL.
        size_t len = 0;
        if (sym_name_wide(e)) {
            const char16_t *nm = static_cast<const char16_t *>(sym_name(e));
            while (nm[len]) len++;
        } else {
            const uint8_t *nm = static_cast<const uint8_t *>(sym_name(e));
            while (nm[len]) len++;
        }
        // The lookup inserts into the installed table: the level's, for the while.
        LocalRoot prev, made;
        roots_link(&prev, root_slot(RT_SYMTAB));  // the slot's count moves into the root
        ws_add_ref(table->value);
        root_slot(RT_SYMTAB) = table->value;
        Word *ne = sym_lookup(sym_name(e), len, sym_name_wide(e) ? ET_CHAR16 : ET_CHAR8, sym_insert,
                              entry.value);
        ws_add_ref(ws_word(ne));
        roots_link(&made, ws_word(ne));
        slot_release(&root_slot(RT_SYMTAB));
        root_slot(RT_SYMTAB) = prev.value;
        roots_unlink(&made);
        roots_unlink(&prev);
        roots_link(&made, made.value);
        e = ws_ptr(entry.value);
        Word v = e[SYM_VALUE];
        int sub = ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT ? (int)((ws_ptr(v)[2] >> 4) & 0xFFF) : -1;
        Word *copy = nullptr;
        if (sub == FIELD_SUBTYPE && !(ws_ptr(v)[FM_FLAGS] & MF_SHARED)) {
            copy = oo_field_new(ws_ptr(v)[FM_FLAGS]);
            Word *field = ws_ptr(ws_ptr(entry.value)[SYM_VALUE]);
            for (int w : {FM_VALUE, FM_TYPE, FM_INITIAL, FM_TRIGGER}) oo_store(&copy[w], field[w]);
            oo_store(&copy[FM_SYMBOL], made.value);
        } else if (sub == PROPERTY_SUBTYPE && !(ws_ptr(v)[PM_FLAGS] & MF_SHARED)) {
            copy = oo_property_new(ws_ptr(v)[PM_FLAGS]);
            Word *prop = ws_ptr(ws_ptr(entry.value)[SYM_VALUE]);
            for (int w : {PM_SET, PM_GET, PM_SHAPE, PM_COERCE, PM_CHANGED, PM_VALIDATE, PM_INIT})
                oo_store(&copy[w], prop[w]);
            oo_store(&copy[PM_SYMBOL], made.value);
        }
        if (copy) {
            Word *m = ws_ptr(made.value);
            Word old = m[SYM_VALUE];
            m[SYM_VALUE] = ws_word(copy);  // the new member's count moves into the entry
            slot_release(&old);
        } else {
            oo_store(&ws_ptr(made.value)[SYM_VALUE], v);
        }
        Word *m = ws_ptr(made.value);
        sym_set_class(m, c);
        m[2] = (m[2] & ~(SYMF_PUBLIC | SYMF_DECLARED | SYMF_ROOT_COPY)) | flags;
        slot_release(&made.value);
        roots_unlink(&made);
    }
    // A class-wide trigger watches the level's table as it watches the class's.
    Word *t = ws_ptr(table->value);
    t[2] = (t[2] & ~SYMF_ROOT_COPY) | (ws_ptr(src.value)[2] & SYMF_ROOT_COPY);
    slot_release(&entry.value);
    roots_unlink(&entry);
    slot_release(&src.value);
    roots_unlink(&src);
}

void oo_make_level(Word space, Word object, Word sysvars, Word includes, bool fill) {
    LocalRoot s, o, sv, inc, table;
    roots_link(&s, ws_counted(space));
    roots_link(&o, ws_counted(object));
    roots_link(&sv, ws_counted(sysvars));
    roots_link(&inc, ws_counted(includes));
    Word *t = symtab_new_root();
    t[1] = 1;
    roots_link(&table, ws_word(t));
    oo_store(&t[SYM_OWNER], oo_ref_of(s.value));
    if (fill) oo_fill_level_table(&table, o.value);
    Word lv = ws_word(oo_level_new(o.value, table.value, sv.value, inc.value));
    oo_level_merge(s.value, ws_ptr(lv));
    slot_release(&lv);
    for (LocalRoot *r : {&table, &inc, &sv, &o, &s}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
}

void oo_class_own_level(Word cls) {
    Word *parent = ns_space_of(ns_space_of(cls)[NS_PARENT]);
    Word *own = parent ? oo_level_in(ws_word(parent), ws_word(parent)) : nullptr;
    Word sysvars = own ? own[CL_SYSVARS] : parent ? parent[NS_SYSVARS] : ns_space_of(cls)[NS_SYSVARS];
    oo_make_level(cls, cls, sysvars, 0, false);
}

// A level of the instance (the current space) for class or interface C; with missing_only,
// none where the instance has one already.
static void oo_add_level(Word cls, bool missing_only) {
    if (missing_only && oo_level_in(ws_word(ns_current()), cls)) return;
    Word *own = oo_level_in(cls, cls);
    oo_make_level(ws_word(ns_current()), cls, own ? own[CL_SYSVARS] : ns_space_of(cls)[NS_SYSVARS],
                  own ? own[CL_INCLUDES] : 0, true);
}

// The levels of the instance (the current space) for the class and its bases.
static void oo_build_levels(Word cls, bool missing_only) {
    LocalRoot c;
    roots_link(&c, 0);
    oo_store(&c.value, cls);
    while (ws_is_block(c.value)) {
        for (Word n = oo_info_item(c.value, CI_INTERFACES); ws_is_block(n);) {
            LocalRoot node;
            ws_add_ref(n);
            roots_link(&node, n);
            oo_add_level(ws_array_data(ws_ptr(node.value))[1], missing_only);
            n = ws_array_data(ws_ptr(node.value))[0];
            slot_release(&node.value);
            roots_unlink(&node);
        }
        oo_add_level(c.value, missing_only);
        oo_store(&c.value, oo_info_item(c.value, CI_BASE));
    }
    roots_unlink(&c);
}

Word *oo_new_instance(Word cls) {
    LocalRoot c, inst;
    ws_add_ref(cls);
    roots_link(&c, cls);
    roots_link(&inst, ws_word(ns_create(nullptr)));
    oo_info_set(inst.value, CI_CLASS, oo_ref_of(c.value));
    Word *ns = ws_ptr(inst.value);
    ns[NS_FLAGS] |= NSF_INSTANCE;
    if (oo_find_destructor(c.value, nullptr)) ws_ptr(inst.value)[NS_FLAGS] |= NSF_DESTRUCTOR;
    ns_push_frame();
    ns_set_current(inst.value);
    oo_build_levels(c.value, false);
    oo_bind_overrides();
    ns_pop_frame();
    roots_unlink(&inst);
    slot_release(&c.value);
    roots_unlink(&c);
    return ws_ptr(inst.value);
}

// The set-up of one instance made again: its ClassInfo of 11 items, the destructor mark its
// class chain asks for (not on an instance whose construction failed or that waits on the
// queue), and a level for every class and interface of the chain that it lacks, filled as when
// the instance was made.
void oo_setup_instance(Word instance) {
    LocalRoot inst, c;
    roots_link(&inst, ws_counted(instance));
    oo_info_widen(ns_space_of(inst.value));
    roots_link(&c, ws_counted(oo_info_item(inst.value, CI_CLASS)));
    if (ns_space_of(c.value)) {
        bool dtor = oo_find_destructor(c.value, nullptr) != 0;
        Word *ns = ns_space_of(inst.value);
        if (!(ns[NS_FLAGS] & NSF_QUEUED)) ns[NS_FLAGS] = dtor ? ns[NS_FLAGS] | NSF_DESTRUCTOR : ns[NS_FLAGS] & ~NSF_DESTRUCTOR;
        ns_push_frame();
        ns_set_current(inst.value);
        oo_build_levels(c.value, true);
        oo_bind_overrides();
        ns_pop_frame();
    }
    slot_release(&c.value);
    roots_unlink(&c);
    slot_release(&inst.value);
    roots_unlink(&inst);
}

static bool oo_is_setup_candidate(const Word *p) {
    return p[0] < 0 && (p[2] & 0xFFFF) == NS_RECORD_TYPE &&
           (p[NS_FLAGS] & (NSF_INSTANCE | NSF_CAST)) == NSF_INSTANCE;
}

void oo_setup_instances() {
    // The instances are listed first (their own references in a vector that the heap keeps
    // current), since each set-up may allocate and move the heap.
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
        n += oo_is_setup_candidate(p);
    if (!n) return;
    LocalRoot list;
    roots_link(&list, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    Word *d = ws_array_data(ws_ptr(list.value));
    Word k = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] && k < n; p += ws_block_words(p))
        if (oo_is_setup_candidate(p)) d[k++] = ws_counted(p[NS_OWN_REF]);
    for (; k < n; k++) d[k] = 0;  // the allocation collected garbage: fewer remain
    for (Word i = 0; i < n; i++) {
        Word v = ws_array_data(ws_ptr(list.value))[i];
        if (ns_space_of(v)) oo_setup_instance(v);
    }
    slot_release(&list.value);
    roots_unlink(&list);
}

// ---- The this level ----

// Installs a level's table and SysVarBlock.
static void oo_install_level(Word *level) {
    LocalRoot l;
    ws_add_ref(ws_word(level));
    roots_link(&l, ws_word(level));
    oo_store(&root_slot(RT_SYMTAB), level[CL_TABLE]);
    ns_set_sysvars(ws_ptr(l.value)[CL_SYSVARS]);
    slot_release(&l.value);
    roots_unlink(&l);
}

// Whether the current space takes a this level: a class, interface or instance, or a space
// whose ClassInfo names a class.
static bool oo_current_is_object() {
    Word *cur = ns_current();
    return cur && ((cur[NS_FLAGS] & NSF_OBJECT) || ws_is_block(oo_info_item(ws_word(cur), CI_CLASS)));
}

void oo_select_level(Word object) {
    if (!oo_current_is_object()) err_raise(EN_NONCE, 0, 0, OO_CORE, OO_LINE_THIS_SPACE);
    Word *l = oo_find_level(object);
    if (!l) {
        // A class without a chain is looked up in its own table.
        if (ns_space_of(object) == ns_current()) {
            oo_store(&root_slot(RT_SYMTAB), ns_current()[NS_TABLE]);
            return;
        }
        err_raise(EN_NONCE, 0, 0, OO_CORE, OO_LINE_THIS_LEVEL);
    }
    oo_install_level(l);
}

void oo_select_this_level() {
    Word t = root_slot(RT_THIS_LEVEL);
    if (!ws_is_block(t)) return;
    oo_select_level(t);
}

void oo_set_this(Word object) {
    if (!oo_current_is_object()) err_raise(EN_NONCE, 0, 0, OO_CORE, OO_LINE_THIS_SPACE);
    if (!oo_find_level(object) && ns_space_of(object) != ns_current())
        err_raise(EN_NONCE, 0, 0, OO_CORE, OO_LINE_THIS_LEVEL);
    oo_store(&root_slot(RT_THIS_LEVEL), oo_ref_of(object));
    oo_select_this_level();
}

void oo_level_of_fn(Word fn) {
    Word space = 0;
    if (ws_is_block(fn) && ws_kind(ws_ptr(fn)) == BK_FNBODY) space = ws_ptr(fn)[FNH_SPACE];
    Word *s = ns_space_of(space);
    oo_set_this(s ? ws_word(s) : ws_word(ns_current()));
}

void ns_enter_value(Word value) {
    Word *ns = ns_space_of(value);
    ns_set_current(value);
    if (ns && (ns[NS_FLAGS] & NSF_CLASS_OR_INTERFACE)) oo_set_this(ws_word(ns));
}

void sysvars_store_block(Word block) {
    Word *ns = ns_current();
    if (!ns) return;
    Word t = root_slot(RT_THIS_LEVEL);
    if (ws_is_block(t)) {
        Word *l = oo_find_level(t);
        if (l) {
            oo_store(&l[CL_SYSVARS], block);
            return;
        }
    }
    oo_store(&ns[NS_SYSVARS], block);
}
