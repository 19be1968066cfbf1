// Error trapping: ⎕TRAP's tables and their validation, the trap levels of :Trap and dfn error
// guards, the search the error trap makes and the actions it takes (trap.h).
//
// Plan: the error trap builds the error-location record and then, under its guard, calls
// trap_match_frames, which matches the current table, then walks the FrameList and matches the
// table every localisation of ⎕TRAP saved, innermost first. The first entry that lists the
// error decides: N goes on outwards, S stops, ':' C and E are chosen together with the frame to
// cut back to (the function above the localisation that made the matching table). Once the
// guard is gone trap_take_action cuts back, has the diagnostic record filled and resumes: a
// :Trap in its :Else/:Case branch or after its end, a dfn guard at its expression, C and E by
// suspending the function the expression serves and running the expression as a line in its
// context (a branch in it resumes the function).
//
// An error inside a trap's expression is never trapped by the tables of the function that the
// expression serves or by outer ones: the walk stops at that function's frame (suspended with
// bit 17). Otherwise an expression that fails as the error it handles would run for ever.
#include "core/trap.h"

#include <cstring>

#include "core/aplmain.h"
#include "core/cutback.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/scan.h"
#include "core/si.h"
#include "display/dmx.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/functions/locals.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "sysfns/profile.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"

static const char TRAP[] = "trap";
static const char CTRL[] = "ctrl";
static const Word TRAP_FRAME_BIT17 = (Word)1 << 17;
static const int SUB_NATIVE = 19, SUB_REQUEST_A = 142, SUB_REQUEST_B = 143, SUB_EXTERNAL = 146;
static const int TRAP_K_ELSE = 4, K_CASE_END = 17, TRAP_K_END = 19, TRAP_K_ENDTRAP = 37;

[[noreturn]] static void trap_fail(uint32_t en, int line) { err_raise(en, 0, 0, TRAP, line); }
[[noreturn]] static void ctrl_fail(uint32_t en, int line) { err_raise(en, 0, 0, CTRL, line); }

static Word sysname(int code) { return ws_ptr(root_slot(RT_SYSNAMES))[3 + code]; }

static bool is_simple(Word v, uint8_t flag) {
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) return false;
    return ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & flag;
}

// The first character of a character array, or a blank when it is empty.
static char32_t trap_first_char(Word v) {
    char32_t c[2] = {U' ', 0};
    if (ws_array_count(ws_ptr(v)) > 0) pk_chars_to_str32(ws_ptr(v), c, 1);
    return c[0];
}

// A new nested vector of n items, cleared (count 1).
static Word *nested_vector(Word n) {
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    memset(ws_array_data(v), 0, (size_t)(n ? n : 1) * sizeof(Word));
    return v;
}

// ---- Tables ----

// A saved ⎕TRAP value read as a table: a trap-level record gives its first item.
static Word trap_table_of(Word v) {
    if (!ws_is_block(v)) return v;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_NESTED && ws_rank(p) == 2 && ws_array_count(p) >= 1)
        return ws_array_data(p)[0];
    return v;
}

Word trap_current_table() { return trap_table_of(*sysvar_cell(SVN_TRAP)); }

Word *trap_table_new() {
    LocalRoot proto;
    roots_link(&proto, ws_word(nested_vector(3)));
    Word empty_chars = root_slot(INTERN_EMPTY_CHAR_SLOT), blank = acc_blank_scalar();
    Word items[3] = {reg_ctx.shared_scalars[2], blank ? blank : empty_chars, empty_chars};
    for (int i = 0; i < 3; i++) {
        ws_add_ref(items[i]);
        ws_array_data(ws_ptr(proto.value))[i] = items[i];
    }
    Word *t = nested_vector(0);
    ws_array_data(t)[0] = proto.value;
    roots_unlink(&proto);
    return t;
}

// The numbers in the slot (a root holding a simple numeric array) as a new ET_INT32 vector,
// read through an accessor with the target type, whose conversion refuses what does not fit.
static Word *read_numbers(Word *slot, int target) {
    Word n = ws_array_count(ws_ptr(*slot));
    Word *v = ws_alloc_array(ET_INT32, 1, n);
    if (!n) return v;
    LocalRoot out;
    roots_link(&out, ws_word(v));
    Accessor acc;
    acc_open(&acc, slot, 0);
    acc_set_target(&acc, slot, target, 0);
    for (Word i = 0; i < n; i++) {
        acc_next(&acc);
        int32_t x;
        if (target == ET_INT16) {
            int16_t h;
            memcpy(&h, acc.item, sizeof h);
            x = h;
        } else {
            memcpy(&x, acc.item, sizeof x);
        }
        reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(out.value)))[i] = x;
    }
    acc_close(slot);
    roots_unlink(&out);
    return ws_ptr(out.value);
}

