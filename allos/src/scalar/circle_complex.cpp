// The circle functions on complex numbers: z_circle and its per-function routines, and the
// complex kernel of dyadic ○ (item loop, direct loop, pool chunk body).
//
// Plan:
//  - The circle number is a complex item: its imaginary part must be negligible (within 1E¯14,
//    absolutely and relative to the real part) and its real part within a relative 1E¯14 of
//    an integer (else DOMAIN ERROR from the accessor's rule); outside ¯12 … 12 DOMAIN ERROR
//    (z 372). The function is then found in ZCircleTable.
//  - Everything is built from z_exp, z_log, z_power and Smith division, so their errors (and
//    their exact paths: a negative real to the power 0.5 is exactly imaginary) carry over.
//    Square roots are z_power(x, 0.5). The three square-root helpers return their asymptotic
//    value (±z or ±iz) once a part is beyond √(2^53), where 1 ± z² would lose the 1.
//  - Arcsine of a value off [¯1, 1] forms both branches (on z and, negated, on −z) and keeps
//    the one whose sine is closer to z, so the result stays continuous across the cut.
//  - The kernel is the last of ○'s list in both table sets; the real kernels hand over to it
//    through the engine's retry. Its post-check squeezes a result with no imaginary parts.
//
// Routines: z_circle with ZCircleTable, z_circle_0, z_circle_4, z_circle_8, z_circle_m4, z_sin …
// z_tanh, z_arcsin, z_arctan, z_artanh; darith_circle_z and sf_circle_cpx_….
#include <cmath>

#include "err.h"
#include "memory/convert.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"
#include "scalar/sfpool.h"

