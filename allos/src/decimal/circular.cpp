// The real circular and hyperbolic functions of decimal128 numbers.
//
// Plan:
//  - sin and cos: x is reduced by multiples of π/2 to r in [−π/4, π/4] (one rounding), where
//    the sine or cosine series finishes by the quadrant; tan is their quotient.
//  - asin: its series up to 1÷√2, beyond through asin x = π/2 − asin √(1 − x²); acos from
//    asin. atan: 1÷x beyond 1, then half-angle steps down to 0.25, then its series.
//  - sinh and tanh: their series up to 0.01, one CORDIC rotation up to 1, the exponential up to
//    100 and beyond (dec_scaled_exp, so that 0.5 e^a overflows only where the result does).
//    cosh: the exponential, scaled beyond 100.
//  - asinh up to 1 and acosh up to 2: ln(1 + u) for the u of asinh x = ln(1 + u), by the
//    ln(1+t) series below 0.2 and a CORDIC vectoring above; beyond, the logarithm. atanh: its
//    series below 0.01, else the mantissas of 1 + x and 1 − x through one vectoring.
// Precision: the constants π and π/2 come in two parts, so that the reductions subtract them
// without losing the digits beyond the 34th; each series sums its terms after the first smallest
// first and adds the first last (DecSeries), so that the rounding of the partial sums stays
// below the result's last digit. Every series ends when a term leaves its sum unchanged or the
// sum is no longer finite.
#include "decimal/circular.h"

#include <cerrno>

#include "decimal/cordic.h"
#include "decimal/decimal.h"
#include "decimal/elementary.h"

