// The kernel routines the scalar-function tables name (tables.cpp), defined in arith.cpp (dyadic
// + − ×), monadic.cpp (monadic conjugate, negate, magnitude, π times) and the kernel files named
// below (comparisons, Boolean functions, ⌈ ⌊ ÷ | ∨ ∧ * ⍟ ! ○, the other monadic item loops).
// Included by tables.cpp and those files only.
#pragma once

#include <cstdint>

struct ParJob;

// A complex item as the complex kernels read and write it: the real part, then the imaginary.
struct CpxItem {
    double d[2];
};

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
// Conjugate and π times (monadic.cpp).
void sf_mon_conj_cpx(int64_t n);
void sf_mon_pi_f64(int64_t n);
void sf_mon_pi_cpx(int64_t n);
void sf_mon_pi_dec(int64_t n);

// An item loop and a direct loop of one kernel.
#define SF_KERNEL_PAIR(name)                                                                   \
    void name##_items(int64_t n);                                                              \
    void name##_direct();

// Comparisons and Boolean functions (compare.cpp): item loops, direct loops into packed bits and
// the pool's chunk bodies (the invert byte in ParJob.extra).
#define SF_ORDER_KERNELS(op)                                                                   \
    void sf_##op##_bool_items(int64_t n);                                                      \
    void sf_bool_##op();                                                                       \
    SF_KERNEL_PAIR(sf_##op##_i8) SF_KERNEL_PAIR(sf_##op##_i16) SF_KERNEL_PAIR(sf_##op##_i32)   \
    SF_KERNEL_PAIR(sf_##op##_f64) SF_KERNEL_PAIR(sf_##op##_dec)
SF_ORDER_KERNELS(lt)
SF_ORDER_KERNELS(le)
SF_ORDER_KERNELS(ge)
SF_ORDER_KERNELS(gt)
#undef SF_ORDER_KERNELS
#define SF_EQ_KERNELS(op)                                                                      \
    void sf_bool_##op();                                                                       \
    SF_KERNEL_PAIR(sf_##op##_8) SF_KERNEL_PAIR(sf_##op##_16) SF_KERNEL_PAIR(sf_##op##_32)      \
    SF_KERNEL_PAIR(sf_##op##_f64) SF_KERNEL_PAIR(sf_##op##_dec) SF_KERNEL_PAIR(sf_##op##_cpx)
SF_EQ_KERNELS(eq)
SF_EQ_KERNELS(ne)
#undef SF_EQ_KERNELS
void sf_mon_not_bool(int64_t n);
void sf_mon_not_direct();
void sf_or_bool_items(int64_t n);
void sf_nor_bool_items(int64_t n);
void sf_nand_bool_items(int64_t n);
void sf_bool_or();
void sf_bool_nor();
void sf_bool_and();
void sf_bool_nand();
void sf_cmp_ge_f64_chunk(ParJob *job);
void sf_cmp_le_f64_chunk(ParJob *job);
void sf_cmp_eq_f64_chunk(ParJob *job);
void sf_cmp_ge_dec_chunk(ParJob *job);
void sf_cmp_le_dec_chunk(ParJob *job);
void sf_cmp_eq_dec_chunk(ParJob *job);
void sf_cmp_eq_cpx_chunk(ParJob *job);

// Dyadic ⌈ and ⌊ (max_min.cpp).
#define SF_PICK_KERNELS(op)                                                                    \
    SF_KERNEL_PAIR(sf_##op##_i8) SF_KERNEL_PAIR(sf_##op##_i16) SF_KERNEL_PAIR(sf_##op##_i32)   \
    SF_KERNEL_PAIR(sf_##op##_f64) SF_KERNEL_PAIR(sf_##op##_dec)
SF_PICK_KERNELS(max)
SF_PICK_KERNELS(min)
#undef SF_PICK_KERNELS

// Dyadic ÷ and reciprocal (divide.cpp).
SF_KERNEL_PAIR(sf_div_i32)
#define SF_DIV_KERNELS(name)                                                                   \
    SF_KERNEL_PAIR(sf_div_##name) void sf_div_##name##_chunk(ParJob *job);
SF_DIV_KERNELS(f64)
SF_DIV_KERNELS(f64_zero)
SF_DIV_KERNELS(dec)
SF_DIV_KERNELS(dec_zero)
SF_DIV_KERNELS(cpx)
#undef SF_DIV_KERNELS
void sf_mon_recip_f64(int64_t n);
void sf_mon_recip_dec(int64_t n);
void sf_mon_recip_cpx(int64_t n);

// Monadic signum, ceiling, floor (rounding.cpp) and the rounding helpers they share.
void sf_mon_sign_i32(int64_t n);
void sf_mon_sign_f64(int64_t n);
void sf_mon_sign_dec(int64_t n);
void sf_mon_sign_cpx(int64_t n);
void sf_mon_ceil_f64i(int64_t n);
void sf_mon_ceil_f64(int64_t n);
void sf_mon_ceil_dec(int64_t n);
void sf_mon_ceil_cpx(int64_t n);
void sf_mon_floor_f64i(int64_t n);
void sf_mon_floor_f64(int64_t n);
void sf_mon_floor_dec(int64_t n);
void sf_mon_floor_cpx(int64_t n);
void sf_mon_round_f64i(int64_t n);
void sf_mon_round_f64(int64_t n);
void sf_mon_round_dec(int64_t n);
void sf_mon_round_cpx(int64_t n);

// Dyadic | (residue.cpp): integers, and the tolerant types with pool chunk bodies.
SF_KERNEL_PAIR(sf_res_i8)
SF_KERNEL_PAIR(sf_res_i16)
SF_KERNEL_PAIR(sf_res_i32)
#define SF_RES_KERNELS(name) SF_KERNEL_PAIR(sf_res_##name) void sf_res_##name##_chunk(ParJob *job);
SF_RES_KERNELS(f64)
SF_RES_KERNELS(dec)
SF_RES_KERNELS(cpx)
#undef SF_RES_KERNELS

// Dyadic ∨ and ∧ on numbers other than Booleans (gcd_lcm.cpp).
SF_KERNEL_PAIR(sf_gcd_i32)
SF_KERNEL_PAIR(sf_lcm_i32)
SF_KERNEL_PAIR(sf_lcm_i32_f64)
#define SF_GL_KERNELS(name) SF_KERNEL_PAIR(sf_##name) void sf_##name##_chunk(ParJob *job);
SF_GL_KERNELS(gcd_f64)
SF_GL_KERNELS(gcd_dec)
SF_GL_KERNELS(gcd_cpx)
SF_GL_KERNELS(lcm_f64)
SF_GL_KERNELS(lcm_dec)
SF_GL_KERNELS(lcm_cpx)
#undef SF_GL_KERNELS

// Dyadic * on doubles (power.cpp).
SF_KERNEL_PAIR(sf_pow_int_f64)
SF_KERNEL_PAIR(sf_pow_f64)
void sf_pow_f64_chunk(ParJob *job);

// Dyadic * on decimals and X*○Y's decimal kernel (power_decimal.cpp).
SF_KERNEL_PAIR(sf_pow_int_dec)
SF_KERNEL_PAIR(sf_pow_dec)
void sf_pow_dec_chunk(ParJob *job);
void sf_powpi_dec_items(int64_t n);

// Dyadic * and X*○Y on complex numbers, *○R on complex numbers and decimals (power_complex.cpp).
SF_KERNEL_PAIR(sf_pow_cpx)
void sf_pow_cpx_chunk(ParJob *job);
void sf_powpi_cpx_items(int64_t n);
void sf_mon_exppi_cpx(int64_t n);
void sf_mon_exppi_dec(int64_t n);

// Dyadic ⍟ and monadic * ⍟ (logarithm.cpp): item loops of doubles, complex numbers and
// decimals, the direct loops and pool chunk bodies of dyadic ⍟.
void darith_log_base_dbl(int64_t n);
void darith_log_base_z(int64_t n);
void darith_log_base_dec(int64_t n);
#define SF_LOG_KERNELS(name) void sf_log_##name##_direct(); void sf_log_##name##_chunk(ParJob *job);
SF_LOG_KERNELS(f64)
SF_LOG_KERNELS(cpx)
SF_LOG_KERNELS(dec)
#undef SF_LOG_KERNELS
void darith_exp_dbl(int64_t n);
void darith_exp_z(int64_t n);
void darith_exp_dec(int64_t n);
void darith_ln_dbl(int64_t n);
void darith_ln_z(int64_t n);
void darith_ln_dec(int64_t n);

// Dyadic ○ (circle.cpp, circle_complex.cpp): item loops, direct loops and pool chunk bodies
// of doubles, decimals and complex numbers.
void darith_circle_dbl(int64_t n);
void darith_circle_z(int64_t n);
void sf_circle_cpx_direct();
void sf_circle_cpx_chunk(ParJob *job);
void darith_circle_dec(int64_t n);
void sf_circle_f64_direct();
void sf_circle_f64_chunk(ParJob *job);
void sf_circle_dec_direct();
void sf_circle_dec_chunk(ParJob *job);

// Monadic and dyadic ! (gamma.cpp): item loops of doubles, complex numbers and decimals, the
// direct loops and pool chunk bodies of dyadic !.
void darith_factorial_dbl(int64_t n);
void darith_factorial_z(int64_t n);
void darith_factorial_dec(int64_t n);
void darith_binomial_dbl(int64_t n);
void darith_binomial_z(int64_t n);
void darith_binomial_dec(int64_t n);
#define SF_BINOM_KERNELS(name)                                                                 \
    void sf_binom_##name##_direct();                                                           \
    void sf_binom_##name##_chunk(ParJob *job);
SF_BINOM_KERNELS(f64)
SF_BINOM_KERNELS(cpx)
SF_BINOM_KERNELS(dec)
#undef SF_BINOM_KERNELS
