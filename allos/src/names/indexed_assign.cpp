// Indexed and selective assignment: the store of V into the selected places of a variable.
//
// Plan:
// - assign_index_target takes the IndexTarget (the completed SelAssign) from Larg, reads the
//   target's current value and stores V at its positions (a simple index) or along its paths
//   (a nested index, from ⊃ and pick); the new array is then assigned to the name as any value.
// - Positions: every position and the conformability of index and V are checked before the
//   first write. The result type comes from AssignMergeTable. An unshared array of the right
//   type held by the variable alone is written in place (no copy: a loop of A[i]←x costs the
//   same whatever ⍴A); anything else is copied first, so a failed store leaves the variable as
//   it was. A pointer result takes V's items as ready-made scalars (made before the first
//   write, so nothing allocates while items are replaced) and is simplified afterwards.
// - Typed stores: positions of int8 … int64 are checked by one bounds pass; when the result
//   type holds whole bytes and V is already of it, or is widened to it first by one bulk copy
//   (integers into wider numbers, characters into wider characters), the items are stored by a
//   plain loop per position type and item width. Booleans, pointers and every other conversion
//   go item by item through the accessor.
// - Paths: the walk works on a private copy of every level it passes through (shared levels
//   are copied on the way down), so an error on a later path leaves the variable untouched.
//   Nested groups of paths are entered through frames on the FrameList, not recursion.
//
// Routines: assign_at_positions (in place when the variable alone holds a block of the right type),
// assign_at_paths, assign_conform, AssignMergeTable, assign_index_target.
#include <cstring>

#include "core/parseint.h"
#include "dotnet/complus.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "names/fsup.h"
#include "names/iass.h"
#include "names/selassi.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "structural/struct.h"
#include "sysfns/sysvar.h"
#include "wsimage/mapfile.h"

static const char INDEXED_ASSIGN_SOURCE[] = "iass";

[[noreturn]] static void iass2_error(uint32_t en, int32_t line) { err_raise(en, 0, 0, INDEXED_ASSIGN_SOURCE, line); }

// The accessor reading the items of V: a file-level record, so that a root's accessor word
// never points into a dead stack frame.
static Accessor val_acc;

// The accessor word beside a LocalRoot's or register's value word (regs.h).
static void indexed_assign_clear_accessor(Word *slot) { reinterpret_cast<Accessor **>(slot + 2)[0] = nullptr; }

// Result type of storing a value of the column type into an array of the row type.
#define P ET_POINTER
const int8_t AssignMergeTable[ET_COUNT][ET_COUNT] = {
    // ch  bool     int8     int16     int32     double     ptr char8     char16    char32     complex     rational     dec  int64
    {ET_CHAR32, P, P, P, P, P, P, P, P, P, P, P, P, P},
    {P, ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, P, P, P, P, ET_COMPLEX, ET_RATIONAL, ET_DEC128, ET_INT64},
    {P, ET_INT8, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, P, P, P, P, ET_COMPLEX, ET_RATIONAL, ET_DEC128, ET_INT64},
    {P, ET_INT16, ET_INT16, ET_INT16, ET_INT32, ET_DOUBLE, P, P, P, P, ET_COMPLEX, ET_RATIONAL, ET_DEC128, ET_INT64},
    {P, ET_INT32, ET_INT32, ET_INT32, ET_INT32, ET_DOUBLE, P, P, P, P, ET_COMPLEX, ET_RATIONAL, ET_DEC128, ET_INT64},
    {P, ET_DOUBLE, ET_DOUBLE, ET_DOUBLE, ET_DOUBLE, ET_DOUBLE, P, P, P, P, ET_COMPLEX, ET_DOUBLE, ET_DEC128, ET_DOUBLE},
    {P, P, P, P, P, P, P, P, P, P, P, P, P, P},
    {P, P, P, P, P, P, P, ET_CHAR8, ET_CHAR16, ET_CHAR32, P, P, P, P},
    {P, P, P, P, P, P, P, ET_CHAR16, ET_CHAR16, ET_CHAR32, P, P, P, P},
    {P, P, P, P, P, P, P, ET_CHAR32, ET_CHAR32, ET_CHAR32, P, P, P, P},
    {P, ET_COMPLEX, ET_COMPLEX, ET_COMPLEX, ET_COMPLEX, ET_COMPLEX, P, P, P, P, ET_COMPLEX, ET_COMPLEX, ET_COMPLEX, ET_COMPLEX},
    {P, ET_RATIONAL, ET_RATIONAL, ET_RATIONAL, ET_RATIONAL, ET_DOUBLE, P, P, P, P, ET_COMPLEX, ET_RATIONAL, ET_DEC128, ET_RATIONAL},
    {P, ET_DEC128, ET_DEC128, ET_DEC128, ET_DEC128, ET_DEC128, P, P, P, P, ET_COMPLEX, ET_DEC128, ET_DEC128, ET_DEC128},
    {P, ET_INT64, ET_INT64, ET_INT64, ET_INT64, ET_DOUBLE, P, P, P, P, ET_COMPLEX, ET_RATIONAL, ET_DEC128, ET_INT64},
};
#undef P

