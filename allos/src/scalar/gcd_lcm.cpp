// Kernels of dyadic ∨ (greatest common divisor) and ∧ (least common multiple) on numbers
// other than Booleans, and the rational and Gaussian routines they share.
//
// Plan:
//  - Booleans take or and and (compare.cpp); int8 and int16 items are read as int32.
//  - int32 GCD by Stein's algorithm (no division); ¯2147483648∨¯2147483648 does not fit and
//    retries in the floating row. int32 LCM multiplies with overflow detection and retries in
//    the int32 → double row, which is kept in both sets.
//  - Doubles and decimals: each item becomes a rational by continued fractions under the
//    comparison tolerance; the GCD is the GCD of the numerators over the LCM of the
//    denominators. Complex items bring their four parts to one common denominator and take
//    the Gaussian GCD by Euclid with the complex residue.
//  - Errors: a continued fraction whose arithmetic fails is a DOMAIN ERROR; so are complex
//    numerators too far apart to be exact and a Gaussian Euclid step that does not shrink. An
//    overflowing LCM leaves a flag or status bit for the row's post-check.
//  - Direct loops run upwards; double, decimal and complex runs of two stepping arguments of
//    at least par_min_parallel items go to the pool; workers read the tolerances in sf_loop.
//
// Routines: sf_gcd_…, sf_lcm_…, dbl_rational_approx, dec_rational_approx, dbl_gcd_euclid, dbl_gcd,
// dec_gcd_int, dec_gcd, z_gcd_integral, z_gcd, z_lcm.
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "decimal/decimal.h"
#include "err.h"
#include "kernels/arith.h"
#include "kernels/fpround.h"
#include "kernels/fpx.h"
#include "memory/convert.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"
#include "scalar/sfpool.h"

// ---- Rationals ----

// x as n ÷ d by continued fractions under ct (d > 0; the sign stays with n); DOMAIN ERROR
// when the search raised a floating-point exception. Flags raised before stay as they were,
// for the post-check of the loop that calls it.
void dbl_rational_approx(double x, double ct, double *n, double *d) {
    const int FLAGS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    fexcept_t saved;
    fegetexceptflag(&saved, FLAGS);
    feclearexcept(FLAGS);
    double h1 = 1, k1 = 0, h2 = 0, k2 = 1, y = x;
    for (int term = 0; term < 53; term++) {
        double a = fp_floor(y);
        double h = a * h1 + h2, k = a * k1 + k2;
        h2 = h1, k2 = k1, h1 = h, k1 = k;
        double v = h / k;
        if (v == x || ct * std::fmax(std::fabs(x), std::fabs(v)) >= std::fabs(x - v)) break;
        if (y == a) break;  // exact: no further term
        y = 1 / (y - a);
    }
    bool bad = fetestexcept(FLAGS) != 0;
    fesetexceptflag(&saved, FLAGS);
    if (bad) err_raise(EN_DOMAIN, 0, 0, "arith_su", 952);
    *n = h1;
    *d = k1;
}

// The same for decimals under tolerance t.
void dec_rational_approx(const decQuad *x, const decQuad *t, decQuad *n, decQuad *d) {
    decContext *ctx = dec_context();
    decQuad h1, k1, h2, k2, y = *x, a, h, k, v;
    decQuadFromInt32(&h1, 1);
    decQuadZero(&k1);
    decQuadZero(&h2);
    decQuadFromInt32(&k2, 1);
    for (int term = 0; term < 106; term++) {
        decQuadToIntegralValue(&a, &y, ctx, DEC_ROUND_FLOOR);
        decQuadMultiply(&h, &a, &h1, ctx);
        decQuadAdd(&h, &h, &h2, ctx);
        decQuadMultiply(&k, &a, &k1, ctx);
        decQuadAdd(&k, &k, &k2, ctx);
        h2 = h1, k2 = k1, h1 = h, k1 = k;
        decQuadDivide(&v, &h, &k, ctx);
        if (dec_tolerant_eq(x, &v, t)) break;
        decQuadSubtract(&v, &y, &a, ctx);
        if (decQuadIsZero(&v)) break;  // exact: no further term
        decQuad one;
        decQuadDivide(&y, decQuadFromInt32(&one, 1), &v, ctx);
    }
    if (!decQuadIsFinite(&h1) || !decQuadIsFinite(&k1)) err_raise(EN_DOMAIN, 0, 0, "arith_su", 990);
    *n = h1;
    *d = k1;
}

// Euclid with the floating remainder; never negative.
double dbl_gcd_euclid(double a, double b) {
    a = std::fabs(a), b = std::fabs(b);
    while (b != 0) {
        double t = std::fmod(a, b);
        a = b, b = t;
    }
    return a;
}

