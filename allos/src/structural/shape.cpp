// Structural primitives, first file: shape, reshape (with prototypes and fill items), tally,
// the index generator, ravel and table, catenate and laminate.
//
// Plan:
// - Reshape cycles the argument's items into a new block by doubling copies: the first period
//   is copied once, then the filled prefix is copied onto the rest (memcpy for items of whole
//   bytes, bitfield_copy for Booleans, pointer words with one more reference each).
// - The same shape moves the block; a vector of the argument's own count is its ravel.
// - An empty result keeps the argument's prototype; an empty argument fills with 0, blank or
//   its stored prototype item.
// - Ravel and table of an unshared array in the current heap rewrite the header in front of
//   the data and give the words they no longer need back as a free block; a four-word scalar
//   grows into a following free block. Everything else is copied.
// - Ravel with an axis is in mix_split.cpp.
// - Catenate reads both sides through accessors in the common type: one bulk copy per side and
//   leading cell, or a bulk fill for a side of one item (scalar extension). No in-place growth
//   of the left argument yet: every result is a new block.
//
// Routines: prim_shape, prim_reshape and reshape_to_shape (with prototypes and fill items),
// prim_tally, prim_iota, prim_ravel and prim_table without an axis (the header rewritten in place),
// prim_catenate and prim_catenate_first (catenate and laminate), make_prototype and
// make_prototype_of.
#include "core/parseint.h"
#include "structural/struct.h"

#include <cmath>
#include <cstring>

#include "core/nested/trav.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/bits.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "oo/classes.h"
#include "memory/util.h"
#include "names/ns.h"
#include "scalar/sf.h"

// The accessor that reads lengths and axes: a file-level record, so that a register's
// accessor word never points into a dead stack frame.
static Accessor arg_acc;

static Word *int_vector(Word n, int64_t max, int64_t first, const Word *steps);


// Rslt ← v (a counted reference or 0); the old value is released.
static void result_set(Word v) {
    slot_release(&Rslt());
    reg_ctx.regs[REG_RSLT] = RegSlot{v, 0, nullptr};
}

// The right argument's block becomes the result.
static void rarg_to_result(Word v) {
    reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
    result_set(v);
}

// A counted reference to the shared empty numeric or character vector (a new one when the
// workspace has none).
static Word empty_vector(bool chars) {
    Word v = chars ? root_slot(9) : reg_ctx.shared_scalars[2];
    if ((uint64_t)v >= SMALL_CODE_LIMIT) {
        ws_add_ref(v);
        return v;
    }
    Word *p = ws_alloc_array(chars ? ET_CHAR8 : ET_INT8, 1, 0);
    p[2] |= TF_SQUEEZED;
    return ws_word(p);
}

// A counted reference to the simple fill scalar: 0 or blank.
static Word fill_scalar(bool chars) {
    Word v = chars ? acc_blank_scalar() : reg_ctx.shared_scalars[0];
    if ((uint64_t)v >= SMALL_CODE_LIMIT) {
        ws_add_ref(v);
        return v;
    }
    if (!chars) return ws_word(acc_bool_scalar(0));
    const uint8_t blank[16] = {' '};
    return ws_word(acc_make_scalar(ET_CHAR8, blank));
}

// Clears the last data word of a new simple array, so that the bytes after the last item are
// zero (the items are written over the rest; the allocator clears pointer arrays whole).
static void clear_tail(Word *z) {
    Word words = -z[0] - 3 - ws_rank(z);
    if (ws_elem_type(z) != ET_POINTER && words > 0) ws_array_data(z)[words - 1] = 0;
}

// A new array of the type and shape, its tail cleared.
static Word *new_array(int type, int rank, const Word *shape, Word count) {
    Word *z = ws_alloc_array(type, rank, count);
    for (int i = 0; i < rank; i++) z[3 + i] = shape[i];
    clear_tail(z);
    return z;
}

// A new array of 0 (Boolean) or blanks (char8) of the shape, marked squeezed.
static Word *new_fill_array(bool chars, int rank, const Word *shape, Word count) {
    Word *z = new_array(chars ? ET_CHAR8 : ET_BOOL, rank, shape, count);
    Word bytes = chars ? count : (count + 7) / 8;
    memset(ws_array_data(z), chars ? ' ' : 0, (size_t)bytes);
    z[2] |= TF_SQUEEZED;
    return z;
}

