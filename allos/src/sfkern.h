// The kernel routines the scalar-function tables name (sf1.cpp), defined in sf4.cpp (dyadic
// + − ×) and sfmon.cpp (monadic negate and magnitude). Included by those three files only.
#pragma once

#include <cstdint>

struct ParJob;

// Dyadic + − ×: item loop and direct loop per operand type.
#define SF_ARITH_KERNELS(op)                                                                   \
    void sf_##op##_i8_items(int64_t n);                                                        \
    void sf_##op##_i8_direct();                                                                \
    void sf_##op##_i16_items(int64_t n);                                                       \
    void sf_##op##_i16_direct();                                                               \
    void sf_##op##_i32_items(int64_t n);                                                       \
    void sf_##op##_i32_direct();                                                               \
    void sf_##op##_i32_f64_items(int64_t n);                                                   \
    void sf_##op##_i32_f64_direct();                                                           \
    void sf_##op##_f64_items(int64_t n);                                                       \
    void sf_##op##_f64_direct();                                                               \
    void sf_##op##_cpx_items(int64_t n);                                                       \
    void sf_##op##_cpx_direct();                                                               \
    void sf_##op##_cpx_chunk(ParJob *job);                                                     \
    void sf_##op##_dec_items(int64_t n);                                                       \
    void sf_##op##_dec_direct();                                                               \
    void sf_##op##_dec_chunk(ParJob *job);
SF_ARITH_KERNELS(add)
SF_ARITH_KERNELS(sub)
SF_ARITH_KERNELS(mul)
#undef SF_ARITH_KERNELS

// Monadic negate and magnitude.
void sf_mon_neg_i8(int64_t n);
void sf_mon_neg_i16(int64_t n);
void sf_mon_neg_i32(int64_t n);
void sf_mon_neg_f64(int64_t n);
void sf_mon_neg_dec(int64_t n);
void sf_mon_neg_cpx(int64_t n);
void sf_mon_mag_i8(int64_t n);
void sf_mon_mag_i16(int64_t n);
void sf_mon_mag_i32(int64_t n);
void sf_mon_mag_f64(int64_t n);
void sf_mon_mag_dec(int64_t n);
void sf_mon_mag_cpx(int64_t n);
