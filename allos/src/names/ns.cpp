// Namespaces: creation and naming, the current space and instance, space frames, shared
// system-variable blocks, the release decision, bound functions and the walk callbacks.
//
// The release decision (ns_release_check), run whenever a count on a space's record drops
// (the kind-5 rule of its NsRef takes and drops a count on the record, so drops on the NsRef
// run it too):
//  - From the space up its parents, each space whose record has count 1 (only its own NsRef
//    holds it) is a candidate, unless it is current or an ancestor of the current space, or
//    is on the destructor queue or an ancestor of a space on it: then nothing is freed.
//  - A candidate is measured by one reachability walk from its record. The set is every block
//    reached without entering a space that is not the candidate or below it, a symbol entry
//    owned by such a space, a class level whose table such a space owns (a cast view holds
//    its instance's levels), an interned-array node (a 6-word entry), a type-library object or
//    a SysVarBlock (shared with the parent, it holds no space). The measure is the sum of the
//    counts of the blocks of the set, less one for each reference from a block of the set to
//    another: what outside holds the set. Symbol entries and blocks without pointer slots are
//    left out of the sum: an entry held from outside is cut loose when its table goes (no
//    class, no value, no owner), and a block without slots leads nowhere. Every other kind is
//    summed (not only spaces, nested arrays and property cells): a function node or any
//    record held from outside may lead back to the space, which must then stay.
//  - Measure 0 stops the walk up: the candidate is freed (when it is the space itself) or
//    given a count and released again, which frees it and through it the space.
//  - Since a candidate's record is held by its own NsRef alone, every other holder holds the
//    NsRef; freeing empties the NsRef and makes it a plain record, so no holder is left with a
//    pointer to freed memory.
// The measure costs what the candidate reaches, never the whole heap: the walk does not climb
// to parents, and an ancestor is measured only when the space itself is held from outside
// (by its parent, say) and the ancestor has count 1.
//
// Not built yet, waiting for their owners: the instance's display name given by its class,
// the full dotted names (and with them ns_cache_frame_name), and frame_fn_owner_space, which
// needs the defining name of a function.
#include "names/ns.h"

#include <cstring>

#include "char_macros.h"
#include "core/defn.h"
#include "core/standins.h"
#include "err.h"
#include "memory/walks/reach.h"
#include "memory/util.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "sysfns/nameclass.h"
#include "scalar/sf.h"
#include "core/parse.h"

static const char NS_SOURCE[] = "space";
static const Word SUBTYPE_BITS = (Word)0xFF << 4;

static inline bool type_is(const Word *p, Word type) { return (p[2] & 0xFFFF) == type; }
static inline bool is_record(const Word *p) { return type_is(p, NS_RECORD_TYPE); }
static inline bool is_ref(const Word *p) { return type_is(p, NS_REF_TYPE); }
static inline int indirect_subtype(const Word *p) { return (int)((p[2] >> 4) & 0xFFF); }

// Drops one counted reference held in a C local.
static inline void drop(Word v) {
    if (ws_is_block(v)) ws_release(&v);
}

// Stores v (counted) in a slot and releases what the slot held; v is counted first, so the
// old value may be the same block.
static inline void slot_store(Word *slot, Word v) {
    ws_add_ref(v);
    Word old = *slot;
    *slot = v;
    drop(old);
}

Word ns_deref(Word value) {
    if (!ws_is_block(value)) return value;
    Word *p = ws_ptr(value);
    if (ws_kind(p) == BK_INDIRECT) {
        if (indirect_subtype(p) != INDIRECT_SPACE) return 0;
        value = p[3];
        if (!ws_is_block(value)) return value;
        p = ws_ptr(value);
    }
    return is_ref(p) ? p[NSREF_TARGET] : value;
}

Word *ns_space_of(Word value) {
    Word v = ns_deref(value);
    return ws_is_block(v) && is_record(ws_ptr(v)) ? ws_ptr(v) : nullptr;
}

// The parent of a space, or null.
static inline Word *parent_of(const Word *ns) { return ns_space_of(ns[NS_PARENT]); }

// The session space: the ⎕SE item (the second) of the session record, or null.
static Word *session_cell() {
    Word s = root_slot(RT_SESSION);
    if (!ws_is_block(s)) return nullptr;
    Word *p = ws_ptr(s);
    if (ws_kind(p) != BK_NESTED || ws_rank(p) != 1 || ws_array_count(p) < 2) return nullptr;
    return ws_array_data(p) + 1;
}

Word *ns_session_space() {
    Word *cell = session_cell();
    return cell ? ns_space_of(*cell) : nullptr;
}

// The cell behind a system-name entry that can hold a space: ⎕SE's alone.
static Word *system_cell(const Word *entry) {
    return ((entry[2] & SYMF_SYSCODE) >> 4) == 13 ? session_cell() : nullptr;
}

// ---- The current space ----