// An empty simple array of the shape: the shared empty vector for rank 1.
static Word empty_simple(bool chars, int rank, const Word *shape) {
    return rank == 1 ? empty_vector(chars) : ws_word(new_fill_array(chars, rank, shape, 0));
}

// The generic traversal's visit for prototypes: a simple array becomes its fill, a nested
// array a private copy whose items the walk replaces (an empty one keeps its shape, and the
// walk makes the item it keeps a prototype too).
// The walk's context word is 1 when a fill item is made: plain namespaces then stay
// themselves.
static int proto_instances;  // class-prototype records in the prototype being made

static Word prototype_visit(Word *slot, Word, Word flags, Word fill) {
    Word v = *slot;
    if (!pi_is_array(v)) {
        // The prototype of an instance is its class's prototype instance, made when it is
        // used; so is the one an empty array keeps of any namespace.
        Word *ns = fill ? ns_space_of(v) : nullptr;
        bool instance = ns && (ns[NS_FLAGS] & NSF_INSTANCE);
        if (oo_is_class_proto(v) || ((!fill || instance) && oo_class_proto_ref(slot))) proto_instances = 1;
        return flags;
    }
    Word *p = ws_ptr(v);
    Word z;
    if (ws_kind(p) == BK_SIMPLE) {
        int rank = ws_rank(p);
        Word shape[STRUCT_MAX_RANK];
        memcpy(shape, p + 3, (size_t)rank * 8);
        bool chars = ws_is_char_type(ws_elem_type(p));
        z = rank == 0 ? fill_scalar(chars) : ws_word(new_fill_array(chars, rank, shape, ws_array_count(p)));
    } else {
        ws_unshare(slot);
        return flags;
    }
    slot_release(slot);
    *slot = z;
    return 0;
}

// The prototype of the value v, by a walk that keeps its levels in frames (any depth).
static Word prototype_walk(Word v, Word fill) {
    LocalRoot walk;
    ws_add_ref(v);
    roots_link(&walk, v);
    trav_walk(prototype_visit, nullptr, &walk.value, trav_kind_bit(BK_NESTED), fill);
    roots_unlink(&walk);
    return walk.value;
}

Word make_prototype_of(Word v) { return prototype_walk(v, 0); }

// Rslt ← the fill item of Rarg; answers 1 when it holds class-prototype records (the
// prototype of an empty array of instances). A namespace is its own fill item.
int make_prototype() {
    Word r = Rarg();
    proto_instances = 0;
    if (!pi_is_array(r)) {
        ws_add_ref(r);
        result_set(r);
        return oo_is_class_proto(r) ? 1 : 0;
    }
    Word *p = ws_ptr(r);
    if (ws_kind(p) == BK_SIMPLE) result_set(fill_scalar(ws_is_char_type(ws_elem_type(p))));
    else result_set(prototype_walk(ws_array_data(p)[0], 1));
    return proto_instances;
}

// Reads the lengths of the simple scalar or vector in register reg (at most 15 of them) into
// out; answers their number. lines: {rank, limit, not a simple array}.
static int read_lengths(int reg, Word *out, const int *lines, const char *source) {
    Word *slot = &reg_ctx.regs[reg].value;
    if (!pi_is_array(*slot) || ws_kind(ws_ptr(*slot)) != BK_SIMPLE)
        err_raise(EN_DOMAIN, 0, 0, source, lines[2]);
    Word *p = ws_ptr(*slot);
    if (ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, source, lines[0]);
    Word n = ws_array_count(p);
    if (n > STRUCT_MAX_RANK) err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, source, lines[1]);
    acc_open(&arg_acc, slot, 0);
    acc_set_target(&arg_acc, slot, ACC_NONNEG64, 0);
    for (Word i = 0; i < n; i++) {
        acc_next(&arg_acc);
        uint64_t u;
        memcpy(&u, arg_acc.item, 8);
        if (u > (uint64_t)INT64_MAX) err_raise(EN_LIMIT, 0, 0, source, lines[1]);
        out[i] = (Word)u;
    }
    reg_ctx.regs[reg].acc = nullptr;
    return (int)n;
}

