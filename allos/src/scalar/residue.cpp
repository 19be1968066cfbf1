// Kernels of dyadic | (residue, L|R with L the modulus) and the residue routines the fast
// paths and encode share.
//
// Plan:
//  - Booleans take the Boolean less-than of compare.cpp (0|R is R, 1|R is 0); nothing here.
//  - Integers: a floored remainder that never divides by ¯1 (so the most negative item cannot
//    trap). A direct loop with a single modulus c picks its shape once: a copy (c 0), zeros
//    (c ±1), the low bits packed into a Boolean result (c 2 when the engine chose the Boolean
//    type, which it does at every length: the item loop then writes bits too), a mask (c a positive power of two), else the remainder per item. No overflow, no
//    post-check.
//  - Doubles, decimals and complex numbers are tolerant: a quotient within the comparison
//    tolerance of an integer gives exactly 0; a quotient too large to be finite gives 0 with
//    the flags cleared; a residue that is not finite is a DOMAIN ERROR. Their direct loops run
//    the three shapes upwards and hand runs where both sides step over at least
//    par_min_parallel items to the pool; workers read the tolerances from sf_loop only.
//  - Smith's division (z_div, z_div_or_zero) lives here and serves every complex quotient.
//
// Routines: sf_res_… (integer shapes of a single modulus, tolerant double, decimal and complex with
// pool chunk bodies), dbl_residue, dec_residue, z_residue, Smith division z_div, z_div_or_zero.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "decimal/decimal.h"
#include "err.h"
#include "kernels/fpround.h"
#include "kernels/fpx.h"
#include "memory/convert.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"
#include "scalar/sfpool.h"

// (a+bi) ÷ (c+di) by Smith's method into z; a zero divisor gives 0 when zero_ok is set, 1 for
// a zero dividend, else DOMAIN ERROR "Divide by zero".
void z_div_or_zero(double a, double b, double c, double d, int zero_ok, double z[2]) {
    if (std::fabs(d) > std::fabs(c)) {
        double t = c / d, g = c * t + d;
        z[0] = (a * t + b) / g;
        z[1] = (b * t - a) / g;
    } else if (c != 0) {
        double t = d / c, g = d * t + c;
        z[0] = (b * t + a) / g;
        z[1] = (b - a * t) / g;
    } else if (zero_ok || (a == 0 && b == 0)) {
        z[0] = zero_ok ? 0 : 1;
        z[1] = 0;
    } else {
        err_raise(EN_DOMAIN, 1, 0, "z", 162);
    }
}

// (a+bi) ÷ (c+di) by Smith's method into z; 0÷0 is 1.
void z_div(double a, double b, double c, double d, double z[2]) { z_div_or_zero(a, b, c, d, 0, z); }

// l | r for doubles under tolerance t.
double dbl_residue(double l, double r, double t) {
    if (l == 0) return r;
    if (r == 0) return 0;
    double q = r / l;
    if (!std::isfinite(q)) {
        fp_clear_exceptions();  // |r| is huge against |l|: tolerantly a multiple
        return 0;
    }
    // An underflowed quotient: 0 against a modulus of the other sign, else r stands in.
    if (q == 0) q = (l < 0) != (r < 0) ? 0 : r;
    if (dbl_tolerant_eq(q, fp_round(q), t)) return 0;
    double x = r - fp_floor(q) * l;
    if (!std::isfinite(x)) err_raise(EN_DOMAIN, 0, 0, "arith_su", 1247);
    // A right item tiny against the modulus and of the other sign rounds to the modulus
    // itself (2|¯1E¯16): the residue stays below the modulus, and that item is 0 to it.
    return x == l ? 0 : x;
}

// l | r for decimals under tolerance t, written at result; answers result.
decQuad *dec_residue(decQuad *result, const decQuad *l, const decQuad *r, const decQuad *t) {
    decContext *ctx = dec_context();
    if (decQuadIsZero(l)) {
        *result = *r;
        return result;
    }
    if (decQuadIsZero(r)) return decQuadZero(result);
    decQuad q, n, x;
    decQuadDivide(&q, r, l, ctx);
    if (decQuadIsZero(&q)) {  // the quotient underflowed
        if (decQuadIsSigned(r) == decQuadIsSigned(l))
            *result = *r;
        else
            decQuadZero(result);
        return result;
    }
    if (!decQuadIsFinite(&q)) {
        dec_take_status();
        return decQuadZero(result);
    }
    decQuadToIntegralExact(&n, &q, ctx);
    if (dec_near(&q, &n, t)) return decQuadZero(result);
    decQuadToIntegralValue(&n, &q, ctx, DEC_ROUND_FLOOR);
    decQuadMultiply(&x, l, &n, ctx);
    decQuadSubtract(&x, r, &x, ctx);
    if (!decQuadIsFinite(&x)) err_raise(EN_DOMAIN, 0, 0, "arith_su", 1312);
    *result = x;
    return result;
}

// d | n for complex numbers (d the modulus) under tolerance t into z.
void z_residue(const double d[2], const double n[2], double t, double z[2]) {
    if (d[0] == 0 && d[1] == 0) {
        z[0] = n[0];
        z[1] = n[1];
        return;
    }
    double q[2], f[2];
    z_div(n[0], n[1], d[0], d[1], q);
    z_floor(q[0], q[1], t, f);
    z[0] = n[0] - (f[0] * d[0] - f[1] * d[1]);
    z[1] = n[1] - (f[1] * d[0] + f[0] * d[1]);
}

