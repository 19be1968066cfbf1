// The scalar-function tables: both sets (⎕FR 645 and 1287) of dyadic and monadic rows and
// kernel lists, their completion at start-up, the switch between the sets, identity elements
// and the monadic pre-checks that answer an argument as its own result.
//
// Plan:
//  - The lists are authored flat, narrowest kernel first, each kernel marked as starting or
//    continuing its function's list, each row marked as having kernels or not; sf_tables_init
//    completes them once into kernel bases, kernel-by-type bytes and function codes, exactly as
//    the fill walk computes them (widest kernel first, each narrower one taking the types its
//    operand type holds).
//  - Built now: + − × (every operand type, with the Boolean and of ×), the pointer→bool
//    kernels of the placeholder, = and ≠, the six comparisons, ∨ ∧ ⍱ ⍲ and |, GCD and LCM, ⌈ ⌊
//    ÷, * on every type with the fused X*○Y (row 13), ⍟ ! ○; monadic conjugate, negate,
//    signum, reciprocal, ceiling, floor, magnitude, π times, *○R (row 13), * ⍟ !, not and the
//    nearest integer (row 15). Not built: monadic ?: its item loops are sf_nonce_items with no
//    direct loop; their types, flags and marks are final, so the fill and the kernel choice are
//    already those of the complete tables.
//  - sf_tables_init also sets real_mode from the setting APL_COMPLEX_AS_V12 (0 or 1).
//
// Routines: sf_tables_init (which also sets real_mode from APL_COMPLEX_AS_V12),
// sf_select_float_rep, sf_identity_element, the monadic self pre-checks, sf_complex_to_real,
// sf_nonce_items for kernels not built yet (monadic ?).
#include <cstring>

#include "core/parseint.h"
#include "decimal/decimal.h"
#include "err.h"
#include "kernels/fpx.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"

// ---- Authoring ----

enum : uint8_t {
    B = ET_BOOL, I8 = ET_INT8, I16 = ET_INT16, I32 = ET_INT32, I64 = ET_INT64, F = ET_DOUBLE,
    Z = ET_COMPLEX, D = ET_DEC128, TABLES_P = ET_POINTER, TABLES_C8 = ET_CHAR8, TABLES_C16 = ET_CHAR16, TABLES_C32 = ET_CHAR32,
};
const int START = 0, MORE = 1;     // fn_index as authored
const int RT = 1, CT = 2;          // flags: retry, uses_ct
const uint8_t NO_ID = SF_ID_NONE;

static constexpr ScalarKernel k(SfItemLoop item, SfDirectLoop direct, SfPostCheck post,
                                uint8_t op, uint8_t res, uint8_t id, uint8_t fill, int flags,
                                int first) {
    return ScalarKernel{item, direct, post, op, res, id, fill, (uint8_t)((flags & CT) != 0),
                        (uint8_t)((flags & RT) != 0), (uint8_t)first};
}

#define P1 sf_post_fp_domain
#define P2 sf_post_fp_finite
#define P3 sf_post_fp_retry
#define P4 sf_post_dec_domain
#define P5 sf_post_dec_finite
#define P6 sf_post_dec_check
#define P7 sf_post_dec_retry
#define P8 sf_post_fp_squeeze
#define P9 sf_post_dec_squeeze

