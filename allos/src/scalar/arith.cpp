// Kernels of dyadic + − ×, their pre-checks and vector fast path, and the constant item loops
// of the pointer kernels.
//
// Plan:
//  - Item loops (at most 7 items, or no direct loop): one template per (operation, operand
//    type, result type) reading both argument accessors' item buffers and storing at the
//    result accessor's cursor; int32 → int32 goes through the overflow-checked scalar routines.
//  - Direct loops: the same element operation over SfLoopState's pointers, from the last item
//    down in blocks of 8, in three shapes (both step, left singleton, right singleton).
//    int32 → int32 hands the whole run to the overflow-checked vector kernels. Complex and
//    decimal runs with both sides stepping and at least par_min_parallel items go to the
//    worker pool through their chunk bodies, which compute their part upwards with the same
//    element operation, so every path gives the same bits.
//  - Before any of that, the pre-checks take the cheap cases: ±1 applied in place to a private
//    copy, x−x, and the vector fast path (ArithKernelTable on the arguments' own data, the
//    narrowest result type that holds every item; from par_min_parallel items the kernel runs
//    on pool parts, and an overflow in any part sends the whole to the wider entry).
//  - Boolean × is the Boolean and; its packed-word direct loop comes with the other Boolean
//    loops, until then its item loop serves every count.
//
// Routines: the item loops, direct loops and pool chunk bodies; sf_arith_vector, sf_pre_add_sub,
// sf_pre_times, sf_fill_bool_result; the pointer→bool and Boolean-and item loops.
#include <atomic>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "convert_template.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "err.h"
#include "kernels/arith.h"
#include "memory/util.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"

// ---- Element operations ----

// IEEE + − × of doubles.
template <int OP> inline double dbl_op(double a, double b) {
    if constexpr (OP == ARITH_ADD) return a + b;
    else if constexpr (OP == ARITH_SUB) return a - b;
    else return a * b;
}

// + − × of complex numbers.
template <int OP> inline Cpx cpx_op(Cpx a, Cpx b) {
    if constexpr (OP == ARITH_ADD) return {a.re + b.re, a.im + b.im};
    else if constexpr (OP == ARITH_SUB) return {a.re - b.re, a.im - b.im};
    else return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// + − × of decimals in the thread's context.
template <int OP> inline decQuad dec_op(const decQuad &a, const decQuad &b) {
    decQuad z;
    if constexpr (OP == ARITH_ADD) decQuadAdd(&z, &a, &b, dec_context());
    else if constexpr (OP == ARITH_SUB) decQuadSubtract(&z, &a, &b, dec_context());
    else decQuadMultiply(&z, &a, &b, dec_context());
    return z;
}

// + − × of int32 that retries on overflow.
template <int OP> inline int32_t i32_op_checked(int32_t a, int32_t b) {
    if constexpr (OP == ARITH_ADD) return i32_add_ovf(a, b);
    else if constexpr (OP == ARITH_SUB) return i32_sub_ovf(a, b);
    else return i32_mul_ovf(a, b);
}

// The element operation on operand items of type O giving a result of type R (an integer
// result one width up is exact; int32 into int32 is checked; int32 into double converts first).
template <int OP, class O, class R> inline R elem(O a, O b) {
    if constexpr (std::is_same_v<O, Cpx>) return cpx_op<OP>(a, b);
    else if constexpr (std::is_same_v<O, decQuad>) return dec_op<OP>(a, b);
    else if constexpr (std::is_same_v<R, double>) return dbl_op<OP>((double)a, (double)b);
    else if constexpr (std::is_same_v<O, int32_t>) return i32_op_checked<OP>(a, b);
    else if constexpr (OP == ARITH_ADD) return (R)((R)a + (R)b);
    else if constexpr (OP == ARITH_SUB) return (R)((R)a - (R)b);
    else return (R)((R)a * (R)b);
}

// An item from unaligned memory.
template <class T> inline T load(const void *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// ---- Item loops ----

// n items through the engine's accessors.
template <int OP, class O, class R> static void items(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_left);
        acc_next(&sf_right);
        R z = elem<OP, O, R>(load<O>(sf_left.item), load<O>(sf_right.item));
        memcpy(sf_result.cursor, &z, sizeof z);
        sf_result.cursor += sizeof z;
    }
}