void ns_set_sysvars(Word block) {
    slot_store(&root_slot(RT_SYSVARS), block);
    if (!ws_is_block(block)) return;
    Word *b = ws_ptr(block);
    if (ws_kind(b) == BK_NESTED && ws_array_count(b) == SVB_ITEMS &&
        ws_is_block(ws_array_data(b)[SVB_FR])) {
        // ⎕FR's cell is that item of the block now current; a value it cannot hold fails
        // as quad_fr fails.
        int32_t fr;
        sf_select_float_rep(quad_fr_value(ws_array_data(b)[SVB_FR], &fr) ? fr : quad_fr());
    }
}

// Drops the count the current-space slot held on the record old, once now is current. When
// one of the two is the other's parent, every space above old is current or above it, so the
// release decision keeps old whenever old is still held by more than its own reference: the
// count only goes down, without the decision's walk up the parents.
static void drop_left_space(Word old, Word *now) {
    if (ws_is_block(old)) {
        Word *o = ws_ptr(old);
        if (is_record(o) && o[1] > 2 && (parent_of(o) == now || parent_of(now) == o)) {
            o[1]--;
            return;
        }
    }
    drop(old);
}

// The space is made current before its system variables, so that an error from a bad ⎕FR
// leaves table and space in step.
void ns_set_current(Word value) {
    Word *ns = ns_space_of(value);
    if (!ns) return;
    bool other = ns != ns_current();
    if (other) slot_release(&root_slot(RT_THIS_LEVEL));
    Word table = root_slot(RT_SYMTAB);
    ws_add_ref(ns[NS_TABLE]);
    root_slot(RT_SYMTAB) = ns[NS_TABLE];
    sym_slot_release(&table);  // (the table left is most often held by its own space still)
    if (other) {
        Word left = root_slot(RT_CURRENT_SPACE);
        ws_add_ref(ws_word(ns));
        root_slot(RT_CURRENT_SPACE) = ws_word(ns);
        drop_left_space(left, ns);
    }
    ns_set_sysvars(ns[NS_SYSVARS]);
    // The same space keeps its this level, and with it that level's table and block.
    if (!other) oo_select_this_level();
}

// The current space and instance from saved values, with the instance's class level.
static void restore_current(Word space, Word instance) {
    ns_set_current(space);
    slot_store(&root_slot(RT_THIS_LEVEL), instance);
    oo_select_this_level();
}

void ns_push_frame() {
    Word *f = frame_push(SPACE_FRAME_SUBTYPE, 2, 2);
    Word s = root_slot(RT_CURRENT_SPACE), i = root_slot(RT_THIS_LEVEL);
    ws_add_ref(s);
    ws_add_ref(i);
    f[SPACE_FRAME_SPACE] = s;
    f[SPACE_FRAME_INSTANCE] = i;
}

void ns_pop_frame() {
    Word *f = ws_ptr(reg_ctx.frame_list);
    restore_current(f[SPACE_FRAME_SPACE], f[SPACE_FRAME_INSTANCE]);
    // The saved space is current again, so the release decision keeps it: while another
    // holder is left, the frame's count on it only goes down.
    f = ws_ptr(reg_ctx.frame_list);
    Word saved = f[SPACE_FRAME_SPACE];
    if (ws_is_block(saved) && saved == root_slot(RT_CURRENT_SPACE) && ws_ptr(saved)[1] > 1) {
        ws_ptr(saved)[1]--;
        f[SPACE_FRAME_SPACE] = 0;
    }
    frame_pop();
}

void ns_restore_frame(Word *frame) {
    if (!type_is(frame, SPACE_FRAME_TYPE))
        err_raise(EN_NONCE, 0, 0, NS_SOURCE, NS_LINE_NOT_SPACE_FRAME);
    restore_current(frame[SPACE_FRAME_SPACE], frame[SPACE_FRAME_INSTANCE]);
}

Word ns_frame_saved_space(int n) {
    Word f = reg_ctx.frame_list;
    for (int i = 0; i < n && f; i++) f = ws_ptr(f)[3];
    return f ? ws_ptr(f)[SPACE_FRAME_SPACE] : 0;
}

void ns_set_current_instance(Word space, Word instance) {
    ns_set_current(space);
    slot_store(&root_slot(RT_THIS_LEVEL), instance);
    oo_select_this_level();
}

Word *ns_frame_saved_slot(Word *frame, int which) {
    if (frame_class(frame) == 3) return frame + (which ? FN_FRAME_INSTANCE : FN_FRAME_SPACE);
    return frame + (which ? SPACE_FRAME_INSTANCE : SPACE_FRAME_SPACE);
}

void ns_save_into_frame(Word *frame) {
    slot_store(ns_frame_saved_slot(frame, 0), root_slot(RT_CURRENT_SPACE));
    slot_store(ns_frame_saved_slot(frame, 1), root_slot(RT_THIS_LEVEL));
}

void ns_save_space(SpaceSave *save) {
    Word s = root_slot(RT_CURRENT_SPACE), i = root_slot(RT_THIS_LEVEL);
    ws_add_ref(s);
    ws_add_ref(i);
    roots_link(&save->space, s);
    roots_link(&save->instance, i);
}

void ns_restore_saved(SpaceSave *save) {
    Word s = save->space.value, i = save->instance.value;
    roots_unlink(&save->instance);
    roots_unlink(&save->space);
    restore_current(s, i);  // counts its own references; nothing allocates before the drops
    drop(i);
    drop(s);
}