namespace {

constexpr decQuad QUARTER = decq_make(false, -2, 25);
constexpr decQuad HUNDREDTH = decq_make(false, -2, 1);
constexpr decQuad FIFTH = decq_make(false, -1, 2);
constexpr decQuad HUNDRED = decq_make(false, 0, 100);
constexpr decQuad TINY = decq_make(false, -20, 1);  // 1E¯20
constexpr decQuad HUGE = decq_make(false, 20, 1);   // 1E20
constexpr decQuad HUGE_MULTIPLE = decq_make(false, 6143, 1);
constexpr decQuad TWO_OVER_PI = decq_make_digits(false, -34, "6366197723675813430755350534900574");
// π/2 to 28 digits (a multiple of it by up to 10^6 stays exact) and the rest.
constexpr decQuad HALF_PI_HIGH28 = decq_make_digits(false, -27, "1570796326794896619231321692");
constexpr decQuad HALF_PI_LOW28 = decq_make_digits(true, -61, "3602485579014153003124470895125277");
constexpr decQuad PI_HIGH = decq_make_digits(false, -33, "3141592653589793238462643383279503");
constexpr decQuad PI_LOW = decq_make_digits(true, -67, "1158028306006248941790250554076922");
constexpr decQuad HALF_PI_HIGH = decq_make_digits(false, -33, "1570796326794896619231321691639751");
constexpr decQuad HALF_PI_LOW = decq_make_digits(false, -67, "4420985846996875529104874722961539");
constexpr decQuad INV_SQRT2 = decq_make_digits(false, -34, "7071067811865475244008443621048490");
constexpr decQuad CIRCULAR_LN2 = decq_make_digits(false, -34, "6931471805599453094172321214581766");
constexpr decQuad LN10 = decq_make_digits(false, -33, "2302585092994045684017991454684364");

// a < b; false when either is a NaN.
bool lt(const decQuad &a, const decQuad &b, decContext *set) {
    decQuad c;
    decQuadCompare(&c, &a, &b, set);
    return decQuadIsNegative(&c);
}

decQuad *nan_pattern(decQuad *r) {
    *r = DEC_NAN_PATTERN;
    return r;
}

// No real value: errno says why.
decQuad *no_value(decQuad *r, int error) {
    errno = error;
    return nan_pattern(r);
}

// a + (h + l) and a − (h + l) for a two-part constant: the sum with h is exact where callers
// use it, so only the last addition rounds.
decQuad *add_two_part(decQuad *r, const decQuad &a, const decQuad &h, const decQuad &l,
                      decContext *set) {
    decQuadAdd(r, &a, &h, set);
    return decQuadAdd(r, r, &l, set);
}

decQuad *sub_two_part(decQuad *r, const decQuad &a, const decQuad &h, const decQuad &l,
                      decContext *set) {
    decQuadSubtract(r, &a, &h, set);
    return decQuadSubtract(r, r, &l, set);
}

// (h + l) − a.
decQuad *from_two_part(decQuad *r, const decQuad &h, const decQuad &l, const decQuad &a,
                       decContext *set) {
    decQuadSubtract(r, &h, &a, set);
    return decQuadAdd(r, r, &l, set);
}

// The exact decimal of a product of small integers.
decQuad *exact(decQuad *r, uint64_t v) { return dec_from_uint64(r, v); }

// Series for sine and cosine: first + Σ terms, each term the last times x² ÷ ((c+1)(c+2)),
// alternating. The sum of the terms is kept apart from the first.
decQuad *trig_series(decQuad *r, const decQuad *first, const decQuad *x, uint32_t c) {
    decContext *set = dec_context();
    DecSeries s;
    dec_series_start(&s);
    decQuad x2, t = *first, k;
    decQuadMultiply(&x2, x, x, set);
    for (;; c += 2) {
        decQuadDivide(&t, &t, exact(&k, (uint64_t)(c + 1) * (c + 2)), set);
        decQuadMultiply(&t, &t, &x2, set);
        decQuadMinus(&t, &t, set);
        if (dec_series_add(&s, &t, set)) break;
    }
    return dec_series_finish(&s, r, first, set);
}

// n mod 4 of an integer n.
uint32_t quadrant_of(const decQuad &n) {
    uint8_t d[DECQUAD_Pmax];
    int32_t e;
    bool negative = decQuadToBCD(&n, &e, d) != 0;
    uint32_t last = d[DECQUAD_Pmax - 1], tens = d[DECQUAD_Pmax - 2];
    uint32_t q = (e >= 2 ? 0 : e == 1 ? last * 10 : tens * 10 + last) % 4;
    return negative ? (4 - q) % 4 : q;
}

// sin (shift 0) or cos (shift 1) of x: x − n·π/2 is reduced to |r| ≤ π/4, with π/2 in two
// parts so that the first product is exact for n up to 10^6 and r is rounded once; then the
// series of sine or cosine finishes, by (n + shift) mod 4. A huge x leaves a large r after one
// pass (its digits are long gone), so the passes repeat until r is reduced.
decQuad *quadrant_series(decQuad *r, decQuad a, uint32_t shift) {
    decContext *set = dec_context();
    uint32_t q = shift;
    for (int pass = 0; pass < 400; pass++) {
        decQuad n, t;
        decQuadMultiply(&n, &a, &TWO_OVER_PI, set);
        decQuadToIntegralExact(&n, &n, set);
        if (decQuadIsZero(&n)) break;
        decQuad m = n;
        bool twice = lt(HUGE_MULTIPLE, *decQuadAbs(&t, &n, set), set);
        if (twice) decQuadMultiply(&m, &n, &DEC_HALF, set);  // n·π/2 would overflow; n is even here
        decQuadMultiply(&t, &m, &HALF_PI_HIGH28, set);
        decQuadSubtract(&a, &a, &t, set);
        if (twice) decQuadSubtract(&a, &a, &t, set);
        decQuadMultiply(&t, &n, &HALF_PI_LOW28, set);
        decQuadSubtract(&a, &a, &t, set);
        q += quadrant_of(n);
    }
    switch (q % 4) {
    case 0: return dec_sin_series(r, &a);
    case 1: return dec_cos_series(r, &a);
    case 2: dec_sin_series(r, &a); break;
    default: dec_cos_series(r, &a); break;
    }
    return decQuadMinus(r, r, set);
}

// π/2 with the sign of x, added to s.
decQuad *plus_signed_half_pi(decQuad *r, const decQuad &s, const decQuad &x, decContext *set) {
    if (decQuadIsSigned(&x)) return sub_two_part(r, s, HALF_PI_HIGH, HALF_PI_LOW, set);
    return add_two_part(r, s, HALF_PI_HIGH, HALF_PI_LOW, set);
}

// √((1 − x)(1 + x)), the cosine of asin x, without the cancellation of 1 − x².
decQuad *cos_of_asin(decQuad *r, const decQuad &x, decContext *set) {
    decQuad a, b;
    decQuadSubtract(&a, &DEC_ONE, &x, set);
    decQuadAdd(&b, &DEC_ONE, &x, set);
    decQuadMultiply(&a, &a, &b, set);
    return dec_sqrt(r, &a);
}

// asin of |x| ≤ 1 (asin 0 is +0).
decQuad *asin_in_domain(decQuad *r, const decQuad *x, decContext *set) {
    decQuad a, s;
    decQuadAbs(&a, x, set);
    if (lt(a, INV_SQRT2, set)) {
        if (!decQuadIsSigned(x)) return dec_asin_series(r, x);
        dec_asin_series(&s, &a);
        return decQuadMinus(r, &s, set);
    }
    dec_asin_series(&s, cos_of_asin(&s, a, set));
    from_two_part(r, HALF_PI_HIGH, HALF_PI_LOW, s, set);  // π/2 − asin √(1 − x²)
    if (decQuadIsSigned(x)) decQuadMinus(r, r, set);
    return r;
}

bool outside_unit(const decQuad *x, decContext *set) {
    decQuad a;
    decQuadAbs(&a, x, set);
    return decQuadIsNaN(x) || lt(DEC_ONE, a, set);
}

// The series of sinh for |x| ≤ 0.01: x + x³/3! + x⁵/5! + …
decQuad *sinh_series(decQuad *r, const decQuad *x, decContext *set) {
    DecSeries s;
    dec_series_start(&s);
    decQuad x2, t = *x, k;
    decQuadMultiply(&x2, x, x, set);
    for (uint64_t n = 1;; n += 2) {
        decQuadDivide(&t, &t, exact(&k, (n + 1) * (n + 2)), set);
        decQuadMultiply(&t, &x2, &t, set);
        if (dec_series_add(&s, &t, set)) break;
    }
    return dec_series_finish(&s, r, x, set);
}

// The series of tanh for |x| ≤ 0.01, at most seven terms after x.
decQuad *tanh_series(decQuad *r, const decQuad *x, decContext *set) {
    DecSeries s;
    dec_series_start(&s);
    decQuad m, t = *x, q, k;
    decQuadMultiply(&m, x, x, set);
    decQuadMinus(&m, &m, set);
    for (const TanhCoefficient &c : TanhSeriesTable) {
        decQuadMultiply(&t, &m, &t, set);
        decQuadMultiply(&q, decQuadFromInt32(&k, c.numerator), &t, set);
        decQuadDivide(&q, &q, decQuadFromInt32(&k, c.denominator), set);
        if (dec_series_add(&s, &q, set)) break;
    }
    return dec_series_finish(&s, r, x, set);
}

// ln(1 + a + b) for a, b ≥ 0 with u = a + b < 3. Below 0.2: the series of ln(1 + u) with its
// first term u taken as a + b unrounded (u may have rounded at a decade that the result lies
// below). Else 2 atanh(u ÷ (u + 2)) by one vectoring in fixed point, which keeps the digits that
// 1 + u would round away.
decQuad *ln1p_split(decQuad *r, const decQuad &a, const decQuad &b, decContext *set) {
    decQuad u;
    decQuadAdd(&u, &a, &b, set);
    if (lt(u, FIFTH, set)) {
        DecSeries s;
        dec_series_start(&s);
        dec_series_add(&s, &b, set);
        decQuad p = u, q, k;
        for (uint32_t n = 2;; n++) {
            decQuadMultiply(&p, &p, &u, set);
            decQuadDivide(&q, &p, decQuadFromUInt32(&k, n), set);
            if (n % 2 == 0) decQuadMinus(&q, &q, set);
            if (dec_series_add(&s, &q, set)) break;
        }
        return dec_series_finish(&s, r, &a, set);
    }
    Fixed37 v = dec_to_fixed(&u);
    CordicRegisters c = {v + 2 * FIXED37_ONE, v, 0};
    cordic_vector(&c);
    return fixed_to_dec(r, 2 * c.z);
}

// e^|x| × 0.5 with the sign of x, for |x| > 100.
decQuad *half_scaled_exp(decQuad *r, const decQuad *x, bool keep_sign, decContext *set) {
    decQuad a;
    decQuadAbs(&a, x, set);
    dec_scaled_exp(r, &a, &DEC_HALF);
    if (keep_sign && decQuadIsSigned(x)) decQuadMinus(r, r, set);
    return r;
}

// (e^a − e^−a) ÷ 2 or (e^a + e^−a) ÷ 2.
decQuad *half_exp_pair(decQuad *r, const decQuad *a, bool minus, decContext *set) {
    decQuad e, f;
    dec_exp(&e, a);
    decQuadDivide(&f, &DEC_ONE, &e, set);
    if (minus) decQuadSubtract(&e, &e, &f, set);
    else decQuadAdd(&e, &e, &f, set);
    return decQuadMultiply(r, &e, &DEC_HALF, set);
}

// ln x + ln 2: asinh and acosh of x ≥ 1E20.
decQuad *ln_twice(decQuad *r, const decQuad *x, decContext *set) {
    dec_ln(r, x);
    return decQuadAdd(r, r, &CIRCULAR_LN2, set);
}

// m and e with v = m × 10^e and m in [0.5, 5] (v > 0).
Fixed37 split_mantissa(const decQuad *v, int32_t *e, decContext *set) {
    decQuad b, m;
    decQuadLogB(&b, v, set);
    *e = decQuadToInt32(&b, set, DEC_ROUND_DOWN);
    decQuadMinus(&b, &b, set);
    decQuadScaleB(&m, v, &b, set);
    Fixed37 f = dec_to_fixed(&m);
    if (f > 5 * FIXED37_ONE) {
        f /= 10;
        (*e)++;
    }
    return f;
}

}  // namespace

