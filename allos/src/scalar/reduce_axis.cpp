// The scalar engine's reduction along an axis (sf_reduce_axis): f/ of a scalar primitive over
// a simple array, every step of the reduction one run of the kernel's direct loop over all the
// positions beside the axis at once.
//
// Plan, the argument seen as d × v × h around axis k:
//  - v = 0: the kernel's identity spread over the result shape; v = 1 or no positions beside
//    the axis: the argument itself reshaped without the axis.
//  - One position (d × h = 1): the row's single-result routine (reduce_single.cpp) when it has
//    one and takes the type; it answers in one pass over the data.
//  - A widening kernel (int8 → int16 …) steps to the first of its list that keeps its type,
//    so the accumulator never changes type between steps.
//  - Booleans go to the row's bit kernel (bool_reduce.cpp) when it takes the shape (the
//    ordered functions only along the last axis).
//  - Everything else is the general path: one block holds the result data (the accumulator,
//    sized for a slice in the argument's own type too) and two slice buffers of the operand
//    type. Slice v − 1 starts the accumulator; each earlier slice is gathered in the argument's
//    type, converted into the left buffer, the accumulator converted into the right one, and
//    the direct loop writes left f right into the accumulator: x0 f (x1 f (… f xv−1)).
//    The buffers are cut away afterwards. Gathers copy runs of h items per leading index (or
//    single items when h = 1); Boolean slices are copied with bitfield_copy.
//  - An integer overflow lands at the retry point the caller armed (the operator), which picks
//    the next wider kernel and calls again.
//  - The gather is by item size, so int64 items take it too and convert through their reader;
//    characters, classic characters and pointers have no gather (DOMAIN ERROR).
#include <cstring>

#include "err.h"
#include "memory/bits.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "scalar/sf.h"
#include "structural/struct.h"

namespace {

// Copies slice a of the (d, v, h) array x of element type t to dst, in row order.
void gather_slice(int t, void *dst, const uint8_t *x, int64_t a, int64_t d, int64_t v, int64_t h) {
    uint8_t *out = static_cast<uint8_t *>(dst);
    if (t == ET_BOOL) {
        for (int64_t i = 0; i < d; i++) {
            int64_t p = (i * v + a) * h, q = i * h;
            bitfield_copy(out + q / 8, (int)(q % 8), x + p / 8, (int)(p % 8), h);
        }
        return;
    }
    const ElementTypeInfo &ti = ElementTypeInfoTable[t];
    if ((ti.flags & ETF_CHAR) || t == ET_POINTER || t == ET_CHARAV || ti.size == 0)
        err_raise(EN_DOMAIN, 0, 0, "arith", 1402);
    size_t size = ti.size, run = (size_t)h * size;
    if (h == 1) {
        const uint8_t *s = x + (size_t)a * size;
        size_t step = (size_t)v * size;
        for (int64_t i = 0; i < d; i++, s += step, out += size) memcpy(out, s, size);
        return;
    }
    const uint8_t *s = x + (size_t)a * run;
    for (int64_t i = 0; i < d; i++, s += (size_t)v * run, out += run) memcpy(out, s, run);
}

}  // namespace

void sf_reduce_axis(const ScalarKernel *kernel, int k) {
    Word *a = ws_ptr(Rarg());
    int rank = ws_rank(a);
    Word shape[STRUCT_MAX_RANK];
    for (int i = 0, j = 0; i < rank; i++)
        if (i != k) shape[j++] = a[3 + i];
    int64_t v = a[3 + k];
    sf_loop.result_start = sf_loop.left_start = 0;
    if (v == 0) {
        Word count = pk_shape_product(rank - 1, shape);
        sf_identity_element(kernel);
        reshape_to_shape(rank - 1, shape, count);
        return;
    }
    int64_t d = pk_shape_product(k, a + 3), h = pk_shape_product(rank - k - 1, a + 4 + k);
    int64_t count = d * h;
    if (v == 1 || count == 0) {
        reshape_to_shape(rank - 1, shape, count);
        return;
    }
    if (kernel->post_check) sf_clear_exceptions();
    sf_result.rank = rank - 1;
    sf_result.count = count;
    memcpy(sf_result.shape, shape, (size_t)(rank - 1) * sizeof(Word));
    const ScalarFnRow *row = &sf_tables.dyadic_rows[kernel->fn_index];
    if (count == 1 && row->single_reduce && row->single_reduce()) {
        if (kernel->post_check) kernel->post_check();
        return;
    }
    // The accumulating kernel: past the ones that widen.
    while (kernel->result_type > kernel->operand_type) kernel++;
    int ot = kernel->operand_type, rt = kernel->result_type;
    sf_result.elem_type = sf_result.target_type = rt;
    acc_set_target(&sf_right, &Rarg(), ot, 0);
    sf_arg_prepare(&sf_right, &sf_loop.right, &Rarg());
    int t = ws_elem_type(ws_ptr(Rarg()));  // a Boolean operand may have rewritten it
    if (t == ET_BOOL && row->bool_reduce && sf_bool_reduce_takes(kernel->fn_index, h)) {
        row->bool_reduce(k, v, d, h);
        if (kernel->post_check) kernel->post_check();
        return;
    }

    // The general path: result data, then the left and right slice buffers.
    int64_t acc_bytes = sf_run_bytes(rt, count), arg_bytes = sf_run_bytes(t, count);
    int64_t op_bytes = sf_run_bytes(ot, count);
    int64_t data_bytes = (acc_bytes > arg_bytes ? acc_bytes : arg_bytes) + 8;  // a spare word
    int64_t right_bytes = op_bytes > arg_bytes ? op_bytes : arg_bytes;
    uint64_t words = 3 + (uint64_t)rank - 1 + (uint64_t)(data_bytes + op_bytes + right_bytes) / 8 + 4;
    Word *p = ws_alloc_aligned((Word)words, rank - 1, 2);
    p[1] = 1;
    p[2] = TypeWordTable[rt][rank - 1];
    memcpy(p + 3, shape, (size_t)(rank - 1) * sizeof(Word));
    Rslt() = ws_word(p);
    reg_ctx.regs[REG_RSLT].acc = &sf_result;
    uint8_t *acc = reinterpret_cast<uint8_t *>(ws_array_data(p));
    sf_result.data = sf_result.cursor = acc;
    uint8_t *left = acc + data_bytes;
    left += (16 - (uintptr_t)left % 16) % 16;
    uint8_t *right = left + op_bytes;
    right += (16 - (uintptr_t)right % 16) % 16;
    const uint8_t *x = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));

    SfLoopState &s = sf_loop;
    s.left.steps = s.right.steps = 1;
    s.left.converted = s.right.converted = 0;
    s.left.data = left;
    s.right.data = right;
    s.count = count;
    if (kernel->uses_ct) sf_load_tolerances();
    gather_slice(t, acc, x, v - 1, d, v, h);
    gather_slice(t, right, x, v - 2, d, v, h);
    sf_convert_run(t, ot, right, left, count);
    sf_convert_run(t, ot, acc, right, count);
    kernel->direct_loop();
    for (int64_t i = v - 3; i >= 0; i--) {
        gather_slice(t, right, x, i, d, v, h);
        sf_convert_run(t, ot, right, left, count);
        sf_convert_run(rt, ot, acc, right, count);
        kernel->direct_loop();
    }
    ws_trim_array(ws_ptr(Rslt()));
    if (kernel->post_check) kernel->post_check();
}