// A simple array of rank 0 as a one-item vector (counted); any other array itself, counted.
static Word ravel_scalar(Word v) {
    Word *p = ws_ptr(v);
    if (ws_rank(p) != 0) {
        ws_add_ref(v);
        return v;
    }
    LocalRoot held;
    roots_link(&held, v);
    ws_add_ref(v);
    int type = ws_elem_type(p);
    Word *r = ws_alloc_array(type, 1, 1);
    p = ws_ptr(held.value);
    memcpy(ws_array_data(r), ws_array_data(p), 8);
    slot_release(&held.value);
    roots_unlink(&held);
    return ws_word(r);
}

// Checks one entry of an assigned table and answers its copy (count 1).
static Word *validate_entry(Word entry) {
    if (!ws_is_block(entry) || ws_kind(ws_ptr(entry)) != BK_NESTED) trap_fail(EN_DOMAIN, TL_NOT_TABLE);
    Word *e = ws_ptr(entry);
    Word n = ws_array_count(e);
    if (ws_rank(e) != 1 || n < 2 || n > 3) trap_fail(EN_LENGTH, TL_ENTRY_LENGTH);
    Word numbers = ws_array_data(e)[0], action = ws_array_data(e)[1];
    if (!is_simple(numbers, ETF_NUMERIC)) trap_fail(EN_DOMAIN, TL_NUMBERS);
    if (ws_rank(ws_ptr(numbers)) > 1) trap_fail(EN_RANK, TL_NUMBERS_RANK);
    if (!ws_is_block(action) || ws_kind(ws_ptr(action)) != BK_SIMPLE || ws_rank(ws_ptr(action)) != 0)
        trap_fail(EN_RANK, TL_ACTION_RANK);
    if (!is_simple(action, ETF_CHAR)) trap_fail(EN_DOMAIN, TL_ACTION);
    char32_t c = trap_first_char(action);
    // An internal entry names a position in a function: APL may never make one.
    if (c == U':') ctrl_fail(EN_DOMAIN, TL_INTERNAL);
    if (c != U'C' && c != U'E' && c != U'N' && c != U'S') trap_fail(EN_DOMAIN, TL_ACTION);
    if ((n == 3) != (c == U'C' || c == U'E')) trap_fail(EN_LENGTH, TL_ACTION_LENGTH);
    if (n == 3) {
        Word text = ws_array_data(e)[2];
        if (!is_simple(text, ETF_CHAR)) trap_fail(EN_DOMAIN, TL_EXPRESSION);
        if (ws_rank(ws_ptr(text)) > 1) trap_fail(EN_RANK, TL_EXPRESSION_RANK);
    }
    // The allocations below may move the heap: the entry is read from its root.
    LocalRoot held, copy, item;
    roots_link(&held, entry);
    ws_add_ref(entry);
    roots_link(&copy, ws_word(nested_vector(n)));
    roots_link(&item, ws_array_data(ws_ptr(held.value))[0]);
    ws_add_ref(item.value);
    Word *nums = read_numbers(&item.value, ET_INT16);
    slot_release(&item.value);
    roots_unlink(&item);
    ws_array_data(ws_ptr(copy.value))[0] = ws_word(nums);
    for (Word i = 0; i < ws_array_count(nums); i++)
        if (reinterpret_cast<int32_t *>(ws_array_data(nums))[i] < 0) trap_fail(EN_DOMAIN, TL_NEGATIVE);
    Word a = ws_array_data(ws_ptr(held.value))[1];
    ws_add_ref(a);
    ws_array_data(ws_ptr(copy.value))[1] = a;
    if (n == 3) {
        Word text = ravel_scalar(ws_array_data(ws_ptr(held.value))[2]);
        ws_array_data(ws_ptr(copy.value))[2] = text;
    }
    roots_unlink(&copy);
    roots_unlink(&held);
    slot_release(&held.value);
    return ws_ptr(copy.value);
}

