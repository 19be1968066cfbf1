// Complex logarithm, exponential and power, the complex kernels of dyadic * and of the fused
// X*○Y (row 13), and the monadic exponential of π times (*○R) on complex numbers and decimals.
//
// Plan:
//  - z_log and z_exp keep every part finite where the value is: the logarithm halves parts
//    beyond √(2^1023) before hypot, the exponential beyond e^709.78 forms each part through
//    the logarithm of its cosine or sine, the real part first.
//  - z_power: zero bases by rule; integral exponents (and half-integral ones of a negative real
//    base, through its imaginary square root) by binary powering, so results such as ¯4*0.5
//    are exact; everything else as e^(w × ln z). Errors are DOMAIN ERRORs of source "z".
//  - The kernels of * run over items or, for long runs of two stepping arguments, the pool;
//    the row-13 kernels and the monadic ones are item loops only. With base e, purely
//    imaginary multiples of one half give exact units (ExactUnitTable).
//
// Routines: z_log, z_exp, z_power; sf_pow_cpx_… and sf_powpi_cpx_items (row 13); sf_mon_exppi_cpx
// and sf_mon_exppi_dec (monadic *○R).
#include <cmath>
#include <cstring>

#include "decimal/decimal.h"
#include "err.h"
#include "kernels/fpx.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"
#include "scalar/sfpool.h"

namespace {

const double PI = 3.141592653589793;
const double LN2 = 0.6931471805599453;
const double POWER_COMPLEX_E = 2.718281828459045;
const double LOG_LIMIT = 9.480751908109176e153;  // √(2^1023)
const double EXP_LOW = -745.1332191019412;
const double EXP_HIGH = 709.782712893384;
const double ANGLE_LIMIT = 72057594037927936.0;  // 2^56
const double INT_BOUND = 2147483647.5;

// i^0 … i^3, then 1 again.
const CpxItem ExactUnitTable[5] = {{{1, 0}}, {{0, 1}}, {{-1, 0}}, {{0, -1}}, {{1, 0}}};

CpxItem cmul(const CpxItem &a, const CpxItem &b) {
    return CpxItem{{a.d[0] * b.d[0] - a.d[1] * b.d[1], a.d[0] * b.d[1] + a.d[1] * b.d[0]}};
}

// Whether x is integral strictly within ±2147483647.5 (as int32 and back); the value in *k.
bool int32_integral(double x, int32_t *k) {
    if (!(x > -INT_BOUND && x < INT_BOUND)) return false;
    *k = (int32_t)x;
    return (double)*k == x;
}

// One part of a large exponential: e^re × f (f the cosine or sine) through ln |f|.
double exp_part(double re, double f, int line) {
    if (f == 0) return 0;
    double t = re + std::log(std::fabs(f));
    if (t > EXP_HIGH) err_raise(EN_DOMAIN, 0, 0, "z", line);
    return std::copysign(std::exp(t), f);
}

// e^(πr): the exact unit for purely imaginary multiples of one half, else z_exp(πr).
CpxItem exp_pi(const CpxItem &r) {
    double b = r.d[1];
    bool imaginary = r.d[0] == 0 && std::isfinite(b);  // an infinity is z_exp's to judge
    if (imaginary && fp_floor(b) == b) return ExactUnitTable[(int64_t)(std::fmod(b, 2) * 2) & 3];
    if (imaginary && fp_floor(2 * b) == 2 * b) return ExactUnitTable[(int64_t)std::fmod(2 * b, 4) & 3];
    CpxItem z;
    z_exp(PI * r.d[0], PI * b, z.d);
    return z;
}

CpxItem power(const CpxItem &l, const CpxItem &r) {
    CpxItem z;
    z_power(l.d, r.d, z.d);
    return z;
}

}  // namespace

// The principal natural logarithm of a+bi into z.
void z_log(double a, double b, double z[2]) {
    if (b == 0) {
        if (a > 0) {
            z[0] = std::log(a);
            z[1] = 0;
            return;
        }
        if (a < 0) {
            z[0] = std::log(-a);
            z[1] = PI;
            return;
        }
        err_raise(EN_DOMAIN, 0, 0, "z", 212);
    }
    double m, add = 0;
    if (std::fabs(a) <= LOG_LIMIT && std::fabs(b) <= LOG_LIMIT) {
        m = std::hypot(a, b);
    } else {
        m = std::hypot(a * 0.5, b * 0.5);
        add = LN2;
    }
    if (std::isinf(m)) err_raise(EN_DOMAIN, 0, 0, "z", 182);
    z[0] = std::log(m) + add;
    z[1] = std::atan2(b, a);
}