// The integer part of + − (and of × after its Boolean kernel), the same in both sets.
#define ARITH_INT(op, id, first, f8, f32)                                                      \
    k(sf_##op##_i8_items, sf_##op##_i8_direct, nullptr, I8, I16, id, f8, 0, first),            \
    k(sf_##op##_i16_items, sf_##op##_i16_direct, nullptr, I16, I32, id, 1, 0, MORE),           \
    k(sf_##op##_i32_items, sf_##op##_i32_direct, nullptr, I32, I32, id, f32, RT, MORE)
#define ARITH_DBL(op, id, f64)                                                                 \
    k(sf_##op##_i32_f64_items, sf_##op##_i32_f64_direct, nullptr, I32, F, id, f64, 0, MORE),  \
    k(sf_##op##_f64_items, sf_##op##_f64_direct, P1, F, F, id, 1, 0, MORE),                    \
    k(sf_##op##_cpx_items, sf_##op##_cpx_direct, P1, Z, Z, id, 1, 0, MORE)
#define ARITH_DEC(op, id)                                                                      \
    k(sf_##op##_dec_items, sf_##op##_dec_direct, P4, D, D, id, 1, 0, MORE),                    \
    k(sf_##op##_cpx_items, sf_##op##_cpx_direct, P1, Z, Z, id, 1, 0, MORE)

// The four ordered comparisons: Boolean, int8, int16, int32 and the floating type, into bits.
#define ORDERED(op, id, fl, fls)                                                               \
    k(sf_##op##_bool_items, sf_bool_##op, nullptr, B, B, id, 0, 0, START),                     \
    k(sf_##op##_i8_items, sf_##op##_i8_direct, nullptr, I8, B, id, 1, 0, MORE),                \
    k(sf_##op##_i16_items, sf_##op##_i16_direct, nullptr, I16, B, id, 1, 0, MORE),             \
    k(sf_##op##_i32_items, sf_##op##_i32_direct, nullptr, I32, B, id, 1, 0, MORE),             \
    k(sf_##op##_##fls##_items, sf_##op##_##fls##_direct, nullptr, fl, B, id, 1, CT, MORE)
// = and ≠: characters, the pointer kernel, Booleans and numbers; one width, one loop.
#define EQUALITY(op, id, ptr_items, fl, fls)                                                   \
    k(sf_##op##_8_items, sf_##op##_8_direct, nullptr, TABLES_C8, B, id, 0, 0, START),                 \
    k(sf_##op##_16_items, sf_##op##_16_direct, nullptr, TABLES_C16, B, id, 1, 0, MORE),               \
    k(sf_##op##_32_items, sf_##op##_32_direct, nullptr, TABLES_C32, B, id, 1, 0, MORE),               \
    k(ptr_items, nullptr, nullptr, TABLES_P, B, id, 1, 0, MORE),                                      \
    k(sf_##op##_8_items, sf_bool_##op, nullptr, B, B, id, 1, 0, MORE),                         \
    k(sf_##op##_8_items, sf_##op##_8_direct, nullptr, I8, B, id, 1, 0, MORE),                  \
    k(sf_##op##_16_items, sf_##op##_16_direct, nullptr, I16, B, id, 1, 0, MORE),               \
    k(sf_##op##_32_items, sf_##op##_32_direct, nullptr, I32, B, id, 1, 0, MORE),               \
    k(sf_##op##_##fls##_items, sf_##op##_##fls##_direct, nullptr, fl, B, id, 1, CT, MORE),     \
    k(sf_##op##_cpx_items, sf_##op##_cpx_direct, nullptr, Z, B, id, 1, CT, MORE)
// ⌈ and ⌊: Boolean (or, and), the integers and the floating type, each into itself.
#define MAXMIN(op, bool_items, bool_direct, id, fl, fls)                                       \
    k(bool_items, bool_direct, nullptr, B, B, id, 0, 0, START),                                \
    k(sf_##op##_i8_items, sf_##op##_i8_direct, nullptr, I8, I8, id, 1, 0, MORE),               \
    k(sf_##op##_i16_items, sf_##op##_i16_direct, nullptr, I16, I16, id, 1, 0, MORE),           \
    k(sf_##op##_i32_items, sf_##op##_i32_direct, nullptr, I32, I32, id, 1, 0, MORE),           \
    k(sf_##op##_##fls##_items, sf_##op##_##fls##_direct, nullptr, fl, fl, id, 1, 0, MORE)

// ∨ ∧ (with GCD and LCM), ⍱ ⍲ and the comparisons: the same rows in both sets but for the
// floating type fl (fls in kernel names) and the post-check of its LCM.
#define LOGIC_COMPARE(fl, fls, lcm_post)                                                       \
    k(sf_or_bool_items, sf_bool_or, nullptr, B, B, 0, 0, 0, START),          /* 15 ∨ */        \
    k(sf_gcd_i32_items, sf_gcd_i32_direct, nullptr, I32, I32, 0, 1, RT, MORE),                 \
    k(sf_gcd_##fls##_items, sf_gcd_##fls##_direct, nullptr, fl, fl, 0, 1, CT, MORE),           \
    k(sf_gcd_cpx_items, sf_gcd_cpx_direct, nullptr, Z, Z, 0, 1, CT, MORE),                     \
    k(sf_and_bool_items, sf_bool_and, nullptr, B, B, 1, 0, 0, START),        /* 16 ∧ */        \
    k(sf_lcm_i32_items, sf_lcm_i32_direct, nullptr, I32, I32, 1, 1, RT, MORE),                 \
    k(sf_lcm_i32_f64_items, sf_lcm_i32_f64_direct, nullptr, I32, F, 1, 1, 0, MORE),            \
    k(sf_lcm_##fls##_items, sf_lcm_##fls##_direct, lcm_post, fl, fl, 1, 1, CT, MORE),          \
    k(sf_lcm_cpx_items, sf_lcm_cpx_direct, P1, Z, Z, 1, 1, CT, MORE),                          \
    k(sf_nor_bool_items, sf_bool_nor, nullptr, B, B, NO_ID, 0, 0, START),    /* 17 ⍱ */        \
    k(sf_nand_bool_items, sf_bool_nand, nullptr, B, B, NO_ID, 0, 0, START),  /* 18 ⍲ */        \
    ORDERED(lt, 0, fl, fls), ORDERED(le, 1, fl, fls),                        /* 19 < 20 ≤ */   \
    EQUALITY(eq, 1, sf_all_zero_items, fl, fls),                             /* 21 = */        \
    ORDERED(ge, 1, fl, fls), ORDERED(gt, 0, fl, fls),                        /* 22 ≥ 23 > */   \
    EQUALITY(ne, 0, sf_all_one_items, fl, fls)                               /* 24 ≠ */

static ScalarKernel DyadicKernelsDbl[101] = {
    k(sf_all_zero_items, nullptr, nullptr, TABLES_P, B, SF_ID_ZERO, 0, 0, START),  // 0 placeholder
    ARITH_INT(add, 0, START, 0, 2), ARITH_DBL(add, 0, 1),                      // 2 +
    ARITH_INT(sub, 0, START, 0, 2), ARITH_DBL(sub, 0, 1),                      // 3 −
    k(sf_and_bool_items, sf_bool_and, nullptr, B, B, 1, 0, 0, START),       // 4 ×
    ARITH_INT(mul, 1, MORE, 1, 1), ARITH_DBL(mul, 1, 2),
    k(sf_div_i32_items, sf_div_i32_direct, nullptr, I32, I32, 1, 0, RT, START),  // 5 ÷
    k(sf_div_f64_items, sf_div_f64_direct, P3, F, F, 1, 2, RT, MORE),
    k(sf_div_f64_zero_items, sf_div_f64_zero_direct, P2, F, F, 1, 2, 0, MORE),
    k(sf_div_cpx_items, sf_div_cpx_direct, P2, Z, Z, 1, 1, 0, MORE),
    MAXMIN(max, sf_or_bool_items, sf_bool_or, SF_ID_DBL_MIN, F, f64),       // 6 ⌈
    MAXMIN(min, sf_and_bool_items, sf_bool_and, SF_ID_DBL_MAX, F, f64),     // 7 ⌊
    k(sf_pow_int_f64_items, sf_pow_int_f64_direct, P8, F, F, NO_ID, 0, RT, START),  // 8 *
    k(sf_pow_f64_items, sf_pow_f64_direct, P8, F, F, NO_ID, 0, RT, MORE),
    k(sf_pow_cpx_items, sf_pow_cpx_direct, P1, Z, Z, NO_ID, 1, 0, MORE),
    k(darith_log_base_dbl, sf_log_f64_direct, nullptr, F, F, NO_ID, 0, RT, START),  // 9 ⍟
    k(darith_log_base_z, sf_log_cpx_direct, nullptr, Z, Z, NO_ID, 1, 0, MORE),
    k(sf_lt_bool_items, sf_bool_lt, nullptr, B, B, 0, 0, 0, START),        // 10 |
    k(sf_res_i8_items, sf_res_i8_direct, nullptr, I8, I8, 0, 1, 0, MORE),
    k(sf_res_i16_items, sf_res_i16_direct, nullptr, I16, I16, 0, 1, 0, MORE),
    k(sf_res_i32_items, sf_res_i32_direct, nullptr, I32, I32, 0, 1, 0, MORE),
    k(sf_res_f64_items, sf_res_f64_direct, P1, F, F, 0, 1, CT, MORE),
    k(sf_res_cpx_items, sf_res_cpx_direct, P1, Z, Z, 0, 1, CT, MORE),
    k(darith_binomial_dbl, sf_binom_f64_direct, P1, F, F, NO_ID, 0, 0, START),  // 11 !
    k(darith_binomial_z, sf_binom_cpx_direct, P1, Z, Z, NO_ID, 1, 0, MORE),
    k(darith_circle_dbl, sf_circle_f64_direct, P2, F, F, NO_ID, 0, RT, START),  // 12 ○
    k(darith_circle_z, sf_circle_cpx_direct, P8, Z, Z, NO_ID, 1, 0, MORE),
    k(sf_powpi_cpx_items, nullptr, P8, Z, Z, 0, 0, 0, START),             // 13 ⍺*○⍵
    LOGIC_COMPARE(F, f64, P1),                                              // 15 ∨ … 24 ≠
};

static ScalarKernel DyadicKernelsDec[99] = {
    k(sf_all_zero_items, nullptr, nullptr, TABLES_P, B, SF_ID_ZERO, 0, 0, START),  // 0 placeholder
    ARITH_INT(add, 0, START, 0, 2), ARITH_DEC(add, 0),                         // 2 +
    ARITH_INT(sub, 0, START, 0, 2), ARITH_DEC(sub, 0),                         // 3 −
    k(sf_and_bool_items, sf_bool_and, nullptr, B, B, 1, 0, 0, START),       // 4 ×
    ARITH_INT(mul, 1, MORE, 1, 1), ARITH_DEC(mul, 1),
    k(sf_div_i32_items, sf_div_i32_direct, nullptr, I32, I32, 1, 0, RT, START),  // 5 ÷
    k(sf_div_dec_items, sf_div_dec_direct, P7, D, D, 1, 2, RT, MORE),
    k(sf_div_dec_zero_items, sf_div_dec_zero_direct, P5, D, D, 1, 2, 0, MORE),
    k(sf_div_cpx_items, sf_div_cpx_direct, P2, Z, Z, 1, 1, 0, MORE),
    MAXMIN(max, sf_or_bool_items, sf_bool_or, SF_ID_DEC_MIN, D, dec),       // 6 ⌈
    MAXMIN(min, sf_and_bool_items, sf_bool_and, SF_ID_DEC_MAX, D, dec),     // 7 ⌊
    k(sf_pow_int_dec_items, sf_pow_int_dec_direct, P9, D, D, NO_ID, 0, RT, START),  // 8 *
    k(sf_pow_dec_items, sf_pow_dec_direct, P9, D, D, NO_ID, 0, RT, MORE),
    k(sf_pow_cpx_items, sf_pow_cpx_direct, P1, Z, Z, NO_ID, 1, 0, MORE),
    k(darith_log_base_dec, sf_log_dec_direct, nullptr, D, D, NO_ID, 0, RT, START),  // 9 ⍟
    k(darith_log_base_z, sf_log_cpx_direct, nullptr, Z, Z, NO_ID, 1, 0, MORE),
    k(sf_lt_bool_items, sf_bool_lt, nullptr, B, B, 0, 0, 0, START),        // 10 |
    k(sf_res_i8_items, sf_res_i8_direct, nullptr, I8, I8, 0, 1, 0, MORE),
    k(sf_res_i16_items, sf_res_i16_direct, nullptr, I16, I16, 0, 1, 0, MORE),
    k(sf_res_i32_items, sf_res_i32_direct, nullptr, I32, I32, 0, 1, 0, MORE),
    k(sf_res_dec_items, sf_res_dec_direct, P4, D, D, 0, 1, CT, MORE),
    k(sf_res_cpx_items, sf_res_cpx_direct, P1, Z, Z, 0, 1, CT, MORE),
    k(darith_binomial_dec, sf_binom_dec_direct, P4, D, D, NO_ID, 0, 0, START),  // 11 !
    k(darith_binomial_z, sf_binom_cpx_direct, P1, Z, Z, NO_ID, 1, 0, MORE),
    k(darith_circle_dec, sf_circle_dec_direct, P6, D, D, NO_ID, 0, RT, START),  // 12 ○
    k(darith_circle_z, sf_circle_cpx_direct, P8, Z, Z, NO_ID, 1, 0, MORE),
    k(sf_powpi_dec_items, nullptr, P5, D, D, 0, 0, RT, START),            // 13 ⍺*○⍵
    k(sf_powpi_cpx_items, nullptr, P8, Z, Z, 0, 1, 0, MORE),
    LOGIC_COMPARE(D, dec, P4),                                              // 15 ∨ … 24 ≠
};

// Monadic kernels have no identity, and no direct loop but not's.
static constexpr ScalarKernel mk(SfItemLoop item, SfPostCheck post, uint8_t op, uint8_t res,
                                 uint8_t fill, int flags, int first) {
    return k(item, nullptr, post, op, res, NO_ID, fill, flags, first);
}
static constexpr ScalarKernel mn(SfPostCheck post, uint8_t op, uint8_t res, uint8_t fill,
                                 int flags, int first) {
    return mk(sf_nonce_items, post, op, res, fill, flags, first);
}

#define NEGATE(fl, fl_items)                                                                   \
    mk(sf_mon_neg_i8, nullptr, I8, I8, 0, RT, START),                                          \
    mk(sf_mon_neg_i16, nullptr, I16, I16, 1, RT, MORE),                                        \
    mk(sf_mon_neg_i32, nullptr, I32, I32, 1, RT, MORE),                                        \
    mk(fl_items, nullptr, fl, fl, 1, 0, MORE), mk(sf_mon_neg_cpx, nullptr, Z, Z, 1, 0, MORE)
#define MAGNITUDE(fl, fl_items)                                                                \
    mk(sf_mon_mag_i8, nullptr, I8, I8, 0, RT, START),                                          \
    mk(sf_mon_mag_i16, nullptr, I16, I16, 1, RT, MORE),                                        \
    mk(sf_mon_mag_i32, nullptr, I32, I32, 1, RT, MORE),                                        \
    mk(fl_items, nullptr, fl, fl, 1, 0, MORE), mk(sf_mon_mag_cpx, nullptr, Z, F, 1, 0, MORE)

static ScalarKernel MonadicKernelsDbl[41] = {
    mk(sf_all_zero_items, nullptr, TABLES_P, B, 0, 0, START),                              // 0
    mn(nullptr, I64, F, 0, 0, START), mn(nullptr, I8, I8, 0, 0, MORE),             // 1 roll
    mn(nullptr, I16, I16, 1, 0, MORE), mn(nullptr, I32, I32, 1, 0, MORE),
    mn(nullptr, I64, F, 1, 0, MORE),
    mk(sf_mon_conj_cpx, nullptr, Z, Z, 0, 0, START),                                // 2 conjugate
    NEGATE(F, sf_mon_neg_f64),                                                      // 3 negate
    mk(sf_mon_sign_i32, nullptr, I32, I8, 0, 0, START),                            // 4 direction
    mk(sf_mon_sign_f64, nullptr, F, I8, 1, 0, MORE), mk(sf_mon_sign_cpx, nullptr, Z, Z, 1, 0, MORE),
    mk(sf_mon_recip_f64, nullptr, F, F, 0, 0, START),                              // 5 reciprocal
    mk(sf_mon_recip_cpx, P1, Z, Z, 1, 0, MORE),
    mk(sf_mon_ceil_f64i, nullptr, F, I32, 0, RT, START),                           // 6 ceiling
    mk(sf_mon_ceil_f64, nullptr, F, F, 1, 0, MORE), mk(sf_mon_ceil_cpx, nullptr, Z, Z, 1, 0, MORE),
    mk(sf_mon_floor_f64i, nullptr, F, I32, 0, RT, START),                          // 7 floor
    mk(sf_mon_floor_f64, nullptr, F, F, 1, 0, MORE),
    mk(sf_mon_floor_cpx, nullptr, Z, Z, 1, 0, MORE),
    mk(darith_exp_dbl, nullptr, F, F, 0, 0, START), mk(darith_exp_z, P1, Z, Z, 1, 0, MORE),  // 8 *
    mk(darith_ln_dbl, nullptr, F, F, 0, RT, START), mk(darith_ln_z, P1, Z, Z, 1, 0, MORE),   // 9 ⍟
    MAGNITUDE(F, sf_mon_mag_f64),                                                   // 10 magnitude
    mk(darith_factorial_dbl, P1, F, F, 0, 0, START),                               // 11 !
    mk(darith_factorial_z, P1, Z, Z, 1, 0, MORE),
    mk(sf_mon_pi_f64, P1, F, F, 0, 0, START), mk(sf_mon_pi_cpx, P1, Z, Z, 1, 0, MORE),  // 12 π times
    mk(sf_mon_exppi_cpx, P8, Z, Z, 0, 0, START),                                    // 13 *○
    k(sf_mon_not_bool, sf_mon_not_direct, nullptr, B, B, NO_ID, 0, 0, START),       // 14 not
    mk(sf_mon_round_f64i, nullptr, F, I32, 0, RT, START),                          // 15 ⌊0.5+
    mk(sf_mon_round_f64, nullptr, F, F, 1, 0, MORE),
    mk(sf_mon_round_cpx, nullptr, Z, Z, 1, 0, MORE),
};

static ScalarKernel MonadicKernelsDec[39] = {
    mk(sf_all_zero_items, nullptr, TABLES_P, B, 0, 0, START),                              // 0
    mn(nullptr, I64, D, 1, 0, START), mn(nullptr, I8, I8, 0, 0, MORE),             // 1 roll
    mn(nullptr, I16, I16, 1, 0, MORE), mn(nullptr, I32, I32, 1, 0, MORE),
    mn(nullptr, I64, D, 1, 0, MORE),
    mk(sf_mon_conj_cpx, nullptr, Z, Z, 0, 0, START),                                // 2 conjugate
    NEGATE(D, sf_mon_neg_dec),                                                      // 3 negate
    mk(sf_mon_sign_i32, nullptr, I32, I8, 0, 0, START),                            // 4 direction
    mk(sf_mon_sign_dec, nullptr, D, I8, 1, 0, MORE), mk(sf_mon_sign_cpx, nullptr, Z, Z, 1, 0, MORE),
    mk(sf_mon_recip_dec, nullptr, D, D, 0, 0, START),                              // 5 reciprocal
    mk(sf_mon_recip_cpx, P1, Z, Z, 1, 0, MORE),
    mk(sf_mon_ceil_dec, nullptr, D, D, 0, 0, START),                               // 6 ceiling
    mk(sf_mon_ceil_cpx, nullptr, Z, Z, 1, 0, MORE),
    mk(sf_mon_floor_dec, nullptr, D, D, 0, 0, START),                              // 7 floor
    mk(sf_mon_floor_cpx, nullptr, Z, Z, 1, 0, MORE),
    mk(darith_exp_dec, P4, D, D, 0, 0, START), mk(darith_exp_z, P1, Z, Z, 1, 0, MORE),  // 8 *
    mk(darith_ln_dec, nullptr, D, D, 0, RT, START), mk(darith_ln_z, P1, Z, Z, 1, 0, MORE),  // 9 ⍟
    MAGNITUDE(D, sf_mon_mag_dec),                                                   // 10 magnitude
    mk(darith_factorial_dec, P1, D, D, 0, 0, START),                               // 11 !
    mk(darith_factorial_z, P1, Z, Z, 1, 0, MORE),
    mk(sf_mon_pi_dec, P4, D, D, 0, 0, START), mk(sf_mon_pi_cpx, P1, Z, Z, 1, 0, MORE),  // 12 π times
    mk(sf_mon_exppi_dec, P5, D, D, 0, 0, START),                                    // 13 *○
    mk(sf_mon_exppi_cpx, P8, Z, Z, 1, 0, MORE),
    k(sf_mon_not_bool, sf_mon_not_direct, nullptr, B, B, NO_ID, 0, 0, START),       // 14 not
    mk(sf_mon_round_dec, nullptr, D, D, 0, 0, START),                              // 15 ⌊0.5+
    mk(sf_mon_round_cpx, nullptr, Z, Z, 1, 0, MORE),
};

// A row: whether it has kernels, its pre-check, its detail, its type check.
static constexpr ScalarFnRow tables_row(int has, int (*pre)(int) = nullptr, uint16_t detail = 0,
                                 int (*type)(int, int, int) = nullptr) {
    return ScalarFnRow{(uint64_t)has, pre, type, nullptr, nullptr, detail, {}};
}
// A row whose only check is a type check.
static constexpr ScalarFnRow typed(int has, int (*type)(int, int, int)) {
    return tables_row(has, nullptr, 0, type);
}

// Rows 1 and 14 have no dyadic kernels.
#define DYADIC_ROWS                                                                            \
    {tables_row(1), tables_row(0), tables_row(1, sf_pre_add_sub), tables_row(1, sf_pre_add_sub), tables_row(1, sf_pre_times),     \
     tables_row(1), tables_row(1, sf_pre_max_min), tables_row(1, sf_pre_max_min),                                   \
     tables_row(1, PRE_POWER, 0, sf_type_none),                                                       \
     typed(1, sf_type_none), tables_row(1), typed(1, sf_type_none), typed(1, sf_type_none), tables_row(1),   \
     typed(0, sf_type_none), tables_row(1, sf_pre_or), tables_row(1, sf_pre_and), tables_row(1), tables_row(1),            \
     tables_row(1, sf_pre_order), tables_row(1, sf_pre_order), tables_row(1, sf_pre_equal, 0, sf_type_equal),      \
     tables_row(1, sf_pre_order), tables_row(1, sf_pre_order), tables_row(1, sf_pre_equal, 0, sf_type_equal)}
// Roll's conversion errors carry detail 17.
#define MONADIC_ROWS                                                                           \
    {tables_row(1), tables_row(1, nullptr, 17), tables_row(1, sf_conjugate_precheck), tables_row(1),                       \
     tables_row(1, sf_bool_self_precheck), tables_row(1), tables_row(1, sf_integral_self_precheck),                 \
     tables_row(1, sf_integral_self_precheck), tables_row(1), tables_row(1), tables_row(1, sf_bool_self_precheck), tables_row(1), \
     tables_row(1), tables_row(1), tables_row(1), tables_row(1, sf_integral_self_precheck)}

#define PRE_POWER sf_pre_power
static ScalarFnRow DyadicRowsDbl[SF_DYADIC_ROWS] = DYADIC_ROWS;
#undef PRE_POWER
#define PRE_POWER sf_pre_power_dec
static ScalarFnRow DyadicRowsDec[SF_DYADIC_ROWS] = DYADIC_ROWS;
#undef PRE_POWER
static ScalarFnRow MonadicRowsDbl[SF_MONADIC_ROWS] = MONADIC_ROWS;
static ScalarFnRow MonadicRowsDec[SF_MONADIC_ROWS] = MONADIC_ROWS;

const int SfDyadicKernelCount[2] = {101, 99}, SfMonadicKernelCount[2] = {41, 39};
const ScalarFnTables SfTableSets[2] = {
    {DyadicRowsDbl, MonadicRowsDbl, DyadicKernelsDbl, MonadicKernelsDbl},
    {DyadicRowsDec, MonadicRowsDec, DyadicKernelsDec, MonadicKernelsDec},
};

ScalarFnTables sf_tables = SfTableSets[0];
int32_t current_fr = 645;

// ---- The fill ----

// Completes one (rows, kernels) pair: see the plan at the head of the file.
static void fill_pair(ScalarFnRow *rows, int nrows, ScalarKernel *kernels, int nkernels) {
    int counter = nkernels;
    for (int r = nrows - 1; r >= 0; r--) {
        ScalarFnRow &row = rows[r];
        if (!row.kernel_base) continue;
        row.kernel_base = (uint64_t)(counter - 1);
        memset(row.kernel_by_type, counter - 1, sizeof row.kernel_by_type);
        bool narrowing = true;
        for (;;) {
            ScalarKernel &kern = kernels[--counter];
            const ElementTypeInfo &op = ElementTypeInfoTable[kern.operand_type];
            if (kern.operand_type != ET_POINTER && narrowing) {
                for (int t = 0; t < ET_COUNT; t++) {
                    const ElementTypeInfo &ti = ElementTypeInfoTable[t];
                    if (ti.order <= op.order && (ti.flags & ETF_CHAR) == (op.flags & ETF_CHAR))
                        row.kernel_by_type[t] = (uint8_t)counter;
                }
            }
            if (kern.fill_mark == 0) narrowing = false;
            int first = kern.fn_index;
            kern.fn_index = (uint8_t)r;
            if (first == START) break;
        }
    }
}

// Completes both sets once; clears the exception flags every time.
// The bool_reduce routine of each dyadic row, the same in both sets.
typedef void (*SfBoolReduce)(int64_t, int64_t, int64_t, int64_t);
static const SfBoolReduce BoolReduceByRow[SF_DYADIC_ROWS] = {
    nullptr, nullptr, bool_reduce_plus, nullptr, bool_reduce_and, nullptr, bool_reduce_or,
    bool_reduce_and, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    bool_reduce_or, bool_reduce_and, bool_reduce_nor, bool_reduce_nand, bool_reduce_less,
    bool_reduce_less_equal, bool_reduce_equal, bool_reduce_greater_equal, bool_reduce_greater,
    bool_reduce_not_equal,
};

// The single-result routines: + ⌈ ⌊ in both sets, × by the set's floating type.
static void set_single_reduce(ScalarFnRow *rows, int (*times)()) {
    rows[2].single_reduce = sf_reduce1_sum;
    rows[4].single_reduce = times;
    rows[6].single_reduce = sf_reduce1_max;
    rows[7].single_reduce = sf_reduce1_min;
}

void sf_tables_init() {
    static bool filled;  // the authored marks are overwritten: the fill runs once
    if (!filled) {
        for (int s = 0; s < 2; s++) {
            const ScalarFnTables &t = SfTableSets[s];
            for (int i = 0; i < SF_DYADIC_ROWS; i++) t.dyadic_rows[i].bool_reduce = BoolReduceByRow[i];
            set_single_reduce(t.dyadic_rows, s == 0 ? sf_reduce1_times : sf_reduce1_times_dec);
            fill_pair(t.dyadic_rows, SF_DYADIC_ROWS, t.dyadic_kernels, SfDyadicKernelCount[s]);
            fill_pair(t.monadic_rows, SF_MONADIC_ROWS, t.monadic_kernels, SfMonadicKernelCount[s]);
        }
        filled = true;
    }
    real_mode = config_int_bounded(u"APL_COMPLEX_AS_V12", 0, 0, 1);
    sf_clear_exceptions();
}

// Makes the set of fr active, while the workspace heap is current.
void sf_select_float_rep(int32_t fr) {
    if (ws_current_heap() != HEAP_WS) return;
    current_fr = fr;
    if (fr == 645) sf_tables = SfTableSets[0];
    else if (fr == 1287) sf_tables = SfTableSets[1];
}

// ---- Identity elements ----

// Rarg := the kernel's identity element (the old value released).
void sf_identity_element(const ScalarKernel *kernel) {
    int id = kernel->identity;
    Word *r;
    switch (id) {
    case SF_ID_ZERO:
    case SF_ID_ONE: r = acc_bool_scalar(id); break;
    case SF_ID_DBL_MAX:
    case SF_ID_DBL_MIN: r = pk_float_scalar(id == SF_ID_DBL_MAX ? 1.7976931348623157e308
                                                                 : -1.7976931348623157e308); break;
    case SF_ID_DEC_MAX:
    case SF_ID_DEC_MIN: {
        PkTaggedNumber n{ET_DEC128, {}};
        decQuad q;
        decQuadFromString(&q, id == SF_ID_DEC_MAX ? "9999999999999999999999999999999999E6111"
                                                  : "-9999999999999999999999999999999999E6111",
                          dec_context());
        memcpy(n.value, &q, sizeof q);
        r = pk_number_scalar(&n);
        break;
    }
    default: err_raise(EN_DOMAIN, 0, 0, "arith", 1303);
    }
    slot_release(&Rarg());
    Rarg() = ws_word(r);
}

// ---- Monadic pre-checks ----

// Rslt takes a counted reference to the argument itself; what it held is released.
static int self_result() {
    pi_reg_set(REG_RSLT, ws_counted(Rarg()));
    return SF_HANDLED;
}

// Whether Rarg is a simple array; its element type in *type.
static bool rarg_simple(int *type) {
    Word v = Rarg();
    if ((uint64_t)v < SMALL_CODE_LIMIT || ws_kind(ws_ptr(v)) != BK_SIMPLE) return false;
    *type = ws_elem_type(ws_ptr(v));
    return true;
}

// Conjugate of anything but a nested or complex array: the argument.
int sf_conjugate_precheck(int) {
    Word v = Rarg();
    if ((uint64_t)v < SMALL_CODE_LIMIT) return SF_BY_TYPE;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_NESTED || (ws_kind(p) == BK_SIMPLE && ws_elem_type(p) == ET_COMPLEX))
        return SF_BY_TYPE;
    return self_result();
}

// Direction and magnitude of a Boolean array: the argument.
int sf_bool_self_precheck(int) {
    int type;
    return rarg_simple(&type) && type == ET_BOOL ? self_result() : SF_BY_TYPE;
}

// Ceiling, floor and nearest integer of an integer array: the argument.
int sf_integral_self_precheck(int) {
    int type;
    if (!rarg_simple(&type)) return SF_BY_TYPE;
    bool integral = type == ET_BOOL || type == ET_INT8 || type == ET_INT16 || type == ET_INT32 ||
                    type == ET_INT64;
    return integral ? self_result() : SF_BY_TYPE;
}

// ---- Demotion ----

// A complex array with all imaginary parts exactly 0 becomes a double array in place.
int sf_complex_to_real(Word *p) {
    if (!p || ws_kind(p) != BK_SIMPLE || ws_elem_type(p) != ET_COMPLEX ||
        (p[2] & (TF_KEEP_TYPE | TF_MAPPED)))
        return 0;
    int64_t n = ws_array_count(p);
    double *d = reinterpret_cast<double *>(ws_array_data(p));
    for (int64_t i = 0; i < n; i++)
        if (!(d[2 * i + 1] == 0)) return 0;  // a NaN part stops it too
    for (int64_t i = 0; i < n; i++) d[i] = d[2 * i];
    p[2] = (p[2] & ~(Word)0xF00) | ((Word)ET_DOUBLE << 8);
    if (ws_in_heap(p)) ws_trim_array(p);  // a block of another heap keeps its size
    return 1;
}

void sf_nonce_items(int64_t) { err_raise(EN_NONCE, 0, 0, "arith", 1); }

// Macros end with the file: a unity batch compiles the next files after it.
#undef ARITH_DBL
#undef ARITH_DEC
#undef ARITH_INT
#undef DYADIC_ROWS
#undef EQUALITY
#undef LOGIC_COMPARE
#undef MAGNITUDE
#undef MAXMIN
#undef MONADIC_ROWS
#undef NEGATE
#undef ORDERED
#undef P1
#undef P2
#undef P3
#undef P4
#undef P5
#undef P6
#undef P7
#undef P8
#undef P9