void trap_validate() {
    Word r = Rarg();
    if (!ws_is_block(r)) trap_fail(EN_DOMAIN, TL_NOT_TABLE);
    Word *a = ws_ptr(r);
    Word &work = reg_ctx.regs[REG_WORK].value;
    if (ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 0) {
        work = ws_word(trap_table_new());
        return;
    }
    if (ws_kind(a) != BK_NESTED) trap_fail(EN_DOMAIN, TL_NOT_TABLE);
    if (ws_rank(a) > 1) trap_fail(EN_RANK, TL_RANK);
    // One entry on its own begins with its numbers; a table's items are entries.
    Word count = ws_array_count(a);
    bool single = ws_rank(a) == 1 && count > 0 && is_simple(ws_array_data(a)[0], ETF_NUMERIC);
    Word n = single ? 1 : count;
    if (!n) {
        work = ws_word(trap_table_new());
        return;
    }
    work = ws_word(nested_vector(n));
    for (Word i = 0; i < n; i++) {
        Word entry = single ? Rarg() : ws_array_data(ws_ptr(Rarg()))[i];
        Word *copy = validate_entry(entry);
        ws_array_data(ws_ptr(work))[i] = ws_word(copy);
    }
}

// An internal entry: action ':' and the (position, level) vector marked TF_KEEP_TYPE.
static bool is_internal(Word entry) {
    Word *e = ws_ptr(entry);
    if (ws_kind(e) != BK_NESTED || ws_array_count(e) != 3) return false;
    Word pl = ws_array_data(e)[2];
    return ws_is_block(pl) && (ws_ptr(pl)[2] & TF_KEEP_TYPE) && ws_elem_type(ws_ptr(pl)) == ET_INT32 &&
           trap_first_char(ws_array_data(e)[1]) == U':';
}

// The first entry of a table when it is internal, else 0.
static Word internal_entry(Word table) {
    table = trap_table_of(table);
    if (!ws_is_block(table) || ws_kind(ws_ptr(table)) != BK_NESTED || !ws_array_count(ws_ptr(table)))
        return 0;
    Word e = ws_array_data(ws_ptr(table))[0];
    return is_internal(e) ? e : 0;
}

static const int32_t *internal_pair(Word entry) {
    return reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(ws_array_data(ws_ptr(entry))[2])));
}

Word trap_table_view(Word table) {
    table = trap_table_of(table);
    if (!ws_is_block(table)) return 0;
    ws_add_ref(table);
    if (!internal_entry(table)) return table;
    LocalRoot held, view;
    roots_link(&held, table);
    roots_link(&view, ws_word(nested_vector(1)));
    Word *shown = nested_vector(2);
    ws_array_data(ws_ptr(view.value))[0] = ws_word(shown);
    Word e = internal_entry(held.value);  // the allocations may have moved it
    for (int i = 0; i < 2; i++) {
        Word item = ws_array_data(ws_ptr(e))[i];
        ws_add_ref(item);
        ws_array_data(shown)[i] = item;
    }
    roots_unlink(&view);
    slot_release(&held.value);
    roots_unlink(&held);
    return view.value;
}

// ---- Trap-level records ----

// Drops a held diagnostic record without making it the thread's.
static void release_held_dmx(Word *slot) {
    if (ws_is_block(*slot) && ws_kind(ws_ptr(*slot)) == BK_RECORD && ws_ptr(*slot)[DMX_HOLD] > 0)
        ws_ptr(*slot)[DMX_HOLD]--;
    slot_release(slot);
}

Word *trap_state_make() {
    LocalRoot m;
    roots_link(&m, ws_word(pk_alloc_matrix(ET_POINTER, 2, 1)));
    Word *data = ws_array_data(ws_ptr(m.value));
    data[0] = data[1] = 0;
    Word table = trap_current_table();
    ws_add_ref(table);
    data[0] = table;
    Word held = dmx_hold_thread();
    if (!held) {
        held = reg_ctx.shared_scalars[2];
        ws_add_ref(held);
    }
    data[1] = held;
    roots_unlink(&m);
    return ws_ptr(m.value);
}