// The GCD of two doubles through their rationals under ct; never negative.
double dbl_gcd(double l, double r, double ct) {
    double h1, k1, h2, k2;
    dbl_rational_approx(l, ct, &h1, &k1);
    dbl_rational_approx(r, ct, &h2, &k2);
    double n = dbl_gcd_euclid(h1, h2), d = dbl_gcd_euclid(k1, k2);
    return std::fabs(n) / (k1 * k2 / d);
}

// Euclid on decimal integers with the truncating remainder; never negative.
decQuad dec_gcd_int(decQuad a, decQuad b) {
    decContext *ctx = dec_context();
    while (!decQuadIsZero(&b)) {
        decQuad t;
        decQuadRemainder(&t, &a, &b, ctx);
        if (!decQuadIsFinite(&t)) {
            dec_take_status();
            return *decQuadFromInt32(&t, 1);
        }
        a = b, b = t;
    }
    decQuadAbs(&a, &a, ctx);
    return a;
}

// The GCD of two decimals through their rationals under t.
decQuad dec_gcd(const decQuad &l, const decQuad &r, const decQuad &t) {
    decContext *ctx = dec_context();
    decQuad h1, k1, h2, k2, n, d, z;
    dec_rational_approx(&l, &t, &h1, &k1);
    dec_rational_approx(&r, &t, &h2, &k2);
    n = dec_gcd_int(h1, h2);
    d = dec_gcd_int(k1, k2);
    decQuadMultiply(&z, &k1, &k2, ctx);
    decQuadDivide(&z, &z, &d, ctx);
    decQuadDivide(&z, &n, &z, ctx);
    return z;
}

// ---- Gaussian integers ----

// The associate of a with real part > 0 and imaginary part ≥ 0 (or 0).
static void z_normalise(double a[2]) {
    while (a[0] < 0 || a[1] < 0) {
        double re = -a[1];
        a[1] = a[0];
        a[0] = re;
    }
    if (a[0] == 0) {
        a[0] = a[1];
        a[1] = 0;
    }
}

// The GCD of two Gaussian integers into z, normalised; ct is the residue's tolerance.
void z_gcd_integral(const double a0[2], const double b0[2], double ct, double z[2]) {
    double a[2] = {a0[0], a0[1]}, b[2] = {b0[0], b0[1]};
    z_normalise(a);
    z_normalise(b);
    if (b[0] * b[0] + b[1] * b[1] > a[0] * a[0] + a[1] * a[1]) std::swap(a, b);
    double g = b[0] * b[0] + b[1] * b[1];
    while (g != 0) {
        double r[2];
        z_residue(b, a, ct, r);
        double m = r[0] * r[0] + r[1] * r[1];
        if (!(m / g < 0.9)) err_raise(EN_DOMAIN, 0, 0, "z", 320);
        a[0] = b[0], a[1] = b[1], b[0] = r[0], b[1] = r[1];
        g = m;
    }
    z_normalise(a);
    z[0] = a[0];
    z[1] = a[1];
}

// The GCD of two complex numbers whose parts may be fractions, under ct, into z.
void z_gcd(const double a[2], const double b[2], double ct, double z[2]) {
    const double part[4] = {a[0], a[1], b[0], b[1]};
    double n[4], d[4], s[4];
    for (int i = 0; i < 4; i++) dbl_rational_approx(part[i], ct, &n[i], &d[i]);
    double L = d[1] / dbl_gcd_euclid(d[0], d[1]) * d[0];
    L *= d[2] / dbl_gcd_euclid(L, d[2]);
    L *= d[3] / dbl_gcd_euclid(L, d[3]);
    double big = 0, small = 1e300;
    for (int i = 0; i < 4; i++) {
        s[i] = fp_round(L / d[i] * n[i]);
        big = std::fmax(big, std::fabs(s[i]));
        if (s[i] != 0) small = std::fmin(small, std::fabs(s[i]));
    }
    if (big == 0) {
        z[0] = z[1] = 0;
        return;
    }
    if (small > 1.99584e292 || big > small * 9.0072e15) err_raise(EN_DOMAIN, 0, 0, "z", 350);
    double g[2];
    z_gcd_integral(s, s + 2, ct, g);
    z[0] = g[0] / L;
    z[1] = g[1] / L;
}

// The LCM of two complex numbers under ct into z: a × (b ÷ gcd), its sign from the arguments.
void z_lcm(const double a[2], const double b[2], double ct, double z[2]) {
    double g[2], q[2] = {0, 0};
    z_gcd(a, b, ct, g);
    if (g[0] != 0 || g[1] != 0) z_div(b[0], b[1], g[0], g[1], q);
    z[0] = a[0] * q[0] - a[1] * q[1];
    z[1] = a[0] * q[1] + a[1] * q[0];
}

// ---- Kernels ----