// Rslt ← a new array of the shape holding Rarg's items cycled (Rarg not empty, or count 0
// with a nested Rarg whose prototype item is copied).
static void cycle_new(int rank, const Word *shape, Word count) {
    Word *p = ws_ptr(Rarg());
    int type = ws_elem_type(p);
    Word *z = new_array(type, rank, shape, count);
    p = ws_ptr(Rarg());  // the allocation may have moved it
    Word n = ws_array_count(p);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    if (type == ET_BOOL) {
        uint64_t total = (uint64_t)count, done = (uint64_t)(n < count ? n : count);
        bitfield_copy(d, 0, s, 0, (int64_t)done);
        while (done < total) {
            uint64_t k = done < total - done ? done : total - done;
            bitfield_copy(d + done / 8, (int)(done % 8), d, 0, (int64_t)k);
            done += k;
        }
    } else {
        size_t size = ElementTypeInfoTable[type].size;
        // An empty nested array keeps its prototype in its one slot: that slot is the source
        // of a nested result with no items.
        Word slots = type == ET_POINTER && count == 0 ? 1 : count;
        Word have = type == ET_POINTER && n == 0 ? 1 : n;
        size_t total = (size_t)slots * size, done = (size_t)(have < slots ? have : slots) * size;
        memcpy(d, s, done);
        while (done < total) {
            size_t k = done < total - done ? done : total - done;
            memcpy(d + done, d, k);
            done += k;
        }
        if (type == ET_POINTER)
            for (Word i = 0; i < slots; i++) ws_add_ref(reinterpret_cast<Word *>(d)[i]);
    }
    if (count >= n) z[2] |= p[2] & TF_SQUEEZED;
    result_set(ws_word(z));
}

// Rslt ← an empty array of the shape carrying the prototype proto (a counted reference, which
// this consumes).
static void empty_with_proto(int rank, const Word *shape, Word proto) {
    if (pi_is_array(proto) && ws_kind(ws_ptr(proto)) == BK_SIMPLE && ws_rank(ws_ptr(proto)) == 0) {
        bool chars = ws_is_char_type(ws_elem_type(ws_ptr(proto)));
        slot_release(&proto);
        result_set(empty_simple(chars, rank, shape));
        return;
    }
    LocalRoot held;
    roots_link(&held, proto);
    Word *z = new_array(ET_POINTER, rank, shape, 0);
    ws_array_data(z)[0] = held.value;  // the reference moves into the array
    roots_unlink(&held);
    result_set(ws_word(z));
}

// Rslt ← count copies of the fill item of the empty array in Rarg.
static void fill_from_empty(int rank, const Word *shape, Word count) {
    Word *p = ws_ptr(Rarg());
    if (ws_kind(p) == BK_SIMPLE) {
        result_set(ws_word(new_fill_array(ws_is_char_type(ws_elem_type(p)), rank, shape, count)));
        return;
    }
    Word *z = new_array(ET_POINTER, rank, shape, count);
    Word proto = ws_array_data(ws_ptr(Rarg()))[0];
    Word *d = ws_array_data(z);
    for (Word i = 0; i < count; i++) {
        d[i] = proto;
        ws_add_ref(proto);
    }
    result_set(ws_word(z));
}

// Rslt ← an array of the shape whose every item is the reference in Rarg.
static void reshape_reference(int rank, const Word *shape, Word count) {
    if (count == 0) {  // the prototype: the class's prototype instance, made when used
        LocalRoot proto;
        roots_link(&proto, ws_counted(Rarg()));
        oo_class_proto_ref(&proto.value);
        Word *z = new_array(ET_POINTER, rank, shape, 0);
        ws_array_data(z)[0] = proto.value;  // the root's count moves into the array
        roots_unlink(&proto);
        result_set(ws_word(z));
        return;
    }
    if (rank == 0) {  // a scalar: the reference itself
        rarg_to_result(Rarg());
        return;
    }
    Word *z = new_array(ET_POINTER, rank, shape, count);
    Word v = Rarg();
    Word slots = count ? count : 1;
    for (Word i = 0; i < slots; i++) {
        ws_array_data(z)[i] = v;
        ws_add_ref(v);
    }
    result_set(ws_word(z));
}

