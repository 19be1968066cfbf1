// Kernels of dyadic ÷ and monadic ÷ (reciprocal).
//
// Plan:
//  - ÷ is a chain the engine walks by retry: exact int32 (an inexact quotient or ¯2147483648÷¯1
//    retries), then the plain floating or decimal quotient with no test (any exception flag or
//    status bit retries), then the same with the zero rules; complex numbers go straight to
//    Smith's method (z_div_or_zero, residue.cpp) with the zero rules. The common case costs no
//    per-item test.
//  - The zero rules, one for every path and type: a quotient that is not finite is a DOMAIN
//    ERROR when the divisor's magnitude exceeds 1E¯14 (detail 0, an overflow); otherwise the
//    divisor counts as zero and the result is 0 under ⎕DIV 1, 1 when the dividend's magnitude
//    is at most 1E¯14, else DOMAIN ERROR with detail 1 ("Divide by zero"). Exact int32 and
//    complex zero divisors follow the same rule with exact zeros.
//  - ⎕DIV is read once per application on the interpreter thread; pool parts find it in
//    ParJob.extra. Direct loops run upwards in the three shapes; floating, decimal and complex
//    runs with both sides stepping over at least par_min_parallel items use the pool.
//  - Reciprocal is 1÷R under the same zero rules (exact 1 as the dividend).
//
// Dyadic ÷: exact int32, plain, the zero rules of ⎕DIV, complex, with pool chunk bodies.
// Reciprocal: sf_mon_recip_….
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "convert_template.h"
#include "decimal/decimal.h"
#include "err.h"
#include "kernels/fpx.h"
#include "memory/util.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"

