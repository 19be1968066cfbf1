// The decQuad adapter: DPD pack and unpack, and the decQuad routines over decNumber.
//
// Layout of the 128 bits (bit 127 the top of the high word):
//   127 sign | 126-122 combination | 121-110 exponent continuation | 109-0 declets 10..0
// The combination holds the top two exponent bits and the leading digit: 0xxxx/10xxx give
// exponent bits ab and digit xxx (0-7); 110xx/1110x give exponent bits from the middle and
// digit 8 or 9; 11110 is an infinity, 11111 a NaN (bit 121 set: signalling). Each declet holds
// three digits. decNumber keeps three digits per 16-bit unit as well (DECDPUN 3), so a declet
// maps to a unit through one table lookup each way and the leading digit is unit 11.
#include "decimal/decquad.h"

#include <cstring>
#include <utility>

// The folding below assumes the library's extended flag values.
#if DECEXTFLAG != 1 || DECDPUN != 3
#error "decNumber must be used with extended flags and three digits per unit"
#endif

// A declet (any of the 1024, the 24 non-canonical ones included) to its value 0-999.
static constexpr uint16_t decq_declet_value(unsigned x) {
    unsigned r = (x >> 7) & 1, u = (x >> 4) & 1, y = x & 1;
    unsigned pqr = (x >> 7) & 7, stu = (x >> 4) & 7, wxy = x & 7;
    unsigned pq = ((x >> 8) & 3) << 1, st = ((x >> 5) & 3) << 1;
    unsigned d1, d2, d3;
    if (!(x & 8)) {
        d1 = pqr, d2 = stu, d3 = wxy;
    } else {
        switch ((x >> 1) & 3) {
        case 0: d1 = pqr, d2 = stu, d3 = 8 + y; break;
        case 1: d1 = pqr, d2 = 8 + u, d3 = st + y; break;
        case 2: d1 = 8 + r, d2 = stu, d3 = pq + y; break;
        default:
            switch ((x >> 5) & 3) {
            case 0: d1 = 8 + r, d2 = 8 + u, d3 = pq + y; break;
            case 1: d1 = 8 + r, d2 = pq + u, d3 = 8 + y; break;
            case 2: d1 = pqr, d2 = 8 + u, d3 = 8 + y; break;
            default: d1 = 8 + r, d2 = 8 + u, d3 = 8 + y; break;  // pq is ignored
            }
        }
    }
    return (uint16_t)(d1 * 100 + d2 * 10 + d3);
}

// The value of every declet, built at compile time.
static constexpr std::array<uint16_t, 1024> decq_value_table() {
    std::array<uint16_t, 1024> t{};
    for (unsigned x = 0; x < 1024; x++) t[x] = decq_declet_value(x);
    return t;
}
static constexpr std::array<uint16_t, 1024> DpdDecodeTable = decq_value_table();

// Unpacks q into n: sign, exponent and the twelve units, or the special bits.
void decq_unpack(const decQuad *q, decNumber *n) {
    uint64_t lo = q->lo, hi = q->hi;
    uint16_t *u = n->lsu;
    u[0] = DpdDecodeTable[lo & 0x3FF];
    u[1] = DpdDecodeTable[(lo >> 10) & 0x3FF];
    u[2] = DpdDecodeTable[(lo >> 20) & 0x3FF];
    u[3] = DpdDecodeTable[(lo >> 30) & 0x3FF];
    u[4] = DpdDecodeTable[(lo >> 40) & 0x3FF];
    u[5] = DpdDecodeTable[(lo >> 50) & 0x3FF];
    u[6] = DpdDecodeTable[((lo >> 60) | (hi << 4)) & 0x3FF];
    u[7] = DpdDecodeTable[(hi >> 6) & 0x3FF];
    u[8] = DpdDecodeTable[(hi >> 16) & 0x3FF];
    u[9] = DpdDecodeTable[(hi >> 26) & 0x3FF];
    u[10] = DpdDecodeTable[(hi >> 36) & 0x3FF];
    unsigned comb = (unsigned)(hi >> 58) & 0x1F;
    uint8_t sign = (hi >> 63) ? DECNEG : 0;
    n->exponent = 0;
    u[11] = 0;
    if (comb == 0x1E) {
        std::memset(u, 0, 12 * sizeof u[0]);  // whatever the declets hold, the value is infinite
        n->bits = sign | DECINF;
    } else if (comb == 0x1F) {
        n->bits = sign | (((hi >> 57) & 1) ? DECSNAN : DECNAN);
    } else {
        unsigned top = comb >> 3, digit = comb & 7;
        if (top == 3) top = (comb >> 1) & 3, digit = 8 + (comb & 1);
        u[11] = (uint16_t)digit;
        n->exponent = (int32_t)((top << 12) | ((hi >> 46) & 0xFFF)) - DECQ_BIAS;
        n->bits = sign;
    }
    int k = 11;
    while (k > 0 && u[k] == 0) k--;
    n->digits = 3 * k + (u[k] >= 100 ? 3 : u[k] >= 10 ? 2 : 1);
}

