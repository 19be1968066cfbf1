// Replicate, compress and expand (/ ⌿ \ ⍀, with and without an axis): prim_replicate, the
// drivers of the Boolean rows and the fill state of the kernels (replicate_kernels.cpp).
//
// Plan:
// - The left argument is read once as signed 64-bit counts (a Boolean one by one bit count)
//   for the number of positive and negative items and the sum of the magnitudes.
// - Short cuts that reach no kernel: every effective item 1 (the argument itself, a scalar
//   ravelled); one cell along the axis without fill (a replicate by the scalar sum, then a
//   reshape that cycles the cell); an empty result (a reshape with the argument's prototype);
//   an expand of a single 1 by a Boolean mask (the mask itself); a single item 0 or 1 moved
//   as one bit.
// - Otherwise the cells move through ReplicateKernelTable: row 0 for a Boolean mask without
//   fill (a compress, in the argument's own block when it is unshared, simple and in the
//   heap; the tail then becomes a free block), row 1 for any other left argument, rows 2 and
//   3 for a Boolean expand with fill (3 when the axis has one cell). Masks of bit, bit-cell
//   and byte-cell kernels are first repeated to a whole number of words (bytes) of mask, at
//   most once per outer repetition.
// - Fill cells are the argument's prototype enclosed, parked in Wreg: 0 bits or bytes for
//   numbers, the blank repeated for characters, a pointer to the prototype for a nested
//   argument (every item of a nested result then gains one reference).
// Every check is made before any result block exists: a failed call changes nothing.
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "kernels/cpuid.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "structural/replicate.h"
#include "structural/struct.h"
#include "structural/transpose.h"

// The single item of step "treated as Boolean": its bit as a whole word of data.
static const uint64_t BitZero = 0, BitOne = 0x80;

static Word &replicate_work() { return reg_ctx.regs[REG_WORK].value; }

// The fill routine for a result of element type type (a Boolean result whose cells are
// whole bytes passes ET_INT8); the fill item is in Wreg.
static void rep_fill_setup(int type, bool fill) {
    rep_fill = rep_fill_none;
    if (!fill) return;
    if (type == ET_BOOL) {
        rep_fill = rep_fill_bits;
        return;
    }
    const ElementTypeInfo &info = ElementTypeInfoTable[type];
    if (info.flags & ETF_NUMERIC) {
        rep_fill_byte = 0;
        rep_fill = rep_fill_bytes;
        return;
    }
    uint8_t item[16] = {};
    Word w = replicate_work();
    if (type == ET_POINTER) {
        // The prototype enclosed: a nested scalar holds it, a simple scalar is itself.
        Word *p = ws_ptr(w);
        Word v = pi_is_array(w) && ws_kind(p) == BK_NESTED ? ws_array_data(p)[0] : w;
        memcpy(item, &v, 8);
    } else {
        Accessor acc;
        acc_open(&acc, &replicate_work(), 0);
        acc_set_target(&acc, &replicate_work(), type, 0);
        memcpy(item, acc.item, info.size);
        reg_ctx.regs[REG_WORK].acc = nullptr;
    }
    if (type == ET_CHAR8) {
        rep_fill_byte = item[0];
        rep_fill = rep_fill_bytes;
        return;
    }
    uint8_t pattern[8];
    for (int i = 0; i < 8; i++) pattern[i] = item[i % info.size];
    memcpy(&rep_fill_pattern, pattern, 8);
    rep_fill = rep_fill_pattern_run;
}

// A new Boolean vector of length bits: Larg's n bits repeated.
static Word *rep_mask_repeat(uint64_t length, uint64_t n) {
    Word *v = ws_alloc_array(ET_BOOL, 1, (Word)length);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(v));
    bitfield_copy(d, 0, reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Larg()))), 0,
                  (int64_t)n);
    for (uint64_t c = n; c < length; c *= 2) {
        uint64_t k = length - c < c ? length - c : c;
        bitfield_copy(d + c / 8, (int)(c % 8), d, 0, (int64_t)k);
    }
    return v;
}

