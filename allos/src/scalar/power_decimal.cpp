// Kernels of dyadic * (power) on decimals, with their one-entry cache, the real power of a
// negative decimal base, the decimal kernel of the fused X*○Y (row 13) and the decimal pre-check.
//
// Plan:
//  - The same chain as for doubles (power.cpp): integer exponents (chosen by sf_pre_power_dec
//    for a right argument of integer type and a real left one), then the general decimal kernel,
//    then the complex kernel (power_complex.cpp). A negative base with a non-integral exponent leaves the
//    decimal kernels through sf_overflow_retry unless real_mode is set.
//  - Integer exponents 2 … 16 use fixed chains of multiplications; others use the cache or
//    square-and-multiply. The cache is reset by the pre-check and used on the interpreter thread
//    only: the integer kernel never goes to the pool, and its direct loop runs from the last item
//    down.
//  - The general kernel: exact powering for integral exponents up to 2^30 in magnitude, the
//    square root for 0.5, else the library's power; a result that is not finite is a DOMAIN ERROR
//    or 0 by the side of 1 the base lies on. Long runs of two stepping arguments go to the pool;
//    everything it calls keeps its state on the stack or in the thread's decimal context.
//  - Row 13's decimal kernel is L to the power π×R; it has no direct loop.
//
// Routines: sf_pow_int_dec_…, sf_pow_dec_…, sf_powpi_dec_items (row 13), dec_pow, dec_pow_int with
// dec_power_cache, dec_pow_neg_base, sf_pre_power_dec.
#include <cmath>
#include <cstring>

#include "decimal/decimal.h"
#include "err.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"
#include "scalar/sfpool.h"

namespace {

constexpr decQuad TWO_30 = decq_make(false, 0, 1073741824);
constexpr decQuad TOLERANCE = decq_make(false, -14, 1);   // of the exponent's fraction
constexpr decQuad CACHE_FLOOR = decq_make(false, -6143, 1);  // results above it are cached

// -1, 0 or 1 as a compares with b (2 with a NaN).
int power_decimal_order(const decQuad &a, const decQuad &b) {
    decQuad c;
    decQuadCompare(&c, &a, &b, dec_context());
    if (decQuadIsNaN(&c)) return 2;
    return decQuadIsZero(&c) ? 0 : decQuadIsSigned(&c) ? -1 : 1;
}

decQuad mul(const decQuad &a, const decQuad &b) {
    decQuad z;
    return *decQuadMultiply(&z, &a, &b, dec_context());
}

decQuad recip(const decQuad &a) {
    decQuad z;
    return *decQuadDivide(&z, &DEC_ONE, &a, dec_context());
}

// Whether the integral decimal n is odd.
bool is_odd(const decQuad &n) {
    decQuad r;
    decQuadRemainder(&r, &n, &DEC_TWO, dec_context());
    return !decQuadIsZero(&r);
}

// x^k for k 1 … 16 by the fixed chains.
decQuad pow_chain(const decQuad &x, int k) {
    switch (k) {
    case 1: return x;
    case 2: return mul(x, x);
    case 3: return mul(pow_chain(x, 2), x);
    case 4: { decQuad s = pow_chain(x, 2); return mul(s, s); }
    case 5: return mul(pow_chain(x, 4), x);
    case 6: { decQuad t = pow_chain(x, 3); return mul(t, t); }
    case 7: return mul(pow_chain(x, 6), x);
    case 8: { decQuad q = pow_chain(x, 4); return mul(q, q); }
    case 9: return mul(pow_chain(x, 8), x);
    case 10: { decQuad f = pow_chain(x, 5); return mul(f, f); }
    case 11: return mul(x, pow_chain(x, 10));
    case 12: { decQuad h = pow_chain(x, 6); return mul(h, h); }
    case 13: return mul(x, pow_chain(x, 12));
    case 14: { decQuad v = pow_chain(x, 7); return mul(v, v); }
    case 15: { decQuad f = pow_chain(x, 5); return mul(f, mul(f, f)); }
    default: { decQuad e = pow_chain(x, 8); return mul(e, e); }
    }
}

// DOMAIN ERROR with the status cleared, so nothing of the application stays behind.
[[noreturn]] void power_decimal_domain(const char *source, int line) {
    dec_take_status();
    err_raise(EN_DOMAIN, 0, 0, source, line);
}

}  // namespace

DecPowerCache dec_power_cache = {1, DEC_ZERO, DEC_ZERO};