// Packs n into q with canonical declets; a NaN keeps the low 33 digits of its payload.
void decq_pack(decQuad *q, const decNumber *n) {
    uint16_t u[12] = {};
    int units = (n->digits + 2) / 3;  // units above these are not defined in n
    if (units > 12) units = 12;
    for (int i = 0; i < units; i++) u[i] = n->lsu[i];
    uint64_t hi = (n->bits & DECNEG) ? DECQ_SIGN_BIT : 0;
    if (n->bits & DECINF) {
        q->hi = hi | DECQ_SPECIAL_MASK;
        q->lo = 0;
        return;
    }
    if (n->bits & (DECNAN | DECSNAN)) {
        hi |= (n->bits & DECSNAN) ? 0x7E00000000000000 : DECQ_NAN_MASK;
    } else {
        uint64_t biased = (uint64_t)(n->exponent + DECQ_BIAS), digit = u[11];
        uint64_t comb = digit < 8 ? (biased >> 12) << 3 | digit
                                  : 0x18 | (biased >> 12) << 1 | (digit & 1);
        hi |= comb << 58 | (biased & 0xFFF) << 46;
    }
    uint64_t d6 = DpdEncodeTable[u[6]];
    q->lo = (uint64_t)DpdEncodeTable[u[0]] | (uint64_t)DpdEncodeTable[u[1]] << 10 |
            (uint64_t)DpdEncodeTable[u[2]] << 20 | (uint64_t)DpdEncodeTable[u[3]] << 30 |
            (uint64_t)DpdEncodeTable[u[4]] << 40 | (uint64_t)DpdEncodeTable[u[5]] << 50 | d6 << 60;
    q->hi = hi | d6 >> 4 | (uint64_t)DpdEncodeTable[u[7]] << 6 |
            (uint64_t)DpdEncodeTable[u[8]] << 16 | (uint64_t)DpdEncodeTable[u[9]] << 26 |
            (uint64_t)DpdEncodeTable[u[10]] << 36;
}

// How decNumber's raw conditions fold into the five status bits.
struct FlagFold {
    uint32_t raw;
    uint32_t flag;
};
static const FlagFold FlagFoldTable[] = {
    {DEC_Conversion_syntax | DEC_Division_impossible | DEC_Division_undefined |
         DEC_Insufficient_storage | DEC_Invalid_context | DEC_Invalid_operation,
     DECQ_INVALID},
    {DEC_Division_by_zero, DECQ_DIVISION_BY_ZERO},
    {DEC_Overflow, DECQ_OVERFLOW},
    {DEC_Underflow, DECQ_UNDERFLOW},
    {DEC_Inexact, DECQ_INEXACT},
};

// Folds the raw conditions one call met into the caller's status.
static void decq_fold(decContext *set, uint32_t raw) {
    if (raw == 0) return;
    uint32_t f = 0;
    for (const FlagFold &g : FlagFoldTable)
        if (raw & g.raw) f |= g.flag;
    set->status |= f;
}

// A decimal128 working context with the given rounding and a clean status.
static decContext decq_work(enum rounding round) {
    decContext w{};
    w.digits = DECQUAD_Pmax;
    w.emax = 6144;
    w.emin = -6143;
    w.round = round;
    w.clamp = 1;
    return w;
}

typedef decNumber *(*DecBinaryFn)(decNumber *, const decNumber *, const decNumber *, decContext *);
typedef decNumber *(*DecUnaryFn)(decNumber *, const decNumber *, decContext *);

