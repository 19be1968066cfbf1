// Replacing a suspended function: when a defined function is fixed again while calls of the
// old definition are suspended, those calls go on with the new definition, and the
// localisation record of each is rebuilt as if the new header had made it.
//
// Plan: fn_replace_pendent (old definition in Rslt, new one in Rarg) takes each space in which
// a suspended call of the old definition runs, makes it current, builds the new header's list
// of names there (fn_replace_list) and walks the FrameList from the top to the base frame.
// Each suspended frame of the old definition takes the new one and its name list; the oldest
// of the localisation records right under it (the one the call's header made; ⎕SHADOW records
// stand above it) is rebuilt into a new record N:
//   - a name the old header localised and the new one does not stops being local: its saved
//     outer value goes back to the place that holds the name's value at the call's level;
//   - a name both headers localise keeps its local and its saved value (a label of the new
//     header takes its new line number, a label of the old one becomes a variable);
//   - a name only the new header localises has no value inside the call (a label its line
//     number, ⎕TRAP an empty table, another system variable its value) and its outer value is
//     saved in N.
// The place of a name at a call's level is the symbol itself, or the saved-value word of the
// nearest newer record that localises the name again. Frames are found again by their depth
// after every allocation (compaction moves them). Running calls finish with the old lines.
// Not done: a replacement by a dfn rewires nothing (as intended), and calls suspended in other
// spaces whose records hold names of this one keep them.
#include "core/defn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/trap.h"
#include "display/dmx.h"
#include "err.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"

// ---- Frames by depth ----

static Word *frame_at(Word depth) {
    Word *f = pi_top_frame();
    while (depth-- > 0 && f) f = ws_ptr(f[3]);
    return f;
}

static Word *triple(Word *f, Word i) { return f + LOCALS_FIRST_TRIPLE + 3 * i; }

static bool fn_replace_is_record(Word *f) { return f && frame_class(f) == FC_LOCALS; }

static bool is_system(Word *sym) { return sym_class(sym) == NC_SYSTEM; }

// The first triple of record f that localises sym, or -1.
static Word record_find(Word *f, Word sym) {
    for (Word i = 0; f && i < f[4]; i++)
        if (triple(f, i)[LOCT_SYMBOL] == sym) return i;
    return -1;
}

// Where a name's value at the level of the record at depth rd lives: the nearest newer record
// localising it (depth, index), or the symbol itself (depth -1).
struct Place {
    Word depth, index;
};

static Place place_of(Word sym, Word rd) {
    Place p{-1, -1};
    Word *f = pi_top_frame();
    for (Word d = 0; d < rd; d++, f = ws_ptr(f[3])) {
        if (!fn_replace_is_record(f)) continue;
        Word k = record_find(f, sym);
        if (k >= 0) p = Place{d, k};
    }
    return p;
}

// The place's value slot: a newer record's saved value, a system variable's cell or the
// symbol's value word. Valid until the next allocation.
static Word *place_value(Place p, Word *sym) {
    if (p.depth >= 0) return &triple(frame_at(p.depth), p.index)[LOCT_VALUE];
    return is_system(sym) ? sysvar_cell((int)((sym[2] & SYMF_SYSCODE) >> 4)) : &sym[SYM_VALUE];
}

static int place_class(Place p, Word *sym) {
    if (p.depth >= 0) return (int)(triple(frame_at(p.depth), p.index)[LOCT_STATE] & LOCS_CLASS);
    return sym_class(sym);
}

static void place_set_class(Place p, Word *sym, int cls) {
    if (p.depth < 0) return sym_set_class(sym, cls);
    Word *s = &triple(frame_at(p.depth), p.index)[LOCT_STATE];
    *s = (*s & ~LOCS_CLASS) | (Word)cls;
}

// ---- The new header's list ----

// The names the template of the function in Rarg localises, as a pointer vector of pairs
// (symbol, prepared value): the symbols of the current space (system names stay), a label's
// prepared value its line number, every other empty. Counted references throughout.
static Word fn_replace_list() {
    Word tmpl = ws_ptr(Rarg())[FNH_TEMPLATE];
    Word n = pi_is_block(tmpl) ? ws_ptr(tmpl)[4] : 0;
    LocalRoot list;
    roots_link(&list, ws_word(ws_alloc_array(ET_POINTER, 1, 2 * n)));
    memset(ws_array_data(ws_ptr(list.value)), 0, (size_t)(2 * n) * 8);
    for (Word k = 0; k < n; k++) {
        Word *e = triple(ws_ptr(ws_ptr(Rarg())[FNH_TEMPLATE]), k);
        Word *sym = ws_ptr(e[LOCT_SYMBOL]);
        if (e[LOCT_STATE] != LR_SYSVAR && sym_owner_space(sym) != ns_current())
            sym = sym_lookup_own_name(sym_insert, sym);
        ws_add_ref(ws_word(sym));
        Word *items = ws_array_data(ws_ptr(list.value));
        items[2 * k] = ws_word(sym);
        e = triple(ws_ptr(ws_ptr(Rarg())[FNH_TEMPLATE]), k);
        if (e[LOCT_STATE] == LR_LABEL) {
            ws_add_ref(e[LOCT_VALUE]);
            items[2 * k + 1] = e[LOCT_VALUE];
        }
    }
    roots_unlink(&list);
    return list.value;
}