void trap_level_upgrade(Word *frame) {
    if (ws_kind(frame) != BK_RECORD || frame_class(frame) != FC_LOCALS) return;
    Word n = frame[4];
    if (n < 0 || LOCALS_FIRST_TRIPLE + 3 * n > ws_block_words(frame)) return;
    // The frame is held across the allocations, which may move it.
    LocalRoot f;
    ws_add_ref(ws_word(frame));
    roots_link(&f, ws_word(frame));
    for (Word i = 0; i < n; i++) {
        Word *t = ws_ptr(f.value) + LOCALS_FIRST_TRIPLE + 3 * i;
        if (t[LOCT_SYMBOL] != sysname(SVN_TRAP) || !ws_is_block(t[LOCT_VALUE])) continue;
        Word *table = ws_ptr(t[LOCT_VALUE]);
        if (ws_kind(table) != BK_NESTED || ws_rank(table) != 1) continue;
        Word *m = pk_alloc_matrix(ET_POINTER, 2, 1);
        t = ws_ptr(f.value) + LOCALS_FIRST_TRIPLE + 3 * i;
        Word *data = ws_array_data(m);
        data[0] = t[LOCT_VALUE];
        data[1] = reg_ctx.shared_scalars[2];
        ws_add_ref(data[1]);
        t[LOCT_VALUE] = ws_word(m);
    }
    roots_unlink(&f);
    ws_ptr(f.value)[1]--;
}

void trap_level_push() {
    Word record = ws_word(trap_state_make());
    Word *cell = sysvar_cell(SVN_TRAP);
    Word old = *cell;
    *cell = record;
    slot_release(&old);
}

void trap_state_restore(Word *saved) {
    LocalRoot held;
    roots_link(&held, *saved);
    *saved = 0;
    Word table = trap_table_of(held.value);
    ws_add_ref(table);
    Word *cell = sysvar_cell(SVN_TRAP);
    Word old = *cell;
    *cell = table;
    slot_release(&old);
    if (table != held.value) {
        Word d = ws_array_data(ws_ptr(held.value))[1];
        if (ws_is_block(d) && (ws_ptr(d)[2] & 0xFFFF) == DMX_RECORD_TYPE) {
            ws_add_ref(d);
            dmx_set_thread(&d);
        }
    }
    slot_release(&held.value);
    roots_unlink(&held);
}

// ---- Localisation frames of trap levels ----

static bool is_level_frame(const Word *f) {
    return f && frame_class(f) == FC_LOCALS && (f[2] & TRAPF_LEVEL);
}
static int frame_level(const Word *f) { return (int)((f[2] & TRAPF_LEVEL_MASK) >> TRAPF_LEVEL_SHIFT); }
static Word frame_symbol(const Word *f) { return f[LOCALS_FIRST_TRIPLE + LOCT_SYMBOL]; }

// Whether a localisation frame localises ⎕TRAP (a frame swapped out by a dfn call shows none).
static bool localises_trap(const Word *f) {
    if (frame_class(f) != FC_LOCALS || (f[2] & LOCF_HIDDEN)) return false;
    for (Word i = 0; i < f[4]; i++)
        if (f[LOCALS_FIRST_TRIPLE + 3 * i + LOCT_SYMBOL] == sysname(SVN_TRAP)) return true;
    return false;
}

// Pops the trap-level frame on top: ⎕TRAP and ⎕DMX go back through their own services (with
// keep_dmx the diagnostic record stays the thread's); the triple is then emptied, so that the
// generic pop only frees the frame.
static void pop_level_top(bool keep_dmx) {
    Word *t = pi_top_frame() + LOCALS_FIRST_TRIPLE;
    if (Word s = t[LOCT_SYMBOL]) {
        if (s == sysname(SVN_TRAP)) trap_state_restore(&t[LOCT_VALUE]);
        else if (keep_dmx) release_held_dmx(&t[LOCT_VALUE]);
        else dmx_set_thread(&t[LOCT_VALUE]);
        t = pi_top_frame() + LOCALS_FIRST_TRIPLE;
        Word *sym = ws_ptr(s);
        Word state = t[LOCT_STATE];
        sym_set_class(sym, (int)(state & LOCS_CLASS));
        sym[2] &= ~(SYMF_ATTR30 | SYMF_SHADOWED);
        if (state & LOCS_ATTR30) sym[2] |= SYMF_ATTR30;
        if (state & LOCS_SHADOWED) sym[2] |= SYMF_SHADOWED;
        slot_release(&t[LOCT_SYMBOL]);
    }
    si_pop_locals();
}