namespace {

const double HALF_PI = 1.5707963267948966;
const double SQUARE_LIMIT = 94906265.62425156;  // √(2^53)
const double NUMBER_TOLERANCE = 1e-14;

CpxItem cx(const double z[2]) { return CpxItem{{z[0], z[1]}}; }
CpxItem add(const CpxItem &a, const CpxItem &b) { return CpxItem{{a.d[0] + b.d[0], a.d[1] + b.d[1]}}; }
CpxItem sub(const CpxItem &a, const CpxItem &b) { return CpxItem{{a.d[0] - b.d[0], a.d[1] - b.d[1]}}; }
CpxItem circle_complex_mul(const CpxItem &a, const CpxItem &b) {
    return CpxItem{{a.d[0] * b.d[0] - a.d[1] * b.d[1], a.d[0] * b.d[1] + a.d[1] * b.d[0]}};
}
CpxItem half(const CpxItem &a) { return CpxItem{{a.d[0] * 0.5, a.d[1] * 0.5}}; }
CpxItem neg(const CpxItem &a) { return CpxItem{{-a.d[0], -a.d[1]}}; }
CpxItem square(const CpxItem &z) { return CpxItem{{z.d[0] * z.d[0] - z.d[1] * z.d[1], 2 * z.d[0] * z.d[1]}}; }

CpxItem zexp(double a, double b) {
    CpxItem z;
    z_exp(a, b, z.d);
    return z;
}

CpxItem zlog(const CpxItem &x) {
    CpxItem z;
    z_log(x.d[0], x.d[1], z.d);
    return z;
}

CpxItem zsqrt(const CpxItem &x) {
    static const double HALF[2] = {0.5, 0};
    CpxItem z;
    z_power(x.d, HALF, z.d);
    return z;
}

CpxItem zdiv(const CpxItem &n, const CpxItem &d, int zero_ok) {
    CpxItem z;
    z_div_or_zero(n.d[0], n.d[1], d.d[0], d.d[1], zero_ok, z.d);
    return z;
}

CpxItem sin_of(const CpxItem &z) {
    CpxItem p = zexp(z.d[1], -z.d[0]), q = zexp(-z.d[1], z.d[0]), d = sub(q, p);
    return CpxItem{{d.d[1] * 0.5, -d.d[0] * 0.5}};  // (q − p) ÷ 2i
}

CpxItem cos_of(const CpxItem &z) { return half(add(zexp(-z.d[1], z.d[0]), zexp(z.d[1], -z.d[0]))); }
CpxItem sinh_of(const CpxItem &z) { return half(sub(zexp(z.d[0], z.d[1]), zexp(-z.d[0], -z.d[1]))); }
CpxItem cosh_of(const CpxItem &z) { return half(add(zexp(z.d[0], z.d[1]), zexp(-z.d[0], -z.d[1]))); }

bool beyond_squares(const CpxItem &z) {
    return !(std::fabs(z.d[0]) <= SQUARE_LIMIT && std::fabs(z.d[1]) <= SQUARE_LIMIT);
}

// The asymptotic value of √(1−z²) and √(−1−z²): −iz in the upper half plane (and on the
// negative real axis), iz elsewhere.
CpxItem asymptote_i(const CpxItem &z) {
    bool upper = z.d[1] > 0 || (z.d[1] == 0 && z.d[0] < 0);
    return upper ? CpxItem{{z.d[1], -z.d[0]}} : CpxItem{{-z.d[1], z.d[0]}};
}

// The magnitude of x; DOMAIN ERROR (z 182) when it overflows.
double magnitude(const CpxItem &x) {
    double m = std::hypot(x.d[0], x.d[1]);
    if (std::isinf(m)) err_raise(EN_DOMAIN, 0, 0, "z", 182);
    return m;
}

// One candidate of the arcsine: −i·ln(it + √(1−t²)) for t = z (sign 1) or, negated, for t = −z
// (sign −1); the distance of its sine from z in *error.
CpxItem arcsin_candidate(const CpxItem &z, double sign, double *error) {
    CpxItem t{{sign * z.d[0], sign * z.d[1]}};
    CpxItem w, a{{0, 0}};
    z_circle_0(t.d, w.d);
    CpxItem u{{w.d[0] - t.d[1], w.d[1] + t.d[0]}};
    if (u.d[0] != 0 || u.d[1] != 0) {
        CpxItem h = zlog(u);
        a = CpxItem{{sign * h.d[1], -sign * h.d[0]}};
    }
    *error = magnitude(sub(z, sin_of(a)));
    return a;
}

typedef void (*ZCircleFn)(const double z[2], double out[2]);

void circle_complex_put(double out[2], const CpxItem &z) {
    out[0] = z.d[0];
    out[1] = z.d[1];
}

void z_circle_m12(const double z[2], double out[2]) { z_exp(-z[1], z[0], out); }
void z_circle_m11(const double z[2], double out[2]) { circle_complex_put(out, CpxItem{{-z[1], z[0]}}); }
void z_circle_m10(const double z[2], double out[2]) { circle_complex_put(out, CpxItem{{z[0], -z[1]}}); }
void z_circle_m9(const double z[2], double out[2]) { circle_complex_put(out, cx(z)); }
void z_circle_m8(const double z[2], double out[2]) {
    z_circle_8(z, out);
    circle_complex_put(out, neg(cx(out)));
}
void z_circle_m6(const double z[2], double out[2]) {
    z_circle_m4(z, out);
    circle_complex_put(out, zlog(add(cx(z), cx(out))));
}
void z_circle_m5(const double z[2], double out[2]) {
    z_circle_4(z, out);
    circle_complex_put(out, zlog(add(cx(z), cx(out))));
}
void z_circle_m2(const double z[2], double out[2]) {
    z_arcsin(z, out);
    circle_complex_put(out, CpxItem{{HALF_PI - out[0], 0 - out[1]}});
}
void z_circle_9(const double z[2], double out[2]) { circle_complex_put(out, CpxItem{{z[0], 0}}); }
void z_circle_10(const double z[2], double out[2]) { circle_complex_put(out, CpxItem{{magnitude(cx(z)), 0}}); }
void z_circle_11(const double z[2], double out[2]) { circle_complex_put(out, CpxItem{{z[1], 0}}); }
void z_circle_12(const double z[2], double out[2]) { circle_complex_put(out, CpxItem{{std::atan2(z[1], z[0]), 0}}); }

// [circle number + 12]
const ZCircleFn ZCircleTable[25] = {
    z_circle_m12, z_circle_m11, z_circle_m10, z_circle_m9, z_circle_m8,  // ¯12 … ¯8
    z_artanh,     z_circle_m6,  z_circle_m5,  z_circle_m4, z_arctan,     // ¯7 … ¯3
    z_circle_m2,  z_arcsin,     z_circle_0,   z_sin,       z_cos,        // ¯2 … 2
    z_tan,        z_circle_4,   z_sinh,       z_cosh,      z_tanh,       // 3 … 7
    z_circle_8,   z_circle_9,   z_circle_10,  z_circle_11, z_circle_12,  // 8 … 12
};

CpxItem circle_pair(const CpxItem &l, const CpxItem &r) {
    CpxItem z;
    z_circle(l.d, r.d, z.d);
    return z;
}

}  // namespace