void ns_enter_symbol_space(Word *entry) {
    Word v = entry[SYM_VALUE];
    if (sym_class(entry) == NC_SYSTEM) {
        Word *cell = system_cell(entry);
        v = cell ? *cell : 0;
    }
    ns_set_current(v);
}

// A property cell of the object layer that holds a space: that value, else 0.
static Word property_space(Word v) {
    if (!ws_is_block(v)) return 0;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_INDIRECT || indirect_subtype(p) != INDIRECT_PROPERTY) return 0;
    return ns_space_of(p[3]) ? p[3] : 0;
}

int ns_enter_component(Word c) {
    Word *cur = ns_current();
    if (c == NS_MARK_ROOT) {
        Word *root = ns_space_of(root_slot(RT_ROOT_SPACE));
        if (!root) return 0;
        ns_set_current(ws_word(root));
        if (root[NS_FLAGS] & (NSF_CLASS | NSF_INTERFACE)) oo_set_this(ws_word(root));
    } else if (c == NS_MARK_PARENT) {
        if (cur && !(cur[NS_FLAGS] & (NSF_ROOT | NSF_TOP)) && parent_of(cur))
            ns_set_current(ws_word(parent_of(cur)));
    } else if (c == NS_MARK_SESSION) {
        Word *se = ns_session_space();
        if (!se) return 0;
        ns_set_current(ws_word(se));
    } else {
        Word *e = ws_ptr(c);
        int cls = sym_class(e);
        Word v = e[SYM_VALUE];
        if (cls == NC_NAMESPACE || cls == NC_NAMESPACE_MARKED) {
            ns_enter_value(v);
        } else if (cls == NC_PROPERTY && property_space(v)) {
            ns_enter_value(property_space(v));
        } else {
            if (cls == NC_UNDEFINED && !(e[2] & SYMF_EDIT)) name_expunge(e);
            return 0;
        }
    }
    return 1;
}

int ns_enter_path() { return ns_walk_components(split_dotted_name()); }

// ---- System variables ----

void ns_sysvars_unshare() {
    Word b = root_slot(RT_SYSVARS);
    if (!ws_is_block(b) || ws_ptr(b)[1] <= 2) return;
    ws_unshare(&root_slot(RT_SYSVARS));
    sysvars_store_block(root_slot(RT_SYSVARS));
}

// ---- Creation and naming ----

// Stores the space's own NsRef as the symbol's value (see ns_bind_name).
static void bind_value(Word *ns, Word *symbol) {
    Word ref = ns[NS_OWN_REF];
    Word v = symbol[SYM_VALUE];
    if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT &&
        indirect_subtype(ws_ptr(v)) == INDIRECT_PROPERTY) {
        slot_store(ws_ptr(v) + 3, ref);
        return;
    }
    if (sym_class(symbol) == NC_SYSTEM) {
        Word *cell = system_cell(symbol);
        if (cell) slot_store(cell, ref);
        return;
    }
    slot_store(&symbol[SYM_VALUE], ref);
    sym_set_class(symbol, NC_NAMESPACE);
}

void ns_bind_name(Word space, Word *symbol, int bind) {
    Word *ns = ns_space_of(space);
    if (!ns || !symbol) return;
    LocalRoot s, e;
    ns[1]++;
    roots_link(&s, ws_word(ns));
    symbol[1]++;
    roots_link(&e, ws_word(symbol));
    ns_push_frame();
    ns_set_current(s.value);
    Word *own = sym_make_visible(ws_ptr(e.value));
    ns_pop_frame();  // allocates nothing: own stays where it is
    ns = ws_ptr(s.value);
    slot_store(&ns[NS_NAME], ws_word(own));
    if (bind) bind_value(ns, ws_ptr(e.value));
    roots_unlink(&e);
    roots_unlink(&s);
    drop(e.value);
    drop(s.value);
}

Word *ns_create(Word *symbol) {
    Word *cur = ns_current();
    if (cur) {
        int ancestors = 0;
        for (Word *p = parent_of(cur); p; p = parent_of(p)) ancestors++;
        if (ancestors > NS_MAX_ANCESTORS) err_raise(EN_LIMIT, 0, 0, NS_SOURCE, NS_LINE_DEPTH);
    }
    // Each piece is held by a local root (with a count of its own) while the next is made.
    LocalRoot sym, tab, ref, rec;
    if (symbol) symbol[1]++;
    roots_link(&sym, ws_word(symbol));
    Word *t = symtab_new_root();
    t[1] = 1;
    roots_link(&tab, ws_word(t));
    roots_link(&ref, ws_word(frame_new(NS_REF_SUBTYPE, 0, 0)));
    roots_link(&rec, ws_word(frame_new(NS_RECORD_SUBTYPE, NS_RECORD_WORDS - 5, NS_RECORD_SLOTS)));
    Word *ns = ws_ptr(rec.value), *nref = ws_ptr(ref.value);
    t = ws_ptr(tab.value);
    slot_store(&ns[NS_OWN_REF], ref.value);
    slot_store(&nref[NSREF_TARGET], rec.value);
    slot_store(&t[SYM_OWNER], ref.value);
    slot_store(&ns[NS_TABLE], tab.value);
    ns[NS_FLAGS] = 0;
    cur = ns_current();
    if (cur) slot_store(&ns[NS_PARENT], cur[NS_OWN_REF]);
    Word sv = root_slot(RT_SYSVARS);
    if (!ws_is_block(sv)) {
        Word *se = ns_session_space();
        sv = se ? se[NS_SYSVARS] : 0;
    }
    if (!ws_is_block(sv)) sv = root_slot(RT_DEFAULT_SYSVARS);
    if (!ws_is_block(sv) && (ws_debug_flags & 1)) sys_error(202);
    slot_store(&ns[NS_SYSVARS], sv);
    if (symbol) ns_bind_name(rec.value, ws_ptr(sym.value), 1);
    roots_unlink(&rec);
    roots_unlink(&ref);
    roots_unlink(&tab);
    roots_unlink(&sym);
    // The record and the table still hold the reference and the table: plain decrements.
    ws_ptr(ref.value)[1]--;
    ws_ptr(tab.value)[1]--;
    drop(sym.value);
    return ws_ptr(rec.value);  // the local root's count goes to the caller
}