// Moves the frame under `above` to the top of the FrameList.
static void raise_to_top(Word *above, Word *f) {
    above[3] = f[3];
    f[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(f);
}

// Pops the localisation frame on top, a trap level's through its own services.
static void pop_top_locals() {
    if (is_level_frame(pi_top_frame())) pop_level_top(false);
    else si_pop_locals();
}

void shadow_attach() {
    Word *n = pi_top_frame();
    for (Word *f = ws_ptr(n[3]); f; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls != FC_BASE && cls != FC_FN) continue;
        if (cls == FC_FN && (sub == FNF_SUSPENDED || sub == FNF_RUNNING)) {
            reg_ctx.frame_list = n[3];
            n[3] = f[3];
            f[3] = ws_word(n);
            return;
        }
        if (cls == FC_BASE || sub == 0 || sub == FNF_INPUT) break;
    }
    pop_top_locals();  // no function to last as long as: the names come back at once
}

// Pushes a one-name localisation frame marked with the level.
static void push_level_frame(int level) {
    Word *f = frame_push_class(LOCALS_FIRST_TRIPLE + 3, FC_LOCALS, 0);
    f[4] = 1;
    f[2] |= TRAPF_LEVEL | (Word)(level & 0xFFFF) << TRAPF_LEVEL_SHIFT;
    si_locals_filled = 0;
}

// The one-entry table of a trap level: (numbers, ':', (position, level)).
static Word *level_table(Word *numbers_slot, Word position, int level) {
    LocalRoot entry;
    roots_link(&entry, ws_word(nested_vector(3)));
    Word *nums = read_numbers(numbers_slot, ET_INT32);
    ws_array_data(ws_ptr(entry.value))[0] = ws_word(nums);
    char colon = ':';
    Word *action = acc_make_scalar(ET_CHAR8, &colon);
    ws_array_data(ws_ptr(entry.value))[1] = ws_word(action);
    Word *pl = ws_alloc_array(ET_INT32, 1, 2);
    pl[2] |= TF_KEEP_TYPE;
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(pl));
    d[0] = (int32_t)position;
    d[1] = level;
    ws_array_data(ws_ptr(entry.value))[2] = ws_word(pl);
    Word *t = nested_vector(1);
    ws_array_data(t)[0] = entry.value;
    roots_unlink(&entry);
    return t;
}

void trap_open_level(Word position, int level, int keep) {
    Word r = Rarg();
    if (!r) ctrl_fail(EN_SYNTAX, TL_OPEN_MISSING);
    if (!pi_is_array(r)) ctrl_fail(EN_DOMAIN, TL_OPEN_ARRAY);
    if (!is_simple(r, ETF_NUMERIC) || ws_elem_type(ws_ptr(r)) == ET_COMPLEX)
        ctrl_fail(EN_DOMAIN, TL_OPEN_NUMERIC);
    if (ws_rank(ws_ptr(r)) > 1) ctrl_fail(EN_RANK, TL_OPEN_RANK);
    LocalRoot table;
    roots_link(&table, ws_word(level_table(&Rarg(), position, level)));
    slot_release(&Rarg());
    // ⎕DMX first: the level keeps the diagnostic record that errors caught inside replace.
    push_level_frame(level);
    locals_sysvar(SVN_DMX);
    if (keep) shadow_attach();
    push_level_frame(level);
    Word t = table.value;
    table.value = 0;
    roots_unlink(&table);
    si_localise_symbol(ws_ptr(sysname(SVN_TRAP)), t, NC_SYSTEM);
    if (keep) {
        shadow_attach();
        return;
    }
    // A guard's two frames go under the frame that was on top, its dfn's.
    Word *trap = pi_top_frame(), *dmx = ws_ptr(trap[3]), *owner = ws_ptr(dmx[3]);
    reg_ctx.frame_list = ws_word(owner);
    dmx[3] = owner[3];
    owner[3] = ws_word(trap);
}

void trap_close_level(int level, int with_dmx) {
    for (;;) {
        Word *above = defn_frame();
        if (!above) return;
        Word *f = ws_ptr(above[3]);
        // Localisations of no level lie between (⎕SHADOW's inside the :Trap, which last as
        // long as the function); a level's ⎕DMX frame stays while its :Else or :Case branch runs.
        while (f && frame_class(f) == FC_LOCALS &&
               (!is_level_frame(f) || (!with_dmx && frame_level(f) >= level && frame_symbol(f) == sysname(SVN_DMX)))) {
            above = f;
            f = ws_ptr(f[3]);
        }
        if (!is_level_frame(f) || frame_level(f) < level) return;
        raise_to_top(above, f);
        pop_level_top(false);
    }
}