void assign_conform(const Word *index, const Word *value) {
    int i = ws_rank(index) - 1, j = value ? ws_rank(value) - 1 : -1;
    for (;;) {
        while (i >= 0 && index[3 + i] == 1) i--;
        while (j >= 0 && value[3 + j] == 1) j--;
        if (i < 0 && j < 0) return;
        if (i < 0 || j < 0) iass2_error(EN_LENGTH, IASS_LINE_CONFORM_REST);
        if (index[3 + i] != value[3 + j]) iass2_error(EN_LENGTH, IASS_LINE_CONFORM);
        i--;
        j--;
    }
}

// A copy of the array in the slot converted to type (the slot takes it; the old one released),
// not marked compact: the items stored next may not be in the narrowest type.
static void convert_copy(Word *slot, int type) {
    pk_convert_copy(slot, type);
    ws_ptr(*slot)[2] &= ~TF_SQUEEZED;
}

// DOMAIN ERROR unless the slot holds a simple integer array of positions.
static void positions_check(Word *slot) {
    Word *p = ws_ptr(*slot);
    if (!pi_is_array(*slot) || ws_kind(p) != BK_SIMPLE) iass2_error(EN_DOMAIN, IASS_LINE_POSITION);
    int t = ws_elem_type(p);
    if (t != ET_BOOL && t != ET_INT8 && t != ET_INT16 && t != ET_INT32 && t != ET_INT64)
        convert_copy(slot, ET_INT64);  // a whole double, say; a fraction is the converter's error
}

// A namespace reference as a value to store: the item of a pointer scalar. SYNTAX ERROR for
// anything else that is not an array.
static void value_as_array(Word *slot) {
    if (pi_is_array(*slot)) return;
    if (!is_ns_ref(*slot)) iass2_error(EN_SYNTAX, IASS_LINE_VALUE_KIND);
    Word *s = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(s)[0] = *slot;  // the slot's reference moves into the scalar
    *slot = ws_word(s);
}

// Writes the accessor's current item (in the representation of type) at ravel index i.
static inline void indexed_assign_put_item(uint8_t *d, int type, Word i, const Accessor *a) {
    if (type == ET_BOOL) {
        uint8_t m = (uint8_t)(0x80 >> (i & 7));
        if (a->item[0]) d[i >> 3] |= m;
        else d[i >> 3] &= (uint8_t)~m;
        return;
    }
    if (type == ET_POINTER) {
        Word *w = reinterpret_cast<Word *>(d) + i;
        Word v;
        memcpy(&v, a->item, 8);
        ws_add_ref(v);
        Word old = *w;
        *w = v;
        slot_release(&old);
        return;
    }
    size_t size = ElementTypeInfoTable[type].size;
    memcpy(d + i * size, a->item, size);
}

// Typed stores: d[p − 1] ← v[k] (v[0] for every k when one is set) for each position p ≠ 0.
template <class P, size_t W>
static void store_typed(uint8_t *d, const void *positions, Word np, const uint8_t *v, bool one) {
    const P *pos = static_cast<const P *>(positions);
    Word step = one ? 0 : (Word)W;
    for (Word k = 0; k < np; k++, v += step)
        if (pos[k]) memcpy(d + ((Word)pos[k] - 1) * (Word)W, v, W);
}

typedef void (*StoreFn)(uint8_t *d, const void *positions, Word np, const uint8_t *v, bool one);
template <class P>
constexpr StoreFn StoreRow[5] = {store_typed<P, 1>, store_typed<P, 2>, store_typed<P, 4>,
                                 store_typed<P, 8>, store_typed<P, 16>};