// r := fn(a, b) in a working context with the caller's rounding.
static decQuad *decq_binary(DecBinaryFn fn, decQuad *r, const decQuad *a, const decQuad *b,
                            decContext *set) {
    decNumber x, y, z;
    decq_unpack(a, &x);
    decq_unpack(b, &y);
    decContext w = decq_work(set->round);
    fn(&z, &x, &y, &w);
    decq_pack(r, &z);
    decq_fold(set, w.status);
    return r;
}

// r := fn(a) in a working context with the given rounding.
static decQuad *decq_unary(DecUnaryFn fn, decQuad *r, const decQuad *a, decContext *set,
                           enum rounding round) {
    decNumber x, z;
    decq_unpack(a, &x);
    decContext w = decq_work(round);
    fn(&z, &x, &w);
    decq_pack(r, &z);
    decq_fold(set, w.status);
    return r;
}

// a + b.
decQuad *decQuadAdd(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    return decq_binary(decNumberAdd, r, a, b, set);
}

// a - b.
decQuad *decQuadSubtract(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    return decq_binary(decNumberSubtract, r, a, b, set);
}

// a × b.
decQuad *decQuadMultiply(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    return decq_binary(decNumberMultiply, r, a, b, set);
}

// a ÷ b; a finite non-zero a over zero is division by zero, 0÷0 invalid.
decQuad *decQuadDivide(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    return decq_binary(decNumberDivide, r, a, b, set);
}

// a - b × (a ÷ b truncated); invalid when that quotient needs more than 34 digits.
decQuad *decQuadRemainder(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    return decq_binary(decNumberRemainder, r, a, b, set);
}

// The larger of a and b; a quiet NaN loses to a number.
decQuad *decQuadMax(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    return decq_binary(decNumberMax, r, a, b, set);
}

// The smaller of a and b; a quiet NaN loses to a number.
decQuad *decQuadMin(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    return decq_binary(decNumberMin, r, a, b, set);
}

typedef unsigned __int128 DecqCoef;

// The twelve units of a finite q's coefficient from the top: the leading digit, then the
// values of declets 10 down to 0.
static void decq_units(const decQuad *q, unsigned u[12]) {
    uint64_t lo = q->lo, hi = q->hi;
    unsigned comb = (unsigned)(hi >> 58) & 0x1F;
    u[0] = (comb >> 3) == 3 ? 8 + (comb & 1) : comb & 7;
    u[1] = DpdDecodeTable[(hi >> 36) & 0x3FF];
    u[2] = DpdDecodeTable[(hi >> 26) & 0x3FF];
    u[3] = DpdDecodeTable[(hi >> 16) & 0x3FF];
    u[4] = DpdDecodeTable[(hi >> 6) & 0x3FF];
    u[5] = DpdDecodeTable[((lo >> 60) | (hi << 4)) & 0x3FF];
    for (int k = 6; k < 12; k++) u[k] = DpdDecodeTable[(lo >> (10 * (11 - k))) & 0x3FF];
}

// The coefficient as an integer below 10^34.
static DecqCoef decq_coefficient(const unsigned u[12]) {
    uint64_t top = 0, low = 0;  // 18 digits each at most
    for (int k = 0; k < 6; k++) top = top * 1000 + u[k];
    for (int k = 6; k < 12; k++) low = low * 1000 + u[k];
    return (DecqCoef)top * 1000000000000000000ull + low;
}

// The biased exponent of a finite q.
static int decq_biased_exponent(const decQuad *q) {
    unsigned comb = (unsigned)(q->hi >> 58) & 0x1F;
    unsigned top = (comb >> 3) == 3 ? (comb >> 1) & 3 : comb >> 3;
    return (int)((top << 12) | ((q->hi >> 46) & 0xFFF));
}

// 10^k for k 0-34.
static constexpr std::array<DecqCoef, 35> decq_powers() {
    std::array<DecqCoef, 35> t{};
    t[0] = 1;
    for (int k = 1; k < 35; k++) t[k] = t[k - 1] * 10;
    return t;
}
static constexpr std::array<DecqCoef, 35> DecqPow10 = decq_powers();

