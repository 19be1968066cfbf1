// The per-thread decimal context and status, and the decimal128 conversions.
#include "decimal/decimal.h"

#include <cerrno>
#include <cstdlib>

#include "decimal/dtoa.h"

// The context lives in the thread itself: nothing to allocate, so nothing can fail, and it
// dies with the thread. Zero-initialised, so reaching it costs no guard.
struct DecSlot {
    decContext context;
    bool made;
};
static thread_local DecSlot DecContextSlot;

thread_local char DtoaBuffer[24];

// The calling thread's context, made on its first use.
decContext *dec_context() {
    DecSlot &s = DecContextSlot;
    if (!s.made) {
        decContextDefault(&s.context, DEC_INIT_DECIMAL128);
        s.made = true;
    }
    return &s.context;
}

// Takes the error flags 0x1A of this thread's status, leaving inexact and underflow.
int32_t dec_take_status() {
    decContext *c = dec_context();
    uint32_t f = c->status & DECQ_ERRORS;
    c->status &= ~DECQ_ERRORS;
    return (int32_t)f;
}

// Clears every flag of this thread's status.
void dec_status_clear() { dec_context()->status = 0; }

static constexpr decQuad TWO_32 = decq_make(false, 0, 4294967296);
static constexpr decQuad TWO_31 = decq_make(false, 0, 2147483648);
static constexpr decQuad MINUS_TWO_31 = decq_make(true, 0, 2147483648);
static constexpr decQuad INT32_LOW_HALF = decq_make(true, -1, 21474836485);   // -2147483648.5
static constexpr decQuad INT32_HIGH_HALF = decq_make(false, -1, 21474836475); // 2147483647.5
static constexpr decQuad NO_VALUE = DEC_NAN_PATTERN;  // the answer of a failed conversion

// -1, 0 or 1 as a is below, equal to or above b; 2 when either is a NaN.
static int dec_order(const decQuad *a, const decQuad *b, decContext *set) {
    decQuad c;
    decQuadCompare(&c, a, b, set);
    if (decQuadIsNaN(&c)) return 2;
    return decQuadIsNegative(&c) ? -1 : decQuadIsZero(&c) ? 0 : 1;
}

// x truncated toward zero, as int64; meaningful for integral x in range (the callers round and
// test first). Magnitudes from 2^63 to 2^64 come back as their bit pattern.
int64_t dec_to_int64(const decQuad *x) {
    decContext *set = dec_context();
    int from_low = dec_order(x, &MINUS_TWO_31, set);
    if ((from_low == 0 || from_low == 1) && dec_order(x, &TWO_31, set) == -1)
        return decQuadToInt32(x, set, DEC_ROUND_DOWN);
    if (decQuadIsSigned(x)) {
        decQuad m;
        decQuadMinus(&m, x, set);
        return (int64_t)(0 - dec_split_u64(&m));
    }
    return (int64_t)dec_split_u64(x);
}

// x ≥ 0 truncated, as uint64, from its quotient and remainder by 2^32. The quotient keeps 24
// fraction digits, so truncating it is exact below 2^64; above, invalid is raised.
uint64_t dec_split_u64(const decQuad *x) {
    decContext *set = dec_context();
    decQuad q, r;
    decQuadDivide(&q, x, &TWO_32, set);
    decQuadRemainder(&r, x, &TWO_32, set);
    uint64_t high = decQuadToUInt32(&q, set, DEC_ROUND_DOWN);
    return high << 32 | decQuadToUInt32(&r, set, DEC_ROUND_DOWN);
}

// x truncated toward zero, as uint64; negative values of magnitude 1 or more give 0 and invalid.
uint64_t dec_to_uint64(const decQuad *x) {
    decContext *set = dec_context();
    if (!decQuadIsNegative(x) && dec_order(x, &TWO_32, set) == -1)
        return decQuadToUInt32(x, set, DEC_ROUND_DOWN);
    return dec_split_u64(x);
}

// v exactly, as high half × 2^32 + low half; answers r.
decQuad *dec_from_int64(decQuad *r, int64_t v) {
    decQuad low;
    decQuadFromUInt32(&low, (uint32_t)v);
    int32_t high = (int32_t)(uint32_t)((uint64_t)v >> 32);
    if (high == 0) {
        *r = low;
        return r;
    }
    decContext *set = dec_context();
    decQuad h;
    decQuadFromInt32(&h, high);
    decQuadMultiply(&h, &h, &TWO_32, set);
    return decQuadAdd(r, &h, &low, set);
}

// v exactly, as high half × 2^32 + low half; answers r.
decQuad *dec_from_uint64(decQuad *r, uint64_t v) {
    decQuad low;
    decQuadFromUInt32(&low, (uint32_t)v);
    uint32_t high = (uint32_t)(v >> 32);
    if (high == 0) {
        *r = low;
        return r;
    }
    decContext *set = dec_context();
    decQuad h;
    decQuadFromUInt32(&h, high);
    decQuadMultiply(&h, &h, &TWO_32, set);
    return decQuadAdd(r, &h, &low, set);
}

// True with *out set when x is an integer within int32; false otherwise (NaN and ∞ included).
bool dec_get_int32(const decQuad *x, int32_t *out) {
    decContext *set = dec_context();
    decQuad t;
    decQuadToIntegralValue(&t, x, set, DEC_ROUND_DOWN);
    if (decQuadIsNaN(x) || decQuadIsNaN(&t) || dec_order(&t, x, set) != 0) return false;
    if (dec_order(x, &INT32_LOW_HALF, set) < 0 || dec_order(x, &INT32_HIGH_HALF, set) == 1)
        return false;
    *out = decQuadToInt32(x, set, DEC_ROUND_DOWN);
    return true;
}