const TanhCoefficient TanhSeriesTable[7] = {
    {1, 3}, {2, 15}, {17, 315}, {62, 2835}, {1382, 155925}, {21844, 6081075},
    {929569, 638512875},
};

decQuad *dec_sin_series(decQuad *r, const decQuad *x) { return trig_series(r, x, x, 1); }
decQuad *dec_cos_series(decQuad *r, const decQuad *x) { return trig_series(r, &DEC_ONE, x, 0); }

decQuad *dec_asin_series(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    if (outside_unit(x, set)) return no_value(r, ERANGE);
    DecSeries s;
    dec_series_start(&s);
    decQuad x2, t = *x, k, d;
    decQuadMultiply(&x2, x, x, set);
    for (uint64_t c = 1;; c++) {  // t := t × (2c−1)² x² ÷ (2c(2c+1))
        decQuadMultiply(&k, exact(&k, (2 * c - 1) * (2 * c - 1)), &x2, set);
        decQuadDivide(&k, &k, exact(&d, 2 * c * (2 * c + 1)), set);
        decQuadMultiply(&t, &k, &t, set);
        if (dec_series_add(&s, &t, set)) break;
    }
    return dec_series_finish(&s, r, x, set);
}

// sin x and cos x: r = x − n·π/2 with |r| ≤ π/4, then the series of sine or cosine by n mod 4.
decQuad *dec_sin(decQuad *r, const decQuad *x) {
    if (!decQuadIsFinite(x)) return nan_pattern(r);
    return quadrant_series(r, *x, 0);
}