int reshape_to_shape(int rank, const Word *shape, Word count) {
    Word r = Rarg();
    if (!pi_is_array(r)) {
        if (!is_ns_ref(r)) err_raise(EN_DOMAIN, 0, 0, STRUCT_SOURCE, STRUCT_LINE_RESHAPE_ARG);
        reshape_reference(rank, shape, count);
        return 0;
    }
    Word *p = ws_ptr(r);
    int prank = ws_rank(p);
    if (prank == rank && (rank == 0 || memcmp(p + 3, shape, (size_t)rank * 8) == 0)) {
        rarg_to_result(r);
        return 0;
    }
    Word n = ws_array_count(p);
    if (rank == 1 && prank >= 2 && count == n) {
        prim_ravel();
        return 0;
    }
    if (count == 0) {
        if (ws_kind(p) == BK_SIMPLE) {
            bool chars = ws_is_char_type(ws_elem_type(p));
            result_set(empty_simple(chars, rank, shape));
        } else {
            empty_with_proto(rank, shape, make_prototype_of(ws_array_data(p)[0]));
        }
        return 0;
    }
    if (n == 0) fill_from_empty(rank, shape, count);
    else cycle_new(rank, shape, count);
    // Fewer items of a nested array may all be simple scalars: the result is then simple (a
    // scalar of a simple scalar or a reference is that item itself).
    if ((count < n || rank == 0) && ws_kind(ws_ptr(Rslt())) == BK_NESTED) pk_simplify(&Rslt());
    return 0;
}

void prim_reshape() {
    static const int lines[] = {STRUCT_LINE_RESHAPE_RANK, STRUCT_LINE_RESHAPE_LIMIT,
                                STRUCT_LINE_RESHAPE_ARG};
    Word shape[STRUCT_MAX_RANK];
    int rank = read_lengths(REG_LARG, shape, lines, STRUCT_SOURCE);
    Word count = pk_shape_product(rank, shape);
    reshape_to_shape(rank, shape, count);
}

void prim_shape() {
    Word r = Rarg();
    if (!pi_is_array(r) || ws_rank(ws_ptr(r)) == 0) {
        result_set(empty_vector(false));
        return;
    }
    Word *p = ws_ptr(r);
    int rank = ws_rank(p);
    Word shape[STRUCT_MAX_RANK], max = 0;
    for (int i = 0; i < rank; i++) {
        shape[i] = p[3 + i];
        if (shape[i] > max) max = shape[i];
    }
    result_set(ws_word(int_vector(rank, max, 0, shape)));
}

void prim_tally() {
    Word r = Rarg();
    Word n = pi_is_array(r) && ws_rank(ws_ptr(r)) > 0 ? ws_ptr(r)[3] : 1;
    result_set(ws_word(n <= INT32_MAX ? pk_int_scalar((int32_t)n) : pk_float_scalar((double)n)));
}

// ---- Integer vectors and the index generator ----

// The narrowest integer type that holds 0 … max in an array of n items (Boolean only for two
// or more items, as squeezing chooses); beyond 32 bits doubles, which hold every length and
// index exactly (int64 arrays are an internal type that most primitives refuse).
static int int_type_for(int64_t max, Word n) {
    if (max <= 1 && n >= 2) return ET_BOOL;
    if (max <= INT8_MAX) return ET_INT8;
    if (max <= INT16_MAX) return ET_INT16;
    if (max <= INT32_MAX) return ET_INT32;
    return ET_DOUBLE;
}

template <class T> static void seq_fill(void *d, Word n, int64_t first, const Word *steps) {
    T *t = static_cast<T *>(d);
    for (Word i = 0; i < n; i++) t[i] = (T)(first + (steps ? steps[i] : i));
}

// Fills the integer array a with first + i (steps null) or first + steps[i].
static void int_fill(Word *a, Word n, int64_t first, const Word *steps) {
    void *d = ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_BOOL: {
        uint8_t *b = static_cast<uint8_t *>(d);
        memset(b, 0, (size_t)(n + 7) / 8);
        for (Word i = 0; i < n; i++)
            if (first + (steps ? steps[i] : i)) b[i / 8] |= (uint8_t)(0x80 >> (i % 8));
        break;
    }
    case ET_INT8: seq_fill<int8_t>(d, n, first, steps); break;
    case ET_INT16: seq_fill<int16_t>(d, n, first, steps); break;
    case ET_INT32: seq_fill<int32_t>(d, n, first, steps); break;
    default: seq_fill<double>(d, n, first, steps); break;
    }
}

// A new squeezed integer vector of n items: first + steps[i], or first + i.
static Word *int_vector(Word n, int64_t max, int64_t first, const Word *steps) {
    Word *z = new_array(int_type_for(max, n), 1, &n, n);
    int_fill(z, n, first, steps);
    z[2] |= TF_SQUEEZED;
    return z;
}

