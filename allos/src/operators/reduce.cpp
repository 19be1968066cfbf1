// Reduce f/ and f⌿ (op_reduce): the entry checks, the typed reductions, the identity of an
// argument without items, and the general right-to-left loop that applies any operand
// through parse_apply_fn.
//
// Plan:
//  - Dyadic (n-wise) reduction goes to nwise.cpp, after the pairwise kernels for a left
//    argument that is the cached scalar 2; so does the resumption of any frame of subtype 64
//    or 65 that is not reduce's own (word 4 not 3). A scalar is its own reduction, a namespace
//    reference too.
//  - Simple numeric arrays go first to op_reduce_typed (redkern.cpp), then, for a scalar
//    primitive with a direct loop on the argument's type, to the scalar engine's reduction
//    driver sf_reduce_axis under the overflow retry point (Booleans reach the bit kernels
//    there). Every other case runs the general loop: one application per pair of items,
//    x0 f (x1 f (… f xn−1)).
//  - The general loop keeps its state in an OperatorFrame (17 words): a primitive returns at
//    once and the loop goes on in place; a derived or defined operand runs through the main
//    loop, which resumes here with op_reduce (1, code). Nothing lives in C++ locals across an
//    application: block addresses are read again from the frame after each allocation.
//  - Interpreter flag byte 0 is 1 for every application but the last of each result item,
//    which gets the caller's value, put back before op_finish.
//
// Routines: op_reduce, op_reduce_kernel (the scalar engine's reduction under the overflow retry
// point); a left argument goes to the pairwise kernels and n-wise reduction; the general loop runs
// in a resumable 17-word frame.
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "operators/op.h"
#include "operators/nwise.h"
#include "operators/kernels/redkern.h"
#include "structural/struct.h"

// The plain state words of the reduce frame, after its three counted slots.
enum RedFrameWord {
    RFW_J = 8,        // position within spacing
    RFW_O = 9,        // offset in the block of the item being combined; −1: load the next item
    RFW_P = 10,       // block start
    RFW_H = 11,       // next result item
    RFW_COUNT = 12,   // the argument's items
    RFW_SPACING = 13, // items after the axis
    RFW_N = 14,       // the axis length
    RFW_KERNEL = 15,  // the kernel-choice flag (0 on this path)
    RFW_FLAG = 16,    // the caller's interpreter flag byte 0
};

// The small-integer cache's scalar 2, or 0 when there is none.
static Word cached_two() {
    Word cache = reg_ctx.smallint_cache;
    if (!pi_is_block(cache) || reg_ctx.cache_lo > 2 || reg_ctx.cache_hi < 2) return 0;
    return ws_array_data(ws_ptr(cache))[2 - reg_ctx.cache_lo];
}

// The operand of the reduce node in PFUNCTION.
static Word reduce_operand() { return ws_ptr(PFUNCTION())[FNN_LEFT]; }

// Takes the loop of the frame *slot from the value in Rarg (the last application's result, or
// nothing at the start) to its next application: Larg and Rarg loaded, flag byte 0 set, true;
// false when every result item is stored. *slot is a root: the frame may move.
static bool reduce_advance(Word *slot) {
    for (;;) {
        Word *f = ws_ptr(*slot);
        Word j = f[RFW_J], o = f[RFW_O], P = f[RFW_P], spacing = f[RFW_SPACING];
        if (o == 0) {  // Rarg holds the reduction of the vector at P + j
            ws_array_data(ws_ptr(f[OPF_RESULT]))[f[RFW_H]++] = reg_take(REG_RARG);
            if (++j == spacing) j = 0, P += spacing * f[RFW_N];
            f[RFW_J] = j, f[RFW_P] = P, f[RFW_O] = o = -1;
        }
        if (P >= f[RFW_COUNT]) return false;
        if (o < 0) {  // the vector's last item starts the reduction
            o = (f[RFW_N] - 1) * spacing;
            f[RFW_O] = o;
            pk_item_scalar(&Rarg(), ws_ptr(f[OPF_RIGHT]), P + o + j);
            continue;
        }
        o -= spacing;
        f[RFW_O] = o;
        pk_item_scalar(&Larg(), ws_ptr(f[OPF_RIGHT]), P + o + j);
        interp_flags[IFB_RESULT_WANTED] = o == 0 ? (uint8_t)ws_ptr(*slot)[RFW_FLAG] : 1;
        return true;
    }
}

// The general loop from the state in the top frame, until op_finish.
static void reduce_run() {
    while (reduce_advance(&reg_ctx.frame_list)) {
        Word fn = ws_ptr(pi_top_frame()[OPF_NODE])[FNN_LEFT];
        ws_add_ref(fn);
        PFUNCTION() = fn;
        parse_apply_fn(0);  // a primitive returns; anything else resumes through op_apply
        Rarg() = reg_take(REG_RSLT);
    }
    interp_flags[IFB_RESULT_WANTED] = (uint8_t)pi_top_frame()[RFW_FLAG];
    op_finish(0);
}