// √(1−z²), √(1+z²) and √(−1−z²), asymptotically beyond √(2^53).
void z_circle_0(const double z[2], double out[2]) {
    CpxItem x = cx(z);
    if (beyond_squares(x)) return circle_complex_put(out, asymptote_i(x));
    circle_complex_put(out, zsqrt(sub(CpxItem{{1, 0}}, square(x))));
}

void z_circle_4(const double z[2], double out[2]) {
    CpxItem x = cx(z);
    if (beyond_squares(x)) {
        bool lower = z[0] < 0 || (z[0] == 0 && z[1] < 0);
        return circle_complex_put(out, lower ? neg(x) : x);
    }
    circle_complex_put(out, zsqrt(add(square(x), CpxItem{{1, 0}})));
}

void z_circle_8(const double z[2], double out[2]) {
    CpxItem x = cx(z);
    if (beyond_squares(x)) return circle_complex_put(out, asymptote_i(x));
    circle_complex_put(out, zsqrt(sub(CpxItem{{-1, 0}}, square(x))));
}

// (z+1)·√((z−1)÷(z+1)); 0 at z = ¯1.
void z_circle_m4(const double z[2], double out[2]) {
    CpxItem p{{z[0] + 1, z[1]}};
    CpxItem q = zdiv(CpxItem{{z[0] - 1, z[1]}}, p, 1);
    circle_complex_put(out, circle_complex_mul(p, zsqrt(q)));
}

void z_sin(const double z[2], double out[2]) { circle_complex_put(out, sin_of(cx(z))); }
void z_cos(const double z[2], double out[2]) { circle_complex_put(out, cos_of(cx(z))); }
void z_tan(const double z[2], double out[2]) { circle_complex_put(out, zdiv(sin_of(cx(z)), cos_of(cx(z)), 0)); }
void z_sinh(const double z[2], double out[2]) { circle_complex_put(out, sinh_of(cx(z))); }
void z_cosh(const double z[2], double out[2]) { circle_complex_put(out, cosh_of(cx(z))); }
void z_tanh(const double z[2], double out[2]) {
    circle_complex_put(out, zdiv(sinh_of(cx(z)), cosh_of(cx(z)), 0));
}

void z_arcsin(const double z[2], double out[2]) {
    if (z[1] == 0 && z[0] >= -1 && z[0] <= 1) return circle_complex_put(out, CpxItem{{std::asin(z[0]), 0}});
    double e1, e2;
    CpxItem a1 = arcsin_candidate(cx(z), 1, &e1);
    CpxItem a2 = arcsin_candidate(cx(z), -1, &e2);
    circle_complex_put(out, e1 <= e2 ? a1 : a2);
}

// −i·ln((1 + iz) ÷ √(1+z²)); DOMAIN ERROR (z 212) at ±i.
void z_arctan(const double z[2], double out[2]) {
    CpxItem x = cx(z);
    CpxItem p = zsqrt(zdiv(CpxItem{{1, 0}}, add(square(x), CpxItem{{1, 0}}), 1));
    CpxItem h = zlog(circle_complex_mul(CpxItem{{1 - z[1], z[0]}}, p));
    circle_complex_put(out, CpxItem{{h.d[1], -h.d[0]}});
}

// ln((z+1) ÷ √(1−z²)); DOMAIN ERROR (z 212) at ±1.
void z_artanh(const double z[2], double out[2]) {
    CpxItem x = cx(z);
    CpxItem p = zsqrt(zdiv(CpxItem{{1, 0}}, sub(CpxItem{{1, 0}}, square(x)), 1));
    circle_complex_put(out, zlog(circle_complex_mul(CpxItem{{z[0] + 1, z[1]}}, p)));
}

void z_circle(const double l[2], const double r[2], double out[2]) {
    double im = std::fabs(l[1]);
    if (im > NUMBER_TOLERANCE && im > std::fabs(l[0]) * NUMBER_TOLERANCE) acc_domain_error(&sf_left);
    int32_t k = to_int32_tolerant(l[0], &sf_left);
    if (k < -12 || k > 12) err_raise(EN_DOMAIN, 0, 0, "z", 372);
    ZCircleTable[k + 12](r, out);
}

void darith_circle_z(int64_t n) { sf_pair_items<CpxItem, CpxItem>(n, circle_pair); }
void sf_circle_cpx_chunk(ParJob *job) { sf_pool_chunk<CpxItem, CpxItem>(job, circle_pair); }
void sf_circle_cpx_direct() { sf_pool_direct<CpxItem, CpxItem>(sf_circle_cpx_chunk, circle_pair); }