void prim_iota() {
    static const int lines[] = {STRUCT_LINE_IOTA_RANK, STRUCT_LINE_IOTA_LIMIT,
                                STRUCT_LINE_IOTA_ARG};
    Word shape[STRUCT_MAX_RANK];
    bool vector = pi_is_array(Rarg()) && ws_rank(ws_ptr(Rarg())) == 1;
    int k = read_lengths(REG_RARG, shape, lines, STRUCT_SOURCE);
    int io = quad_io();
    // A scalar or a one-item vector is the length of a vector: its indices are simple scalars.
    if (!vector || k == 1) {
        Word n = shape[0];
        result_set(n == 0 ? empty_vector(false) : ws_word(int_vector(n, n - 1 + io, io, nullptr)));
        return;
    }
    // Items are the index vectors of an array of that shape.
    Word count = pk_shape_product(k, shape);
    int64_t max = 0;
    for (int i = 0; i < k; i++)
        if (shape[i] - 1 + io > max) max = shape[i] - 1 + io;
    if (count == 0) {
        Word zeros[STRUCT_MAX_RANK] = {};
        empty_with_proto(k, shape, ws_word(int_vector(k, 0, 0, zeros)));
        return;
    }
    Word *z = new_array(ET_POINTER, k, shape, count);
    result_set(ws_word(z));  // items are stored as they are made, Rslt holding the array
    Word index[STRUCT_MAX_RANK] = {};
    for (Word c = 0; c < count; c++) {
        Word item = k == 0 ? empty_vector(false) : ws_word(int_vector(k, max, io, index));
        ws_array_data(ws_ptr(Rslt()))[c] = item;
        for (int j = k - 1; j >= 0 && ++index[j] == shape[j]; j--) index[j] = 0;
    }
}

// ---- Ravel and table ----

// Rewrites the header of the unshared array in Rarg to the rank and shape (of the same count)
// and moves it to Rslt; a shared, mapped or foreign array is copied instead.
static void rewrite_header(int rank, const Word *shape) {
    Word *p = ws_ptr(Rarg());
    if (p[1] != 1 || (p[2] & TF_MAPPED) || !ws_in_heap(p)) {
        cycle_new(rank, shape, ws_array_count(p));
        return;
    }
    int k = ws_rank(p) - rank;
    Word size = -p[0] - k, refs = p[1], type = (p[2] & ~(Word)0xF0) | (Word)rank << 4;
    Word *q = p + k;  // the new header overlaps the old one: everything was read above
    q[0] = -size;
    q[1] = refs;
    q[2] = type;
    for (int i = 0; i < rank; i++) q[3 + i] = shape[i];
    p[0] = -k;
    ws_free_block(p);
    rarg_to_result(ws_word(q));
}

// Ravel and table of a non-array: a reference becomes a one-item nested array of the rank
// (1 or 2) holding it, anything else is DOMAIN ERROR. Answers false for an array.
static bool ravel_non_array(int rank) {
    Word r = Rarg();
    if (pi_is_array(r)) return false;
    if (!is_ns_ref(r)) err_raise(EN_DOMAIN, 0, 0, "ravel", STRUCT_LINE_RAVEL_ARG);
    const Word ones[2] = {1, 1};
    reshape_reference(rank, ones, 1);
    return true;
}

void prim_ravel() {
    if (axis_given()) {
        ravel_axis();
        return;
    }
    if (ravel_non_array(1)) return;
    Word r = Rarg();
    Word *p = ws_ptr(r);
    Word n = ws_array_count(p);
    switch (ws_rank(p)) {
    case 1: rarg_to_result(r); return;
    case 0:
        // A one-word scalar grows into the free block after it.
        if (p[1] == 1 && !(p[2] & TF_MAPPED) && ws_in_heap(p) && -p[0] == 4 &&
            ws_grow_in_place(p, ws_elem_type(p), 1, 1)) {
            p[4] = p[3];
            p[3] = 1;
            p[2] = (p[2] & ~(Word)0xF0) | 0x10;
            rarg_to_result(r);
            return;
        }
        cycle_new(1, &n, 1);
        return;
    default: rewrite_header(1, &n);
    }
}

