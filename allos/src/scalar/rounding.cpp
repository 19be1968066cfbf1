// Monadic item loops of × (signum), ⌈ (ceiling), ⌊ (floor) and the nearest integer (⌊0.5+).
//
// Plan:
//  - Signum: integers and doubles into int8, decimals into int8 by sign, complex numbers
//    divided by their magnitude without overflow.
//  - Ceiling and floor are tolerant under ⎕CT (⎕DCT for decimals; complex numbers under
//    ⎕FR 1287 use ⎕DCT as a double, as sf_load_tolerances sets it): an item within the
//    tolerance of the integer above (below) it goes there. A zero tolerance takes the exact
//    routines. The double → int32 kernels retry into double → double at the first result
//    outside the int32 range.
//  - One complex floor (z_floor) serves floor, ceiling (−⌊−z), the nearest integer (⌊z+0.5
//    on the real part) and residue.
//  - The nearest integer is the tolerant floor of R + 0.5 in every type (the decimal 0.5 added
//    exactly), with the int32 kernel's retry as for floor.
//  - Integer arguments of ⌈ ⌊ never get here: the row's pre-check answers them as they are.
//
// Routines: sf_mon_sign_… (with z_direction), sf_mon_ceil_…, sf_mon_floor_…, sf_mon_round_…;
// sf_tol_ceil, sf_tol_floor, sf_dec_tol_ceil, sf_dec_tol_floor; the complex floor z_floor.
#include <cmath>
#include <cstring>

#include "decimal/decimal.h"
#include "kernels/fpx.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"

namespace {

struct Pair {  // a complex item
    double d[2];
};

// The next item of the right argument as T.
template <class T>
inline T next_item() {
    acc_next(&sf_right);
    return sf_load<T>(sf_right.item);
}

// Whether a > b numerically (false with a NaN).
bool dec_gt(const decQuad &a, const decQuad &b) {
    decQuad c;
    decQuadCompare(&c, &a, &b, dec_context());
    return !decQuadIsNaN(&c) && !decQuadIsZero(&c) && !decQuadIsSigned(&c);
}

decQuad dec_int(int32_t v) {
    decQuad q;
    decQuadFromInt32(&q, v);
    return q;
}

}  // namespace

// ---- Tolerant floor and ceiling ----

// The tolerant ceiling of x under t (t not 0).
double sf_tol_ceil(double x, double t) {
    double r = std::nearbyint(x);
    if (x > r && ((r > 0 && x - r > x * t) || (r < 0 && x - r > -r * t) || (r == 0 && x > t)))
        return r + 1;
    return r;
}

// The tolerant floor of x under t (t not 0).
double sf_tol_floor(double x, double t) {
    double r = std::nearbyint(x);
    if (x < r && ((r > 0 && r - x > r * t) || (r < 0 && r - x > -x * t) || (r == 0 && t < -x)))
        return r - 1;
    return r;
}

// The decimal tolerant ceiling of x under t (t not 0).
decQuad sf_dec_tol_ceil(const decQuad &x, const decQuad &t) {
    decContext *c = dec_context();
    decQuad r, d, m;
    decQuadToIntegralValue(&r, &x, c, DEC_ROUND_HALF_EVEN);
    if (decQuadIsNaN(&r) || decQuadIsNaN(&x) || !dec_gt(x, r)) return r;
    bool up;
    if (decQuadIsZero(&r)) {
        up = dec_gt(x, t);
    } else if (decQuadIsSigned(&r)) {  // x − r > |r| × t, as r − x < r × t
        decQuadSubtract(&d, &r, &x, c);
        decQuadMultiply(&m, &r, &t, c);
        up = dec_gt(m, d);
    } else {
        decQuadSubtract(&d, &x, &r, c);
        decQuadMultiply(&m, &x, &t, c);
        up = dec_gt(d, m);
    }
    if (up) {
        decQuad one = dec_int(1);
        decQuadAdd(&r, &r, &one, c);
    }
    return r;
}

// The decimal tolerant floor of x under t (t not 0).
decQuad sf_dec_tol_floor(const decQuad &x, const decQuad &t) {
    decContext *c = dec_context();
    decQuad r, d, m;
    decQuadToIntegralValue(&r, &x, c, DEC_ROUND_HALF_EVEN);
    if (decQuadIsNaN(&r) || decQuadIsNaN(&x) || !dec_gt(r, x)) return r;
    decQuadSubtract(&d, &r, &x, c);  // r − x > 0
    bool down;
    if (decQuadIsZero(&r)) {
        decQuad nx;
        decQuadMinus(&nx, &x, c);
        down = dec_gt(nx, t);
    } else {
        decQuad mag;
        decQuadAbs(&mag, decQuadIsSigned(&r) ? &x : &r, c);
        decQuadMultiply(&m, &mag, &t, c);
        down = dec_gt(d, m);
    }
    if (down) {
        decQuad one = dec_int(1);
        decQuadSubtract(&r, &r, &one, c);
    }
    return r;
}

