// Kernels of dyadic ○ (the circle functions) on doubles and decimals.
//
// Plan:
//  - Each pair picks one of 25 functions by its left item (the circle number, ¯12 … 12) from
//    DblCircleTable or DecCircleTable and applies it to the right item. A double circle number
//    must lie within a relative 1E¯14 of an integer (to_int32_tolerant), a decimal one within
//    an absolute 1E¯14 (dec_circle_index); one outside ¯12 … 12 is a DOMAIN ERROR.
//  - A function without a real value for its argument reports it through errno (EDOM, or ERANGE
//    with an infinite result; a NaN from a number counts as EDOM): the kernel clears the
//    flags it left and calls sf_overflow_retry, and the engine redoes the whole application
//    with the complex kernel. The functions that are never real (¯12 ¯11 ¯8 8) go there at
//    once. In real_mode (I-beam 2050) a value that is not real is a DOMAIN ERROR instead
//    (darith_complex_or_domain), except ¯4○R, which is then √(R²−1) for every |R| ≥ 1.
//  - The double table uses the C library (built with errno reporting, never fast-math); ¯4 0 4
//    11 12 are our own. The decimal table has ¯12 … ¯8, ¯4, 0, 4, 8 … 12 over dec_sqrt and the
//    circular and hyperbolic functions of decimal/circular.cpp for ¯7 … ¯5, ¯3 … ¯1, 1 … 3 and
//    5 … 7. The complex kernel is circle_complex.cpp's.
//  - Item loops read through the accessors; direct loops run upwards in the three shapes and
//    give long runs of two stepping arguments to the pool with the same per-pair routine.
//    errno, the floating-point flags and the decimal context are the running thread's own.
//
// Routines: darith_circle_…, sf_circle_…, dbl_circle, DblCircleTable, DecCircleTable,
// dec_circle_index, and the table's own functions (dbl_circle_m4, dec_circle_m4, dec_circle_12 …).
#include <cerrno>
#include <cmath>

#include "decimal/circular.h"
#include "decimal/decimal.h"
#include "err.h"
#include "kernels/fpx.h"
#include "memory/convert.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"
#include "scalar/sfpool.h"

namespace {

const double CIRCLE_PI = 3.141592653589793;
const double BIG = 1e10;  // beyond it ±4○x is |x| (or x) to the last bit

constexpr decQuad DEC_BIG = decq_make(false, 20, 1);
constexpr decQuad DEC_TOLERANCE = decq_make(false, -14, 1);

// ¯12 ¯11 ¯8 8: no real value for any argument.
[[noreturn]] double circle_needs_complex(double) { darith_complex_or_domain(); }
[[noreturn]] decQuad dec_circle_needs_complex(const decQuad &) { darith_complex_or_domain(); }

double dbl_identity(double x) { return x; }

double dbl_circle_0(double x) { return std::sqrt((1 - x) * (x + 1)); }

double dbl_circle_4(double x) {
    double a = std::fabs(x);
    return a >= BIG ? a : std::sqrt(a * a + 1);
}

double dbl_circle_m4(double x) {
    double a = std::fabs(x);
    if (a < 1) darith_complex_or_domain();
    if (real_mode) return a >= BIG ? a : std::sqrt(x * x - 1);
    if (a >= BIG) return x;
    if (x == -1) return 0;
    return (x + 1) * std::sqrt((x - 1) / (x + 1));
}

double dbl_circle_11(double) { return 0; }
double dbl_circle_12(double x) { return x >= 0 ? 0 : CIRCLE_PI; }

typedef double (*DblCircleFn)(double);
// [circle number + 12]
const DblCircleFn DblCircleTable[25] = {
    circle_needs_complex, circle_needs_complex, dbl_identity,                      // ¯12 ¯11 ¯10
    dbl_identity, circle_needs_complex,                                            // ¯9 ¯8
    [](double x) { return std::atanh(x); }, [](double x) { return std::acosh(x); },  // ¯7 ¯6
    [](double x) { return std::asinh(x); }, dbl_circle_m4,                          // ¯5 ¯4
    [](double x) { return std::atan(x); }, [](double x) { return std::acos(x); },    // ¯3 ¯2
    [](double x) { return std::asin(x); }, dbl_circle_0,                            // ¯1 0
    [](double x) { return std::sin(x); }, [](double x) { return std::cos(x); },      // 1 2
    [](double x) { return std::tan(x); }, dbl_circle_4,                             // 3 4
    [](double x) { return std::sinh(x); }, [](double x) { return std::cosh(x); },    // 5 6
    [](double x) { return std::tanh(x); }, circle_needs_complex,                    // 7 8
    dbl_identity, [](double x) { return std::fabs(x); },                            // 9 10
    dbl_circle_11, dbl_circle_12,                                                   // 11 12
};

// ---- Decimal ----

decQuad dmul(const decQuad &a, const decQuad &b) {
    decQuad z;
    return *decQuadMultiply(&z, &a, &b, dec_context());
}

decQuad dabs(const decQuad &x) {
    decQuad z;
    return *decQuadAbs(&z, &x, dec_context());
}

decQuad dsqrt(const decQuad &x) {
    decQuad z;
    return *dec_sqrt(&z, &x);
}

// Whether a < b (false with a NaN).
bool dless(const decQuad &a, const decQuad &b) {
    decQuad c;
    decQuadCompare(&c, &a, &b, dec_context());
    return decQuadIsNegative(&c);
}

decQuad dec_identity(const decQuad &x) { return x; }
decQuad dec_abs(const decQuad &x) { return dabs(x); }

decQuad dec_circle_0(const decQuad &x) {
    decQuad p, m;
    decQuadAdd(&p, &DEC_ONE, &x, dec_context());
    decQuadSubtract(&m, &DEC_ONE, &x, dec_context());
    return dsqrt(dmul(p, m));
}

decQuad dec_circle_4(const decQuad &x) {
    decQuad a = dabs(x), sq = dmul(a, a), s;
    if (!dless(a, DEC_BIG)) return a;
    return dsqrt(*decQuadAdd(&s, &sq, &DEC_ONE, dec_context()));
}

decQuad dec_circle_11(const decQuad &) { return DEC_ZERO; }

// A decimal function of the circular and hyperbolic family as a table entry.
template <decQuad *(*F)(decQuad *, const decQuad *)> decQuad dec_fn(const decQuad &x) {
    decQuad z;
    return *F(&z, &x);
}

typedef decQuad (*DecCircleFn)(const decQuad &);
// [circle number + 12]
const DecCircleFn DecCircleTable[25] = {
    dec_circle_needs_complex, dec_circle_needs_complex, dec_identity, dec_identity,  // ¯12 … ¯9
    dec_circle_needs_complex, dec_fn<dec_atanh>, dec_fn<dec_acosh>, dec_fn<dec_asinh>,  // ¯8 … ¯5
    dec_circle_m4, dec_fn<dec_atan>, dec_fn<dec_acos>, dec_fn<dec_asin>,             // ¯4 … ¯1
    dec_circle_0, dec_fn<dec_sin>, dec_fn<dec_cos>, dec_fn<dec_tan>,                 // 0 … 3
    dec_circle_4, dec_fn<dec_sinh>, dec_fn<dec_cosh>, dec_fn<dec_tanh>,              // 4 … 7
    dec_circle_needs_complex, dec_identity, dec_abs, dec_circle_11,                  // 8 … 11
    dec_circle_12,                                                                   // 12
};

// The decimal circle of one pair.
decQuad dec_circle(const decQuad &l, const decQuad &r) {
    int32_t k = dec_circle_index(&l);
    if (k < -12 || k > 12) err_raise(EN_DOMAIN, 0, 0, "darith", 722);
    errno = 0;
    decQuad z = DecCircleTable[k + 12](r);
    if (errno == EDOM || errno == ERANGE) {
        errno = 0;
        dec_take_status();
        darith_complex_or_domain();
    }
    return z;
}

}  // namespace

