// Single-result reductions: the rows' single_reduce routines, which the reduction driver calls
// when only one position lies beside the reduced axis (a vector, or an array whose other axes
// all have length 1). One pass over the data gives the one item.
//
// Plan:
//  - Each routine reads Rarg and the result rank from sf_result, leaves a new result of that
//    rank with every length 1 in Rslt and answers 1, or answers 0 (nothing touched) for a type
//    it does not take, and the kernel loop runs instead.
//  - Sum: util_sum_vector, which also picks the type (int32 when the total fits, else double
//    or decimal128 by ⎕FR; complex as complex). int64 and rational arrays decline.
//  - Minimum and maximum: Booleans by the ∧ and ∨ bit kernels of bool_reduce.cpp; int8, int16
//    and int32 by the vector minimum and maximum routines (search/minmax.h); double by a plain
//    loop the compiler vectorises; decimals by the decimal compare,
//    never replacing the value by a NaN; complex, int64 and rational decline.
//  - Product: Booleans by ∧; the double set multiplies int8 … double items as doubles in item
//    order, the decimal set every numeric item but complex as decimal128.
//
// Routines: sf_reduce1_sum, sf_reduce1_min, sf_reduce1_max, sf_reduce1_times, sf_reduce1_times_dec.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "decimal/decimal.h"
#include "err.h"
#include "memory/pockutil.h"
#include "operators/kernels/sumvec.h"
#include "scalar/sf.h"
#include "search/minmax.h"

namespace {

// Source lines of the DOMAIN ERRORs raised here.
enum SingleLine {
    SU_SUM_DOUBLE = 2904, SU_SUM_COMPLEX = 2911, SU_SUM_DEC = 2916, SU_SUM_TYPE = 2920,
    SU_TIMES_DOUBLE = 4316, SU_TIMES_DEC = 4389, TEMPLATE_EXTREME = 657,
};

[[noreturn]] void reduce_single_domain(const char *source, int line) { err_raise(EN_DOMAIN, 0, 0, source, line); }

// A new result in Rslt of the type, the result rank and every length 1; answers its data.
void *single_result(int type) {
    int rank = sf_result.rank;
    Word *z = ws_alloc_array(type, rank, 1);
    for (int i = 0; i < rank; i++) z[3 + i] = 1;
    Rslt() = ws_word(z);
    return ws_array_data(z);
}

const void *arg_data() { return ws_array_data(ws_ptr(Rarg())); }
int arg_type() { return ws_elem_type(ws_ptr(Rarg())); }
int64_t arg_count() { return ws_array_count(ws_ptr(Rarg())); }

// The Boolean ∧ (all) or ∨ (any) of the argument by the bit kernels, along its one long axis.
void bool_single(bool any) {
    const Word *a = ws_ptr(Rarg());
    int rank = ws_rank(a), k = 0;
    while (k < rank - 1 && a[3 + k] == 1) k++;
    if (any) bool_reduce_or(k, a[3 + k], 1, 1);
    else bool_reduce_and(k, a[3 + k], 1, 1);
}

template <bool MAX, class T> T extreme(const T *x, int64_t n) {
    // Integers go to the vector minimum and maximum routines.
    if constexpr (std::is_same_v<T, int8_t>) return (T)(MAX ? simd_max_i8(x, n) : simd_min_i8(x, n));
    if constexpr (std::is_same_v<T, int16_t>) return (T)(MAX ? simd_max_i16(x, n) : simd_min_i16(x, n));
    if constexpr (std::is_same_v<T, int32_t>) return (T)(MAX ? simd_max_i32(x, n) : simd_min_i32(x, n));
    T acc = x[0];
    for (int64_t i = 1; i < n; i++) acc = MAX ? (x[i] > acc ? x[i] : acc) : (x[i] < acc ? x[i] : acc);
    return acc;
}

template <bool MAX> decQuad extreme_dec(const decQuad *x, int64_t n) {
    decQuad acc = x[0], c;
    for (int64_t i = 1; i < n; i++) {
        if (decQuadIsNaN(&acc) || decQuadIsNaN(&x[i])) continue;
        decQuadCompare(&c, &acc, &x[i], dec_context());
        if (MAX ? decQuadIsNegative(&c) : decQuadIsPositive(&c)) acc = x[i];
    }
    return acc;
}

// The extreme of n items of T at x into a new result of type t.
template <bool MAX, class T> int store_extreme(int t, const void *x, int64_t n) {
    T r;
    if constexpr (std::is_same_v<T, decQuad>) r = extreme_dec<MAX>(static_cast<const T *>(x), n);
    else r = extreme<MAX>(static_cast<const T *>(x), n);
    memcpy(single_result(t), &r, sizeof r);
    return 1;
}

template <bool MAX> int reduce_extreme() {
    int t = arg_type();
    int64_t n = arg_count();
    const void *x = arg_data();
    switch (t) {
    case ET_BOOL: bool_single(MAX); return 1;
    case ET_INT8: return store_extreme<MAX, int8_t>(t, x, n);
    case ET_INT16: return store_extreme<MAX, int16_t>(t, x, n);
    case ET_INT32: return store_extreme<MAX, int32_t>(t, x, n);
    case ET_DOUBLE: return store_extreme<MAX, double>(t, x, n);
    case ET_DEC128: return store_extreme<MAX, decQuad>(t, x, n);
    case ET_COMPLEX: case ET_INT64: case ET_RATIONAL: return 0;
    default: reduce_single_domain("template", TEMPLATE_EXTREME);
    }
}

// The items of an int8 … double argument as doubles, one at a time.
template <class T> double product(const T *x, int64_t n) {
    double r = 1;
    for (int64_t i = 0; i < n; i++) r *= (double)x[i];
    return r;
}

}  // namespace