// x^y for decimals.
decQuad dec_pow(const decQuad &x0, const decQuad &y) {
    decContext *ctx = dec_context();
    decQuad x = x0, t;
    decQuadToIntegralValue(&t, &y, ctx, DEC_ROUND_DOWN);
    if (!decQuadIsNaN(&y) && power_decimal_order(t, y) == 0 && power_decimal_order(y, TWO_30) != 1) {
        decQuad low;
        decQuadMinus(&low, &TWO_30, ctx);
        if (power_decimal_order(y, low) != -1) {
            int32_t k = decQuadToInt32(&y, ctx, DEC_ROUND_DOWN);
            if (k < 0) {
                x = recip(x);
                k = -k;
            }
            if (k == 0) return DEC_ONE;
            // From the low bit: squares up to the lowest 1, then the bits above it.
            while (!(k & 1)) {
                x = mul(x, x);
                k >>= 1;
            }
            decQuad g = x;
            for (k >>= 1; k; k >>= 1) {
                x = mul(x, x);
                if (k & 1) g = mul(g, x);
            }
            if (dec_take_status()) err_raise(EN_DOMAIN, 0, 0, "nans", 49);
            return g;
        }
    }
    if (decQuadIsSigned(&x)) {
        dec_take_status();
        if (real_mode) return dec_pow_neg_base(x, y);
        sf_overflow_retry();  // on to the complex kernel
    }
    if (power_decimal_order(y, DEC_HALF) == 0) return *dec_sqrt(&t, &x);
    decQuad g;
    dec_pow_via_logs(&g, &x, &y);
    if (decQuadIsFinite(&g)) return g;
    // Not finite: beyond the range (an error) or below it (0), by the side of 1 x lies on.
    if (decQuadIsSigned(&y)) {
        if (power_decimal_order(x, DEC_ONE) != 1) power_decimal_domain("darith", 329);
    } else if (power_decimal_order(x, DEC_ONE) != -1) {
        power_decimal_domain("darith", 336);
    }
    dec_take_status();
    return *decQuadZero(&g);
}

// The real x^y of a negative x: the real root for an exponent of odd denominator.
decQuad dec_pow_neg_base(const decQuad &x, const decQuad &y) {
    decQuad p, q, m;
    dec_rational_approx(&y, &TOLERANCE, &p, &q);
    if (!is_odd(q)) power_decimal_domain("darith", 277);
    decQuadMinus(&m, &x, dec_context());
    decQuad r = dec_pow(m, y);
    if (is_odd(p)) decQuadMinus(&r, &r, dec_context());
    return r;
}

// x^y for an integral y in the int32 range, through the cache.
decQuad dec_pow_int(const decQuad &x, const decQuad &y) {
    decContext *ctx = dec_context();
    int32_t k = decQuadToInt32(&y, ctx, DEC_ROUND_DOWN);
    if (k == 0) return DEC_ONE;
    if (k == INT32_MIN) return dec_pow(x, y);
    if (k >= 1 && k <= 16) return pow_chain(x, k);
    DecPowerCache &c = dec_power_cache;
    decQuad l;
    bool same = power_decimal_order(x, c.base) == 0;
    if (same && k == c.exponent) return c.result;
    if (same && k == c.exponent + 1) {
        l = mul(c.result, x);
    } else if (same && k == c.exponent - 1) {
        decQuadDivide(&l, &c.result, &x, ctx);
    } else {
        uint32_t n = k < 0 ? 0u - (uint32_t)k : (uint32_t)k;
        decQuad f = x;
        l = DEC_ONE;
        while (n != 0) {
            if (n & 1) {
                l = mul(l, f);
                n--;
            } else {
                f = mul(f, f);
                n /= 2;
            }
        }
        if (k < 0) {
            if (decQuadIsFinite(&l)) {
                l = recip(l);
            } else {  // the positive power overflowed
                dec_take_status();
                l = dec_pow(x, y);
                if (dec_take_status()) power_decimal_domain("darith", 459);
            }
        }
    }
    if (!decQuadIsFinite(&l)) power_decimal_domain("darith", 473);
    if (power_decimal_order(CACHE_FLOOR, l) == -1) c = DecPowerCache{k, x, l};
    return l;
}

// The pre-check of * in the decimal set: resets both caches; integer exponents of a real base
// take the first kernel.
int sf_pre_power_dec(int code) {
    (void)code;
    dec_power_cache = DecPowerCache{1, DEC_ZERO, DEC_ZERO};
    dbl_power_cache = DblPowerCache{1, 0, 0};
    int lt = sf_left.elem_type, rt = sf_right.elem_type;
    bool int_exp = rt == ET_BOOL || rt == ET_INT8 || rt == ET_INT16 || rt == ET_INT32;
    bool real = lt <= ET_DEC128 && lt != ET_COMPLEX && lt != ET_POINTER && lt != ET_RATIONAL &&
                (ElementTypeInfoTable[lt].flags & ETF_NUMERIC);
    return int_exp && real ? 2 : SF_BY_TYPE;
}

// ---- Loops ----

void sf_pow_int_dec_items(int64_t n) { sf_pair_items<decQuad, decQuad>(n, dec_pow_int); }

// From the last item down, on the interpreter thread (the cache's order).
void sf_pow_int_dec_direct() { sf_pair_direct_down<decQuad, decQuad>(dec_pow_int); }

void sf_pow_dec_items(int64_t n) { sf_pair_items<decQuad, decQuad>(n, dec_pow); }
void sf_pow_dec_chunk(ParJob *job) { sf_pool_chunk<decQuad, decQuad>(job, dec_pow); }
void sf_pow_dec_direct() { sf_pool_direct<decQuad, decQuad>(sf_pow_dec_chunk, dec_pow); }

// Row 13: L to the power π × R.
void sf_powpi_dec_items(int64_t n) {
    sf_pair_items<decQuad, decQuad>(
        n, [](const decQuad &l, const decQuad &r) { return dec_pow(l, mul(dec_pi(), r)); });
}