// The complex floor of a+bi under t into z[0], z[1].
void z_floor(double a, double b, double t, double z[2]) {
    double e = std::nearbyint(a), f = std::nearbyint(b);
    if (!(a >= e || std::fmax(e, -a) * t >= e - a)) e -= 1;
    if (!(f <= b || std::fmax(f, -b) * t >= f - b)) f -= 1;
    double x = a - e, y = b - f;
    if (x + y >= 1) {
        if (x >= y)
            e += 1;
        else
            f += 1;
    }
    z[0] = e;
    z[1] = f;
}

// ---- Item loops ----

namespace {

// Which rounding a loop does: floor, ceiling, or the nearest integer (the floor of R + 0.5).
enum { FLOOR, CEIL, NEAREST };

// ⌈ or ⌊ of a double under t (the nearest integer's 0.5 added first).
template <int MODE>
inline double round_dbl(double x, double t) {
    if (MODE == NEAREST) x += 0.5;
    if (t == 0) return MODE == CEIL ? fp_ceil(x) : fp_floor(x);
    return MODE == CEIL ? sf_tol_ceil(x, t) : sf_tol_floor(x, t);
}

template <int MODE>
void round_f64(int64_t n) {
    sf_load_tolerances();
    for (int64_t i = 0; i < n; i++) sf_put(round_dbl<MODE>(next_item<double>(), sf_loop.ct));
}

template <int MODE>
void round_f64i(int64_t n) {
    sf_load_tolerances();
    for (int64_t i = 0; i < n; i++) {
        double z = round_dbl<MODE>(next_item<double>(), sf_loop.ct);
        if (!(z >= -2147483648.0 && z <= 2147483647.0)) sf_overflow_retry();
        sf_put((int32_t)z);
    }
}

template <int MODE>
void round_dec(int64_t n) {
    sf_load_tolerances();
    const decQuad &t = sf_loop.dct;
    static constexpr decQuad HALF = decq_make(false, -1, 5);
    for (int64_t i = 0; i < n; i++) {
        decQuad x = next_item<decQuad>(), z;
        if (MODE == NEAREST) decQuadAdd(&x, &x, &HALF, dec_context());
        if (decQuadIsZero(&t))
            decQuadToIntegralValue(&z, &x, dec_context(),
                                   MODE == CEIL ? DEC_ROUND_CEILING : DEC_ROUND_FLOOR);
        else
            z = MODE == CEIL ? sf_dec_tol_ceil(x, t) : sf_dec_tol_floor(x, t);
        sf_put(z);
    }
}

template <int MODE>
void round_cpx(int64_t n) {
    sf_load_tolerances();
    double s = MODE == CEIL ? -1 : 1;  // ⌈z is −⌊−z
    for (int64_t i = 0; i < n; i++) {
        Pair v = next_item<Pair>();
        double a = s * v.d[0], z[2];
        if (MODE == NEAREST) a += 0.5;
        z_floor(a, s * v.d[1], sf_loop.ct, z);
        z[0] *= s;
        z[1] *= s;
        sf_put(z);
    }
}

}  // namespace

#define SF_ROUND_LOOPS(name, MODE)                                                             \
    void sf_mon_##name##_f64i(int64_t n) { round_f64i<MODE>(n); }                              \
    void sf_mon_##name##_f64(int64_t n) { round_f64<MODE>(n); }                                \
    void sf_mon_##name##_dec(int64_t n) { round_dec<MODE>(n); }                                \
    void sf_mon_##name##_cpx(int64_t n) { round_cpx<MODE>(n); }
SF_ROUND_LOOPS(ceil, CEIL)
SF_ROUND_LOOPS(floor, FLOOR)
SF_ROUND_LOOPS(round, NEAREST)
#undef SF_ROUND_LOOPS

// Signum of int32 items into int8.
void sf_mon_sign_i32(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        int32_t x = next_item<int32_t>();
        sf_put((int8_t)((x > 0) - (x < 0)));
    }
}

// Signum of doubles into int8 (0 for a NaN).
void sf_mon_sign_f64(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        double x = next_item<double>();
        sf_put((int8_t)((x > 0) - (x < 0)));
    }
}

// Signum of decimals into int8.
void sf_mon_sign_dec(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        decQuad x = next_item<decQuad>();
        sf_put((int8_t)(decQuadIsZero(&x) ? 0 : decQuadIsSigned(&x) ? -1 : 1));
    }
}

// z ÷ |z| without forming |z| (so no overflow for large parts); 0 for 0.
void z_direction(double a, double b, double z[2]) {
    z[0] = z[1] = 0;
    if (std::fabs(b) > std::fabs(a)) {
        double q = a / b, s = std::copysign(1 / std::sqrt(q * q + 1), b);
        z[0] = s * q;
        z[1] = s;
    } else if (a != 0) {
        double q = b / a, s = std::copysign(1 / std::sqrt(q * q + 1), a);
        z[0] = s;
        z[1] = s * q;
    }
}

// Signum of complex numbers.
void sf_mon_sign_cpx(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        Pair v = next_item<Pair>();
        double z[2];
        z_direction(v.d[0], v.d[1], z);
        sf_put(z);
    }
}
