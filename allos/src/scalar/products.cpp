// Outer and inner products of scalar functions (sf_outer_product, sf_inner_product): the
// operators hand over the heavy cases, and each step here is one run of a kernel's direct loop
// over a whole row, never an application per item.
//
// Plan:
//  - Outer product: the arguments prepared and converted once as for any direct loop; one run
//    per left item with that item held (left steps 0, left_start its index) against the whole
//    right argument, written at result_start = row × right count. Boolean rows may start inside
//    a byte: the loops keep the bits before them. No pool: a row is one run.
//  - Inner product: the right argument turned so that its first axis is last (the transpose
//    core), both arguments converted whole into g's operand type; for each left row a scratch
//    left as long as the right argument, built by one copy of the row and doublings, goes with
//    the right argument through g's direct loop, and the product is reduced along its last axis
//    by sf_reduce_axis with f. Row results are appended to the final result, which widens when
//    a row comes back wider (a single-result sum that left int32, a retry).
//  - The inner product arms its own overflow retry point: an overflow in g moves g to the next
//    descriptor of its list, one in f moves f, and the whole computation starts again. Its
//    arrays live in local roots linked before the point is armed, so a retry releases them.
//  - f and g must have direct loops (the operator's kernel choice answers that).
#include <cstring>

#include "err.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "scalar/sf.h"
#include "structural/struct.h"
#include "structural/transpose.h"

void sf_outer_product(const ScalarKernel *kernel) {
    if (sf_result.count == 0) {
        sf_result.elem_type = sf_result.target_type = ET_BOOL;
        acc_new_result(&sf_result, &Rslt());
        return;
    }
    acc_set_target(&sf_left, &Larg(), kernel->operand_type, 0);
    acc_set_target(&sf_right, &Rarg(), kernel->operand_type, 0);
    if (kernel->uses_ct) sf_load_tolerances();
    int64_t rows = sf_left.count, n = sf_right.count;
    sf_direct_setup(kernel->result_type);
    SfLoopState &s = sf_loop;
    s.left.steps = 0;
    s.count = n;
    s.result_start = s.left_start = 0;
    if (kernel->post_check) sf_clear_exceptions();
    for (int64_t i = 0; i < rows; i++, s.result_start += n, s.left_start++) kernel->direct_loop();
    ws_trim_array(ws_ptr(Rslt()));
    if (kernel->post_check) kernel->post_check();
}

namespace {

int order(int t) { return ElementTypeInfoTable[t].order; }

// The next descriptor of k's own list, or null at its end.
const ScalarKernel *next_in_list(const ScalarKernel *k) {
    const ScalarKernel *base = sf_tables.dyadic_kernels;
    if ((uint64_t)(k - base) >= sf_tables.dyadic_rows[k->fn_index].kernel_base) return nullptr;
    return k[1].fn_index == k->fn_index ? k + 1 : nullptr;
}

// The kernels of the running inner product, kept where a retry's jump cannot lose them.
struct InnerState {
    const ScalarKernel *f, *g;
    int in_f;                // 1 while f runs: a retry moves f, else g
    LocalRoot *roots;        // the local-root chain when the retry point was armed
};
InnerState inner;

// f and g brought to each other's types (moves stay inside each function's list).
void align_kernels() {
    const ScalarKernel *q;
    while (order(inner.f->operand_type) < order(inner.g->result_type) && (q = next_in_list(inner.f)))
        inner.f = q;
    while (order(inner.f->result_type) > order(inner.f->operand_type) && (q = next_in_list(inner.f)))
        inner.f = q;
    if ((ElementTypeInfoTable[inner.g->operand_type].flags & ETF_CHAR) ||
        order(inner.g->result_type) >= order(inner.f->operand_type))
        return;
    const ScalarKernel *best = nullptr;
    for (q = inner.g; q && order(q->result_type) > order(q->operand_type); q = next_in_list(q))
        if (q->result_type == inner.f->operand_type) best = q;
    if (best) inner.g = best;
}

// The array in the slot converted whole to type, unless it is of that type already.
void convert_whole(Word *slot, int type) {
    if (ws_elem_type(ws_ptr(*slot)) != type) pk_convert_copy(slot, type);
}

// A new vector of n items of type t in the slot whose data repeats the k items at row.
void fill_scratch(Word *slot, int t, const Word *left_slot, int64_t row, int64_t k, int64_t n) {
    Word *z = ws_alloc_array(t, 1, n);
    z[3] = n;
    slot_release(slot);
    *slot = ws_word(z);
    uint8_t *out = reinterpret_cast<uint8_t *>(ws_array_data(z));
    const uint8_t *x = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(*left_slot)));
    if (t == ET_BOOL) {
        bitfield_copy(out, 0, x + row * k / 8, (int)(row * k % 8), k);
        for (int64_t have = k; have < n; have *= 2)
            bitfield_copy(out + have / 8, (int)(have % 8), out, 0, have < n - have ? have : n - have);
        return;
    }
    size_t size = ElementTypeInfoTable[t].size;
    memcpy(out, x + (size_t)(row * k) * size, (size_t)k * size);
    for (int64_t have = k; have < n; have *= 2)
        memcpy(out + have * size, out, (size_t)(have < n - have ? have : n - have) * size);
}