namespace {

// Stein's GCD of two int32 items as a magnitude; both items ¯2147483648 retries (a GCD of
// 2147483648 against 0 is answered here; the caller retries it).
inline uint32_t gcd_u32(int32_t l, int32_t r) {
    uint32_t a = l < 0 ? 0u - (uint32_t)l : (uint32_t)l, b = r < 0 ? 0u - (uint32_t)r : (uint32_t)r;
    if (a == 0) return b;
    if (b == 0) return a;
    if (a & b & 0x80000000u) sf_overflow_retry();
    int s = std::countr_zero(a | b);
    a >>= s, b >>= s;
    a >>= std::countr_zero(a);
    for (;;) {
        b >>= std::countr_zero(b);
        if (a > b) std::swap(a, b);
        b -= a;
        if (b == 0) break;
    }
    return a << s;
}

enum { GCD, LCM, LCM_F64 };

// One item pair of the function on type T under the loop's tolerances.
template <int FN, class T, class R>
inline R gcd_lcm(const T &l, const T &r) {
    if constexpr (std::is_same_v<T, int32_t>) {
        uint32_t g = gcd_u32(l, r);
        if constexpr (FN == GCD) {
            if (g > (uint32_t)INT32_MAX) sf_overflow_retry();  // |¯2147483648| against 0
            return (int32_t)g;
        }
        if (g == 0) return 0;
        if constexpr (FN == LCM) return i32_mul_ovf(l, r / (int32_t)g);
        else return (double)(r / (int64_t)g) * l;
    } else if constexpr (std::is_same_v<T, double>) {
        double g = dbl_gcd(l, r, sf_loop.ct);
        if constexpr (FN == GCD) return g;
        return g == 0 ? 0 : r / g * l;
    } else if constexpr (std::is_same_v<T, decQuad>) {
        if constexpr (FN == LCM) {
            decQuad z;
            if (decQuadIsZero(&l)) return *decQuadZero(&z);
            decQuad g = dec_gcd(l, r, sf_loop.dct);
            decQuadDivide(&z, &r, &g, dec_context());
            decQuadMultiply(&z, &l, &z, dec_context());
            return z;
        }
        return dec_gcd(l, r, sf_loop.dct);
    } else {
        CpxItem z;
        if constexpr (FN == GCD)
            z_gcd(l.d, r.d, sf_loop.ct, z.d);
        else
            z_lcm(l.d, r.d, sf_loop.ct, z.d);
        return z;
    }
}

template <int FN, class T, class R>
void gl_items(int64_t n) {
    sf_pair_items<T, R>(n, [](const T &l, const T &r) { return gcd_lcm<FN, T, R>(l, r); });
}

template <int FN, class T, class R>
void gl_direct() {
    sf_pair_direct<T, R>([](const T &l, const T &r) { return gcd_lcm<FN, T, R>(l, r); });
}

template <int FN, class T>
void gl_chunk(ParJob *job) {
    sf_pool_chunk<T, T>(job, [](const T &l, const T &r) { return gcd_lcm<FN, T, T>(l, r); });
}

template <int FN, class T>
void gl_pool_direct(ParBody pool) {
    sf_pool_direct<T, T>(pool, [](const T &l, const T &r) { return gcd_lcm<FN, T, T>(l, r); });
}

}  // namespace

void sf_gcd_i32_items(int64_t n) { gl_items<GCD, int32_t, int32_t>(n); }
void sf_gcd_i32_direct() { gl_direct<GCD, int32_t, int32_t>(); }
void sf_lcm_i32_items(int64_t n) { gl_items<LCM, int32_t, int32_t>(n); }
void sf_lcm_i32_direct() { gl_direct<LCM, int32_t, int32_t>(); }
void sf_lcm_i32_f64_items(int64_t n) { gl_items<LCM_F64, int32_t, double>(n); }
void sf_lcm_i32_f64_direct() { gl_direct<LCM_F64, int32_t, double>(); }

#define SF_GL_ROUTINES(fn, FN, name, T)                                              \
    void sf_##fn##_##name##_items(int64_t n) { gl_items<FN, T, T>(n); }              \
    void sf_##fn##_##name##_chunk(ParJob *job) { gl_chunk<FN, T>(job); }             \
    void sf_##fn##_##name##_direct() { gl_pool_direct<FN, T>(sf_##fn##_##name##_chunk); }
SF_GL_ROUTINES(gcd, GCD, f64, double)
SF_GL_ROUTINES(gcd, GCD, dec, decQuad)
SF_GL_ROUTINES(gcd, GCD, cpx, CpxItem)
SF_GL_ROUTINES(lcm, LCM, f64, double)
SF_GL_ROUTINES(lcm, LCM, dec, decQuad)
SF_GL_ROUTINES(lcm, LCM, cpx, CpxItem)
#undef SF_GL_ROUTINES