namespace {

// The floored integer residue of r by l.
template <class T>
inline T int_residue(T l, T r) {
    if (l == 0) return r;
    if (l == 1 || l == -1) return 0;
    T m = (T)(r % l);
    return m != 0 && (l < 0) != (r < 0) ? (T)(m + l) : m;
}

// The residue of one item pair of type T under the loop's tolerances.
template <class T>
inline T residue(const T &l, const T &r) {
    if constexpr (std::is_same_v<T, double>) {
        return dbl_residue(l, r, sf_loop.ct);
    } else if constexpr (std::is_same_v<T, decQuad>) {
        decQuad z;
        return *dec_residue(&z, &l, &r, &sf_loop.dct);
    } else if constexpr (std::is_same_v<T, CpxItem>) {
        CpxItem z;
        z_residue(l.d, r.d, sf_loop.ct, z.d);
        return z;
    } else {
        return int_residue<T>(l, r);
    }
}

// n items through the accessors; the parity of integers as bits through the result's writer.
template <class T>
void res_items(int64_t n) {
    if constexpr (std::is_integral_v<T>) {
        if (sf_result.elem_type == ET_BOOL) {
            for (int64_t i = 0; i < n; i++) {
                acc_next(&sf_left);
                acc_next(&sf_right);
                sf_result.item[0] = (uint8_t)int_residue<T>(sf_load<T>(sf_left.item),
                                                            sf_load<T>(sf_right.item));
                acc_next(&sf_result);
            }
            return;
        }
    }
    sf_pair_items<T, T>(n, [](const T &l, const T &r) { return residue<T>(l, r); });
}

// A pool part.
template <class T>
void res_chunk(ParJob *job) {
    sf_pool_chunk<T, T>(job, [](const T &l, const T &r) { return residue<T>(l, r); });
}

// The run SfLoopState describes for the tolerant types; long runs through the pool.
template <class T>
void res_direct(ParBody pool) {
    sf_pool_direct<T, T>(pool, [](const T &l, const T &r) { return residue<T>(l, r); });
}

// The low bits of the right items into the Boolean result, from bit result_start on.
template <class T>
void parity_bits(const T *r, int64_t rs, int64_t n) {
    int64_t b = sf_loop.result_start;
    uint8_t *out = sf_result.data;
    int64_t i = 0;
    for (; i < n && (b + i) % 8 != 0; i++) {  // the partial first byte, bit by bit
        int64_t k = b + i;
        uint8_t m = (uint8_t)(0x80 >> (k & 7));
        out[k >> 3] = (uint8_t)((r[i * rs] & 1) ? out[k >> 3] | m : out[k >> 3] & ~m);
    }
    for (; i + 8 <= n; i += 8) {  // whole bytes, the first item in the top bit
        uint8_t v = 0;
        for (int j = 0; j < 8; j++) v = (uint8_t)(v << 1 | (r[(i + j) * rs] & 1));
        out[(b + i) >> 3] = v;
    }
    if (i < n) {  // the last partial byte: cleared, then filled bit by bit
        uint8_t *p = out + ((b + i) >> 3);
        *p = 0;
        for (int j = 0; i < n; i++, j++)
            if (r[i * rs] & 1) *p |= (uint8_t)(0x80 >> j);
    }
}

// The integer direct loop: a single modulus by its shape, else the item rule.
template <class T>
void res_int_direct() {
    const SfLoopState &s = sf_loop;
    if (s.left.steps) {
        sf_pair_direct<T, T>([](T l, T r) { return int_residue<T>(l, r); });
        return;
    }
    T c = static_cast<const T *>(s.left.data)[s.left_start];
    const T *r = static_cast<const T *>(s.right.data);
    int64_t n = s.count;
    if (c == 2 && sf_result.elem_type == ET_BOOL) {
        parity_bits<T>(r, s.right.steps, n);
        return;
    }
    T *z = reinterpret_cast<T *>(sf_result.data) + s.result_start;
    int64_t rs = s.right.steps;
    if (c == 0) {
        if (rs && z == r) return;  // the result occupies the argument's storage
        for (int64_t i = 0; i < n; i++) z[i] = r[i * rs];
    } else if (c == 1 || c == -1) {
        memset(z, 0, (size_t)n * sizeof(T));
    } else if (c > 0 && (c & (c - 1)) == 0) {
        T mask = (T)(c - 1);
        for (int64_t i = 0; i < n; i++) z[i] = (T)(r[i * rs] & mask);
    } else {
        for (int64_t i = 0; i < n; i++) z[i] = int_residue<T>(c, r[i * rs]);
    }
}

}  // namespace

#define SF_RES_INT(name, T)                                           \
    void sf_res_##name##_items(int64_t n) { res_items<T>(n); }       \
    void sf_res_##name##_direct() { res_int_direct<T>(); }
SF_RES_INT(i8, int8_t)
SF_RES_INT(i16, int16_t)
SF_RES_INT(i32, int32_t)
#undef SF_RES_INT

#define SF_RES_TOL(name, T)                                           \
    void sf_res_##name##_items(int64_t n) { res_items<T>(n); }       \
    void sf_res_##name##_chunk(ParJob *job) { res_chunk<T>(job); }   \
    void sf_res_##name##_direct() { res_direct<T>(sf_res_##name##_chunk); }
SF_RES_TOL(f64, double)
SF_RES_TOL(dec, decQuad)
SF_RES_TOL(cpx, CpxItem)
#undef SF_RES_TOL