// The m items of the row result in Rslt appended at item offset of the final result, which is
// widened first when the row came back in a type of higher order.
void append_row(Word *final_slot, int64_t offset, int64_t m) {
    int rt = ws_elem_type(ws_ptr(Rslt())), ft = ws_elem_type(ws_ptr(*final_slot));
    if (order(rt) > order(ft)) {
        Word *old = ws_ptr(*final_slot);
        int rank = ws_rank(old);
        Word *z = ws_alloc_array(rt, rank, ws_array_count(old));
        old = ws_ptr(*final_slot);
        memcpy(z + 3, old + 3, (size_t)rank * sizeof(Word));
        sf_convert_run(ft, rt, ws_array_data(old), ws_array_data(z), offset);
        slot_release(final_slot);
        *final_slot = ws_word(z);
        ft = rt;
    }
    const uint8_t *src = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rslt())));
    uint8_t *dst = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(*final_slot)));
    if (ft == ET_BOOL) bitfield_copy(dst + offset / 8, (int)(offset % 8), src, 0, m);
    else sf_convert_run(rt, ft, src, dst + offset * ElementTypeInfoTable[ft].size, m);
    sf_reg_drop(REG_RSLT);
}

}  // namespace

void sf_inner_product(const ScalarKernel *f, const ScalarKernel *g) {
    int rank = sf_result.rank;
    Word shape[STRUCT_MAX_RANK], count = sf_result.count;
    memcpy(shape, sf_result.shape, (size_t)rank * sizeof(Word));
    int rr = ws_rank(ws_ptr(Rarg()));
    if (rr >= 2) {  // the first axis made the last
        int32_t A[STRUCT_MAX_RANK];
        A[0] = rr - 1;
        for (int i = 1; i < rr; i++) A[i] = i - 1;
        tr_by_axes(A);
        slot_release(&Rarg());
        Rarg() = reg_take(REG_RSLT);
    }
    const Word *r = ws_ptr(Rarg()), *l = ws_ptr(Larg());
    int64_t nr = ws_array_count(r), nl = ws_array_count(l);
    int64_t k = nr != 1 ? r[3 + rr - 1] : nl != 1 ? l[3 + ws_rank(l) - 1] : 1;
    if (k == 0) {
        sf_identity_element(f);
        reshape_to_shape(rank, shape, count);
        return;
    }
    int64_t rows = nl == 1 ? 1 : nl / k, plen = nr == 1 ? k : nr, m = plen / k;

    LocalRoot left, right, scratch, final_r;
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&right, reg_take(REG_RARG));
    roots_link(&scratch);
    roots_link(&final_r);
    inner.f = f;
    inner.g = g;
    inner.roots = roots_head;
    if (ctx_setjmp(&sf_retry_point)) {  // a kernel overflowed: the next one, from the start
        roots_head = inner.roots;
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
        slot_release(&scratch.value);
        slot_release(&final_r.value);
        const ScalarKernel *&moved = inner.in_f ? inner.f : inner.g;
        moved = next_in_list(moved);
        if (!moved) err_raise(EN_DOMAIN, 0, 0, "arith", 1402);  // no wider kernel is left
    }
    align_kernels();
    int ot = inner.g->operand_type;
    convert_whole(&right.value, ot);
    convert_whole(&left.value, ot);

    Word *z = ws_alloc_array(k == 1 ? inner.g->result_type : inner.f->result_type, rank, count);
    memcpy(z + 3, shape, (size_t)rank * sizeof(Word));
    final_r.value = ws_word(z);
    for (int64_t row = 0; row < rows; row++) {
        fill_scratch(&scratch.value, ot, &left.value, nl == 1 ? 0 : row, nl == 1 ? 1 : k, plen);
        ws_add_ref(scratch.value);
        ws_add_ref(right.value);
        Larg() = scratch.value;
        Rarg() = right.value;
        acc_open(&sf_left, &Larg(), 0);
        acc_open(&sf_right, &Rarg(), 0);
        acc_set_target(&sf_left, &Larg(), ot, 0);
        acc_set_target(&sf_right, &Rarg(), ot, 0);
        sf_result.rank = m > 1 ? 2 : 1;
        sf_result.shape[0] = m > 1 ? m : k;
        sf_result.shape[1] = k;
        sf_result.count = plen;
        if (inner.g->uses_ct) sf_load_tolerances();
        inner.in_f = 0;
        sf_direct_apply(inner.g);
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
        if (k > 1) {
            Rarg() = reg_take(REG_RSLT);
            acc_open(&sf_right, &Rarg(), 0);
            inner.in_f = 1;
            sf_reduce_axis(inner.f, m > 1 ? 1 : 0);
            sf_reg_drop(REG_RARG);
        }
        append_row(&final_r.value, row * m, m);
    }
    Rslt() = final_r.value;
    Larg() = left.value;
    Rarg() = right.value;
    slot_release(&scratch.value);
    roots_unlink(&final_r);
    roots_unlink(&scratch);
    roots_unlink(&right);
    roots_unlink(&left);
}