// The digits of finite x rounded half-up to at most ndig significant digits and at most nfrac
// after the point, padded with '0's to ndig, into buf (ndig+1 bytes); *decpt counts the digits
// before the point (1 when nothing significant is left). Answers buf.
char *dec_to_digits(const decQuad *x, int ndig, int nfrac, int *decpt, int *negative, char *buf) {
    uint8_t d[DECQUAD_Pmax];
    int32_t e;
    *negative = decQuadToBCD(x, &e, d) != 0;
    int j = 0;
    while (j < DECQUAD_Pmax && d[j] == 0) j++;
    int dp = e + DECQUAD_Pmax - j;
    int keep = dp + nfrac < ndig ? dp + nfrac : ndig;
    int kept = 0;  // digits kept from position j
    if (keep >= 0) {
        if (j + keep >= DECQUAD_Pmax) {
            kept = DECQUAD_Pmax - j;  // every digit stays, unrounded
        } else {
            kept = keep;
            if (d[j + keep] >= 5) {
                int i = j + keep - 1;
                while (i >= j && d[i] == 9) d[i--] = 0;
                if (i >= j) {
                    d[i]++;
                } else {
                    // All kept digits were 9s (or none was kept): the value is the next power
                    // of ten, one more digit long unless ndig forbids it.
                    dp++;
                    kept = kept < ndig ? kept + 1 : ndig;
                    for (int k = 0; k < kept; k++) d[j + k] = k == 0;
                }
            }
        }
    }
    if (kept == 0) dp = 1;
    int n = 0;
    for (; n < kept; n++) buf[n] = (char)('0' + d[j + n]);
    for (; n < ndig; n++) buf[n] = '0';
    buf[n] = 0;
    *decpt = dp;
    return buf;
}

// Finite d as the decimal128 holding exactly its shortest round-trip digits; -0.0 gives +0.
decQuad *dec_from_double(decQuad *r, double d) {
    int point, negative;
    char *end;
    char *digits = fp_dtoa(d, DTOA_SHORTEST, 0, &point, &negative, &end);
    uint64_t m = 0;  // at most 17 digits
    for (char *p = digits; p < end; p++) m = m * 10 + (uint64_t)(*p - '0');
    *r = decq_make(negative && m != 0, point - (int)(end - digits), m);
    return r;
}

// Parses a NUL-terminated 16-bit string; units above 0xFF become 0xFF, which the parser refuses.
// When the byte copy of a long text cannot be allocated: errno ENOMEM and the no-value NaN.
decQuad *dec_from_wstring(decQuad *r, const char16_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    char small[128];
    char *b = n < sizeof small ? small : static_cast<char *>(std::malloc(n + 1));
    if (!b) {
        errno = ENOMEM;
        *r = NO_VALUE;
        return r;
    }
    for (size_t i = 0; i <= n; i++) b[i] = (char)(s[i] > 0xFF ? 0xFF : s[i]);
    decQuadFromString(r, b, dec_context());
    if (b != small) std::free(b);
    return r;
}

// ---- Elementary functions ----

static constexpr decQuad DEC_EXP_LIMIT = decq_make(false, 0, 15000);

// π to 34 digits (its coefficient exceeds 64 bits, so it is read once per thread).
const decQuad &dec_pi() {
    static thread_local decQuad pi;
    static thread_local bool made;
    if (!made) {
        decQuadFromString(&pi, "3.141592653589793238462643383279503", dec_context());
        made = true;
    }
    return pi;
}

// √x; a zero as it is, a negative x errno EDOM and the NaN pattern.
decQuad *dec_sqrt(decQuad *r, const decQuad *x) {
    if (decQuadIsZero(x)) {
        *r = *x;
        return r;
    }
    if (decQuadIsNegative(x)) {
        errno = EDOM;
        *r = DEC_NAN_PATTERN;
        return r;
    }
    return decQuadSquareRoot(r, x, dec_context());
}

// e^x with the edges of the decimal range.
decQuad *dec_exp(decQuad *r, const decQuad *x) {
    decContext *set = dec_context();
    if (decQuadIsNaN(x)) {
        *r = *x;
        return r;
    }
    if (dec_order(x, &DEC_EXP_LIMIT, set) == 1) {  // 1÷0: the caller's status check reports it
        decQuad zero;
        return decQuadDivide(r, &DEC_ONE, decQuadZero(&zero), set);
    }
    decQuad low;
    decQuadMinus(&low, &DEC_EXP_LIMIT, set);
    if (dec_order(x, &low, set) != 1) {
        if (decQuadIsFinite(x)) return decQuadZero(r);
        *r = *x;  // −∞
        return r;
    }
    return decQuadExp(r, x, set);
}

// ln x; x ≤ 0 or a NaN sets errno ERANGE and answers the NaN pattern.
decQuad *dec_ln(decQuad *r, const decQuad *x) {
    if (decQuadIsNaN(x) || decQuadIsZero(x) || decQuadIsSigned(x)) {
        errno = ERANGE;
        *r = DEC_NAN_PATTERN;
        return r;
    }
    return decQuadLn(r, x, dec_context());
}

// x^y for x ≥ 0 through the library's power (e^(y ln x) for a fractional y).
decQuad *dec_pow_via_logs(decQuad *r, const decQuad *x, const decQuad *y) {
    decContext *set = dec_context();
    if (decQuadIsZero(y)) {
        *r = DEC_ONE;
        return r;
    }
    if (decQuadIsZero(x)) {
        if (!decQuadIsSigned(y)) return decQuadZero(r);
        decQuad zero;
        return decQuadDivide(r, &DEC_ONE, decQuadZero(&zero), set);
    }
    return decQuadPower(r, x, y, set);
}