// ---- Direct loops ----

// Items i of the three shapes, downwards: n mod 8 after the blocks of 8 from the top.
template <int OP, class O, class R, int LS, int RS>
static void run_down(const O *l, const O *r, R *z, int64_t n) {
    int64_t i = n;
    while (i >= 8) {
        i -= 8;
        for (int k = 7; k >= 0; k--) z[i + k] = elem<OP, O, R>(l[(i + k) * LS], r[(i + k) * RS]);
    }
    while (i > 0) {
        i--;
        z[i] = elem<OP, O, R>(l[i * LS], r[i * RS]);
    }
}

// The direct loop's three pointers from SfLoopState.
template <class O, class R> struct DirectArgs {
    const O *l, *r;
    R *z;
    int64_t n;
    int shape;  // 3 both step, 1 only the left steps, 2 only the right, 0 neither
};

// The pointers and shape of the run SfLoopState describes.
template <class O, class R> static DirectArgs<O, R> direct_args() {
    const SfLoopState &s = sf_loop;
    DirectArgs<O, R> a;
    a.l = static_cast<const O *>(s.left.data) + s.left_start;
    a.r = static_cast<const O *>(s.right.data);
    a.z = reinterpret_cast<R *>(sf_result.data) + s.result_start;
    a.n = s.count;
    a.shape = s.left.steps | s.right.steps << 1;
    return a;
}

// The run downwards in the shape at hand.
template <int OP, class O, class R> static void direct_plain() {
    DirectArgs<O, R> a = direct_args<O, R>();
    switch (a.shape) {
    case 3: run_down<OP, O, R, 1, 1>(a.l, a.r, a.z, a.n); break;
    case 2: run_down<OP, O, R, 0, 1>(a.l, a.r, a.z, a.n); break;
    case 1: run_down<OP, O, R, 1, 0>(a.l, a.r, a.z, a.n); break;
    default: run_down<OP, O, R, 0, 0>(a.l, a.r, a.z, a.n); break;
    }
}

// The run through the overflow-checked int32 vector kernels.
template <int OP> static void direct_i32() {
    DirectArgs<int32_t, int32_t> a = direct_args<int32_t, int32_t>();
    switch (a.shape) {
    case 2:
        if constexpr (OP == ARITH_ADD) i32_vec_add(a.n, *a.l, a.r, a.z);
        else if constexpr (OP == ARITH_SUB) i32_vec_sub(a.n, *a.l, a.r, a.z);
        else i32_vec_mul(a.n, *a.l, a.r, a.z);
        break;
    case 1:
        if constexpr (OP == ARITH_ADD) i32_vec_add(a.n, *a.r, a.l, a.z);
        else if constexpr (OP == ARITH_SUB) i32_vec_sub(a.n, a.l, *a.r, a.z);
        else i32_vec_mul(a.n, *a.r, a.l, a.z);
        break;
    case 3:
        if constexpr (OP == ARITH_ADD) i32_vec_add(a.n, a.l, a.r, a.z);
        else if constexpr (OP == ARITH_SUB) i32_vec_sub(a.n, a.l, a.r, a.z);
        else i32_vec_mul(a.n, a.l, a.r, a.z);
        break;
    default: run_down<OP, int32_t, int32_t, 0, 0>(a.l, a.r, a.z, a.n); break;
    }
}