// The list of the space being rewired, held by a local root of fn_replace_pendent (blocks
// move, so it is read through the root every time).
static LocalRoot *replace_list;

static Word list_count() { return ws_array_count(ws_ptr(replace_list->value)) / 2; }
static Word list_symbol(Word k) { return ws_array_data(ws_ptr(replace_list->value))[2 * k]; }
static Word list_prepared(Word k) { return ws_array_data(ws_ptr(replace_list->value))[2 * k + 1]; }

static bool list_has(Word sym) {
    for (Word k = 0; k < list_count(); k++)
        if (list_symbol(k) == sym) return true;
    return false;
}

// ---- Rebuilding one record ----

// A name of the record at depth rd, triple j, that the new header does not localise: its
// saved outer value and state go back to the name's place.
static void drop_local(Word rd, Word j) {
    Word *t = triple(frame_at(rd), j);
    Place p = place_of(t[LOCT_SYMBOL], rd);
    if (p.depth < 0) return si_restore_triple(rd, j);
    Word *newer = triple(frame_at(p.depth), p.index);
    slot_release(&newer[LOCT_VALUE]);
    t = triple(frame_at(rd), j);
    newer = triple(frame_at(p.depth), p.index);
    newer[LOCT_VALUE] = t[LOCT_VALUE];
    newer[LOCT_STATE] = t[LOCT_STATE];
    t[LOCT_VALUE] = 0;
    slot_release(&t[LOCT_SYMBOL]);
}

// A name only the new header localises, list entry k, into triple k of the new record n (held
// in a local root) for the call whose record stands at depth rd.
static void add_local(Word rd, LocalRoot *n, Word k) {
    Word *sym = ws_ptr(list_symbol(k));
    bool sys = is_system(sym);
    int code = sys ? (int)((sym[2] & SYMF_SYSCODE) >> 4) : -1;
    int cls = sys ? NC_SYSTEM : list_prepared(k) ? NC_LABEL : NC_UNDEFINED;
    // The value the name takes inside the call: a label's line number or nothing; ⎕TRAP an
    // empty table, ⎕DMX the thread's record, any other system variable its value (below).
    LocalRoot inside, outer;
    roots_link(&inside, 0);
    roots_link(&outer, 0);
    if (code == SVN_TRAP) inside.value = ws_word(trap_table_new());
    else if (code == SVN_DMX) inside.value = dmx_hold_thread();
    else if (!sys) inside.value = list_prepared(k), ws_add_ref(inside.value);
    Place p = place_of(list_symbol(k), rd);
    // As a call localising ⎕TRAP does, the saved value is then a trap level's record.
    if (code == SVN_TRAP && p.depth < 0) outer.value = ws_word(trap_state_make());
    sym = ws_ptr(list_symbol(k));
    Word *place = place_value(p, sym);
    if (!outer.value) {
        outer.value = *place;
        *place = 0;
    }
    if (sys && code != SVN_TRAP && code != SVN_DMX) {
        ws_add_ref(outer.value);
        inside.value = outer.value;
    }
    Word state;
    if (p.depth < 0) {
        state = (Word)sym_class(sym) | ((sym[2] & SYMF_ATTR30) ? LOCS_ATTR30 : 0) |
                ((sym[2] & SYMF_SHADOWED) ? LOCS_SHADOWED : 0);
        sym_set_class(sym, cls);
        sym[2] |= SYMF_SHADOWED;
    } else {
        Word *s = &triple(frame_at(p.depth), p.index)[LOCT_STATE];
        state = *s;
        *s = (Word)cls | LOCS_SHADOWED;
    }
    slot_release(place);
    *place = inside.value;
    Word *t = triple(ws_ptr(n->value), k);
    ws_add_ref(ws_word(sym));
    t[LOCT_SYMBOL] = ws_word(sym);
    t[LOCT_VALUE] = outer.value;
    t[LOCT_STATE] = state;
    outer.value = inside.value = 0;
    roots_unlink(&outer);
    roots_unlink(&inside);
}

// A name both headers localise: list entry k takes triple j of the record at depth rd, with
// the value and state it saved; the name's place becomes a label of the new header or stops
// being one.
static void keep_local(Word rd, Word j, LocalRoot *n, Word k) {
    Word *sym = ws_ptr(list_symbol(k));
    Place p = place_of(ws_word(sym), rd);
    Word label = list_prepared(k);
    if (label) {
        Word *place = place_value(p, sym);
        slot_release(place);
        ws_add_ref(label);
        *place = label;
        place_set_class(p, sym, NC_LABEL);
    } else if (!is_system(sym) && place_class(p, sym) == NC_LABEL) {
        place_set_class(p, sym, NC_VARIABLE);
    }
    Word *from = triple(frame_at(rd), j), *t = triple(ws_ptr(n->value), k);
    t[LOCT_SYMBOL] = from[LOCT_SYMBOL];
    t[LOCT_VALUE] = from[LOCT_VALUE];
    t[LOCT_STATE] = from[LOCT_STATE];
    from[LOCT_SYMBOL] = from[LOCT_VALUE] = 0;
}