namespace {

const double NEAR_ZERO = 1e-14;

constexpr decQuad DEC_NEAR_ZERO = decq_make(false, -14, 1);

// Whether |x| ≤ 1E¯14 (a NaN is not).
bool dec_small(const decQuad &x) {
    decQuad a, c;
    decQuadAbs(&a, &x, dec_context());
    decQuadCompare(&c, &a, &DEC_NEAR_ZERO, dec_context());
    return !decQuadIsNaN(&c) && (decQuadIsZero(&c) || decQuadIsSigned(&c));
}

// Which routine raises: error lines name the path.
enum { PATH_ITEMS, PATH_DIRECT, PATH_RECIP };

// The kinds of element division.
enum { DIV_I32, DIV_F64, DIV_F64_ZERO, DIV_DEC, DIV_DEC_ZERO, DIV_CPX };

// The message rows of a failed division: "Divide by zero" and "Value out of range".
const int32_t ROW_DIVIDE_BY_ZERO = 1, ROW_OUT_OF_RANGE = 94;

// The divide-by-zero rule for a dividend whose magnitude is (or is not) small. A divisor that
// is only near zero (a denormal) overflows the quotient: that is a result out of range.
[[noreturn]] void div_by_zero(const char *source, int line, bool exact_zero = true) {
    err_raise(EN_DOMAIN, exact_zero ? ROW_DIVIDE_BY_ZERO : ROW_OUT_OF_RANGE, 0, source, line);
}

// l ÷ r of the kind; div is ⎕DIV.
template <int KIND, int PATH, class T>
inline T div_elem(const T &l, const T &r, int div) {
    if constexpr (KIND == DIV_I32) {
        if (r == 0) {
            if (div) return 0;
            if (l == 0) return 1;
            div_by_zero("arith_su", PATH == PATH_ITEMS ? 652 : 2153);
        }
        if (r == -1 && l == std::numeric_limits<int32_t>::min()) sf_overflow_retry();
        if (l % r) sf_overflow_retry();
        return l / r;
    } else if constexpr (KIND == DIV_F64) {
        return l / r;
    } else if constexpr (KIND == DIV_F64_ZERO) {
        double q = l / r;
        if (std::isfinite(q)) return q;
        if (std::fabs(r) > NEAR_ZERO)
            err_raise(EN_DOMAIN, 0, 0, "arith_su", PATH == PATH_DIRECT ? 2361 : 3576);
        fp_clear_exceptions();
        if (div) return 0;
        if (std::fabs(l) <= NEAR_ZERO) return 1;
        div_by_zero("arith_su", PATH == PATH_DIRECT ? 2362 : 3584, r == 0);
    } else if constexpr (KIND == DIV_DEC || KIND == DIV_DEC_ZERO) {
        decQuad q;
        decQuadDivide(&q, &l, &r, dec_context());
        if (KIND == DIV_DEC || decQuadIsFinite(&q)) return q;
        if (!dec_small(r)) err_raise(EN_DOMAIN, 0, 0, "arith_su", PATH == PATH_RECIP ? 3593 : 2500);
        if (!div && !dec_small(l))
            div_by_zero("arith_su", PATH == PATH_RECIP ? 3604 : 2502, decQuadIsZero(&r));
        decQuadFromInt32(&q, div ? 0 : 1);
        return q;
    } else {
        // Smith's method; the reciprocal of 0 names its own line.
        if (PATH == PATH_RECIP && r.re == 0 && r.im == 0 && !div) div_by_zero("z", 85);
        double z[2];
        z_div_or_zero(l.re, l.im, r.re, r.im, div, z);
        return Cpx{z[0], z[1]};
    }
}

// n items through the accessors.
template <int KIND, class T>
void div_items(int64_t n) {
    int div = quad_div();
    sf_pair_items<T, T>(
        n, [div](const T &l, const T &r) { return div_elem<KIND, PATH_ITEMS>(l, r, div); });
}

// A pool part: both sides step; ⎕DIV in extra.
template <int KIND, class T>
void div_chunk(ParJob *job) {
    int div = (int)job->extra;
    sf_pair_run<T, T, 1, 1>(
        static_cast<const T *>(job->left_ptr), static_cast<const T *>(job->right_ptr),
        static_cast<T *>(job->result_ptr), job->count,
        [div](const T &l, const T &r) { return div_elem<KIND, PATH_DIRECT>(l, r, div); });
}

// The run SfLoopState describes; pool is the chunk body, or null.
template <int KIND, class T>
void div_direct(ParBody pool) {
    const SfLoopState &s = sf_loop;
    int div = quad_div();
    if (pool && s.left.steps && s.right.steps && (uint64_t)s.count >= par_min_parallel) {
        ParJob job{};
        job.body = pool;
        job.left_ptr = static_cast<T *>(s.left.data) + s.left_start;
        job.right_ptr = s.right.data;
        job.result_ptr = reinterpret_cast<T *>(sf_result.data) + s.result_start;
        job.left_bits = job.right_bits = job.result_bits = sizeof(T) * 8;
        job.count = s.count;
        job.extra = (uint32_t)div;
        par_run(&job);
        return;
    }
    sf_pair_direct<T, T>(
        [div](const T &l, const T &r) { return div_elem<KIND, PATH_DIRECT>(l, r, div); });
}

// Reciprocal of n items: 1÷R under the zero rules.
template <int KIND, class T>
void recip_items(int64_t n) {
    int div = quad_div();
    T one;
    if constexpr (std::is_same_v<T, decQuad>)
        decQuadFromInt32(&one, 1);
    else if constexpr (std::is_same_v<T, Cpx>)
        one = Cpx{1, 0};
    else
        one = 1;
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_right);
        sf_put(div_elem<KIND, PATH_RECIP>(one, sf_load<T>(sf_right.item), div));
    }
}

}  // namespace

void sf_div_i32_items(int64_t n) { div_items<DIV_I32, int32_t>(n); }
void sf_div_i32_direct() { div_direct<DIV_I32, int32_t>(nullptr); }

#define SF_DIV_ROUTINES(name, KIND, T)                                   \
    void sf_div_##name##_items(int64_t n) { div_items<KIND, T>(n); }     \
    void sf_div_##name##_chunk(ParJob *job) { div_chunk<KIND, T>(job); } \
    void sf_div_##name##_direct() { div_direct<KIND, T>(sf_div_##name##_chunk); }
SF_DIV_ROUTINES(f64, DIV_F64, double)
SF_DIV_ROUTINES(f64_zero, DIV_F64_ZERO, double)
SF_DIV_ROUTINES(dec, DIV_DEC, decQuad)
SF_DIV_ROUTINES(dec_zero, DIV_DEC_ZERO, decQuad)
SF_DIV_ROUTINES(cpx, DIV_CPX, Cpx)
#undef SF_DIV_ROUTINES

void sf_mon_recip_f64(int64_t n) { recip_items<DIV_F64_ZERO, double>(n); }
void sf_mon_recip_dec(int64_t n) { recip_items<DIV_DEC_ZERO, decQuad>(n); }
void sf_mon_recip_cpx(int64_t n) { recip_items<DIV_CPX, Cpx>(n); }