// ---- The search ----

// Whether the entry lists the error number or its thousand group.
static bool entry_lists(Word entry, uint32_t en) {
    Word *e = ws_ptr(entry);
    if (ws_kind(e) != BK_NESTED || ws_array_count(e) < 2) return false;
    Word nums = ws_array_data(e)[0];
    if (!is_simple(nums, ETF_NUMERIC)) return false;
    int64_t group = en / 1000 * 1000;
    for (Word i = 0; i < ws_array_count(ws_ptr(nums)); i++) {
        int64_t x = pk_item_as_int(ws_ptr(nums), i, -1);
        if (x == (int64_t)en || x == group) return true;
    }
    return false;
}

// The first entry of a table that lists the error, or 0.
static Word matching_entry(Word table, uint32_t en) {
    table = trap_table_of(table);
    if (!ws_is_block(table)) return 0;
    Word *t = ws_ptr(table);
    if (ws_rank(t) != 1) sys_error(TRAP_SYSERR_TABLE);
    if (ws_kind(t) != BK_NESTED) return 0;  // an empty simple vector holds no entries
    for (Word i = 0; i < ws_array_count(t); i++) {
        Word e = ws_array_data(t)[i];
        if (ws_is_block(e) && entry_lists(e, en)) return e;
    }
    return 0;
}

static bool is_suspended(const Word *f, bool *bit17) {
    *bit17 = f[2] & TRAP_FRAME_BIT17;
    if (frame_class(f) == FC_FN) return frame_subtype(f) == FNF_SUSPENDED;
    return pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_SUSPENDED);
}

// Trap-control bit 1: a suspended function (not one hosting a trap's expression) between the
// top and the nearest localisation of ⎕TRAP lets no trap fire.
static bool blocked_by_suspension() {
    if (!(err_trap_control & 2)) return false;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (localises_trap(f)) return false;
        bool bit17;
        if (is_suspended(f, &bit17) && !bit17) return true;
    }
    return false;
}

// The frame a ':' (mode 1) or C (mode 0) action cuts back to: the function above the
// localisation of ⎕TRAP that made the table found in `found` (null: the current table), or
// null for a table set at the session: a cut-back towards the base stops at the most recent
// suspension, so the functions suspended before keep their levels. ok false when a native
// caller lies on the way.
static Word *cut_target(const Word *found, bool mode1, bool *ok) {
    Word *fn = nullptr, *stmt = nullptr, *prev = nullptr;
    bool passed = found == nullptr;
    *ok = true;
    for (Word *f = pi_top_frame(); f; prev = f, f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_BASE) return nullptr;
        if ((cls == FC_FN && (sub == FNF_SUSPENDED || sub == FNF_RUNNING)) || pi_is_dfn_frame(f)) {
            fn = f;
            stmt = prev && frame_class(prev) == FC_STATEMENTS ? prev : nullptr;
        } else if (cls == FC_LOCALS) {
            if (passed && localises_trap(f)) {
                *ok = fn != nullptr;
                return mode1 && stmt ? stmt : fn;
            }
            if (f == found) passed = true;
        } else if (cls == FC_SERVICE && (sub == SUB_NATIVE || sub == SUB_REQUEST_A ||
                                         sub == SUB_REQUEST_B || sub == SUB_EXTERNAL)) {
            *ok = false;
            return fn;
        }
    }
    return nullptr;
}

// Whether an E action has a function to suspend for its expression: the walk from the top meets
// a function, a dfn or the base before a native caller or a nested run (a class script's
// field, say, run for ⎕FIX). An error there with nothing of its own to suspend goes back to
// that caller as with no trap; taken, its expression ran in the nested run's loop, which met
// the error again for ever.
static bool suspends_own_function() {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_BASE || (cls == FC_FN && (sub == FNF_SUSPENDED || sub == FNF_RUNNING)) || pi_is_dfn_frame(f))
            return true;
        if (cls == FC_SERVICE && (sub == SUB_NATIVE || sub == SUB_REQUEST_A || sub == SUB_REQUEST_B ||
                                  sub == SUB_EXTERNAL || sub == RUNNOW_FRAME_SUBTYPE))
            return false;
    }
    return true;
}