// Rebuilds the record at depth rd (its call now runs the new definition) into a new record
// that takes its place. With fresh set the call made no record: the new one is linked in at
// depth rd instead.
static void rebuild_record(Word rd, bool fresh) {
    Word n = list_count();
    LocalRoot nr;
    roots_link(&nr, 0);
    Word *block = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * n, FC_LOCALS, 0);
    block[4] = n;
    // Off the list again at once: the record is linked in where the old one stood at the end.
    reg_ctx.frame_list = block[3];
    block[3] = 0;
    nr.value = ws_word(block);
    if (!fresh) {
        Word *r = frame_at(rd);
        for (Word j = r[4] - 1; j >= 0; j--) {
            Word s = triple(frame_at(rd), j)[LOCT_SYMBOL];
            if (s && !list_has(s)) drop_local(rd, j);
        }
    }
    for (Word k = 0; k < n; k++) {
        Word j = fresh ? -1 : record_find(frame_at(rd), list_symbol(k));
        if (j >= 0) keep_local(rd, j, &nr, k);
        else add_local(rd, &nr, k);
    }
    Word *above = frame_at(rd - 1), *b = ws_ptr(nr.value);
    if (fresh) {
        b[3] = above[3];
    } else {
        // A name the old record holds twice: the older local is dropped too.
        for (Word j = frame_at(rd)[4] - 1; j >= 0; j--) drop_local(rd, j);
        Word *r = frame_at(rd);
        above = frame_at(rd - 1);
        b = ws_ptr(nr.value);
        b[3] = r[3];
        r[3] = 0;
        Word held = ws_word(r);
        above[3] = nr.value;
        nr.value = 0;
        roots_unlink(&nr);
        slot_release(&held);
        return;
    }
    above[3] = nr.value;
    nr.value = 0;
    roots_unlink(&nr);
}

// ---- The replacement ----

static ErrHook replace_saved_hook;
static SpaceSave *replace_space;

static void replace_error_hook(uint32_t en) {
    ErrHook previous = replace_saved_hook;
    replace_saved_hook = nullptr;
    ns_set_current_instance(replace_space->space.value, replace_space->instance.value);
    err_hook = previous;
    if (previous) {
        err_hook = nullptr;
        previous(en);
    }
    err_hook = nullptr;
}

static bool is_old_suspended(Word *f, Word old) {
    return frame_class(f) == FC_FN && frame_subtype(f) == FNF_SUSPENDED && f[FNW_FUNCTION] == old;
}

// Rewires the suspended calls of the old definition (Rslt) running in the current space.
static void replace_in_space(bool had_record) {
    for (Word d = 0;; d++) {
        Word *f = frame_at(d);
        if (!f || frame_class(f) == FC_BASE) break;
        if (!is_old_suspended(f, Rslt()) || f[FN_FRAME_SPACE] != root_slot(RT_CURRENT_SPACE)) continue;
        Word nw = Rarg();
        ws_add_ref(nw);
        Word held = f[FNW_FUNCTION];
        f[FNW_FUNCTION] = nw;
        slot_release(&held);
        f = frame_at(d);
        Word names = ws_ptr(nw)[FNH_NAMES];
        ws_add_ref(names);
        held = f[FNW_OWN_NAMES];
        f[FNW_OWN_NAMES] = names;
        slot_release(&held);
        // The records under the frame: ⎕SHADOW's first, the call's own the oldest.
        Word e = d + 1;
        while (fn_replace_is_record(frame_at(e))) e++;
        if (had_record && e > d + 1) {
            rebuild_record(e - 1, false);
            d = e - 1;
        } else if (list_count()) {
            rebuild_record(e, true);
            d = e;
        }
    }
}

void fn_replace_pendent() {
    // A dfn runs in no defined-function frame, and a replacement by a dfn rewires nothing.
    if (pi_kind(Rslt()) != BK_FNBODY || pi_kind(Rarg()) != BK_FNBODY) return;
    bool had_record = pi_is_block(ws_ptr(Rslt())[FNH_TEMPLATE]);
    SpaceSave save;
    ns_save_space(&save);
    replace_space = &save;
    replace_saved_hook = err_hook;
    err_hook = replace_error_hook;
    LocalRoot list;
    roots_link(&list, 0);
    replace_list = &list;
    // Each space once: the first frame found in it rewires every call there.
    for (Word d = 0;; d++) {
        Word *f = frame_at(d);
        if (!f || frame_class(f) == FC_BASE) break;
        if (!is_old_suspended(f, Rslt())) continue;
        ns_set_current_instance(f[FN_FRAME_SPACE], f[FN_FRAME_INSTANCE]);
        list.value = fn_replace_list();
        replace_in_space(had_record);
        slot_release(&list.value);
    }
    replace_list = nullptr;
    roots_unlink(&list);
    err_hook = replace_saved_hook;
    replace_saved_hook = nullptr;
    ns_restore_saved(&save);
}