// Items 0 to count − 1 of a pool part, upwards.
template <int OP, class O> static void chunk(ParJob *job) {
    const O *l = static_cast<const O *>(job->left_ptr);
    const O *r = static_cast<const O *>(job->right_ptr);
    O *z = static_cast<O *>(job->result_ptr);
    for (int64_t i = 0; i < job->count; i++) z[i] = elem<OP, O, O>(l[i], r[i]);
}

// Complex and decimal: the pool when both sides step over enough items.
template <int OP, class O> static void direct_wide(ParBody body) {
    DirectArgs<O, O> a = direct_args<O, O>();
    if (a.shape == 3 && (uint64_t)a.n >= par_min_parallel) {
        ParJob job{};
        job.body = body;
        job.left_ptr = const_cast<O *>(a.l);
        job.right_ptr = const_cast<O *>(a.r);
        job.result_ptr = a.z;
        job.left_bits = job.right_bits = job.result_bits = 128;
        job.count = a.n;
        par_run(&job);
        return;
    }
    direct_plain<OP, O, O>();
}

// ---- The named routines of the tables ----

#define SF_ARITH_ROUTINES(op, OP)                                                              \
    void sf_##op##_i8_items(int64_t n) { items<OP, int8_t, int16_t>(n); }                      \
    void sf_##op##_i8_direct() { direct_plain<OP, int8_t, int16_t>(); }                        \
    void sf_##op##_i16_items(int64_t n) { items<OP, int16_t, int32_t>(n); }                    \
    void sf_##op##_i16_direct() { direct_plain<OP, int16_t, int32_t>(); }                      \
    void sf_##op##_i32_items(int64_t n) { items<OP, int32_t, int32_t>(n); }                    \
    void sf_##op##_i32_direct() { direct_i32<OP>(); }                                          \
    void sf_##op##_i32_f64_items(int64_t n) { items<OP, int32_t, double>(n); }                 \
    void sf_##op##_i32_f64_direct() { direct_plain<OP, int32_t, double>(); }                   \
    void sf_##op##_f64_items(int64_t n) { items<OP, double, double>(n); }                      \
    void sf_##op##_f64_direct() { direct_plain<OP, double, double>(); }                        \
    void sf_##op##_cpx_items(int64_t n) { items<OP, Cpx, Cpx>(n); }                            \
    void sf_##op##_cpx_chunk(ParJob *job) { chunk<OP, Cpx>(job); }                             \
    void sf_##op##_cpx_direct() { direct_wide<OP, Cpx>(sf_##op##_cpx_chunk); }                 \
    void sf_##op##_dec_items(int64_t n) { items<OP, decQuad, decQuad>(n); }                    \
    void sf_##op##_dec_chunk(ParJob *job) { chunk<OP, decQuad>(job); }                         \
    void sf_##op##_dec_direct() { direct_wide<OP, decQuad>(sf_##op##_dec_chunk); }
SF_ARITH_ROUTINES(add, ARITH_ADD)
SF_ARITH_ROUTINES(sub, ARITH_SUB)
SF_ARITH_ROUTINES(mul, ARITH_MUL)
#undef SF_ARITH_ROUTINES

// ---- Boolean and constant item loops ----

// Boolean and of n item pairs.
void sf_and_bool_items(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_left);
        acc_next(&sf_right);
        sf_put_bit(sf_left.item[0] & sf_right.item[0] & 1);
    }
}

// n zeros (the placeholder and = on the pointer kernel).
void sf_all_zero_items(int64_t n) {
    for (int64_t i = 0; i < n; i++) sf_put_bit(0);
}

// n ones (≠ on the pointer kernel).
void sf_all_one_items(int64_t n) {
    for (int64_t i = 0; i < n; i++) sf_put_bit(1);
}

// ---- Boolean results of the pre-checks ----

