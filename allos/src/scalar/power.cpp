// Kernels of dyadic * (power) on doubles: the integer-exponent kernel with its one-entry
// cache, the general real kernel, the real power of a negative base, and the pre-check.
//
// Plan:
//  - A chain the engine walks by retry: integer exponents (chosen by sf_pre_power for a right
//    argument of integer type and a real left one), then the general real kernel, then the
//    complex kernel. A negative base with a non-integral exponent leaves the real kernels
//    through sf_overflow_retry unless real_mode is set, when it takes the real root or is a
//    DOMAIN ERROR.
//  - Integer exponents 1 … 16 use fixed multiplication chains; others use the cache (the same
//    base with the cached exponent, one more or one less) or square-and-multiply. The cache is
//    reset by the pre-check before every application and only the interpreter thread uses it:
//    the integer kernel never goes to the pool, and its direct loop runs from the last item
//    down, so neighbouring exponents meet the cache in that order.
//  - The general kernel calls the C library's pow (sqrt for 0.5); a result that is not finite
//    is a DOMAIN ERROR. Its direct loop hands long runs of two stepping arguments to the pool.
//  - The decimal kernels are in power_decimal.cpp, the complex ones in power_complex.cpp.
//  - real_mode is set at start-up from APL_COMPLEX_AS_V12 and changed by I-beam 2050 only.
//  - Not built yet: step 1 of the pre-check (L*B for a Boolean B through index selection),
//    which declines; the kernels give the same values.
//
// Routines: sf_pow_int_f64_…, sf_pow_f64_…, dbl_pow, dbl_pow_int with dbl_power_cache,
// dbl_pow_neg_base, real_mode, darith_complex_or_domain, darith_real_mode_ibeam (I-beam 2050),
// sf_pre_power.
#include <cfenv>
#include <cmath>
#include <cstdint>

#include "core/aplmain.h"
#include "err.h"
#include "kernels/fpx.h"
#include "memory/pockutil.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"
#include "scalar/sfpool.h"

int real_mode = 0;
DblPowerCache dbl_power_cache = {1, 0, 0};

// A result that is not real: DOMAIN ERROR in real_mode, else the complex kernel.
void darith_complex_or_domain() {
    if (real_mode) err_raise(EN_DOMAIN, 0, 0, "darith", 63);
    sf_overflow_retry();
}

// I-beam 2050: the new real_mode from one Boolean item; the old one as the result.
void darith_real_mode_ibeam() {
    Accessor acc;
    acc_open(&acc, &Rarg(), 0);  // nothing allocates while it is open
    if (acc.count != 1) err_raise(EN_LENGTH, 0, 0, "darith", 50);
    acc_set_target(&acc, &Rarg(), ET_BOOL, 0);
    int v = acc.item[0] != 0;
    if (interp_flags[IFB_RESULT_WANTED]) {
        slot_release(&Rslt());
        Rslt() = ws_word(pk_int_scalar(real_mode));
    }
    real_mode = v;
}

// a^b for doubles.
double dbl_pow(double a, double b) {
    if (a >= 0) {
        double z = b == 0.5 ? std::sqrt(a) : std::pow(a, b);
        if (!std::isfinite(z)) {
            fp_clear_exceptions();  // nothing of the failed application stays behind
            err_raise(EN_DOMAIN, 0, 0, "darith", 138);
        }
        return z;
    }
    fp_clear_exceptions();
    if (real_mode) return dbl_pow_neg_base(a, b);
    sf_overflow_retry();  // on to the complex kernel
}