// |a| against |b| for finite a and b: -1, 0 or 1, exactly. At one exponent the units decide;
// otherwise the coefficient with the larger exponent is scaled up to the other's unless it is zero or would pass 34 digits, when it is
// the larger magnitude outright.
static int decq_order_magnitudes(const decQuad *a, const decQuad *b) {
    unsigned ua[12], ub[12];
    decq_units(a, ua);
    decq_units(b, ub);
    int ea = decq_biased_exponent(a), eb = decq_biased_exponent(b);
    if (ea == eb) {
        for (int k = 0; k < 12; k++)
            if (ua[k] != ub[k]) return ua[k] < ub[k] ? -1 : 1;
        return 0;
    }
    DecqCoef ca = decq_coefficient(ua), cb = decq_coefficient(ub);
    int flip = 1;
    if (ea < eb) std::swap(ca, cb), std::swap(ea, eb), flip = -1;
    if (ea != eb && ca != 0) {
        int d = ea - eb;
        if (d > 33 || ca > (DecqPow10[34] - 1) / DecqPow10[d]) return flip;
        ca *= DecqPow10[d];
    }
    return ca < cb ? -flip : ca > cb ? flip : 0;
}

// -1, 0 or 1 as a is below, equal to or above b, for operands neither of which is a NaN.
int decq_order(const decQuad *a, const decQuad *b) {
    bool za = decQuadIsZero(a), zb = decQuadIsZero(b);
    int sa = za ? 0 : decQuadIsSigned(a) ? -1 : 1, sb = zb ? 0 : decQuadIsSigned(b) ? -1 : 1;
    if (sa != sb) return sa < sb ? -1 : 1;
    if (sa == 0) return 0;
    bool ia = decQuadIsInfinite(a), ib = decQuadIsInfinite(b);
    if (ia || ib) return ia == ib ? 0 : ia ? sa : -sa;
    return sa * decq_order_magnitudes(a, b);
}

// -1, 0 or 1 as a compares with b, or a NaN when either is one. Numbers are ordered here;
// NaNs go to the library, which also raises invalid for a signalling one.
decQuad *decQuadCompare(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    if (decQuadIsNaN(a) || decQuadIsNaN(b)) return decq_binary(decNumberCompare, r, a, b, set);
    int o = decq_order(a, b);
    *r = decq_make(o < 0, 0, o != 0);
    return r;
}

// a × 10^b for an integral b of magnitude at most 12356, else invalid.
decQuad *decQuadScaleB(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    return decq_binary(decNumberScaleB, r, a, b, set);
}

// 0 - a; exact, and +0 for either zero (which 0 - 0 gives only when not rounding to floor).
decQuad *decQuadMinus(decQuad *r, const decQuad *a, decContext *set) {
    return decq_unary(decNumberMinus, r, a, set, DEC_ROUND_HALF_EVEN);
}

// |a|.
decQuad *decQuadAbs(decQuad *r, const decQuad *a, decContext *set) {
    return decq_unary(decNumberAbs, r, a, set, set->round);
}

// The adjusted exponent of a as a number; of zero -∞ with division by zero.
decQuad *decQuadLogB(decQuad *r, const decQuad *a, decContext *set) {
    return decq_unary(decNumberLogB, r, a, set, set->round);
}

// e^a, correctly rounded in all but rare cases (the library's own guard digits).
decQuad *decQuadExp(decQuad *r, const decQuad *a, decContext *set) {
    return decq_unary(decNumberExp, r, a, set, DEC_ROUND_HALF_EVEN);
}

// ln a; of zero -∞, of a negative number a NaN with invalid.
decQuad *decQuadLn(decQuad *r, const decQuad *a, decContext *set) {
    return decq_unary(decNumberLn, r, a, set, DEC_ROUND_HALF_EVEN);
}

// √a, correctly rounded; of a negative number a NaN with invalid.
decQuad *decQuadSquareRoot(decQuad *r, const decQuad *a, decContext *set) {
    return decq_unary(decNumberSquareRoot, r, a, set, DEC_ROUND_HALF_EVEN);
}

// a^b: exact powering for an integral b, e^(b ln a) at extra precision otherwise.
decQuad *decQuadPower(decQuad *r, const decQuad *a, const decQuad *b, decContext *set) {
    return decq_binary(decNumberPower, r, a, b, set);
}

// a rounded to an integer with the given rounding; never inexact.
decQuad *decQuadToIntegralValue(decQuad *r, const decQuad *a, decContext *set,
                                enum rounding round) {
    return decq_unary(decNumberToIntegralValue, r, a, set, round);
}

