// The hyperbolic CORDIC engine in 128-bit fixed point, with 37 decimal fraction digits.
//
// A Fixed37 X stands for X × 10^−37; its range is about ±17, and every caller keeps its
// registers well inside it (the largest, in the vectoring of dec_atanh, stay below 14). The
// registers of one vectoring or rotation are the caller's own (CordicRegisters on its stack), so
// any number of threads may run the engine at once. Every pass runs the same 128 iterations:
// shifts 1 … 123, with 1, 4, 13, 40 and 121 done twice, which makes rotation converge for |z| up
// to 1.6674791598605586 (beyond the ±ln(10)/2 that the reductions leave).
//
// Routines: Fixed37 with fixed_shr, CordicAngleTable, CordicGainInverse, dec_to_fixed,
// fixed_to_dec, cordic_vector and cordic_rotate on the caller's own CordicRegisters.
#pragma once

#include "decimal/decquad.h"

typedef __int128 Fixed37;

const Fixed37 FIXED37_ONE = (Fixed37)10000000000000000000ull * 1000000000000000000ull;  // 10^37
const int CORDIC_ANGLES = 123;
const int CORDIC_ITERATIONS = 128;

// Entry k − 1 is atanh(2^−k), k = 1 … 123, rounded to the nearest unit of 10^−37.
extern const Fixed37 CordicAngleTable[CORDIC_ANGLES];
// 1 ÷ ∏ √(1 − 2^−2i) over the iteration schedule: a rotation started at it ends unscaled.
extern const Fixed37 CordicGainInverse;
// −ln(10)/2 to 37 digits.
extern const Fixed37 FIXED37_MINUS_HALF_LN10;

struct CordicRegisters {
    Fixed37 x, y, z;
};

// v ÷ 2^i rounded toward −∞: an arithmetic shift, the sign filling both 64-bit halves for any i.
inline Fixed37 fixed_shr(Fixed37 v, int i) { return i >= 128 ? (v < 0 ? -1 : 0) : v >> i; }

// Decimal x of magnitude below 17 as x × 10^37 truncated toward zero; below 10^−37 it is 0.
Fixed37 dec_to_fixed(const decQuad *x);
// v × 10^−37 rounded half-even to 34 digits, in the calling thread's context.
decQuad *fixed_to_dec(decQuad *r, Fixed37 v);
// Vectoring: z gains atanh(y ÷ x) and y goes to 0 (x ends scaled by the gain).
void cordic_vector(CordicRegisters *r);
// Rotation by r->z: x becomes cosh z and y sinh z (z goes to 0).
void cordic_rotate(CordicRegisters *r);