decQuad *dec_cos(decQuad *r, const decQuad *x) {
    if (!decQuadIsFinite(x)) return nan_pattern(r);
    return quadrant_series(r, *x, 1);
}

decQuad *dec_tan(decQuad *r, const decQuad *x) {
    decQuad s, c;
    dec_sin(&s, x);
    dec_cos(&c, x);
    return decQuadDivide(r, &s, &c, dec_context());
}

decQuad *dec_asin(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    if (outside_unit(x, set)) return no_value(r, ERANGE);
    return asin_in_domain(r, x, set);
}

// acos x = π/2 − asin x; from 1÷√2 on, asin √(1 − x²) (or π less it) directly, which keeps the
// digits of small results.
decQuad *dec_acos(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    if (outside_unit(x, set)) return no_value(r, ERANGE);
    decQuad a, s;
    decQuadAbs(&a, x, set);
    if (lt(a, INV_SQRT2, set)) {
        asin_in_domain(&s, x, set);
        return from_two_part(r, HALF_PI_HIGH, HALF_PI_LOW, s, set);
    }
    dec_asin_series(&s, cos_of_asin(&s, a, set));
    if (!decQuadIsSigned(x)) {
        *r = s;
        return r;
    }
    return from_two_part(r, PI_HIGH, PI_LOW, s, set);
}