// Rows by the positions' element type, columns by log2 of the item's bytes.
static const StoreFn *const StoreTable[ET_COUNT] = {
    nullptr, nullptr, StoreRow<int8_t>, StoreRow<int16_t>, StoreRow<int32_t>, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, StoreRow<int64_t>};

static bool is_int_type(int t) {
    return t == ET_BOOL || t == ET_INT8 || t == ET_INT16 || t == ET_INT32;
}

// Whether items of type d stored into a result of type r go by a typed store: r holds whole
// bytes and d is r, or widens to it by a conversion that cannot fail.
static bool store_direct(int d, int r) {
    if (r == ET_BOOL || r == ET_POINTER || r == ET_RATIONAL || r == ET_CHARAV) return false;
    if (d == r) return true;
    bool number = r == ET_INT8 || r == ET_INT16 || r == ET_INT32 || r == ET_INT64 ||
                  r == ET_DOUBLE;
    bool chars = (d == ET_CHAR8 || d == ET_CHAR16) && (r == ET_CHAR16 || r == ET_CHAR32);
    return (is_int_type(d) && number) || chars;
}

void assign_at_positions(Word *cur, Word *index) {
    LocalRoot v;
    roots_link(&v, Rarg());
    ws_add_ref(v.value);
    value_as_array(&v.value);
    value_as_array(cur);
    Word n = ws_array_count(ws_ptr(*cur));
    // Every position is checked before anything changes.
    positions_check(index);
    Word np = ws_array_count(ws_ptr(*index));
    bool any = false;
    int64_t lo, hi;
    int ptype = ws_elem_type(ws_ptr(*index));
    if (index_bounds(ptype, ws_array_data(ws_ptr(*index)), np, &lo, &hi)) {
        if (lo < 0 || hi > n) iass2_error(EN_INDEX, IASS_LINE_POSITION);
        any = hi > 0;
    } else {
        for (Word k = 0; k < np; k++) {
            int64_t p = selassi_position(ws_ptr(*index), k);
            if (p < 0 || p > n) iass2_error(EN_INDEX, IASS_LINE_POSITION);
            any |= p != 0;
        }
    }
    Word nv = ws_array_count(ws_ptr(v.value));
    if (nv != 1) assign_conform(ws_ptr(*index), ws_ptr(v.value));
    if (any) {
        int tt = ws_elem_type(ws_ptr(*cur));
        Word *vp = ws_ptr(v.value);
        if (ws_kind(vp) == BK_SIMPLE && ws_elem_type(vp) > tt &&
            !(v.value == reg_ctx.shared_scalars[0] || v.value == reg_ctx.shared_scalars[1]))
            pk_squeeze(vp);
        int d = ws_elem_type(ws_ptr(v.value)), r = AssignMergeTable[tt][d];
        // Items stored into a pointer array are scalars made now, before the first write; a
        // typed store takes V widened now.
        bool direct = StoreTable[ptype] && store_direct(d, r);
        if (r == ET_POINTER) pk_make_nested(&v.value);
        else if (direct && d != r) pk_convert_copy(&v.value, r);
        Word *s = pi_kind(Larg()) == BK_SYMBOL ? ws_ptr(Larg()) : nullptr;
        if ((s && sym_class(s) != NC_VARIABLE) || r != tt) {
            convert_copy(cur, r);
        } else {
            // A mapped array is written in place: its view was marked changed at the entry.
            Word held = 1 + (s && s[SYM_VALUE] == *cur ? 1 : 0);
            if (ws_ptr(*cur)[1] > held && !(ws_ptr(*cur)[2] & TF_MAPPED)) ws_unshare(cur);
            ws_ptr(*cur)[2] &= ~TF_SQUEEZED;
        }
        // Nothing allocates from here on.
        uint8_t *z = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(*cur)));
        const Word *ix = ws_ptr(*index);
        if (direct) {
            const uint8_t *vd = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(v.value)));
            StoreTable[ptype][ElementTypeInfoTable[r].log2_bytes](z, ws_array_data(ws_ptr(*index)),
                                                                np, vd, nv == 1);
        } else {
            acc_open(&val_acc, &v.value, 0);
            acc_set_target(&val_acc, &v.value, r, 0);
            for (Word k = 0; k < np; k++) {
                acc_next(&val_acc);
                int64_t p = selassi_position(ix, k);
                if (p) indexed_assign_put_item(z, r, p - 1, &val_acc);
            }
            v.acc = nullptr;
        }
        if (r == ET_POINTER) pk_simplify(cur);
    }
    slot_release(&v.value);
    roots_unlink(&v);
    pi_reg_move(REG_RARG, REG_RSLT);
    reg_ctx.regs[REG_RARG] = RegSlot{*cur, 0, nullptr};
    *cur = 0;
}