Word *ns_create_root() {
    Word *ns = ns_create(nullptr);
    Word old = root_slot(RT_ROOT_SPACE);
    root_slot(RT_ROOT_SPACE) = ws_word(ns);
    drop(old);
    ns[NS_FLAGS] |= NSF_ROOT;
    ns_set_current(ws_word(ns));
    static const char16_t hash[] = u"#";
    Word *e = sym_lookup(hash, 1, ET_CHAR16, sym_insert, 0);
    ns = ws_ptr(root_slot(RT_ROOT_SPACE));
    slot_store(&ns[NS_NAME], ws_word(e));
    return e;
}

void ns_name_rarg() {
    if (!ns_space_of(Rarg())) err_raise(EN_DOMAIN, 0, 0, NS_SOURCE, NS_LINE_NOT_A_SPACE);
    Word *e = ws_is_block(Larg()) ? sym_lookup_array(sym_insert, ws_ptr(Larg())) : nullptr;
    if (!e) err_raise(EN_DOMAIN, 0, 0, NS_SOURCE, NS_LINE_NOT_A_NAME);
    int cls = sym_class(e);
    if (cls != NC_UNDEFINED && cls != NC_NAMESPACE)
        err_raise(EN_DOMAIN, 0, 0, NS_SOURCE, NS_LINE_NAME_CLASS);
    slot_store(&e[SYM_VALUE], Rarg());
    sym_set_class(e, NC_NAMESPACE);
    ns_push_frame();
    ns_set_current(Rarg());
    Word *own = sym_lookup_array(sym_insert, ws_ptr(Larg()));
    slot_store(&ns_space_of(Rarg())[NS_NAME], ws_word(own));
    ns_pop_frame();
}

// ---- Tests and helpers ----

int is_ns_ref(Word value) {
    if (!ws_is_block(value)) return 0;
    Word *p = ws_ptr(value);
    return is_ref(p) || (is_record(p) && !(p[NS_FLAGS] & NSF_SPECIAL));
}

int ns_flag_bit8(Word value) {
    Word *ns = ns_space_of(value);
    return ns ? (int)((ns[NS_FLAGS] >> 8) & 1) : 0;
}

// Whether anc is ns or one of its ancestors.
static bool is_within(Word *ns, const Word *anc) {
    for (; ns; ns = parent_of(ns))
        if (ns == anc) return true;
    return false;
}

// The count *slot holds goes without the release check where held holds the reference too
// and, unless anywhere, the current space lies within the space's parent.
static void drop_held_count(Word *slot, Word held, bool anywhere) {
    Word *x = ws_ptr(*slot), *space = ns_space_of(*slot);
    Word *parent = space ? parent_of(space) : nullptr;
    bool holds = space && ns_space_of(held) == space && (x == space || held == *slot);
    if (x[1] > 1 && holds && parent && (anywhere || is_within(ns_current(), parent))) {
        x[1]--;
        *slot = 0;
        return;
    }
    slot_release(slot);
}

void ns_drop_held(Word *slot, Word held) { drop_held_count(slot, held, false); }

void ns_drop_walked(Word *slot, Word held) { drop_held_count(slot, held, true); }

int ns_is_within(Word space, Word other) {
    Word *o = ns_space_of(other);
    return o && is_within(ns_space_of(space), o);
}

int ns_in_current_path(Word space) {
    if (!space) return 1;
    Word *ns = ns_space_of(space);
    return ns && is_within(ns_current(), ns);
}

int ns_is_current_flag4() {
    Word *cur = ns_current();
    return cur && (cur[NS_FLAGS] & NSF_TOP);
}

Word *sym_owner_space_other(Word *entry) {
    if (!(entry[2] & SYMF_OWNED)) return ns_current();
    // An entry whose space has gone (cut loose from its table, kept by a token line's name
    // list) lost its owner with it: it belongs to no space.
    return ws_is_block(entry[SYM_OWNER]) ? ns_space_of(entry[SYM_OWNER]) : nullptr;
}

