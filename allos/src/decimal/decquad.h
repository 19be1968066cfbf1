// decQuad: 128-bit decimal floating point, served by a thin adapter over decNumber.
//
// A decQuad is the 16-byte decimal128 interchange format in densely packed decimal (DPD): sign,
// combination field, exponent continuation and eleven 10-bit declets of three digits each,
// low 64-bit word first in memory. The decQuad* routines keep the decNumber module's usual names
// and argument order (result, operands, context). Each one unpacks its operands into decNumber
// records, runs decNumber on a private working context at 34 digits (emax 6144, emin -6143,
// clamp 1) with the caller's rounding and status 0, packs the result and ORs the flags it met
// into the caller's status as the five bits below. Clamped, Rounded and Subnormal are dropped.
// Nothing here raises an APL error; callers judge the status (dec_take_status).
//
// The decQuad… routines keep the library's names (among them decQuadExp, decQuadLn,
// decQuadSquareRoot, decQuadPower); DPD pack and unpack are decq_, the status bits DECQ_….
#pragma once

#include <array>
#include <cstdint>

#if defined(DECNUMDIGITS) && DECNUMDIGITS != 34
#error "decQuad needs decNumber records of 34 digits"
#endif
#define DECNUMDIGITS 34
#include <decnumber/decNumber.h>

// decNumber.h may have come in earlier with records of another size.
static_assert(sizeof(decNumber{}.lsu) == 12 * sizeof(decNumber{}.lsu[0]),
              "decNumber records must hold 34 digits (12 units of 3)");

struct decQuad {
    uint64_t lo;  // declets 0-5 and the low 4 bits of declet 6
    uint64_t hi;  // sign, combination, exponent continuation, the rest of declet 6, declets 7-10
};
static_assert(sizeof(decQuad) == 16);

const int DECQUAD_Pmax = 34;     // coefficient digits
const int DECQUAD_String = 43;   // bytes for decQuadToString, NUL included
const uint32_t DECFLOAT_Sign = 0x80000000;  // decQuadToBCD's answer for a negative value
const int32_t DECFLOAT_Inf = 0x78000000;    // decQuadToBCD's exponent of an infinity
const int32_t DECFLOAT_qNaN = 0x7C000000;   // ... of a quiet NaN
const int32_t DECFLOAT_sNaN = 0x7E000000;   // ... of a signalling NaN

// The status bits the adapter ORs into a context's status word.
const uint32_t DECQ_INEXACT = 0x01;
const uint32_t DECQ_DIVISION_BY_ZERO = 0x02;
const uint32_t DECQ_UNDERFLOW = 0x04;
const uint32_t DECQ_OVERFLOW = 0x08;
const uint32_t DECQ_INVALID = 0x10;
const uint32_t DECQ_ERRORS = 0x1A;  // the flags callers turn into errors

const int DECQ_BIAS = 6176;  // exponent bias; finite exponents run from -6176 to 6111

// Three decimal digits (0-999) to their canonical declet.
constexpr uint16_t decq_declet(unsigned v) {
    unsigned d1 = v / 100, d2 = v / 10 % 10, d3 = v % 10;
    unsigned large = (d1 >= 8) << 2 | (d2 >= 8) << 1 | (d3 >= 8);
    unsigned h = (d2 & 1) << 4, m = d3 & 1, r = (d1 & 1) << 7;
    switch (large) {
    case 0: return (uint16_t)((d1 & 7) << 7 | (d2 & 7) << 4 | (d3 & 7));
    case 1: return (uint16_t)((d1 & 7) << 7 | (d2 & 7) << 4 | 0x8 | m);
    case 2: return (uint16_t)((d1 & 7) << 7 | (d3 & 6) << 4 | h | 0xA | m);
    case 3: return (uint16_t)((d1 & 7) << 7 | 0x40 | h | 0xE | m);
    case 4: return (uint16_t)((d3 & 6) << 7 | r | (d2 & 7) << 4 | 0xC | m);
    case 5: return (uint16_t)((d2 & 6) << 7 | r | 0x20 | h | 0xE | m);
    case 6: return (uint16_t)((d3 & 6) << 7 | r | h | 0xE | m);
    default: return (uint16_t)(r | 0x60 | h | 0xE | m);
    }
}

// The canonical declet of every value 0-999, built at compile time.
constexpr std::array<uint16_t, 1000> decq_declet_table() {
    std::array<uint16_t, 1000> t{};
    for (unsigned v = 0; v < 1000; v++) t[v] = decq_declet(v);
    return t;
}
inline constexpr std::array<uint16_t, 1000> DpdEncodeTable = decq_declet_table();