// ---- Paths ----

// The slot of level k of the path from the top slot: each level passed is a nested array (or
// a reference, which the path passes through). Read again after every allocation, which may
// move the levels.
static Word *path_slot(Word *top, const int64_t *pos, Word k) {
    Word *slot = top;
    for (Word j = 0; j < k; j++)
        if (pi_is_array(*slot)) slot = ws_array_data(ws_ptr(*slot)) + pos[j] - 1;
    return slot;
}

// Runs fn on the value at level k of the path held in a root of its own (the top slot is one
// already): fn may allocate, and a slot inside a block would move under it.
static void on_path_level(Word *top, const int64_t *pos, Word k, void (*fn)(Word *slot, int arg), int arg) {
    if (k == 0) return fn(top, arg);
    LocalRoot m;
    Word *s = path_slot(top, pos, k);
    roots_link(&m, *s);
    *s = 0;  // the root holds the item's reference meanwhile
    fn(&m.value, arg);
    *path_slot(top, pos, k) = m.value;
    roots_unlink(&m);
}

static void unshare_level(Word *slot, int) { ws_unshare(slot); }
// The top level made private unless the caller accounts for every holder (a mapped array is
// always copied).
static void unshare_top(Word *slot, int holders) {
    if (ws_ptr(*slot)[1] > holders || (ws_ptr(*slot)[2] & TF_MAPPED)) ws_unshare(slot);
}
// A new container of type in the slot: the items of the array there converted, one count each.
static void rebuild_container(Word *slot, int type) { convert_copy(slot, type); }
static void simplify_level(Word *slot, int) { pk_simplify(slot); }

// Stores the item in *item along the path (an array of 1-based positions, read in ravel order)
// into the top level in *top, of which holders references are accounted for; levels passed
// through are made private on the way.
static void indexed_assign_store_path(Word *top, Word *path, Word *item, int holders) {
    positions_check(path);
    Word len = ws_array_count(ws_ptr(*path));
    int64_t pos[64];
    if (len > 64) iass2_error(EN_INDEX, IASS_LINE_PATH_LEVEL);
    for (Word k = 0; k < len; k++) pos[k] = selassi_position(ws_ptr(*path), k);
    if (len == 0) {  // the empty path: the item replaces the whole value
        ws_add_ref(*item);
        slot_release(top);
        *top = *item;
        return;
    }
    for (Word k = 0; k < len; k++) {
        int64_t p = pos[k];
        if (p == 0) return;
        if (!pi_is_array(*path_slot(top, pos, k))) {  // a reference: only its one item, itself
            if (p != 1) iass2_error(EN_INDEX, IASS_LINE_PATH_SCALAR);
            continue;
        }
        if (k == 0) unshare_top(top, holders);
        else on_path_level(top, pos, k, unshare_level, 0);
        Word *c = ws_ptr(*path_slot(top, pos, k));
        if (p < 0 || p > ws_array_count(c)) iass2_error(EN_INDEX, IASS_LINE_PATH_LEVEL);
        bool last = k == len - 1;
        if (ws_kind(c) == BK_NESTED && !last) continue;
        // The item goes into this container; positions left over must each be 1.
        Word extra = 0;
        for (Word j = k + 1; j < len; j++) {
            if (pos[j] == 0) return;
            if (pos[j] != 1) iass2_error(EN_INDEX, IASS_LINE_PATH_SIMPLE);
            extra++;
        }
        for (; extra > 0; extra--) {  // each further 1 encloses a non-scalar item once more
            Word *x = ws_ptr(*item);
            if (!pi_is_array(*item) || (ws_kind(x) == BK_SIMPLE && ws_rank(x) == 0)) break;
            Word *e = ws_alloc_array(ET_POINTER, 0, 1);
            ws_array_data(e)[0] = *item;
            *item = ws_word(e);
        }
        Word *x = ws_ptr(*item);
        bool simple_scalar = pi_is_array(*item) && ws_kind(x) == BK_SIMPLE && ws_rank(x) == 0;
        c = ws_ptr(*path_slot(top, pos, k));
        int ct = ws_elem_type(c);
        int nt = ET_POINTER;
        if (simple_scalar && ws_kind(c) == BK_SIMPLE)
            nt = ws_array_count(c) > 1
                     ? pk_common_type(pk_type_bit(ct) | pk_type_bit(ws_elem_type(x)))
                     : ws_elem_type(x);
        if (nt != ct) on_path_level(top, pos, k, rebuild_container, nt);
        if (nt == ET_POINTER) {
            Word *items = ws_array_data(ws_ptr(*path_slot(top, pos, k)));
            ws_add_ref(*item);
            Word old = items[p - 1];
            items[p - 1] = *item;
            slot_release(&old);
            if (simple_scalar) on_path_level(top, pos, k, simplify_level, 0);
        } else {
            acc_open(&val_acc, item, 0);
            acc_set_target(&val_acc, item, nt, 0);
            Word *slot = path_slot(top, pos, k);
            indexed_assign_put_item(reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(*slot))), nt, p - 1, &val_acc);
            indexed_assign_clear_accessor(item);
            ws_ptr(*path_slot(top, pos, k))[2] &= ~TF_SQUEEZED;
        }
        return;
    }
}