// Rslt := all ones or all zeros of the result shape.
int sf_fill_bool_result(int fill) {
    if (sf_result.rank == 0) {
        Rslt() = ws_word(acc_bool_scalar(fill != 0));
        return SF_HANDLED;
    }
    sf_result.elem_type = sf_result.target_type = ET_BOOL;
    uint8_t *d = acc_new_result(&sf_result, &Rslt());
    int64_t n = sf_result.count;
    memset(d, fill ? 0xFF : 0, (size_t)(n / 8 + (n % 8 != 0)));
    return SF_HANDLED;
}

int sf_fill_ones() { return sf_fill_bool_result(0xFF); }
int sf_fill_zeros() { return sf_fill_bool_result(0); }

// ---- The vector fast path ----

// A table kernel over pool parts: the kernel, which side is a singleton (its one item stays
// where it is while the parts step the other side), and whether any part overflowed.
struct ArithPoolJob {
    ArithKernelFn kernel;
    int shape;
    const void *single;
    std::atomic<int> bad;
};

static void arith_pool_part(ParJob *job) {
    ArithPoolJob *a = static_cast<ArithPoolJob *>(job->param);
    const void *l = a->shape == ARITH_SV ? a->single : job->left_ptr;
    const void *r = a->shape == ARITH_VS ? a->single : job->right_ptr;
    if (a->kernel(job->count, l, r, job->result_ptr)) a->bad.store(1, std::memory_order_relaxed);
}

// The kernel on n items, split over the pool from par_min_parallel items; 0 when every item
// fitted.
static int arith_run(const ArithKernelEntry &e, int shape, int lt, int rt, int64_t n, const void *l,
                     const void *r, void *z) {
    if ((uint64_t)n < par_min_parallel || par_max_threads <= 1) return e.kernel(n, l, r, z);
    static const int64_t BITS[] = {8, 16, 32, 64};  // int8, int16, int32, double
    ArithPoolJob a{e.kernel, shape, shape == ARITH_SV ? l : r, {0}};
    ParJob job{};
    job.body = arith_pool_part;
    job.param = &a;
    job.left_ptr = const_cast<void *>(l);
    job.right_ptr = const_cast<void *>(r);
    job.result_ptr = z;
    job.result_bits = BITS[e.result_type - ET_INT8];
    // A singleton side is not stepped: its width only must not narrow the split.
    job.left_bits = shape == ARITH_SV ? job.result_bits : BITS[lt - ET_INT8];
    job.right_bits = shape == ARITH_VS ? job.result_bits : BITS[rt - ET_INT8];
    job.count = n;
    par_run(&job);
    return a.bad.load(std::memory_order_relaxed);
}

// ArithKernelTable on the arguments' own data: 1 done, 0 declined.
int sf_arith_vector(int op) {
    int fr = quad_fr();
    int lt = sf_left.elem_type, rt = sf_right.elem_type;
    if (lt < ET_INT8 || lt > ET_DOUBLE || rt < ET_INT8 || rt > ET_DOUBLE) return 0;
    int64_t lc = sf_left.count, rc = sf_right.count;
    int shape;
    const Accessor *like;
    if (lc == 1 && rc != 1) {
        shape = ARITH_SV;
        like = &sf_right;
    } else if (lc != 1 && rc == 1) {
        shape = ARITH_VS;
        like = &sf_left;
    } else {
        shape = ARITH_VV;
        like = sf_right.rank > sf_left.rank ? &sf_right : &sf_left;
    }
    for (int w = 0; w < 2; w++) {
        const ArithKernelEntry &e = ArithKernelTable[op - TK_PLUS][shape + w][lt - 2][rt - 2];
        if (e.result_type == ET_DOUBLE && fr == 1287) {
            sf_reg_drop(REG_RSLT);
            return 0;
        }
        if (!e.kernel) continue;
        int rank = like->rank;
        int64_t n = like->count;
        Word *p = ws_alloc_array(e.result_type, rank, n);
        for (int i = 0; i < rank; i++) p[3 + i] = like->shape[i];
        if (rank == 0) p[3] = 0;  // the allocator leaves the count in a scalar's data word
        Rslt() = ws_word(p);
        // The arguments' data is read after the allocation, which may have moved them.
        if (arith_run(e, shape, lt, rt, n, sf_left.data, sf_right.data, ws_array_data(p)) == 0)
            return SF_HANDLED;
        sf_reg_drop(REG_RSLT);
    }
    err_raise(EN_DOMAIN, 0, 0, "arith_su", 399);
}

