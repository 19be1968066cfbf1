// Hypotenuse, the scaled exponential and the ln(1+t) series of decimals.
#include "decimal/elementary.h"

#include "decimal/decimal.h"

namespace {

constexpr decQuad LOG10_E = decq_make_digits(false, -34, "4342944819032518276511289189166051");
constexpr decQuad LN10_HIGH = decq_make_digits(false, -27, "2302585092994045684017991454");
constexpr decQuad LN10_LOW = decq_make_digits(false, -54, "684364207601101488628772976");
constexpr decQuad SCALED_EXP_LIMIT = decq_make(false, 0, 30000);
constexpr int32_t SCALE_LIMIT = 12356;  // the widest scaling decQuadScaleB accepts

// a < b; false when either is a NaN.
bool elementary_lt(const decQuad *a, const decQuad *b, decContext *set) {
    decQuad c;
    decQuadCompare(&c, a, b, set);
    return decQuadIsNegative(&c);
}

}  // namespace

// l × √(1 + (s ÷ l)²) with l the larger: no square can overflow or underflow on the way.
decQuad *dec_hypot(decQuad *r, const decQuad *a, const decQuad *b) {
    decContext *set = dec_context();
    const decQuad *l = b, *s = a;
    if (elementary_lt(b, a, set)) l = a, s = b;
    if (decQuadIsZero(l)) return decQuadZero(r);
    decQuad q;
    decQuadDivide(&q, s, l, set);
    decQuadMultiply(&q, &q, &q, set);
    decQuadAdd(&q, &q, &DEC_ONE, set);
    dec_sqrt(&q, &q);
    return decQuadMultiply(r, l, &q, set);
}

// x = n ln 10 + r with |r| ≤ ln(10)/2, so the result is (y × e^r) × 10^n, finite wherever the
// product is. Beyond |x| = 30000 every finite y overflows or vanishes, so x is held there (its
// reduction stays exact: n has at most 5 digits beside the 28 of ln 10's high part).
decQuad *dec_scaled_exp(decQuad *r, const decQuad *x, const decQuad *y) {
    decContext *set = dec_context();
    decQuad xc = *x, low;
    decQuadMinus(&low, &SCALED_EXP_LIMIT, set);
    if (elementary_lt(&SCALED_EXP_LIMIT, &xc, set)) xc = SCALED_EXP_LIMIT;
    else if (elementary_lt(&xc, &low, set)) xc = low;
    decQuad n, t, e;
    decQuadMultiply(&n, &xc, &LOG10_E, set);
    decQuadToIntegralExact(&n, &n, set);
    decQuadMultiply(&t, &n, &LN10_HIGH, set);  // exact
    decQuadSubtract(&e, &xc, &t, set);
    decQuadMultiply(&t, &n, &LN10_LOW, set);
    decQuadSubtract(&e, &e, &t, set);
    dec_exp(&e, &e);
    decQuadMultiply(&e, y, &e, set);
    int32_t k = decQuadToInt32(&n, set, DEC_ROUND_DOWN);
    if (k < -SCALE_LIMIT) return decQuadZero(r);
    if (k > SCALE_LIMIT) k = SCALE_LIMIT;  // still far beyond the range: an overflow
    decQuadFromInt32(&t, k);
    return decQuadScaleB(r, &e, &t, set);
}

void dec_series_start(DecSeries *s) {
    s->sum = DEC_ZERO;
    s->n = 0;
}

bool dec_series_add(DecSeries *s, const decQuad *t, decContext *set) {
    decQuad next;
    decQuadAdd(&next, &s->sum, t, set);
    bool same = next.lo == s->sum.lo && next.hi == s->sum.hi;
    if (same || !decQuadIsFinite(&next) || (decQuadIsZero(&next) && decQuadIsZero(&s->sum))) {
        if (!decQuadIsFinite(&next)) s->sum = next;
        return true;
    }
    s->sum = next;
    if (s->n < DEC_SERIES_MAX) s->terms[s->n++] = *t;
    else decQuadAdd(&s->terms[s->n - 1], &s->terms[s->n - 1], t, set);  // never reached so far
    return false;
}

decQuad *dec_series_finish(DecSeries *s, decQuad *r, const decQuad *first, decContext *set) {
    decQuad tail = DEC_ZERO;
    if (!decQuadIsFinite(&s->sum)) tail = s->sum;
    else
        for (int i = s->n; i > 0; i--) decQuadAdd(&tail, &tail, &s->terms[i - 1], set);
    return decQuadAdd(r, first, &tail, set);
}

// t − t²/2 + t³/3 − …
decQuad *dec_ln1p_series(decQuad *r, const decQuad *t) {
    decContext *set = dec_context();
    DecSeries s;
    dec_series_start(&s);
    decQuad p = *t, q, k;
    for (uint32_t n = 2;; n++) {
        decQuadMultiply(&p, &p, t, set);
        decQuadDivide(&q, &p, decQuadFromUInt32(&k, n), set);
        if (n % 2 == 0) decQuadMinus(&q, &q, set);
        if (dec_series_add(&s, &q, set)) break;
    }
    return dec_series_finish(&s, r, t, set);
}