// e^(a+bi) into z.
void z_exp(double a, double b, double z[2]) {
    if (a <= EXP_LOW) {
        z[0] = z[1] = 0;
        return;
    }
    if (std::fabs(b) >= ANGLE_LIMIT) err_raise(EN_DOMAIN, 0, 0, "z", 223);
    if (a <= EXP_HIGH) {
        double e = std::exp(a);
        z[0] = e * std::cos(b);
        z[1] = e * std::sin(b);
        return;
    }
    double re = exp_part(a, std::cos(b), 225);
    z[1] = exp_part(a, std::sin(b), 226);
    z[0] = re;
}

// base^w into z.
void z_power(const double base[2], const double w[2], double z[2]) {
    CpxItem b{{base[0], base[1]}};
    int32_t k;
    if (b.d[0] == 0 && b.d[1] == 0) {
        if (w[0] < 0 && w[1] == 0) err_raise(EN_DOMAIN, 0, 0, "z", 252);
        z[0] = w[0] == 0 && w[1] == 0 ? 1 : 0;
        z[1] = 0;
        return;
    }
    bool integral = w[1] == 0 && int32_integral(w[0], &k);
    if (!integral && w[1] == 0 && b.d[1] == 0 && b.d[0] < 0 && int32_integral(2 * w[0], &k)) {
        b = CpxItem{{0, std::sqrt(-b.d[0])}};  // a half-integral power of a negative real
        integral = true;
    }
    if (!integral) {
        double l[2];
        z_log(b.d[0], b.d[1], l);
        CpxItem p = cmul(CpxItem{{w[0], w[1]}}, CpxItem{{l[0], l[1]}});
        z_exp(p.d[0], p.d[1], z);
        return;
    }
    if (k < 0) {  // |k| fits: the bounds exclude ¯2147483648
        z_div(1, 0, b.d[0], b.d[1], b.d);
        k = -k;
    }
    CpxItem acc{{1, 0}};
    for (uint32_t n = (uint32_t)k; n; ) {
        if (n & 1) acc = cmul(acc, b);
        n >>= 1;
        if (n) b = cmul(b, b);
    }
    if (fp_clear_exceptions()) err_raise(EN_DOMAIN, 0, 0, "z", 273);
    z[0] = acc.d[0];
    z[1] = acc.d[1];
}

// ---- Kernels ----

void sf_pow_cpx_items(int64_t n) { sf_pair_items<CpxItem, CpxItem>(n, power); }
void sf_pow_cpx_chunk(ParJob *job) { sf_pool_chunk<CpxItem, CpxItem>(job, power); }
void sf_pow_cpx_direct() { sf_pool_direct<CpxItem, CpxItem>(sf_pow_cpx_chunk, power); }

// Row 13: L to the power π × R; e exactly as the base gives the exact units.
void sf_powpi_cpx_items(int64_t n) {
    sf_pair_items<CpxItem, CpxItem>(n, [](const CpxItem &l, const CpxItem &r) {
        if (l.d[0] == POWER_COMPLEX_E && l.d[1] == 0) return exp_pi(r);
        return power(l, CpxItem{{PI * r.d[0], PI * r.d[1]}});
    });
}

// *○R on complex numbers.
void sf_mon_exppi_cpx(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_right);
        sf_put(exp_pi(sf_load<CpxItem>(sf_right.item)));
    }
}

// *○R on decimals: e^(π × R) with the 34-digit π.
void sf_mon_exppi_dec(int64_t n) {
    decContext *ctx = dec_context();
    for (int64_t i = 0; i < n; i++) {
        acc_next(&sf_right);
        decQuad x = sf_load<decQuad>(sf_right.item), z;
        decQuadMultiply(&x, &dec_pi(), &x, ctx);
        sf_put(*dec_exp(&z, &x));
    }
}