// The frame of one level of a nested index: V's part and the index group (counted), the
// position reached.
const int PATH_FRAME_WORDS = 8;
enum PathFrameWord { PFW_VALUE = 5, PFW_INDEX = 6, PFW_POS = 7 };

static void push_path_level(Word *value_slot, Word *index_slot) {
    if (ws_array_count(ws_ptr(*value_slot)) != 1)
        assign_conform(ws_ptr(*index_slot), ws_ptr(*value_slot));
    Word *f = frame_push(FRAME_VALUE, PATH_FRAME_WORDS - 5, 2);
    f[PFW_VALUE] = *value_slot;
    f[PFW_INDEX] = *index_slot;
    *value_slot = *index_slot = 0;
}

void assign_at_paths(Word *cur, Word *index, Word holders) {
    LocalRoot top, v, ix, item;
    roots_link(&top, *cur);
    *cur = 0;
    roots_link(&v, Rarg());
    ws_add_ref(v.value);
    value_as_array(&v.value);
    roots_link(&ix, *index);
    ws_add_ref(ix.value);
    roots_link(&item);
    // Levels are counted: a frame's address is no mark, since compaction moves frames.
    Word levels = 1;
    push_path_level(&v.value, &ix.value);
    while (levels > 0) {
        Word *f = pi_top_frame();
        Word *group = ws_ptr(f[PFW_INDEX]);
        Word n = ws_array_count(group);
        if (f[PFW_POS] >= n) {
            frame_pop();
            if (--levels > 0) pi_top_frame()[PFW_POS]++;
            continue;
        }
        Word i = f[PFW_POS];
        bool nested_group = ws_kind(group) == BK_NESTED;
        Word *vals = ws_ptr(f[PFW_VALUE]);
        pk_item_scalar(&v.value, vals, ws_array_count(vals) == 1 ? 0 : i);
        // Making the scalar may move the frame and the group: both are found again.
        f = pi_top_frame();
        Word sub = nested_group ? ws_array_data(ws_ptr(f[PFW_INDEX]))[i] : 0;
        if (sub && pi_kind(sub) == BK_NESTED) {
            ws_add_ref(sub);
            ix.value = sub;
            value_as_array(&v.value);
            push_path_level(&v.value, &ix.value);
            levels++;
            continue;
        }
        if (sub) {
            ws_add_ref(sub);
            ix.value = sub;
        } else {
            pk_item_scalar(&ix.value, ws_ptr(f[PFW_INDEX]), i);
        }
        item.value = v.value;
        v.value = 0;
        indexed_assign_store_path(&top.value, &ix.value, &item.value, (int)holders);
        slot_release(&item.value);
        slot_release(&ix.value);
        pi_top_frame()[PFW_POS]++;
    }
    roots_unlink(&item);
    roots_unlink(&ix);
    roots_unlink(&v);
    pi_reg_move(REG_RARG, REG_RSLT);
    reg_ctx.regs[REG_RARG] = RegSlot{top.value, 0, nullptr};
    roots_unlink(&top);
}

// ---- The entry from ← ----

Word assign_index_positions;