Word *frame_extra(Word *record) {
    Word at = 5 + record[4];
    return at < ws_block_words(record) ? record + at : nullptr;
}

Word *ns_naming_symbol(Word value) {
    Word *ns = ns_space_of(value);
    return ns && ws_is_block(ns[NS_NAME]) ? ws_ptr(ns[NS_NAME]) : nullptr;
}

// Appends n characters of a width code (1 8-bit, 2 16-bit) to buffer at length *at, as much
// as fits with a NUL; *at counts them all.
static void name_append(char16_t *buffer, size_t capacity, size_t *at, const void *s, size_t n,
                        int width) {
    for (size_t i = 0; i < n; i++, (*at)++) {
        if (buffer && *at + 1 < capacity)
            buffer[*at] = width == 1 ? static_cast<const uint8_t *>(s)[i]
                                     : static_cast<const char16_t *>(s)[i];
    }
    if (buffer && capacity) buffer[*at < capacity ? *at : capacity - 1] = 0;
}

size_t ns_display_name(Word space, char16_t *buffer, size_t capacity) {
    size_t at = 0;
    if (buffer && capacity) buffer[0] = 0;
    Word *ns = ns_space_of(space);
    if (!ns) return 0;
    // An instance shows as its class's layer shows it.
    Word *flags = frame_extra(ns);
    if (flags && (*flags & NSF_INSTANCE)) {
        char16_t text[OO_NAME_SHOWN + 3];
        size_t n = oo_unnamed_chars(ws_word(ns), text);
        name_append(buffer, capacity, &at, text, n, 2);
        return at;
    }
    Word *e = ns_naming_symbol(ws_word(ns));
    if (e) {
        void *name = sym_name(e);
        if (sym_name_wide(e))
            name_append(buffer, capacity, &at, name, str16_len(static_cast<char16_t *>(name)), 2);
        else
            name_append(buffer, capacity, &at, name, str8_len(static_cast<uint8_t *>(name)), 1);
        return at;
    }
    char16_t cls[80];
    size_t n = gui_class_name_of(ws_ptr(ns[NS_GUI]), cls, 80);
    name_append(buffer, capacity, &at, u"[", 1, 2);
    name_append(buffer, capacity, &at, cls, n < 79 ? n : 79, 2);
    name_append(buffer, capacity, &at, u"]", 1, 2);
    return at;
}

void ns_list_single_refs() {
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0 && is_record(p) && p[1] == 1) n++;
    slot_release(&Rslt());
    if (n == 0) {
        slot_store(&Rslt(), reg_ctx.shared_scalars[2]);
        return;
    }
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    Rslt() = ws_word(v);
    // The allocation may have collected garbage, which can only have freed spaces.
    Word k = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && k < n; p += ws_block_words(p))
        if (p[0] < 0 && is_record(p) && p[1] == 1) slot_store(ws_array_data(v) + k++, p[NS_OWN_REF]);
    if (k < n) {
        v[3] = k;
        ws_trim_array(v);
    }
    if (k == 0) {
        slot_release(&Rslt());
        slot_store(&Rslt(), reg_ctx.shared_scalars[2]);
    }
}

struct HoldsCtx {
    Word a, b;
    bool found;
};

static void holds_slot(Word *slot, void *c) {
    HoldsCtx *h = static_cast<HoldsCtx *>(c);
    if (*slot == h->a || *slot == h->b) h->found = true;
}

int si_refers_to_session_space() {
    Word *se = ns_session_space();
    if (!se) return 0;
    HoldsCtx h = {ws_word(se), se[NS_OWN_REF], false};
    for (Word f = reg_ctx.frame_list; ws_is_block(f) && !h.found; f = ws_ptr(f)[3]) {
        Word holder = f;
        KindWalkers[ws_kind(ws_ptr(f))](holds_slot, &holder, 0, &h);
    }
    return h.found;
}

Word frame_fn_space(Word *frame) { return frame[FN_FRAME_SPACE]; }

// ---- Bound functions ----

static const Word CODE_BOUND_SPACE = 69, CODE_BOUND_INSTANCE = 183;

Word *make_fn_node(Word code) {
    Word *p = ws_alloc_words(6);
    p[1] = 1;
    p[2] = BK_FNNODE;
    p[3] = 0;
    p[4] = code;
    p[5] = 0;
    return p;
}

Word *fn_chain_unshare(Word *top, int depth) {
    auto level = [top](int d) {
        Word *slot = top;
        while (d--) slot = &ws_ptr(*slot)[FNN_LEFT];
        return slot;
    };
    if (depth == 0) {
        ws_unshare(top);
        return top;
    }
    // The node is held in a root while it is copied: the copy can move the node above it.
    Word *slot = level(depth);
    LocalRoot node;
    roots_link(&node, *slot);
    *slot = 0;
    ws_unshare(&node.value);
    slot = level(depth);
    *slot = node.value;
    roots_unlink(&node);
    return slot;
}

Word *fn_node_wrap(Word *slot) {
    Word *p = make_fn_node(0);
    slot_store(&p[4], *slot);
    return p;
}

static inline bool ns_is_node(Word v, Word code) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_FNNODE && ws_ptr(v)[4] == code;
}