// atan x: beyond 1, ±π/2 − atan(1÷x); then p ÷ (1 + √(1 + p²)) halves the angle until
// |p| ≤ 0.25, and the series p − p³/3 + p⁵/5 − … finishes.
decQuad *dec_atan(decQuad *r, const decQuad *x) {
    if (!decQuadIsFinite(x)) {
        *r = *x;
        return r;
    }
    decContext *set = dec_context();
    decQuad p = *x, a, t;
    bool inverted = false;
    uint32_t f = 1;
    decQuadAbs(&a, x, set);
    if (lt(DEC_ONE, a, set)) {
        decQuadDivide(&p, &DEC_ONE, x, set);
        inverted = true;
    }
    while (lt(QUARTER, *decQuadAbs(&a, &p, set), set)) {
        decQuadMultiply(&t, &p, &p, set);
        decQuadAdd(&t, &t, &DEC_ONE, set);
        dec_sqrt(&t, &t);
        decQuadAdd(&t, &t, &DEC_ONE, set);
        decQuadDivide(&p, &p, &t, set);
        f *= 2;
    }
    DecSeries s;
    dec_series_start(&s);
    decQuad m, g = p, k;
    decQuadMultiply(&m, &p, &p, set);
    decQuadMinus(&m, &m, set);
    for (uint32_t h = 3;; h += 2) {
        decQuadMultiply(&g, &g, &m, set);
        decQuadDivide(&t, &g, decQuadFromUInt32(&k, h), set);
        if (dec_series_add(&s, &t, set)) break;
    }
    dec_series_finish(&s, &t, &p, set);
    decQuadMultiply(&t, &t, decQuadFromUInt32(&k, f), set);
    if (!inverted) {
        *r = t;
        return r;
    }
    decQuadMinus(&t, &t, set);
    return plus_signed_half_pi(r, t, *x, set);
}

// sinh x, odd: from 1 on through e^|x|, whose reciprocal is then small beside it.
decQuad *dec_sinh(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    decQuad a;
    decQuadAbs(&a, x, set);
    if (decQuadIsNaN(x) || !lt(HUNDREDTH, a, set)) return sinh_series(r, x, set);
    if (!lt(DEC_ONE, a, set)) {
        CordicRegisters c = {0, 0, dec_to_fixed(x)};
        cordic_rotate(&c);
        return fixed_to_dec(r, c.y);
    }
    if (lt(HUNDRED, a, set)) return half_scaled_exp(r, x, true, set);
    half_exp_pair(r, &a, true, set);
    return decQuadIsSigned(x) ? decQuadMinus(r, r, set) : r;
}

decQuad *dec_cosh(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    decQuad a;
    decQuadAbs(&a, x, set);
    if (lt(HUNDRED, a, set)) return half_scaled_exp(r, x, false, set);
    return half_exp_pair(r, &a, false, set);
}

decQuad *dec_tanh(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    decQuad a, d, n;
    decQuadAbs(&a, x, set);
    if (lt(HUNDRED, a, set)) {
        *r = DEC_ONE;
        return decQuadIsSigned(x) ? decQuadMinus(r, r, set) : r;
    }
    if (decQuadIsNaN(x) || !lt(HUNDREDTH, a, set)) return tanh_series(r, x, set);
    if (!lt(DEC_ONE, a, set)) {
        CordicRegisters c = {0, 0, dec_to_fixed(x)};
        cordic_rotate(&c);
        fixed_to_dec(&n, c.y);
        fixed_to_dec(&d, c.x);
        return decQuadDivide(r, &n, &d, set);
    }
    decQuadAdd(&d, &a, &a, set);  // (e^2a − 1) ÷ (e^2a + 1), odd
    dec_exp(&d, &d);
    decQuadSubtract(&n, &d, &DEC_ONE, set);
    decQuadAdd(&d, &d, &DEC_ONE, set);
    decQuadDivide(r, &n, &d, set);
    return decQuadIsSigned(x) ? decQuadMinus(r, r, set) : r;
}