// A finite decQuad from its parts, exactly; usable for constants. The exponent must lie in
// -6176..6111; a uint64 coefficient has at most 20 digits, so the leading digit is 0.
constexpr decQuad decq_make(bool negative, int32_t exponent, uint64_t coefficient) {
    uint64_t lo = 0, hi = 0;
    for (int i = 0; i < 7; i++) {
        uint64_t d = DpdEncodeTable[coefficient % 1000];
        coefficient /= 1000;
        if (i < 6) lo |= d << (10 * i);
        else lo |= d << 60, hi |= d >> 4;
    }
    uint64_t biased = (uint64_t)(exponent + DECQ_BIAS);
    hi |= (uint64_t)negative << 63 | (biased >> 12) << 61 | (biased & 0xFFF) << 46;
    return decQuad{lo, hi};
}
// The small constants many decimal routines start from.
constexpr decQuad DEC_ZERO = decq_make(false, 0, 0), DEC_ONE = decq_make(false, 0, 1);
constexpr decQuad DEC_TWO = decq_make(false, 0, 2), DEC_HALF = decq_make(false, -1, 5);

// DPD pack and unpack. Unpack sets all twelve units of n (the payload of a NaN, zeros for an
// infinity) and accepts non-canonical declets; pack writes canonical declets and expects n to fit
// decimal128 (34 digits, exponent -6176..6111), as every result of a decimal128 context does.
void decq_unpack(const decQuad *q, decNumber *n);
void decq_pack(decQuad *q, const decNumber *n);

// -1, 0 or 1 as a is below, equal to or above b; neither may be a NaN. Exact, without decNumber.
int decq_order(const decQuad *a, const decQuad *b);

// Arithmetic.
decQuad *decQuadAdd(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadSubtract(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadMultiply(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadDivide(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadRemainder(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadMax(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadMin(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadCompare(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadScaleB(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadMinus(decQuad *r, const decQuad *a, decContext *set);
decQuad *decQuadAbs(decQuad *r, const decQuad *a, decContext *set);
decQuad *decQuadLogB(decQuad *r, const decQuad *a, decContext *set);
// Elementary functions, in the library's own arithmetic (half-even, whatever set's rounding).
decQuad *decQuadExp(decQuad *r, const decQuad *a, decContext *set);
decQuad *decQuadLn(decQuad *r, const decQuad *a, decContext *set);
decQuad *decQuadSquareRoot(decQuad *r, const decQuad *a, decContext *set);
decQuad *decQuadPower(decQuad *r, const decQuad *a, const decQuad *b, decContext *set);
decQuad *decQuadToIntegralValue(decQuad *r, const decQuad *a, decContext *set, enum rounding round);
decQuad *decQuadToIntegralExact(decQuad *r, const decQuad *a, decContext *set);
decQuad *decQuadCopySign(decQuad *r, const decQuad *a, const decQuad *b);
decQuad *decQuadZero(decQuad *r);

// Conversions.
decQuad *decQuadFromInt32(decQuad *r, int32_t v);
decQuad *decQuadFromUInt32(decQuad *r, uint32_t v);
int32_t decQuadToInt32(const decQuad *a, decContext *set, enum rounding round);
uint32_t decQuadToUInt32(const decQuad *a, decContext *set, enum rounding round);
decQuad *decQuadFromString(decQuad *r, const char *s, decContext *set);
char *decQuadToString(const decQuad *a, char *s);
int32_t decQuadToBCD(const decQuad *a, int32_t *exp, uint8_t *bcd);

// Tests: plain bit tests on the high word (and the coefficient for zero).
const uint64_t DECQ_SIGN_BIT = 0x8000000000000000;
const uint64_t DECQ_SPECIAL_MASK = 0x7800000000000000;  // combination 1111x: infinity or NaN
const uint64_t DECQ_NAN_MASK = 0x7C00000000000000;      // combination 11111: NaN

inline uint32_t decQuadIsNaN(const decQuad *a) { return (a->hi & DECQ_NAN_MASK) == DECQ_NAN_MASK; }
inline uint32_t decQuadIsInfinite(const decQuad *a) {
    return (a->hi & DECQ_NAN_MASK) == DECQ_SPECIAL_MASK;
}
inline uint32_t decQuadIsFinite(const decQuad *a) {
    return (a->hi & DECQ_SPECIAL_MASK) != DECQ_SPECIAL_MASK;
}
// A zero has leading digit 0 (combination 0xxxx or 10xxx with xxx = 000) and all declets 0;
// no non-canonical declet decodes to 000.
inline uint32_t decQuadIsZero(const decQuad *a) {
    return (a->hi & 0x6000000000000000) != 0x6000000000000000 &&
           (a->hi & 0x1C003FFFFFFFFFFF) == 0 && a->lo == 0;
}
inline uint32_t decQuadIsSigned(const decQuad *a) { return (uint32_t)(a->hi >> 63); }
inline uint32_t decQuadIsNegative(const decQuad *a) {
    return decQuadIsSigned(a) && !decQuadIsNaN(a) && !decQuadIsZero(a);
}
inline uint32_t decQuadIsPositive(const decQuad *a) {
    return !decQuadIsSigned(a) && !decQuadIsNaN(a) && !decQuadIsZero(a);
}