// Matches one table: 1 an action was chosen, -1 no trap at all, 0 the search goes on.
static int consider(Word table, const Word *found, uint32_t en, TrapHit *hit) {
    Word e = matching_entry(table, en);
    if (!e) return 0;
    if (blocked_by_suspension()) return -1;
    Word *items = ws_array_data(ws_ptr(e));
    char32_t c = trap_first_char(items[1]);
    if (c == U':' && !is_internal(e)) return 0;
    if (c == U':' || c == U'C') {
        bool ok;
        hit->target = cut_target(found, c == U':', &ok);
        if (!ok) return -1;
    }
    if (c == U'E' && !suspends_own_function()) return -1;
    switch (c) {
    case U':':
        hit->position = internal_pair(e)[0];
        hit->level = internal_pair(e)[1];
        break;
    case U'C': case U'E':
        if (ws_array_count(ws_ptr(e)) < 3) return 0;
        ws_add_ref(items[2]);
        hit->expression.value = items[2];
        break;
    case U'S': return -1;
    default: return 0;  // N, or no action: the next table outwards
    }
    hit->action = (int)c;
    return 1;
}

// Whether the table in force at frame f was made at or below a function that hosts a trap's
// expression (suspended with bit 17): looking down to the next localisation of ⎕TRAP.
static bool behind_handler(Word *f) {
    for (; f && !localises_trap(f); f = ws_ptr(f[3])) {
        bool bit17;
        if (is_suspended(f, &bit17) && bit17) return true;
    }
    return false;
}

// Whether the table in force was localised in the frames a parent thread lent (past the
// thread's marker): its traps are the parent's, which a thread's error never reaches (the
// error ends the thread and goes to its ⎕TSYNC).
static bool table_lent() {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (thread_is_marker(f)) return true;
        if (localises_trap(f)) return false;
    }
    return false;
}

bool trap_set_anywhere() {
    auto set = [](Word v) {
        Word t = trap_table_of(v);
        return ws_is_block(t) && ws_array_count(ws_ptr(t)) > 0;
    };
    if (set(*sysvar_cell(SVN_TRAP))) return true;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (!localises_trap(f)) continue;
        for (Word i = 0; i < f[4]; i++) {
            const Word *t = f + LOCALS_FIRST_TRIPLE + 3 * i;
            if (t[LOCT_SYMBOL] == sysname(SVN_TRAP) && set(t[LOCT_VALUE])) return true;
        }
    }
    return false;
}

bool trap_match_frames(uint32_t en, TrapHit *hit) {
    hit->action = 0;
    // The function a trap's expression runs for hides its tables and all outer ones.
    if (behind_handler(pi_top_frame())) return false;
    if (table_lent()) return false;
    int r = consider(trap_current_table(), nullptr, en, hit);
    for (Word *f = pi_top_frame(); f && !r; f = ws_ptr(f[3])) {
        if (thread_is_marker(f)) break;
        bool bit17;
        if (is_suspended(f, &bit17) && bit17) return false;
        if (frame_class(f) == FC_FN && frame_subtype(f) == FNF_EXECUTE && f[FNW_SIDE_CHAIN]) {
            si_restore_frames(f);
            r = consider(trap_current_table(), nullptr, en, hit);
            continue;
        }
        if (!localises_trap(f)) continue;
        if (behind_handler(ws_ptr(f[3]))) return false;
        for (Word i = f[4] - 1; i >= 0 && !r; i--) {
            const Word *t = f + LOCALS_FIRST_TRIPLE + 3 * i;
            if (t[LOCT_SYMBOL] == sysname(SVN_TRAP)) r = consider(t[LOCT_VALUE], f, en, hit);
        }
    }
    return r > 0;
}

// ---- Actions ----

void trap_take_action(TrapHit *hit, void (*record)()) {
    if (hit->action == ':' || hit->action == 'C') si_cut_back_to(hit->target);
    record();
    if (hit->action == ':') {
        roots_pop_to(nullptr);
        trap_resume(hit->position, hit->level);
    }
    // C and E: the function the error stopped is suspended for the expression, which runs as
    // a line in its context.
    si_unwind_to_suspend(1);
    slot_release(&Rarg());
    Rarg() = hit->expression.value;
    hit->expression.value = 0;
    roots_pop_to(nullptr);
    if (host_tokenise_line() < -1) err_raise(EN_DOMAIN, 0, 0, "aplmain", 1152);
    interp_run_line(0, 0);
}