void prim_table() {
    if (ravel_non_array(2)) return;
    Word r = Rarg();
    Word *p = ws_ptr(r);
    int rank = ws_rank(p);
    Word shape[2] = {rank ? p[3] : 1, 1};
    if (rank == 2) {
        rarg_to_result(r);
        return;
    }
    if (rank < 2) {
        cycle_new(2, shape, shape[0]);
        return;
    }
    shape[1] = pk_shape_product(rank - 1, p + 4);
    rewrite_header(2, shape);
}

// ---- Catenate and laminate ----

// The 0-based catenation axis from the axis register (cleared), or the first or last axis;
// *laminate tells that a new axis goes in before the answer. Two scalars laminate, also along
// the one axis of their result that an integer axis names.
static int cat_axis(bool first, int maxrank, bool *laminate) {
    *laminate = false;
    if (!axis_given()) {
        *laminate = maxrank == 0;
        return first || maxrank == 0 ? 0 : maxrank - 1;
    }
    double x;
    if (!axis_fraction(&x)) {
        *laminate = maxrank == 0;
        return axis_from_register(0, maxrank ? maxrank : 1);
    }
    double d = x - quad_io();
    if (!(d > -1 && d < maxrank))
        err_raise(EN_INDEX, DETAIL_INVALID_AXIS, 0, CAT_SOURCE, CAT_LINE_AXIS);
    *laminate = true;
    return (int)std::ceil(d);
}

// A reference in the slot becomes a nested scalar holding it; any other non-array is DOMAIN.
static void cat_wrap_reference(Word *slot) {
    if (pi_is_array(*slot)) return;
    if (!is_ns_ref(*slot)) err_raise(EN_DOMAIN, 0, 0, CAT_SOURCE, CAT_LINE_ARG);
    Word *s = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(s)[0] = *slot;  // the slot's reference moves into the scalar
    *slot = ws_word(s);
}

// The shapes of both sides as they join (scalars extended, a missing axis as length 1) and
// the result's shape; answers the result's rank.
static int cat_shapes(const Word *l, const Word *r, int k, bool laminate, Word *ls, Word *rs,
                      Word *zs) {
    int rl = ws_rank(l), rr = ws_rank(r), maxrank = rl > rr ? rl : rr;
    const Word *big = rl >= rr ? l : r;  // the argument of the larger rank
    if (laminate) {
        if (maxrank + 1 > STRUCT_MAX_RANK)
            err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, CAT_SOURCE, CAT_LINE_LIMIT);
        if (rl && rr && rl != rr) err_raise(EN_RANK, 0, 0, CAT_SOURCE, CAT_LINE_RANK);
        if (rl && rr && memcmp(l + 3, r + 3, (size_t)rl * 8))
            err_raise(EN_LENGTH, 0, 0, CAT_SOURCE, CAT_LINE_LENGTH);
        for (int i = 0, j = 0; i <= maxrank; i++) zs[i] = i == k ? 1 : big[3 + j++];
        memcpy(ls, zs, (size_t)(maxrank + 1) * 8);
        memcpy(rs, zs, (size_t)(maxrank + 1) * 8);
        zs[k] = 2;
        return maxrank + 1;
    }
    if (rl - rr > 1 || rr - rl > 1) {
        if (rl && rr) err_raise(EN_RANK, 0, 0, CAT_SOURCE, CAT_LINE_RANK);
    }
    // Each side's shape at the result's rank: its own, or the larger one's with 1 at k.
    const Word *sides[2] = {l, r};
    Word *outs[2] = {ls, rs};
    for (int s = 0; s < 2; s++) {
        int rank = ws_rank(sides[s]);
        if (rank == maxrank) {
            memcpy(outs[s], sides[s] + 3, (size_t)rank * 8);
        } else if (rank == 0) {
            memcpy(outs[s], big + 3, (size_t)maxrank * 8);
            outs[s][k] = 1;
        } else {
            for (int i = 0, j = 0; i < maxrank; i++) outs[s][i] = i == k ? 1 : sides[s][3 + j++];
        }
    }
    for (int i = 0; i < maxrank; i++)
        if (i != k && ls[i] != rs[i]) err_raise(EN_LENGTH, 0, 0, CAT_SOURCE, CAT_LINE_LENGTH);
    memcpy(zs, ls, (size_t)maxrank * 8);
    zs[k] = ls[k] + rs[k];
    if (zs[k] < ls[k]) err_raise(EN_LIMIT, 0, 0, CAT_SOURCE, CAT_LINE_LIMIT);
    return maxrank;
}