// a rounded to an integer with the context's rounding; inexact when a value was lost.
decQuad *decQuadToIntegralExact(decQuad *r, const decQuad *a, decContext *set) {
    return decq_unary(decNumberToIntegralExact, r, a, set, set->round);
}

// a with the sign of b, bit for bit otherwise.
decQuad *decQuadCopySign(decQuad *r, const decQuad *a, const decQuad *b) {
    uint64_t sign = b->hi & DECQ_SIGN_BIT;
    r->lo = a->lo;
    r->hi = (a->hi & ~DECQ_SIGN_BIT) | sign;
    return r;
}

// +0 with exponent 0.
decQuad *decQuadZero(decQuad *r) {
    *r = decq_make(false, 0, 0);
    return r;
}

// v exactly, exponent 0.
decQuad *decQuadFromInt32(decQuad *r, int32_t v) {
    uint64_t m = v < 0 ? 0 - (uint64_t)(int64_t)v : (uint64_t)v;
    *r = decq_make(v < 0, 0, m);
    return r;
}

// v exactly, exponent 0.
decQuad *decQuadFromUInt32(decQuad *r, uint32_t v) {
    *r = decq_make(false, 0, v);
    return r;
}

// Rounds x to an integer with w's rounding and brings it to exponent 0, as decNumber's integer
// conversions require; a value too long for that becomes a NaN with invalid.
static void decq_to_integer(decNumber *x, decContext *w) {
    decNumberToIntegralValue(x, x, w);
    if (decNumberIsFinite(x) && x->exponent > 0) {
        decNumber zero;
        decNumberZero(&zero);
        decNumberRescale(x, x, &zero, w);
    }
}

// a rounded with the given rounding, as int32; NaN, ∞ or out of range give 0 and invalid.
int32_t decQuadToInt32(const decQuad *a, decContext *set, enum rounding round) {
    decNumber x;
    decq_unpack(a, &x);
    decContext w = decq_work(round);
    decq_to_integer(&x, &w);
    int32_t v = decNumberToInt32(&x, &w);
    decq_fold(set, w.status);
    return v;
}

// a rounded with the given rounding, as uint32; NaN, ∞ or out of range give 0 and invalid.
uint32_t decQuadToUInt32(const decQuad *a, decContext *set, enum rounding round) {
    decNumber x;
    decq_unpack(a, &x);
    decContext w = decq_work(round);
    decq_to_integer(&x, &w);
    uint32_t v = decNumberToUInt32(&x, &w);
    decq_fold(set, w.status);
    return v;
}

// Parses s, rounding to 34 digits; a string that is not a number gives a NaN and invalid.
decQuad *decQuadFromString(decQuad *r, const char *s, decContext *set) {
    decNumber x;
    decContext w = decq_work(set->round);
    decNumberFromString(&x, s, &w);
    decq_pack(r, &x);
    decq_fold(set, w.status);
    return r;
}

// a in scientific notation into s (DECQUAD_String bytes); answers s.
char *decQuadToString(const decQuad *a, char *s) {
    decNumber x;
    decq_unpack(a, &x);
    decNumberToString(&x, s);
    return s;
}

// The 34 coefficient digits of a (leading zeros kept; a NaN's payload, zeros for ∞) into bcd,
// its exponent (DECFLOAT_Inf/qNaN/sNaN for specials) into exp; answers DECFLOAT_Sign or 0.
int32_t decQuadToBCD(const decQuad *a, int32_t *exp, uint8_t *bcd) {
    decNumber x;
    decq_unpack(a, &x);
    for (int k = 0; k < 11; k++) {
        unsigned u = x.lsu[k];
        bcd[33 - 3 * k] = (uint8_t)(u % 10);
        bcd[32 - 3 * k] = (uint8_t)(u / 10 % 10);
        bcd[31 - 3 * k] = (uint8_t)(u / 100);
    }
    bcd[0] = (uint8_t)x.lsu[11];
    if (x.bits & DECINF) *exp = DECFLOAT_Inf;
    else if (x.bits & DECSNAN) *exp = DECFLOAT_sNaN;
    else if (x.bits & DECNAN) *exp = DECFLOAT_qNaN;
    else *exp = x.exponent;
    return decQuadIsSigned(a) ? (int32_t)DECFLOAT_Sign : 0;
}
