// Overflow-checked machine kernels of + − × over int8, int16, int32 and double: the int32
// scalar routines and vector kernels that leave through the scalar engine's overflow retry,
// and ArithKernelTable, whose kernels report instead of leaving.
//
// Routines: i32_add_ovf, i32_sub_ovf, i32_mul_ovf; the vector kernels i32_vec_add, i32_vec_sub,
// i32_vec_mul; ArithKernelTable (portable and AVX2 forms).
#pragma once

#include <array>
#include <cstdint>

// l + r, l − r, l × r; on signed overflow they enter sf_overflow_retry and do not return.
int32_t i32_add_ovf(int32_t l, int32_t r);
int32_t i32_sub_ovf(int32_t l, int32_t r);
int32_t i32_mul_ovf(int32_t l, int32_t r);

// z[i] := l[i] op r[i] for n items, or a singleton s against each item of a vector. The items
// are computed from the last down (n mod 8 of them first, then blocks of 8); the first block
// that overflows enters sf_overflow_retry, leaving z partly written. i32_vec_sub has a form for
// each side of the singleton: s − r[i] and l[i] − s.
void i32_vec_add(int64_t n, const int32_t *l, const int32_t *r, int32_t *z);
void i32_vec_add(int64_t n, int32_t s, const int32_t *v, int32_t *z);
void i32_vec_sub(int64_t n, const int32_t *l, const int32_t *r, int32_t *z);
void i32_vec_sub(int64_t n, int32_t s, const int32_t *r, int32_t *z);
void i32_vec_sub(int64_t n, const int32_t *l, int32_t s, int32_t *z);
void i32_vec_mul(int64_t n, const int32_t *l, const int32_t *r, int32_t *z);
void i32_vec_mul(int64_t n, int32_t s, const int32_t *v, int32_t *z);

// A vector kernel over the arguments' own data: (count, left, right, result) → 0 when every
// item fits the result type, non-zero otherwise (an integer item that does not fit, or the
// overflow flag for a double result, which the kernel clears). A singleton side points at its
// one item.
typedef int (*ArithKernelFn)(int64_t n, const void *l, const void *r, void *z);

struct ArithKernelEntry {
    ArithKernelFn kernel;  // null: none
    int32_t result_type;   // ElementType of the result
};

// Operations and shapes of the table; shape + ARITH_WIDEN is the widening entry.
enum ArithOp { ARITH_ADD = 0, ARITH_SUB = 1, ARITH_MUL = 2 };
enum ArithShape { ARITH_SV = 0, ARITH_VS = 2, ARITH_VV = 4, ARITH_WIDEN = 1 };

// [op][shape][left type − 2][right type − 2] for the types int8, int16, int32, double: the
// result type is the wider operand type, the widening entry's the next wider (int8 → int16 →
// int32 → double); a double result has no widening entry.
typedef std::array<std::array<std::array<std::array<ArithKernelEntry, 4>, 4>, 6>, 3> ArithKernelCube;
extern const ArithKernelCube ArithKernelTable;