// The bulk routine of one side: a side of one item (or none) repeats its converted item;
// others copy runs.
static AccBulkFn cat_mover(const Accessor *a, int type) {
    return a->count > 1 ? BulkCopyTable[a->elem_type][type] : BulkFillTable[a->target_type][type];
}

// The n items of char8, char16 or char32 type `from` at d as characters of type `to` (as
// wide or wider) at z.
template <class T> static void cat_widen(const void *d, Word n, T *z, int from) {
    if (from == ET_CHAR8) for (Word i = 0; i < n; i++) z[i] = static_cast<const uint8_t *>(d)[i];
    else if (from == ET_CHAR16) for (Word i = 0; i < n; i++) z[i] = static_cast<const char16_t *>(d)[i];
    else for (Word i = 0; i < n; i++) z[i] = static_cast<T>(static_cast<const char32_t *>(d)[i]);
}

void cat_copy_items(uint8_t *d, const Word *a, Word n, int type, size_t size) {
    int t = ws_elem_type(a);
    const void *from = ws_array_data(const_cast<Word *>(a));
    if (t == type) memcpy(d, from, (size_t)n * size);
    else if (type == ET_CHAR16) cat_widen(from, n, reinterpret_cast<char16_t *>(d), t);
    else cat_widen(from, n, reinterpret_cast<char32_t *>(d), t);
}

// Whether the left vector l takes the right's items in its own block, giving a result of n
// items of the type: held by its register alone, of that type, in the current heap, and as
// large as the result's new block would be (no alignment) or growing to that size into the
// free block after it (the left made last, as ⍕'s text before its join), and no allocation due
// to look at an interrupt or the allocation countdown.
static bool cat_in_place(Word *l, int type, Word n) {
    if (ws_rank(l) != 1 || l[1] != 1 || ws_elem_type(l) != type || (l[2] & TF_MAPPED) || !ws_in_heap(l))
        return false;
    const ElementTypeInfo &info = ElementTypeInfoTable[type];
    if (info.align >= 2 || intr_pending || (ws_debug_flags & 0x20)) return false;
    // Every type joined here has items of whole bytes.
    Word words = ws_byte_array_words(info.log2_bits, 1, n);
    return -l[0] == words || (-l[0] < words && ws_grow_in_place(l, type, 1, n));
}

// Two simple vectors or scalars (not both scalars) with items, joined with no axis given, when
// both hold int8, int16, int32, double or ⎕AV characters of one type, or characters of any
// width: the items copied
// into a new vector of the type catenate would choose. False (nothing done) otherwise.
static bool catenate_vectors() {
    Word lv = Larg(), rv = Rarg();
    if (axis_given() || pi_kind(lv) != BK_SIMPLE || pi_kind(rv) != BK_SIMPLE) return false;
    Word *l = ws_ptr(lv), *r = ws_ptr(rv);
    int rl = ws_rank(l), rr = ws_rank(r), lt = ws_elem_type(l), rt = ws_elem_type(r);
    if (rl > 1 || rr > 1 || (rl == 0 && rr == 0)) return false;
    Word nl = rl ? l[3] : 1, nr = rr ? r[3] : 1;
    if (nl == 0 || nr == 0) return false;
    bool chars = lt >= ET_CHAR8 && lt <= ET_CHAR32 && rt >= ET_CHAR8 && rt <= ET_CHAR32;
    if (!chars && (lt != rt || !((lt >= ET_INT8 && lt <= ET_DOUBLE) || lt == ET_CHARAV))) return false;
    // Characters of two widths join in the wider one.
    int type = chars ? (lt > rt ? lt : rt) : lt;
    Word n = nl + nr;
    size_t size = (size_t)1 << (ElementTypeInfoTable[type].log2_bits - 3);
    if (cat_in_place(l, type, n)) {
        // The new block would be this one: the right's items go after the left's, the bytes
        // after them cleared as a new block's are.
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(l));
        // One character written inline: ⍕'s text (32-bit) and a character constant (8-bit).
        if (nr == 1 && type == ET_CHAR32 && rt == ET_CHAR8)
            reinterpret_cast<char32_t *>(d)[nl] = *reinterpret_cast<const uint8_t *>(ws_array_data(r));
        else
            cat_copy_items(d + (size_t)nl * size, r, nr, type, size);
        // The tail is a few bytes: cleared word by word, the last item's word through memcpy
        // (its items were just stored through another type).
        size_t used = (size_t)n * size;
        Word *w = ws_array_data(l) + used / 8, *end = l - l[0];
        if (used % 8 && w < end) {
            uint64_t t;
            memcpy(&t, w, 8);
            t &= ((uint64_t)1 << used % 8 * 8) - 1;
            memcpy(w++, &t, 8);
        }
        while (w < end) *w++ = 0;
        l[2] = TypeWordTable[type][1];
        l[3] = n;
        reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
        result_set(lv);
        return true;
    }
    Word *z = ws_alloc_array(type, 1, n);
    z[3] = n;
    clear_tail(z);
    l = ws_ptr(Larg());  // the allocation may have moved them
    r = ws_ptr(Rarg());
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    cat_copy_items(d, l, nl, type, size);
    cat_copy_items(d + (size_t)nl * size, r, nr, type, size);
    result_set(ws_word(z));
    return true;
}