// Runs a Boolean row's kernel: row 0 (compress) or row 2/3 (expand). Masks of classes 0-2 of
// a compress, and of class 0 of an expand, are first repeated over several outer repetitions.
static void rep_bool_run(RepArgs *a, int row, int cls, bool in_place) {
    uint64_t n = row == REP_ROW_COMPRESS ? a->g : a->F;
    uint64_t reps = 1;
    if (a->f >= 2 && (cls == 0 || (row == REP_ROW_COMPRESS && cls <= 2)))
        reps = rep_mask_reps(n, cls == 0 ? 64 : 8, a->f);
    LocalRoot mask;
    roots_link(&mask, reps >= 2 ? ws_word(rep_mask_repeat(reps * n, n)) : 0);
    // Pointers are taken after the only allocation.
    a->z = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())));
    if (!in_place) a->s = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    else a->s = a->z;
    a->mask = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(mask.value ? mask.value : Larg())));
    ReplicateKernelTable[row * 8 + cls](a);
    slot_release(&mask.value);
    roots_unlink(&mask);
}

void prim_replicate(int axis, int last, int expand, int proto_mode) {
    if (axis < 0) axis = axis_from_register(last);
    acc_open(&rep_left, &Larg(), 0);
    if (is_ns_ref(Rarg())) {  // a space is the single item of a scalar
        Word *s = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(s)[0] = Rarg();
        reg_ctx.regs[REG_RARG] = RegSlot{ws_word(s), 0, nullptr};
    }
    Word *p = ws_ptr(Rarg());
    if (!pi_is_array(Rarg())) err_raise(EN_DOMAIN, 0, 0, REP_SOURCE, REP_LINE_ARG);
    Word *l = ws_ptr(Larg());
    if (ws_rank(l) > 1) err_raise(EN_RANK, 0, 0, REP_SOURCE, REP_LINE_RANK);

    // Geometry: f rows of g cells of h items.
    int rank = ws_rank(p);
    uint64_t f = 1, g = 1, h = 1;
    for (int i = 0; i < rank; i++) {
        if (i < axis) f *= (uint64_t)p[3 + i];
        else if (i == axis) g = (uint64_t)p[3 + i];
        else h *= (uint64_t)p[3 + i];
    }
    uint64_t total = f * g * h;

    // Counts.
    uint64_t n = (uint64_t)ws_array_count(l), pos = 0, neg = 0, sum = 0;
    bool bool_left = ws_elem_type(l) == ET_BOOL && ws_kind(l) == BK_SIMPLE;
    if (n) acc_set_target(&rep_left, &Larg(), ACC_SIGNED64, 0);
    if (bool_left && n > 1) {
        pos = sum = bitcount_range(reinterpret_cast<const uint64_t *>(ws_array_data(l)), 0, n);
    } else {
        for (uint64_t i = 0; i < n; i++) {
            acc_next(&rep_left);
            int64_t x;
            memcpy(&x, rep_left.item, 8);
            pos += x > 0;
            neg += x < 0;
            if (__builtin_add_overflow(sum, x < 0 ? 0 - (uint64_t)x : (uint64_t)x, &sum))
                err_raise(EN_LIMIT, 0, 0, REP_SOURCE, REP_LINE_SUM);
        }
    }

    // Conformance.
    uint64_t F = n;
    if (g != 1 && (n != 1 || expand)) {
        if ((expand ? pos : n) != g) err_raise(EN_LENGTH, 0, 0, REP_SOURCE, REP_LINE_LENGTH);
    } else if (g != 1) {  // one count for every cell
        F = g;
        sum = mul_checked(sum, g);
        pos *= g;
        neg *= g;
    }

    // Every effective item 1: the argument itself.
    if (F == pos && pos == sum && (n == 1 || g >= 2)) {
        reg_ctx.regs[REG_LARG].acc = nullptr;
        if (rank) pi_reg_move(REG_RARG, REG_RSLT);
        else prim_ravel();
        return;
    }
    bool fill = !(neg == 0 && (!expand || pos >= F));

    // One cell along the axis, no fill: a replicate of it by the sum.
    if (!fill && g == 1 && F > 1) {
        reg_ctx.regs[REG_LARG].acc = nullptr;
        pi_reg_set(REG_LARG, ws_word(pk_uint64_scalar(sum)));
        prim_replicate(axis, last, 0, proto_mode);
        return;
    }
    uint64_t v = sum;
    if (expand && fill && __builtin_add_overflow(sum, F - neg - pos, &v))
        err_raise(EN_LIMIT, 0, 0, REP_SOURCE, REP_LINE_EXPAND);

    // A single item that is 0 or 1 moves as one bit.
    int type = ws_elem_type(p);
    const uint64_t *bit_item = nullptr;
    if (total == 1) {
        if (v > 1) pk_squeeze(p);
        type = ws_elem_type(p);
        int8_t x = type == ET_INT8 ? *reinterpret_cast<int8_t *>(ws_array_data(p)) : 2;
        if (x == 1 && bool_left && expand) {  // the result is the mask itself
            reg_ctx.regs[REG_LARG].acc = nullptr;
            pi_reg_move(REG_LARG, REG_RARG);
            if (rank <= 1) {
                prim_ravel();
            } else {
                Word shape[STRUCT_MAX_RANK];
                for (int i = 0; i < rank; i++) shape[i] = i == axis ? (Word)n : 1;
                reshape_to_shape(rank, shape, (Word)n);
            }
            return;
        }
        if (x == 0 || x == 1) {
            type = ET_BOOL;
            bit_item = x ? &BitOne : &BitZero;
            if (x == 0) fill = false;
        }
    }

    // The result's shape.
    int r = rank ? rank : 1;
    Word shape[STRUCT_MAX_RANK];
    for (int i = 0; i < r; i++) shape[i] = rank ? p[3 + i] : 1;
    shape[axis] = (Word)v;
    uint64_t items = mul_checked(mul_checked(f, h), v);
    if (items == 0 || (f * g == 1 && !fill)) {
        reg_ctx.regs[REG_LARG].acc = nullptr;
        reshape_to_shape(r, shape, (Word)items);
        return;
    }
    int flag = fill ? fill_prototype_park() : 0;

    // The result block: the argument's own for a compress of an unshared simple array.
    p = ws_ptr(Rarg());
    bool in_place = bool_left && !fill && rank && p[1] <= 1 && ws_kind(p) == BK_SIMPLE &&
                    !(p[2] & TF_MAPPED) && ws_in_heap(p) && !bit_item;
    if (in_place) {
        pi_reg_move(REG_RARG, REG_RSLT);  // its shape changes once its data has moved
    } else {
        Word *z = ws_alloc_array(type, r, (Word)items);
        memcpy(z + 3, shape, (size_t)r * sizeof(Word));
        if (type == ET_POINTER) memset(ws_array_data(z), 0, items * 8);
        if (items == total && (ws_ptr(Rarg())[2] & TF_SQUEEZED)) z[2] |= TF_SQUEEZED;
        pi_reg_set(REG_RSLT, ws_word(z));
    }

    // The kernel.
    Word width;
    int cls = chunk_class(ElementTypeInfoTable[type].log2_bits, (Word)h, &width);
    rep_fill_setup(type == ET_BOOL && cls >= 2 ? ET_INT8 : type, fill);
    RepArgs a = {};
    a.f = f;
    a.g = g;
    a.F = F;
    a.ones = pos;
    a.width = (uint64_t)width;
    a.expand = expand;
    a.g_not_1 = g != 1;
    if (bool_left) {
        rep_bool_run(&a, fill ? (g != 1 ? REP_ROW_EXPAND : REP_ROW_EXPAND1) : REP_ROW_COMPRESS,
                     cls, in_place);
    } else {
        a.z = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())));
        a.s = bit_item ? reinterpret_cast<const uint8_t *>(bit_item)
                       : reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rarg())));
        ReplicateKernelTable[REP_ROW_COUNTS * 8 + cls](&a);
    }
    reg_ctx.regs[REG_LARG].acc = nullptr;
    rep_fill = rep_fill_none;

    // Finishing.
    Word *z = ws_ptr(Rslt());
    if (in_place) {
        z[3 + axis] = (Word)v;
        z[2] &= ~TF_SQUEEZED;  // fewer items may fit a smaller type
        ws_trim_array(z);
    }
    if (type == ET_POINTER) {
        Word *d = ws_array_data(z);
        for (uint64_t i = 0; i < items; i++) ws_add_ref(d[i]);
        slot_release(&replicate_work());
        pk_simplify(&Rslt());
        empty_proto_fixup(flag, proto_mode);  // may resume the main loop once fills are made
    }
    slot_release(&replicate_work());
}

void prim_replicate_last() { prim_replicate(-1, 1, 0, 2); }
void prim_replicate_first() { prim_replicate(-1, 0, 0, 2); }
void prim_expand() { prim_replicate(-1, 1, 1, 2); }
void prim_expand_first() { prim_replicate(-1, 0, 1, 2); }