// Whether position is a control record of the line or body (its code byte, then 111).
static bool record_at(Word line, Word position) {
    return ws_is_block(line) && position >= 4 && position + 1 < ws_block_words(ws_ptr(line)) * 8 &&
           *tok_at_offset(ws_ptr(line), position + 1) == TK_CONTROL;
}

// The cut-back left the registers of the function that failed: a named dfn or another body
// runs a line of its own. The line and names of the body that caught the error come back.
static void own_line_back(Word line, Word names) {
    if (pi_line() == line) return;
    slot_release(&reg_ctx.regs[REG_LINE].value);
    ws_add_ref(line);
    reg_ctx.regs[REG_LINE] = RegSlot{line, line, nullptr};
    slot_release(&reg_ctx.local_names);
    ws_add_ref(names);
    reg_ctx.local_names = names;
}

// A guard caught the error: its own and newer levels go (the diagnostic record stays as the
// error left it) and the guard's expression runs.
[[noreturn]] static void guard_resume(Word position) {
    // The guard's dfn, now on top, runs its line again.
    Word *top = pi_top_frame();
    own_line_back(top[DFN_LINE], top[DFN_NAMES]);
    Word line = pi_line();
    if (!record_at(line, position) || *tok_at_offset(ws_ptr(line), position) != CTL_ERROR_GUARD)
        err_raise((uint32_t)err_number, 0, 0, CTRL, TL_RESIGNAL_MARK);
    bool matched = false;
    for (;;) {
        Word *above = pi_top_frame(), *f = ws_ptr(above[3]);
        while (f && frame_class(f) == FC_LOCALS && !is_level_frame(f)) {
            above = f;
            f = ws_ptr(f[3]);
        }
        if (!is_level_frame(f)) break;
        bool last = matched;  // the matched level's ⎕DMX frame lies under its ⎕TRAP frame
        if (frame_symbol(f) == sysname(SVN_TRAP)) {
            Word e = internal_entry(trap_current_table());
            matched = e && internal_pair(e)[0] == (int32_t)position;
        }
        raise_to_top(above, f);
        pop_level_top(true);
        if (last) break;
    }
    Word *d = pi_top_frame();
    d[DFN_FLAGS] &= ~(DFNF_RESULT | DFNF_GUARD);
    uint8_t *rec = tok_at_offset(ws_ptr(pi_line()), position);
    Word expr = tok_u16_hilo(rec - 2);
    d[DFN_RECORD] = expr;
    if (prof_active) prof_dfn_statement(d, 2);
    const uint8_t *c = tok_at_offset(ws_ptr(pi_line()), expr);
    pi_set_cursor(c - (*c == CTL_DFN_LINE_END ? 6 : 4));
    intr_check = 1;
    ctx_longjmp(&interp_control_point, LA_STATEMENT);
}

void trap_resume(Word position, int level) {
    slot_release(&pi_pending());
    if (pi_is_dfn_frame(pi_top_frame())) guard_resume(position);
    ctrl_unwind_to(level);
    Word *f = defn_frame();
    if (!f) err_raise((uint32_t)err_number, 0, 0, CTRL, TL_RESIGNAL_FRAME);
    if (frame_subtype(f) == FNF_SUSPENDED) {
        // A suspended function whose :Trap caught the error runs again.
        if (frame_class(pi_top_frame()) == FC_STATEMENTS) frame_pop();
        f = pi_top_frame();
        f[2] = (f[2] & ~(Word)0xFF0 & ~TRAP_FRAME_BIT17) | (Word)FNF_RUNNING << 4;
        si_reload_fn_line();
    } else {
        own_line_back(ws_ptr(f[FNW_FUNCTION])[FNH_BODY], f[FNW_OWN_NAMES]);
    }
    if (!record_at(pi_line(), position)) {
        // The :Trap's branch is gone (the function was fixed anew while suspended): the error
        // goes on past this :Trap, which would otherwise catch it again for ever.
        trap_close_level(level, 1);
        err_raise((uint32_t)err_number, 0, 0, CTRL, TL_RESIGNAL_MARK);
    }
    int code = ctrl_buf()[position];
    trap_close_level(level, code == TRAP_K_ENDTRAP || code == TRAP_K_END);
    intr_check = 1;
    if (code == TRAP_K_ELSE || code == K_CASE_END) {
        // The branch selects on the error number as :Select does.
        pi_reg_set(REG_RARG, ws_word(pk_int_scalar((int32_t)err_number)));
        ctrl_action(20, (int)position, level);
    }
    ctrl_goto(position, 1);
}