// Larg joined to Rarg along the first (first set) or last axis, or the axis in the register.
static void catenate(bool first) {
    if (catenate_vectors()) return;
    LocalRoot lroot, rroot, zroot;
    roots_link(&lroot, Larg());
    ws_add_ref(lroot.value);
    roots_link(&rroot, Rarg());
    ws_add_ref(rroot.value);
    cat_wrap_reference(&lroot.value);
    cat_wrap_reference(&rroot.value);
    Word *l = ws_ptr(lroot.value), *r = ws_ptr(rroot.value);
    int maxrank = ws_rank(l) > ws_rank(r) ? ws_rank(l) : ws_rank(r);
    bool laminate;
    int k = cat_axis(first, maxrank, &laminate);
    l = ws_ptr(lroot.value);  // reading the axis may have allocated
    r = ws_ptr(rroot.value);
    Word ls[STRUCT_MAX_RANK + 1], rs[STRUCT_MAX_RANK + 1], zs[STRUCT_MAX_RANK + 1];
    int zrank = cat_shapes(l, r, k, laminate, ls, rs, zs);
    Word count = pk_shape_product(zrank, zs);
    Word nl = ws_array_count(l), nr = ws_array_count(r);
    if (count == 0) {
        // An empty result takes the left argument's prototype.
        Word proto = ws_kind(l) == BK_SIMPLE ? fill_scalar(ws_is_char_type(ws_elem_type(l)))
                                             : make_prototype_of(ws_array_data(l)[0]);
        slot_release(&rroot.value);
        slot_release(&lroot.value);
        roots_unlink(&rroot);
        roots_unlink(&lroot);
        empty_with_proto(zrank, zs, proto);
        return;
    }
    // Only a side with items has a say in the type.
    uint32_t mask = (nl ? pk_type_bit(ws_elem_type(l)) : 0) |
                    (nr ? pk_type_bit(ws_elem_type(r)) : 0);
    int type = pk_common_type(mask);
    Word lead = pk_shape_product(k, zs);
    Word trail_l = pk_shape_product(zrank - k, ls + k);
    Word trail_r = pk_shape_product(zrank - k, rs + k);
    Accessor za, la, ra;
    za.elem_type = za.target_type = type;
    za.rank = zrank;
    za.count = count;
    memcpy(za.shape, zs, (size_t)zrank * 8);
    roots_link(&zroot);
    acc_new_result(&za, &zroot.value);
    clear_tail(ws_ptr(zroot.value));
    acc_open(&la, &lroot.value, 0);
    acc_set_target(&la, &lroot.value, type, 0);
    acc_open(&ra, &rroot.value, 0);
    acc_set_target(&ra, &rroot.value, type, 0);
    AccBulkFn lf = cat_mover(&la, type), rf = cat_mover(&ra, type);
    for (Word i = 0; i < lead; i++) {
        lf(&za, &la, trail_l);
        rf(&za, &ra, trail_r);
    }
    Word z = zroot.value;
    roots_unlink(&zroot);
    slot_release(&rroot.value);
    slot_release(&lroot.value);
    roots_unlink(&rroot);
    roots_unlink(&lroot);
    result_set(z);
}

void prim_catenate() { catenate(false); }

void prim_catenate_first() { catenate(true); }