// The real a^b of a negative a: the real root for an exponent of odd denominator.
double dbl_pow_neg_base(double a, double b) {
    double c = dbl_pow(-a, b);
    double B = std::fabs(b), F = fp_floor(B);
    if (B < 4.656612875245797e-10) {
        if (B != 0) err_raise(EN_DOMAIN, 0, 0, "darith", 93);
        return 1;
    }
    // A fraction e ÷ i of denominator at most 256 for the fractional part.
    double phi = B - F, f = 0;
    int64_t e = 0, i = 1;
    while (std::fabs(phi - f) > 1e-14) {
        if (f < phi) {
            e++;
        } else {
            e--;
            i++;
        }
        // No such fraction: no real sign can be told (the design's made-up sign is not kept).
        if (i > 256) err_raise(EN_DOMAIN, 0, 0, "darith", 114);
        f = (double)e / (double)i;
    }
    if (i % 2 == 0) err_raise(EN_DOMAIN, 0, 0, "darith", 114);
    double num = (double)i * F + (double)e;
    if (num != std::floor(num) || num < 0 || num > 4294967295.0)
        err_raise(EN_DOMAIN, 0, 0, "darith", 118);
    return (uint32_t)num % 2 ? -c : c;
}

// b^n for n 1 … 16 by a fixed chain of multiplications.
static double power_pow_chain(double b, int n) {
    double s = b * b, t = s * b, q = s * s, f = s * t, h = s * q, v = t * (t * b);
    switch (n) {
    case 1: return b;
    case 2: return s;
    case 3: return t;
    case 4: return q;
    case 5: return t * s;
    case 6: return t * t;
    case 7: return (t * b) * t;
    case 8: return q * q;
    case 9: return (q * b) * q;
    case 10: return f * f;
    case 11: return (f * b) * f;
    case 12: return h * h;
    case 13: return (h * b) * h;
    case 14: return v * v;
    case 15: return (f * f) * f;
    default: return (q * q) * (q * q);
    }
}

// a^b for an integral b in the int32 range, through the cache.
double dbl_pow_int(double a, double b) {
    int32_t k = b >= -2147483648.0 && b < 2147483648.0 ? (int32_t)b : INT32_MIN;
    if (k == 0) return 1;
    if (k == INT32_MIN) return dbl_pow(a, -2147483648.0);
    if (k >= 1 && k <= 16) return power_pow_chain(a, k);
    DblPowerCache &c = dbl_power_cache;
    double d;
    if (a == c.base && k == c.exponent) return c.result;
    if (a == c.base && k == c.exponent + 1) {
        d = c.result * a;
    } else if (a == c.base && k == c.exponent - 1) {
        d = c.result / a;
    } else {
        uint32_t n = k < 0 ? 0u - (uint32_t)k : (uint32_t)k;
        double f = a;
        d = 1;
        while (n != 0) {
            if (n & 1) {
                d *= f;
                n--;
            } else {
                f *= f;
                n /= 2;
            }
        }
        if (k < 0) {
            if (fp_clear_exceptions()) {  // the positive power overflowed
                d = dbl_pow(a, b);
                if (fp_clear_exceptions()) err_raise(EN_DOMAIN, 0, 0, "darith", 252);
            } else {
                d = 1 / d;
            }
        }
    }
    if (fp_clear_exceptions()) err_raise(EN_DOMAIN, 0, 0, "darith", 266);  // flags cleared
    if (d > 1e-307) c = DblPowerCache{k, a, d};
    return d;
}

// The pre-check of *: the decimal set's (which resets both caches), the left types narrowed to
// those a double holds.
int sf_pre_power(int code) {
    int answer = sf_pre_power_dec(code);
    return sf_left.elem_type <= ET_DOUBLE ? answer : SF_BY_TYPE;
}

void sf_pow_int_f64_items(int64_t n) { sf_pair_items<double, double>(n, dbl_pow_int); }

// From the last item down, on the interpreter thread (the cache's order).
void sf_pow_int_f64_direct() { sf_pair_direct_down<double, double>(dbl_pow_int); }

void sf_pow_f64_items(int64_t n) { sf_pair_items<double, double>(n, dbl_pow); }
void sf_pow_f64_chunk(ParJob *job) { sf_pool_chunk<double, double>(job, dbl_pow); }
void sf_pow_f64_direct() { sf_pool_direct<double, double>(sf_pow_f64_chunk, dbl_pow); }