void bind_fn_to_space(Word *slot) {
    LocalRoot node;
    roots_link(&node, ws_word(make_fn_node(CODE_BOUND_SPACE)));
    Word inner = node.value;
    if (ws_is_block(root_slot(RT_THIS_LEVEL))) {
        Word *n = make_fn_node(CODE_BOUND_INSTANCE);  // held by the outer node at once
        ws_ptr(node.value)[3] = ws_word(n);
        slot_store(&n[5], root_slot(RT_THIS_LEVEL));
        inner = ws_word(n);
    }
    ws_ptr(inner)[3] = *slot;  // the slot's reference moves into the node
    slot_store(&ws_ptr(node.value)[5], root_slot(RT_CURRENT_SPACE));
    roots_unlink(&node);
    *slot = node.value;
}

Word ns_rebind_function(Word fn, Word space) {
    LocalRoot f, s;
    roots_link(&f, fn);
    roots_link(&s, space);
    Word *node = make_fn_node(CODE_BOUND_SPACE);
    Word inner = f.value;
    if (ns_is_node(inner, CODE_BOUND_SPACE)) inner = ws_ptr(inner)[3];  // (an instance node stays)
    node[3] = ws_counted(inner);
    node[5] = ws_counted(s.value);
    roots_unlink(&s);
    roots_unlink(&f);
    return ws_word(node);
}

void unbind_fn_from_space(int only_if_current) {
    Word v = Rarg();
    if (!ns_is_node(v, CODE_BOUND_SPACE)) return;
    Word *n = ws_ptr(v);
    if (only_if_current && ns_space_of(n[5]) != ns_current()) return;
    Word f = n[3];
    if (ns_is_node(f, CODE_BOUND_INSTANCE)) f = ws_ptr(f)[3];
    if (!f) return;
    if (ws_is_block(f)) ws_add_ref(f);
    else f = ws_word(fn_node_wrap(&f));  // Rarg holds the node meanwhile
    slot_release(&Rarg());
    Rarg() = f;
}

void weak_table_remove(Word *space) {
    Word t = root_slot(RT_WEAK_TABLE);
    if (!ws_is_block(t)) return;
    Word *p = ws_ptr(t);
    for (Word i = 0; i < p[4]; i++)
        if (p[5 + i] == ws_word(space) || p[5 + i] == space[NS_OWN_REF]) p[5 + i] = 0;
}

// ---- The release decision ----

// The state of a measure (see the top of the file).
struct Measure {
    Word *space;    // the candidate's record
    Word *own_ref;  // and its own NsRef
    Word total;     // counts of the set less the references inside it
    bool destructor;  // an instance with a destructor was met
};

// Whether record x is the candidate or lies below it, during the measure's walk. A block
// already queued was entered, and the walk enters only spaces below the candidate; a parent
// word that the walk has tagged led to such a block. A block not queued keeps its slots.
static bool measure_below(const Measure *m, const Word *x) {
    for (;;) {
        if (x == m->space || reach_visited(x)) return true;
        Word w = x[NS_PARENT];
        if (w & 1) return true;
        w &= ~(Word)2;
        if (!ws_is_block(w)) return false;
        const Word *n = ws_ptr(w);
        if (n == m->own_ref || reach_visited(n)) return true;
        if (!is_ref(n) || !ws_is_block(n[NSREF_TARGET])) return false;  // a freed parent
        x = ws_ptr(n[NSREF_TARGET]);
        if (!is_record(x)) return false;
    }
}

// Whether a function (not visited yet) belongs to a space below the candidate, or to none: the
// function of a space outside (a class's method that an instance's level table shares, say)
// cannot lead back, and is held by that space.
static bool fn_of_space_below(const Measure *m, const Word *t) {
    Word s = t[FNH_SPACE] & ~(Word)2;
    if (!ws_is_block(s)) return true;
    const Word *n = ws_ptr(s);
    if (reach_visited(n)) return true;
    if (is_ref(n)) {
        if (!ws_is_block(n[NSREF_TARGET])) return true;
        n = ws_ptr(n[NSREF_TARGET]);
        if (reach_visited(n)) return true;
    }
    return !is_record(n) || measure_below(m, n);
}

// Whether the walk enters block t (apart from symbol entries, decided by their owner).
static bool measure_enters(const Measure *m, const Word *t) {
    if (reach_visited(t)) return true;
    if (is_ref(t)) {
        Word r = t[NSREF_TARGET];
        return ws_is_block(r) && is_record(ws_ptr(r)) && measure_below(m, ws_ptr(r));
    }
    if (is_record(t)) return measure_below(m, t);
    if (ws_kind(t) == BK_FNBODY) return fn_of_space_below(m, t);
    // A shared field is its class's: an instance's level table holds it beside the class's own.
    if (ws_kind(t) == BK_INDIRECT && indirect_subtype(t) == FIELD_SUBTYPE && (t[FM_FLAGS] & MF_SHARED)) return false;
    // A class level is the space's that owns its table: a cast view holds its instance's levels.
    if ((t[2] & 0xFFFF) == CLASS_LEVEL_TYPE && ws_is_block(t[CL_TABLE])) {
        const Word *table = ws_ptr(t[CL_TABLE]);
        Word o = (table[2] & SYMF_OWNED) ? table[SYM_OWNER] : 0;
        if (ws_is_block(o) && !measure_enters(m, ws_ptr(o))) return false;
    }
    return !is_typelib_object(const_cast<Word *>(t));
}