decQuad dec_circle_m4(const decQuad &x) {
    decQuad a = dabs(x), sq = dmul(x, x), s;
    if (dless(a, DEC_ONE)) darith_complex_or_domain();
    if (!dless(a, DEC_BIG)) return real_mode ? a : x;
    s = dsqrt(*decQuadSubtract(&s, &sq, &DEC_ONE, dec_context()));
    return real_mode ? s : *decQuadCopySign(&s, &s, &x);
}

decQuad dec_circle_12(const decQuad &x) { return decQuadIsNegative(&x) ? dec_pi() : DEC_ZERO; }

// The circle function numbered l of r; a value that is not real moves to the complex kernel.
double dbl_circle(double l, double r) {
    int32_t k = to_int32_tolerant(l, &sf_left);
    if (k < -12 || k > 12) err_raise(EN_DOMAIN, 0, 0, "darith", 578);
    errno = 0;
    double z = DblCircleTable[k + 12](r);
    bool not_real = errno == EDOM || (errno == ERANGE && !std::isfinite(z)) ||
                    (std::isnan(z) && !std::isnan(r));
    if (not_real) {
        errno = 0;
        fp_clear_exceptions();
        darith_complex_or_domain();
    }
    errno = 0;
    return z;
}

// The circle number of a decimal left item: DOMAIN ERROR unless within 1E¯14 of an integer
// (darith 705) that fits int32 (darith 711).
int32_t dec_circle_index(const decQuad *x) {
    decContext *ctx = dec_context();
    decQuad t, lo, hi;
    decQuadToIntegralExact(&t, x, ctx);
    decQuadSubtract(&lo, x, &DEC_TOLERANCE, ctx);
    decQuadAdd(&hi, x, &DEC_TOLERANCE, ctx);
    if (decQuadIsNaN(&t) || dless(t, lo) || dless(hi, t)) err_raise(EN_DOMAIN, 0, 0, "darith", 705);
    int32_t k = decQuadToInt32(&t, ctx, DEC_ROUND_DOWN);
    decQuad back;
    decQuadFromInt32(&back, k);
    decQuad c;
    decQuadCompare(&c, &back, &t, ctx);
    if (!decQuadIsZero(&c)) {
        dec_take_status();  // the failed conversion's invalid flag goes with the application
        err_raise(EN_DOMAIN, 0, 0, "darith", 711);
    }
    return k;
}

void darith_circle_dbl(int64_t n) { sf_pair_items<double, double>(n, dbl_circle); }
void sf_circle_f64_chunk(ParJob *job) { sf_pool_chunk<double, double>(job, dbl_circle); }
void sf_circle_f64_direct() { sf_pool_direct<double, double>(sf_circle_f64_chunk, dbl_circle); }

void darith_circle_dec(int64_t n) { sf_pair_items<decQuad, decQuad>(n, dec_circle); }
void sf_circle_dec_chunk(ParJob *job) { sf_pool_chunk<decQuad, decQuad>(job, dec_circle); }
void sf_circle_dec_direct() { sf_pool_direct<decQuad, decQuad>(sf_circle_dec_chunk, dec_circle); }