// Per item: only when the caller wants the result, so that every application wants one too
// (the dfn's flags come back as they were at its call).
Word op_reduce_per_item_operand(const Word *f) {
    if (f[OPF_COUNT] != OP_REDUCE_SLOTS || f[RFW_FLAG] != 1) return 0;
    return ws_ptr(f[OPF_NODE])[FNN_LEFT];
}

bool op_reduce_per_item_next(Word *slot, const Word *) {
    const Word *f = ws_ptr(*slot);
    if (!Rslt() || f[OPF_COUNT] != OP_REDUCE_SLOTS) return false;
    // Another application follows in this vector, or the next vector starts (the axis has at
    // least two items, or nothing would have been applied).
    if (f[RFW_O] == 0) {
        Word P = f[RFW_P];
        if (f[RFW_J] + 1 == f[RFW_SPACING]) P += f[RFW_SPACING] * f[RFW_N];
        if (P >= f[RFW_COUNT]) return false;
    }
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    Rarg() = reg_take(REG_RSLT);
    return reduce_advance(slot);
}

static LocalRoot *reduce_retry_roots;  // the local-root chain when the retry point was armed

// Each landing at the retry point takes the next wider kernel.
int op_reduce_kernel(int code, int k) {
    op_retry_count = 0;
    reduce_retry_roots = roots_head;
    if (ctx_setjmp(&sf_retry_point)) {
        roots_head = reduce_retry_roots;
        op_retry_count++;
    }
    acc_open(&sf_right, &Rarg(), 0);
    const Word *a = ws_ptr(Rarg());
    int t = ws_elem_type(a);
    if (ws_kind(a) != BK_SIMPLE || (ElementTypeInfoTable[t].flags & ETF_CHAR) || t == ET_CHARAV)
        return 0;
    if (!op_kernel_select(code, t, t, a[3 + k] <= 2)) return 0;
    sf_reduce_axis(op_kernel_ptr, k);
    slot_release(&PFUNCTION());
    sf_reg_drop(REG_RARG);
    return 1;
}

void op_reduce(int resume, int code, int axis) {
    if (resume) {
        Word *f = pi_top_frame();
        if (f[OPF_COUNT] != OP_REDUCE_SLOTS) return op_nwise_reduce(1, code, 0);
        Rarg() = reg_take(REG_RSLT);
        reduce_run();
        return;
    }
    if (pi_kind(Rarg()) == BK_FOURSLOT) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_REDUCE_TARGET);
    int k = axis >= 0 ? axis : axis_from_register(code == TK_SLASH ? 1 : 0);
    if (Larg()) {
        if (Larg() == cached_two() && op_pairwise_reduce((uint64_t)reduce_operand())) return;
        return op_nwise_reduce(0, code, (unsigned)k);
    }
    if (!pi_is_array(Rarg())) {
        if (!is_ns_ref(Rarg())) err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, OPL_REDUCE_ARG);
        Rslt() = reg_take(REG_RARG);
        slot_release(&PFUNCTION());
        return;
    }
    Word fn = reduce_operand();
    if (!pi_is_block(fn) && op_reduce_typed((int)fn, k)) return;
    acc_open(&sf_right, &Rarg(), 0);
    Word *a = ws_ptr(Rarg());
    int rank = ws_rank(a);
    if (rank == 0) {
        Rslt() = reg_take(REG_RARG);
        slot_release(&PFUNCTION());
        return;
    }
    if (!pi_is_block(fn) && op_reduce_kernel((int)fn, k)) return;
    a = ws_ptr(Rarg());
    // The result: the argument's shape without axis k.
    Word shape[STRUCT_MAX_RANK];
    for (int i = 0, r = 0; i < rank; i++)
        if (i != k) shape[r++] = a[3 + i];
    Word n = a[3 + k], spacing = pk_shape_product(rank - k - 1, a + 4 + k);
    Word count = ws_array_count(a), result_count = pk_shape_product(rank - 1, shape);
    if (count == 0) {
        op_reduce_identity(fn, rank - 1, shape, result_count);
        return;
    }
    sf_result.rank = rank - 1;
    sf_result.count = result_count;
    memcpy(sf_result.shape, shape, (size_t)(rank - 1) * sizeof(Word));
    Word *f = op_frame_push(0, code, op_frame_body(OP_REDUCE_WORDS), OP_REDUCE_SLOTS);
    f[RFW_J] = f[RFW_P] = f[RFW_H] = f[RFW_KERNEL] = 0;
    f[RFW_O] = -1;
    f[RFW_COUNT] = count;
    f[RFW_SPACING] = spacing;
    f[RFW_N] = n;
    f[RFW_FLAG] = interp_flags[IFB_RESULT_WANTED];
    reduce_run();
}