void assign_index_target() {
    if (interp_fn_assign_marker) iass2_error(EN_SYNTAX, IASS_LINE_INDEXED_FN);
    selassi_finish();
    LocalRoot rec, cur, index, value;
    roots_link(&rec, Larg());
    reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
    Word *r = ws_ptr(rec.value);
    Word s = r[SAW_TARGET];
    // A property target holds its value, read before the selection; the set accessor takes
    // the new value.
    bool property = selassi_is_property(s);
    if (!property) {
        ws_add_ref(s);
        pi_reg_set(REG_LARG, s);
    }
    roots_link(&index, r[SAW_INDEX]);
    ws_add_ref(index.value);
    // The value of the expression is V as given, also when a pick stores it enclosed.
    roots_link(&value, Rarg());
    ws_add_ref(value.value);
    bool pick = r[2] & SAF_PICK;
    if (pick && pi_is_array(Rarg()) &&
        !(ws_kind(ws_ptr(Rarg())) == BK_SIMPLE && ws_rank(ws_ptr(Rarg())) == 0)) {
        Word *e = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(e)[0] = Rarg();  // the register's reference moves into the scalar
        reg_ctx.regs[REG_RARG] = RegSlot{ws_word(e), 0, nullptr};
    }
    roots_link(&cur);
    if (property) {
        cur.value = ws_counted(ws_array_data(ws_ptr(ws_ptr(rec.value)[SAW_TARGET]))[SPT_VALUE]);
    } else if (Word *sym = ws_ptr(Larg()); sym_class(sym) == NC_SYSTEM) {
        sysvar_value_for_update(sym, &cur.value);
    } else {
        cur.value = sym[SYM_VALUE];
        ws_add_ref(cur.value);
    }
    if (!cur.value) err_raise(EN_VALUE, 0, 0, "selassi", SELASSI_LINE_VALUE);
    if (pi_kind(cur.value) == BK_INDIRECT) {
        IndexedAssignRead reading_target;
        fsup_resolve(&cur.value, 0, 1);
    }
    if (pi_kind(cur.value) == BK_SIMPLE && (ws_ptr(cur.value)[2] & TF_MAPPED))
        map_store_check(ws_ptr(cur.value), &Rarg());
    // One path into a variable that alone holds its array (besides cur) changes it in place:
    // a path fails before it writes, so a failure still changes nothing.
    Word *var = pi_kind(Larg()) == BK_SYMBOL ? ws_ptr(Larg()) : nullptr;
    bool one_path = pi_kind(index.value) == BK_NESTED && ws_array_count(ws_ptr(index.value)) == 1 &&
                    pi_kind(ws_array_data(ws_ptr(index.value))[0]) != BK_NESTED;
    Word holders = 1 + (one_path && var && sym_class(var) == NC_VARIABLE && var[SYM_VALUE] == cur.value);
    if (pi_kind(index.value) == BK_NESTED) assign_at_paths(&cur.value, &index.value, holders);
    else assign_at_positions(&cur.value, &index.value);
    if (property) {
        // The set accessor gets the new array; the value of the assignment is V (Rarg). The
        // record, in Larg, holds the property and its space until the accessor's frames count
        // them.
        Word whole = reg_take(REG_RARG);
        slot_release(&Rslt());
        Rarg() = value.value;  // the root's count moves into the register
        value.value = 0;
        Larg() = rec.value;
        rec.value = 0;
        slot_release(&cur.value);
        slot_release(&index.value);
        for (LocalRoot *h : {&cur, &value, &index, &rec}) roots_unlink(h);
        const Word *t = ws_array_data(ws_ptr(ws_ptr(Larg())[SAW_TARGET]));
        prop_assign_whole(t[SPT_PROPERTY], t[SPT_SPACE], whole);
    }
    // Rarg holds the new array, Rslt V; the name takes the array.
    LocalRoot result;
    roots_link(&result, Rslt());
    reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
    struct PositionsHeld {
        PositionsHeld(Word v) { assign_index_positions = v; }
        ~PositionsHeld() { assign_index_positions = 0; }
    } held(pi_kind(index.value) == BK_SIMPLE ? index.value : 0);
    // A .NET property takes the new array whole through its own store.
    if (!net_member_assign_whole() && assign_to_name(56)) iass2_error(EN_SYNTAX, IASS_LINE_INDEXED_FN);
    slot_release(&Rarg());
    slot_release(&result.value);
    roots_unlink(&result);
    pi_reg_set(REG_RSLT, value.value);
    value.value = 0;
    roots_unlink(&cur);
    roots_unlink(&value);
    slot_release(&index.value);
    roots_unlink(&index);
    slot_release(&rec.value);
    roots_unlink(&rec);
}