// asinh x = ln(x + √(x² + 1)), odd; below 1 as ln(1 + u) with u = x + x² ÷ (1 + √(1 + x²)).
decQuad *dec_asinh(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    decQuad a, h, u;
    decQuadAbs(&a, x, set);
    if (decQuadIsNaN(x) || !lt(a, HUGE, set)) {
        ln_twice(r, &a, set);
    } else if (lt(a, TINY, set)) {
        *r = a;
    } else if (!lt(DEC_ONE, a, set)) {
        decQuadMultiply(&h, &a, &a, set);
        decQuadAdd(&u, &h, &DEC_ONE, set);
        dec_sqrt(&u, &u);
        decQuadAdd(&u, &u, &DEC_ONE, set);
        decQuadDivide(&u, &h, &u, set);
        ln1p_split(r, a, u, set);
    } else {
        decQuadMultiply(&h, &a, &a, set);
        decQuadAdd(&h, &h, &DEC_ONE, set);
        dec_sqrt(&h, &h);
        decQuadAdd(&h, &a, &h, set);
        dec_ln(r, &h);
    }
    return decQuadIsSigned(x) ? decQuadMinus(r, r, set) : r;
}

// acosh x = ln(x + √((x + 1)(x − 1))) for x ≥ 1; up to 2 as ln(1 + u) with
// u = (x − 1) + √((x + 1)(x − 1)), whose digits 1 + u would lose. Below 1 there is no real
// value (EDOM, as from the square root of the negative product).
decQuad *dec_acosh(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    if (decQuadIsNaN(x) || !lt(*x, HUGE, set)) return ln_twice(r, x, set);
    if (lt(*x, DEC_ONE, set)) return no_value(r, EDOM);
    decQuad p, m;
    decQuadAdd(&p, x, &DEC_ONE, set);
    decQuadSubtract(&m, x, &DEC_ONE, set);
    decQuadMultiply(&p, &p, &m, set);
    dec_sqrt(&p, &p);
    if (!lt(DEC_TWO, *x, set)) return ln1p_split(r, m, p, set);
    decQuadAdd(&p, x, &p, set);
    return dec_ln(r, &p);
}

// atanh x = ½ ln((1 + x) ÷ (1 − x)): below 0.01 its series x + x³/3 + x⁵/5 + … (which is
// ½ ln(1 + 2x ÷ (1 − x)) without the rounding of the quotient); else with 1 + x and 1 − x as
// m × 10^e, ½ ln(m_a ÷ m_b) by one vectoring plus (e_a − e_b) × ½ ln 10.
decQuad *dec_atanh(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    decQuad a, b;
    decQuadAbs(&a, x, set);
    if (decQuadIsNaN(x) || !lt(a, DEC_ONE, set)) return no_value(r, ERANGE);
    if (lt(a, HUNDREDTH, set)) {
        DecSeries s;
        dec_series_start(&s);
        decQuad x2, t = *x, k;
        decQuadMultiply(&x2, x, x, set);
        for (uint32_t n = 3;; n += 2) {
            decQuadMultiply(&t, &t, &x2, set);
            decQuadDivide(&b, &t, decQuadFromUInt32(&k, n), set);
            if (dec_series_add(&s, &b, set)) break;
        }
        return dec_series_finish(&s, r, x, set);
    }
    decQuadAdd(&a, &DEC_ONE, x, set);
    decQuadSubtract(&b, &DEC_ONE, x, set);
    int32_t ea, eb;
    Fixed37 ma = split_mantissa(&a, &ea, set), mb = split_mantissa(&b, &eb, set);
    CordicRegisters c = {ma + mb, ma - mb, 0};
    cordic_vector(&c);
    int32_t k = ea - eb;
    // Up to 12 steps of ½ ln 10 the sum stays inside the fixed-point range and exact.
    if (k >= -12 && k <= 12) return fixed_to_dec(r, c.z - k * FIXED37_MINUS_HALF_LN10);
    decQuad t;
    fixed_to_dec(r, c.z);
    decQuadFromInt32(&t, k);
    decQuadMultiply(&t, &t, &DEC_HALF, set);
    decQuadMultiply(&t, &t, &LN10, set);
    return decQuadAdd(r, r, &t, set);
}