int sf_reduce1_sum() {
    int t = arg_type();
    if (t == ET_INT64 || t == ET_RATIONAL) return 0;
    alignas(16) uint8_t sum[16];
    int rt = util_sum_vector(t, arg_count(), arg_data(), sum);
    if (rt == 0) reduce_single_domain("arith_su", SU_SUM_TYPE);
    if (rt == ET_DOUBLE) {
        double v;
        memcpy(&v, sum, sizeof v);
        if (!std::isfinite(v)) reduce_single_domain("arith_su", SU_SUM_DOUBLE);
    } else if (rt == ET_COMPLEX) {
        double z[2];
        memcpy(z, sum, sizeof z);
        if (!std::isfinite(z[0]) || !std::isfinite(z[1])) reduce_single_domain("arith_su", SU_SUM_COMPLEX);
    } else if (rt == ET_DEC128) {
        decQuad q;
        memcpy(&q, sum, sizeof q);
        if (!decQuadIsFinite(&q)) reduce_single_domain("arith_su", SU_SUM_DEC);
    }
    memcpy(single_result(rt), sum, ElementTypeInfoTable[rt].size);
    return 1;
}

int sf_reduce1_min() { return reduce_extreme<false>(); }
int sf_reduce1_max() { return reduce_extreme<true>(); }

int sf_reduce1_times() {
    int t = arg_type();
    int64_t n = arg_count();
    const void *x = arg_data();
    double r;
    switch (t) {
    case ET_BOOL: bool_single(false); return 1;
    case ET_INT8: r = product(static_cast<const int8_t *>(x), n); break;
    case ET_INT16: r = product(static_cast<const int16_t *>(x), n); break;
    case ET_INT32: r = product(static_cast<const int32_t *>(x), n); break;
    case ET_DOUBLE: r = product(static_cast<const double *>(x), n); break;
    default: return 0;
    }
    if (!std::isfinite(r)) reduce_single_domain("arith_su", SU_TIMES_DOUBLE);
    memcpy(single_result(ET_DOUBLE), &r, sizeof r);
    return 1;
}

int sf_reduce1_times_dec() {
    int t = arg_type();
    int64_t n = arg_count();
    const uint8_t *x = static_cast<const uint8_t *>(arg_data());
    if (t == ET_BOOL) {
        bool_single(false);
        return 1;
    }
    if (t != ET_INT8 && t != ET_INT16 && t != ET_INT32 && t != ET_DOUBLE && t != ET_DEC128) return 0;
    decQuad r, q;
    decQuadFromInt32(&r, 1);
    size_t size = ElementTypeInfoTable[t].size;
    for (int64_t i = 0; i < n; i++, x += size) {
        switch (t) {
        case ET_INT8: decQuadFromInt32(&q, *reinterpret_cast<const int8_t *>(x)); break;
        case ET_INT16: {
            int16_t v;
            memcpy(&v, x, sizeof v);
            decQuadFromInt32(&q, v);
            break;
        }
        case ET_INT32: {
            int32_t v;
            memcpy(&v, x, sizeof v);
            decQuadFromInt32(&q, v);
            break;
        }
        case ET_DOUBLE: {
            double v;
            memcpy(&v, x, sizeof v);
            dec_from_double(&q, v);
            break;
        }
        default: memcpy(&q, x, sizeof q); break;
        }
        decQuadMultiply(&r, &r, &q, dec_context());
    }
    if (!decQuadIsFinite(&r)) reduce_single_domain("arith_su", SU_TIMES_DEC);
    memcpy(single_result(ET_DEC128), &r, sizeof r);
    return 1;
}