// Blocks whose counts are summed: those with pointer slots, symbol entries apart. A record
// without link and slots leads nowhere (an NsRef emptied by a freed space, say).
static inline bool measure_sums(const Word *t) {
    switch (ws_kind(t)) {
    case BK_REGCTX: case BK_SYMBOL: case BK_PLAIN: case BK_RAW: case BK_SIMPLE: return false;
    case BK_RECORD: return is_record(t) || !(frame_class(t) == 5 && t[3] == 0 && t[4] == 0);
    default: return true;
    }
}

static void measure_inside(Word *slot, void *c) {
    Measure *m = static_cast<Measure *>(c);
    Word v = *slot;
    if (!ws_is_block(v) || (v & 2)) return;
    Word *t = ws_ptr(v);
    if (measure_sums(t) && measure_enters(m, t)) m->total--;
}

// Every block entered subtracts the references it holds into the set; those that are summed
// add their counts.
static int measure_visit(Word *p, void *c) {
    Measure *m = static_cast<Measure *>(c);
    if (ws_kind(p) == BK_SYMBOL) {
        if (ws_block_words(p) == 6) return 0;
        Word o = (p[2] & SYMF_OWNED) ? p[SYM_OWNER] : 0;
        if (ws_is_block(o) && !measure_enters(m, ws_ptr(o))) return 0;
    } else {
        if (!measure_enters(m, p)) return 0;
        if ((p[2] & 0xFFFF) == GUI_OBJECT_TYPE) {
            gui_mark_object_links(p);  // not the whole GUI tree
            m->total -= (int64_t)gui_references_for_space(p);  // they go with the space
        }
        if (is_record(p)) {
            Word f = p[NS_FLAGS];
            if ((f & NSF_DESTRUCTOR) && !(f & (NSF_CLASS | NSF_QUEUED))) m->destructor = true;
            if (ws_is_block(p[NS_SYSVARS])) p[NS_SYSVARS] |= 2;  // shared, and holds no space
        } else if ((p[2] & 0xFFFF) == CLASS_LEVEL_TYPE && ws_is_block(p[CL_SYSVARS])) {
            p[CL_SYSVARS] |= 2;  // a class level's block, shared the same way
        }
        if (measure_sums(p)) m->total += p[1];
    }
    Word holder = ws_word(p);
    KindWalkers[ws_kind(p)](measure_inside, &holder, 0, m);
    return 1;
}

// Whether x is an ancestor of a space on the destructor queue (a space on the queue holds its
// count: the release decision never measures it). Queuing marks the ancestors; only a mark
// sends the search along the queue, and it goes when nothing below is queued any more.
static bool on_destructor_path(Word *x) {
    if (!(x[NS_FLAGS] & NSF_QUEUED_BELOW)) return false;
    for (Word q = root_slot(RT_DESTRUCTOR_QUEUE); ws_is_block(q);) {
        Word *s = ns_space_of(q);
        if (!s) break;
        if (is_within(s, x)) return true;
        q = s[NS_QUEUE];
    }
    x[NS_FLAGS] &= ~NSF_QUEUED_BELOW;
    return false;
}

// Frees a space whose measure found nothing outside, or queues it for its destructor.
static ReleaseAnswer space_free(Word *ns, bool destructor) {
    Word *ref = ws_ptr(ns[NS_OWN_REF]);
    ref[1]++;  // the GUI layer may let go of the space's reference
    gui_detach_space(ns);
    ref[1]--;  // the record still holds it
    Word f = ns[NS_FLAGS];
    // A space that holds an instance whose destructor is due goes through the queue too: the
    // end of its own chain queues what it holds.
    if (destructor && !(f & (NSF_CLASS | NSF_QUEUED))) ns[NS_FLAGS] |= NSF_DESTRUCTOR;
    if (oo_queue_destructor(ns)) return RELEASE_KEEP;
    ref[NSREF_TARGET] = 0;
    ns[1] = 0;
    ref[2] &= ~SUBTYPE_BITS;
    if (f & NSF_WEAK) weak_table_remove(ns);
    return RELEASE_FREE;
}

// The entry of the space's name in its parent's table, or null.
static Word *own_name_entry(Word *x) {
    Word *parent = parent_of(x);
    if (!parent || parent == x || !ws_is_block(x[NS_NAME]) || !ws_is_block(parent[NS_TABLE])) return nullptr;
    return sym_find_quiet(ws_ptr(parent[NS_TABLE]), ws_ptr(x[NS_NAME]));
}

// Whether the space's own reference is the value of its name in its parent's table. That entry
// is the parent's, outside the space: the space is held from outside and must stay, so the
// measure (a walk over everything it reaches) is spared: making many named children one by one
// would otherwise walk all the earlier ones each time.
static bool named_in_parent(Word *x) {
    Word *found = own_name_entry(x);
    return found && found[SYM_VALUE] == x[NS_OWN_REF];
}