// ---- Pre-checks ----

int sf_pre_times(int code) { return sf_arith_vector(code); }

// Adds d to every item of a simple integer array in place; on the first item that wraps, takes
// d off again from every item changed and answers false.
template <class T> static bool step_in_place(T *v, int64_t n, int d) {
    typedef std::make_unsigned_t<T> U;  // wrapping arithmetic: the wrap is the signal
    const T wrap = d > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    for (int64_t i = 0; i < n; i++) {
        v[i] = (T)(U)((U)v[i] + (U)d);
        if (v[i] == wrap) {
            for (int64_t k = 0; k <= i; k++) v[k] = (T)(U)((U)v[k] - (U)d);
            return false;
        }
    }
    return true;
}

// R+1 or L−1 computed in place on a private copy of the left argument (or on the argument
// itself in i←i+1, which stores it back); false when the type or a wrap-around sends the
// application on to the kernels, the argument unchanged.
static bool step_left(int code) {
    if (!pi_step_stores_back(code)) ws_unshare(&Larg());
    reg_ctx.regs[REG_LARG].acc = nullptr;  // the accessor is reopened if it is needed again
    Word *p = ws_ptr(Larg());
    int d = code == TK_PLUS ? 1 : -1;
    int64_t n = ws_array_count(p);
    void *data = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_INT8: return step_in_place(static_cast<int8_t *>(data), n, d);
    case ET_INT16: return step_in_place(static_cast<int16_t *>(data), n, d);
    case ET_INT32: return step_in_place(static_cast<int32_t *>(data), n, d);
    case ET_DOUBLE: {
        if (quad_fr() == 1287) return false;
        double *x = static_cast<double *>(data);
        for (int64_t i = 0; i < n; i++) x[i] += d;
        return true;
    }
    default: return false;
    }
}

// step_left, its result moved to Rslt.
static bool step_left_to_result(int code) {
    if (!step_left(code)) return false;
    Rslt() = Larg();
    Larg() = 0;
    reg_ctx.regs[REG_LARG].pos = 0;
    ws_ptr(Rslt())[2] &= ~TF_SQUEEZED;
    return true;
}

bool sf_step_by_shared_one(int code) {
    Word one = reg_ctx.shared_scalars[1];
    if ((uint64_t)one < SMALL_CODE_LIMIT) return false;
    if (code == TK_PLUS && Larg() == one) std::swap(Larg(), Rarg());
    return Rarg() == one && step_left_to_result(code);
}

// The pre-check of + and −: in-place ±1, x−x, then the vector fast path.
int sf_pre_add_sub(int code) {
    Word one = reg_ctx.shared_scalars[1];
    bool is_one_block = (uint64_t)one >= SMALL_CODE_LIMIT;
    bool reopen = false;
    if (code == TK_PLUS && is_one_block && Larg() == one) {  // 1+R is computed as R+1
        std::swap(Larg(), Rarg());
        reopen = true;
    }
    if (is_one_block && Rarg() == one) {
        if (step_left_to_result(code)) return SF_HANDLED;
        reopen = true;
    } else if (code == TK_MINUS && Larg() == Rarg() &&
               !(ElementTypeInfoTable[sf_left.elem_type].flags & ETF_CHAR)) {
        return sf_fill_zeros();
    }
    if (reopen) {
        acc_open(&sf_left, &Larg(), 0);
        acc_open(&sf_right, &Rarg(), 0);
    }
    return sf_arith_vector(code);
}