bool ns_is_own_name(Word *s) {
    Word *space = ns_space_of(s[SYM_VALUE]);
    return space && own_name_entry(space) == s;
}

ReleaseAnswer ns_release_check(Word *space) {
    if (space[1] == 0) {  // nothing holds it, not even its own reference
        if (space[NS_FLAGS] & NSF_WEAK) weak_table_remove(space);
        return RELEASE_FREE;
    }
    Word *stop = nullptr;
    bool destructor = false;
    for (Word *x = space; x; x = parent_of(x)) {
        if (x[1] != 1) continue;
        if (is_within(ns_current(), x) || on_destructor_path(x)) return RELEASE_KEEP;
        // The one count must be its own reference's; a record made some other way is kept.
        Word ref = x[NS_OWN_REF];
        if (!ws_is_block(ref) || !is_ref(ws_ptr(ref)) || ws_ptr(ref)[NSREF_TARGET] != ws_word(x))
            return RELEASE_KEEP;
        if (named_in_parent(x)) continue;
        Measure m = {x, ws_ptr(x[NS_OWN_REF]), 0, false};
        mem_walk_reachable(x, measure_visit, &m, 0);
        if (m.total < 0) sys_error(204);
        if (m.total == 0) {
            stop = x;
            destructor = m.destructor;
            break;
        }
    }
    if (!stop) return RELEASE_KEEP;
    if (stop != space) {
        stop[1]++;
        Word holder = ws_word(stop);
        ws_release(&holder);  // its own check frees it, and through it this space
        return RELEASE_KEEP;
    }
    return space_free(space, destructor);
}

// ---- Walk callbacks ----

int ns_load_mark(Word *p, void *ctx) {
    NsLoadMark *m = static_cast<NsLoadMark *>(ctx);
    if (m->found) return 0;
    switch (ws_kind(p)) {
    case BK_PTRLIST:
        return 0;
    case BK_RECORD:
        if (frame_class(p) == 4 || frame_subtype(p) == 0x08) return 0;
        if (is_record(p) && ws_is_block(p[NS_PARENT])) p[NS_PARENT] |= 2;
        return 1;
    case BK_INDIRECT:
        switch (indirect_subtype(p)) {
        case 5: case 6: case 9: case 10: case 12: case 13: case 16: case 17: case 19: case 22:
        case 26: case 28:
            return 1;
        default:
            m->found = 1;
            return 0;
        }
    default:
        return 1;
    }
}

// Whether an unqueued record is connected. Every space the finder queued was found
// connected, so reaching one ends the search, as does a freed parent (a free block, which
// reach_visited cannot tell from a queued one, or an NsRef its space has emptied).
static bool orphan_connected(const NsOrphanFind *f, const Word *x) {
    for (;;) {
        if (x == f->top || (x[NS_FLAGS] & (NSF_SPECIAL | NSF_NULL))) return true;
        Word w = x[NS_PARENT] & ~(Word)2;
        if (!ws_is_block(w)) return false;
        const Word *n = ws_ptr(w);
        if (reach_visited(n) || !is_ref(n) || !ws_is_block(n[NSREF_TARGET])) return true;
        x = ws_ptr(n[NSREF_TARGET]);
        if (reach_visited(x) || !is_record(x)) return true;
    }
}

static void orphan_note(NsOrphanFind *f, Word *ns) {
    if (f->found) return;
    f->found = 1;
    f->space = ns;
}

// The record of an unqueued space that is not connected, behind an NsRef or NsRecord; else
// null (queued spaces were found connected).
static Word *orphan_of(const NsOrphanFind *f, Word v) {
    if (!ws_is_block(v)) return nullptr;
    Word *p = ws_ptr(v);
    if (reach_visited(p)) return nullptr;
    if (is_ref(p)) {
        if (!ws_is_block(p[NSREF_TARGET])) return nullptr;
        p = ws_ptr(p[NSREF_TARGET]);
        if (reach_visited(p)) return nullptr;
    }
    if (!is_record(p)) return nullptr;
    return orphan_connected(f, p) ? nullptr : p;
}

int ns_orphan_find(Word *p, void *ctx) {
    NsOrphanFind *f = static_cast<NsOrphanFind *>(ctx);
    if (f->found && !f->collect) return 0;
    int k = ws_kind(p);
    if (k == BK_SYMBOL) {
        if (ws_block_words(p) == 6) return 1;
        Word *ns = orphan_of(f, p[SYM_VALUE]);
        if (ns) {
            orphan_note(f, ns);
            if (ns == f->space && f->collect && f->count < NS_ORPHAN_ENTRIES)
                f->entries[f->count++] = p;
        }
        return 1;
    }
    if (is_ref(p) || is_record(p)) {
        Word *ns = orphan_of(f, ws_word(p));
        if (!ns) return 1;
        orphan_note(f, ns);
        return 0;
    }
    if (k == BK_RECORD && frame_class(p) == 5 && frame_subtype(p) == 0x14 &&
        ws_block_words(p) > 15 && ws_is_block(p[15]))
        p[15] |= 2;
    return 1;
}
