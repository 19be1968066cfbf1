// The scalar function engine (sf_): the tables that describe every scalar primitive, the
// dyadic and monadic engines that apply them to arrays of any shape, nesting and type, the
// direct-loop driver over contiguous data, the kernels of + − ×, and the scalar fast paths.
//
// Registers: the engines read PFUNCTION (the TokenCode, a small code), Larg and Rarg, and leave
// the result in Rslt, which must be empty on entry. sf_dyadic releases Larg and Rarg at inner
// nesting levels only; at the outer level the caller releases whatever they still hold (a
// pervasion or a pre-check may have taken them over). sf_monadic leaves the outer Rarg to the
// caller in the same way.
//
// Tables: two complete sets, one for ⎕FR 645 (double) and one for ⎕FR 1287 (decimal128),
// completed once by sf_tables_init; sf_select_float_rep makes one of them the active set.
//
// Overflow: a kernel marked retry runs under sf_retry_point; an integer overflow calls
// sf_overflow_retry, which drops the partial result and resumes the engine with the next,
// wider kernel of the function. Code between the retry point and the kernel holds nothing that
// a jump could skip (no local roots, no destructors).
//
// Errors are raised from the sources "arith", "arith_su", "nans" and "template".
//
// Holds ScalarKernel, ScalarFnRow, ScalarFnTables (sf_tables, current_fr, SfTableSets), SfArgState,
// SfLoopState, the engine's accessors sf_left, sf_right and sf_result, sf_loop, sf_retry_point, and
// the fast paths' tables.
#pragma once

#include <array>
#include <cstdint>

#include "core/ctxjmp.h"
#include "decimal/decquad.h"
#include "memory/acc.h"
#include "memory/ws.h"

// ---- Tables ----

typedef void (*SfItemLoop)(int64_t n);  // n items through the engine's accessors
typedef void (*SfDirectLoop)();         // the items SfLoopState describes
typedef void (*SfPostCheck)();          // after the loop, on Rslt and the result count

// Identity codes of ScalarKernel.identity.
enum SfIdentity {
    SF_ID_ZERO = 0, SF_ID_ONE = 1, SF_ID_DBL_MAX = 2, SF_ID_DBL_MIN = 3, SF_ID_DEC_MAX = 4,
    SF_ID_DEC_MIN = 5, SF_ID_NONE = 255,
};

// One kernel descriptor.
struct ScalarKernel {
    SfItemLoop item_loop;
    SfDirectLoop direct_loop;  // null: the item loop serves every count
    SfPostCheck post_check;    // null: none
    uint8_t operand_type;      // both arguments are read as this ElementType
    uint8_t result_type;
    uint8_t identity;          // SfIdentity
    uint8_t fill_mark;         // 0 the narrowest the fill goes; 2 the reductions' kernel
    uint8_t uses_ct;           // the engine loads ⎕CT and ⎕DCT into sf_loop first
    uint8_t retry;             // the engine arms sf_retry_point first
    uint8_t fn_index;          // authored: 0 starts a list, 1 continues it; filled: TokenCode
};

// Answers of pre_check and type_check: choose by type, handled, or kernel_base − k (k ≥ 2).
const int SF_BY_TYPE = 0, SF_HANDLED = 1;

// One row per TokenCode.
struct ScalarFnRow {
    uint64_t kernel_base;  // authored: nonzero when the row has kernels; filled: its last one
    int (*pre_check)(int code);
    int (*type_check)(int code, int left_type, int right_type);
    int (*single_reduce)();
    void (*bool_reduce)(int64_t axis, int64_t length, int64_t lead, int64_t trail);
    uint16_t domain_detail;          // detail of the argument's conversion errors
    uint8_t kernel_by_type[ET_COUNT];  // filled: the kernel index by ElementType
};

const int SF_DYADIC_ROWS = 25, SF_MONADIC_ROWS = 16;

// The active set: dyadic rows, monadic rows, dyadic kernels, monadic kernels.
struct ScalarFnTables {
    ScalarFnRow *dyadic_rows;
    ScalarFnRow *monadic_rows;
    ScalarKernel *dyadic_kernels;
    ScalarKernel *monadic_kernels;
};
extern ScalarFnTables sf_tables;
// The float representation last switched to (645 before any switch).
extern int32_t current_fr;

// Sizes of the two sets: [0] double, [1] decimal.
extern const int SfDyadicKernelCount[2], SfMonadicKernelCount[2];
// Both sets, for tests and for the switch: [0] the double set, [1] the decimal set.
extern const ScalarFnTables SfTableSets[2];

// Completes the four tables of both sets (kernel bases, kernel-by-type bytes, function codes)
// and clears the floating-point and decimal exception flags; once, before any scalar function.
void sf_tables_init();
// Makes the set of fr (645 or 1287) active and records fr in current_fr; another value leaves
// the tables as they are. Does nothing unless the workspace heap is the current heap.
void sf_select_float_rep(int32_t fr);
// Replaces Rarg (released first) by the identity element the kernel names; DOMAIN ERROR for
// a kernel without one.
void sf_identity_element(const ScalarKernel *kernel);
// The index of the kernel a row's pre-check answer k (≥ 2) names.
inline int sf_kernel_by_answer(const ScalarFnRow *row, int k) { return (int)row->kernel_base - k; }

// Monadic pre-checks of the tables: the argument that is its own result.
int sf_conjugate_precheck(int code);      // neither nested nor complex
int sf_bool_self_precheck(int code);      // direction and magnitude of a Boolean array
int sf_integral_self_precheck(int code);  // ceiling, floor, nearest integer of integers

// A simple complex array whose imaginary parts are all exactly 0 rewritten in place as a double
// array: 1 when it was, 0 otherwise (not complex, a part not 0, a mapped or fixed-type array).
int sf_complex_to_real(Word *array);

// The item loop of the functions whose kernels are not built yet: NONCE ERROR.
void sf_nonce_items(int64_t n);

// ---- Engine state (one set, the interpreter thread's) ----

// One argument of a direct loop.
struct SfArgState {
    int32_t steps;       // 1: the loop steps through the argument; 0: a singleton
    int32_t converted;   // 1: the loop reads a converted copy
    int64_t copy_bytes;  // bytes of the converted copy
    int64_t copy_words;  // the same in words, rounded up; 0 without a copy
    void *data;          // the argument's data, its copy, or its accessor's item buffer
};

// What every direct loop reads.
struct SfLoopState {
    SfArgState left;
    SfArgState right;
    int64_t result_start;  // first result item the loop writes
    int64_t count;         // items the loop computes
    int64_t left_start;    // added to the left item index (outer products)
    double ct;             // ⎕CT, for kernels with uses_ct
    decQuad dct;           // ⎕DCT, for kernels with uses_ct
};

extern Accessor sf_left, sf_right, sf_result;  // open on Larg, Rarg, Rslt
// One Boolean item through the result's writer.
inline void sf_put_bit(int v) {
    sf_result.item[0] = (uint8_t)v;
    acc_next(&sf_result);
}
extern SfLoopState sf_loop;
extern CtxJmpBuf sf_retry_point;

// ---- The dyadic engine (dyadic.cpp) ----

const int SF_REG_AXIS = 10;  // the axis register: a value there asks for an axis
// Releases register i (its value and accessor word cleared).
void sf_reg_drop(int i);

// Applies the dyadic scalar function of PFUNCTION to Larg and Rarg; the result in Rslt. An
// axis in the axis register takes sf_with_axis.
void sf_dyadic();
// Larg f[axes] Rarg (with_axis.cpp): the count axes (origin 0, of the higher rank), or, when
// axes is null, those of the axis register; the argument of lower rank (the left one for equal
// ranks) is extended along the other axes, then sf_dyadic runs. RANK ERROR when the count is
// not the lower rank, INDEX ERROR for a repeated axis, LENGTH ERROR for a listed axis whose
// length differs, all before anything is computed.
void sf_with_axis(int count, const int32_t *axes);
// The result's rank, shape and count into sf_result from the two open argument accessors;
// RANK ERROR or LENGTH ERROR when they do not conform.
void sf_conform();
// Drops the partial result and resumes the engine with the next kernel; inside a part of a
// parallel job it raises the pool's internal error instead. Never returns.
[[noreturn]] void sf_overflow_retry();

// Pervasion frames, shared with the monadic engine. sf_push_pervasion moves Rarg (and Larg
// for tag 3, the dyadic frame) into a new frame on the FrameList with a nested result of the
// conformed shape in sf_result, loads the first items and answers the code their passes run.
// sf_pervasion_step, after a pass at an inner level, stores Rslt at the frame's index and
// loads the next items (answers 1, *code their code), or, after the last item, moves the
// nested result into Rslt, pops the frame and answers 0 (*code the saved code).
int sf_push_pervasion(int code, int tag);
int sf_pervasion_step(int *code);

// Post-checks P1 to P9.
void sf_post_fp_domain();
void sf_post_fp_finite();
void sf_post_fp_retry();
void sf_post_dec_domain();
void sf_post_dec_finite();
void sf_post_dec_check();
void sf_post_dec_retry();
void sf_post_fp_squeeze();
void sf_post_dec_squeeze();
// DOMAIN ERROR when the array (of count items) holds an infinity or a NaN.
void array_check_finite(Word *array, int64_t count);
void dbl_check_finite(const double *items, int64_t n);
// Clears the floating-point flags 0x0D and the decimal status bits 0x1A.
void sf_clear_exceptions();
// Loads ⎕CT and ⎕DCT of the current space into sf_loop (⎕DCT as ct when ⎕FR is 1287).
void sf_load_tolerances();

// ---- The direct-loop driver (direct.cpp) ----

// Applies the kernel to Larg and Rarg over contiguous data; the result in Rslt.
void sf_direct_apply(const ScalarKernel *kernel);
// The first part of sf_direct_apply: both arguments prepared (sf_left and sf_right open with
// their targets), Rslt allocated with sf_result's rank and shape and items of rtype (a spare
// word for Booleans) and the converted copies after its data; sf_loop's argument states point
// at what the loop reads. The caller sets count and starts, runs the loop and trims the block.
void sf_direct_setup(int rtype);
// Bytes of n items of type t, rounded up to whole words.
int64_t sf_run_bytes(int t, int64_t n);
// n items of type s at src converted into type t at dst (copied when the types agree) by the
// rules of WidenTable; DOMAIN ERROR where it has none.
void sf_convert_run(int s, int t, const void *src, void *dst, int64_t n);
// Fills the state of one argument; may rewrite it in place as a Boolean array.
void sf_arg_prepare(Accessor *acc, SfArgState *state, Word *slot);
// Whether the kernel's result is Boolean instead of its type: 2|R on integers, the parity.
bool sf_parity_result(const ScalarKernel *kernel);
// Bytes of the accessor's items in its target type; LIMIT ERROR beyond 64 bits.
int64_t sf_copy_bytes(const Accessor *acc);
// DOMAIN ERROR for a conversion that has no rule.
[[noreturn]] void sf_no_conversion();

// Packs all items of the accessor's array into bits at out (8 to a byte, high bit first).
typedef void (*SfBoolPackFn)(Accessor *acc, uint8_t *out);
extern const std::array<SfBoolPackFn, ET_COUNT> BoolPackTable;
// Converts all n items of the accessor's array into the target type at out.
typedef void (*SfWidenFn)(Accessor *acc, void *out);
extern const std::array<std::array<SfWidenFn, ET_COUNT>, ET_COUNT> WidenTable;  // [source][target]

// ---- Reduction along an axis (reduce_axis.cpp, reduce_single.cpp) ----

// Rarg (sf_right open on it) reduced along axis k by the kernel, right to left, into Rslt:
// the argument's shape without axis k in the kernel's result type (an identity for an empty
// axis, the argument itself for an axis of one item). Rarg stays for the caller to release (it
// may hold the identity or a Boolean rewrite). An integer overflow takes the retry point the
// caller armed. DOMAIN ERROR (arith 1402) for items that cannot be gathered, or for an empty
// axis under a kernel without identity (arith 1303).
void sf_reduce_axis(const ScalarKernel *kernel, int k);

// The rows' single_reduce routines, for a reduction whose result has one item: the result
// (rank sf_result.rank, every length 1) in Rslt and 1, or 0 when the type is declined. DOMAIN
// ERROR arith_su 2904, 2911, 2916 (a sum not finite), 2920 (no sum), 4316, 4389 (a product
// not finite), template 657 (⌈ ⌊ of characters).
int sf_reduce1_sum();
int sf_reduce1_min();
int sf_reduce1_max();
int sf_reduce1_times();      // the double set
int sf_reduce1_times_dec();  // the decimal set

// ---- Outer and inner products (products.cpp) ----

// Larg ∘.f Rarg by the kernel (with a direct loop): sf_left and sf_right open on the arguments,
// sf_result holding the result's rank, count and shape (left shape, then right shape), the
// retry point armed by the caller. The result in Rslt; the arguments stay.
void sf_outer_product(const ScalarKernel *kernel);
// Larg f.g Rarg by the kernels f and g (both with direct loops): sf_result holding the
// result's rank, count and shape, conformability checked by the caller. Arms its own retry
// point (an overflow moves the kernel that ran to the next of its list and starts again). The
// result in Rslt; Larg and Rarg are left holding the arguments (possibly converted, the right
// one turned) for the caller to release; for an empty inner axis Rarg holds f's identity.
void sf_inner_product(const ScalarKernel *f, const ScalarKernel *g);

// ---- Boolean reductions (bool_reduce.cpp) ----

// The routines of the rows' bool_reduce slot: Rarg (Boolean, its reference kept) reduced along
// axis k of length n ≥ 1, with lead groups before it and trail items after it; a new result in
// Rslt. + gives counts (int32 for rows of at most 48 items, else the narrowest type for n),
// × ⌊ reduce as ∧, ⌈ as ∨. The ordered functions < ≤ ≥ > ⍱ ⍲ take the last axis only.
void bool_reduce_plus(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_and(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_or(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_not_equal(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_equal(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_nor(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_nand(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_less(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_less_equal(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_greater_equal(int64_t k, int64_t n, int64_t lead, int64_t trail);
void bool_reduce_greater(int64_t k, int64_t n, int64_t lead, int64_t trail);
// Whether the bool_reduce routine of row code takes a reduction with trail items after the axis.
bool sf_bool_reduce_takes(int code, int64_t trail);

// The scan by the primitive op of the Boolean Rarg (count items, cell items after the axis,
// span the axis length times cell) into Rslt, which holds a result of Rarg's shape: 1 when
// done, 0 when the operator's general scan must run (no bit kernel: ⍱ ⍲ ≥ > along an axis
// other than the last, a result that is not Boolean for the logical functions). + replaces
// Rslt by counts of the narrowest type for the axis length (bool_scan.cpp).
int sf_bool_scan(int op, int64_t count, int64_t cell, int64_t span);

// ---- Kernels of + − × (arith.cpp) ----

// The vector fast path of + − × (op the TokenCode) on the open accessors: 1 when the result
// is in Rslt, 0 when the engine goes on with the descriptors.
int sf_arith_vector(int op);
// Pre-checks of + and − (in-place ±1, x−x) and of ×.
int sf_pre_add_sub(int code);
// R+1, 1+R or L−1 with the shared scalar 1 as the argument shown, done as sf_pre_add_sub does
// (1+R swaps the arguments first, the other argument is stepped in place into Rslt); false when
// it does not apply, or its type or a wrap-around leaves the application to the engine.
bool sf_step_by_shared_one(int code);
int sf_pre_times(int code);
// Booleans of the results of a pre-check: all ones or all zeros of the result shape.
int sf_fill_bool_result(int fill);
int sf_fill_ones();
int sf_fill_zeros();

// Item loops shared by several rows.
void sf_all_zero_items(int64_t n);  // the placeholder and = on a pointer kernel
void sf_all_one_items(int64_t n);   // ≠ on a pointer kernel
void sf_and_bool_items(int64_t n);  // × on Booleans

// ---- Comparisons, Boolean functions, ⌈ ⌊ ÷ (compare.cpp, prechecks.cpp, max_min.cpp, divide.cpp,
// rounding.cpp) ----

// Tolerant equality of a+bi and c+di under t (exact equality first, no tolerance at 0);
// DOMAIN ERROR for an infinite magnitude; an overflowing difference is unequal, flags cleared.
bool z_tolerant_equal(double a, double b, double c, double d, double t);

// Pre-checks of ⌈ ⌊, ∨, ∧, < ≤ ≥ > and = ≠ (answers as every pre_check).
int sf_pre_max_min(int code);
int sf_pre_or(int code);
int sf_pre_and(int code);
int sf_pre_order(int code);
int sf_pre_equal(int code);
// Type checks: = ≠ between characters and numbers take the pointer kernel (6); sf_type_none
// sends the operator to its general path (1).
int sf_type_equal(int code, int left_type, int right_type);
int sf_type_none(int code, int left_type, int right_type);
// [TokenCode − 19]: the result of comparing an array with itself (sf_fill_zeros or _ones).
extern const std::array<int (*)(), 6> SameArrayResultTable;
// 0 f R for a rank-0 R: a counted reference to the shared scalar answering it, or to R itself;
// DOMAIN ERROR for types that do not compare with numbers.
typedef Word *(*SfZeroCompare)(Word *r);
// [TokenCode − 19][right ElementType]
extern const std::array<std::array<SfZeroCompare, ET_COUNT>, 6> ZeroCompareTable;

// Tolerant ceiling and floor (t not 0; a zero tolerance takes the exact routines), and the
// complex floor of a+bi under t into z (rounding.cpp).
double sf_tol_ceil(double x, double t);
double sf_tol_floor(double x, double t);
decQuad sf_dec_tol_ceil(const decQuad &x, const decQuad &t);
decQuad sf_dec_tol_floor(const decQuad &x, const decQuad &t);
void z_floor(double a, double b, double t, double z[2]);

// Residue L|R (residue.cpp), floored and tolerant: a zero modulus gives r, a quotient within t
// of an integer gives 0; DOMAIN ERROR for a residue that is not finite.
double dbl_residue(double l, double r, double t);
// The same for decimals: written at result, which it answers.
decQuad *dec_residue(decQuad *result, const decQuad *l, const decQuad *r, const decQuad *t);
// The same for complex numbers, d the modulus and n the right item, into z.
void z_residue(const double d[2], const double n[2], double t, double z[2]);
// (a+bi) ÷ (c+di) by Smith's method into z. A zero divisor: 0÷0 is 1, else DOMAIN ERROR
// (z 162, detail 1 "Divide by zero"); z_div_or_zero answers 0 instead when zero_ok is set.
void z_div(double a, double b, double c, double d, double z[2]);
void z_div_or_zero(double a, double b, double c, double d, int zero_ok, double z[2]);

// GCD and LCM (gcd_lcm.cpp). x as n ÷ d by continued fractions under the tolerance (d > 0);
// DOMAIN ERROR when the search fails (arith_su 952, 990).
void dbl_rational_approx(double x, double ct, double *n, double *d);
void dec_rational_approx(const decQuad *x, const decQuad *t, decQuad *n, decQuad *d);
// Euclid with fmod on integral doubles; the GCD of two doubles through their rationals; the
// same for decimal integers (truncating remainder) and decimals. None is negative.
double dbl_gcd_euclid(double a, double b);
double dbl_gcd(double l, double r, double ct);
decQuad dec_gcd_int(decQuad a, decQuad b);
decQuad dec_gcd(const decQuad &l, const decQuad &r, const decQuad &t);
// Complex GCD of Gaussian integers (normalised: real part > 0, imaginary ≥ 0), of complex
// numbers with fractional parts, and the LCM a × (b ÷ gcd); DOMAIN ERROR z 320, 350.
void z_gcd_integral(const double a[2], const double b[2], double ct, double z[2]);
void z_gcd(const double a[2], const double b[2], double ct, double z[2]);
void z_lcm(const double a[2], const double b[2], double ct, double z[2]);

// Power on doubles (power.cpp). real_mode 1: a negative base gives the real root where the
// exponent has an odd denominator, DOMAIN ERROR where not; 0: it moves to the complex kernel.
extern int real_mode;
// The last integer power computed above 1E¯307; reset by the pre-check of *.
struct DblPowerCache {
    int32_t exponent;
    double base;
    double result;
};
extern DblPowerCache dbl_power_cache;
// a^b (DOMAIN ERROR darith 138 when not finite); the real power of a negative a (darith 93,
// 114, 118); a^b for an integral b in the int32 range through the cache (darith 252, 266).
double dbl_pow(double a, double b);
double dbl_pow_neg_base(double a, double b);
double dbl_pow_int(double a, double b);
// The pre-check of * (double set).
int sf_pre_power(int code);
// A real kernel met an argument whose result is not real: DOMAIN ERROR (darith 63) in
// real_mode, else the retry into the complex kernel.
[[noreturn]] void darith_complex_or_domain();
// I-beam 2050: Rarg one Boolean item becomes real_mode (LENGTH ERROR darith 50 for another
// count); the previous flag is the result when one is wanted.
void darith_real_mode_ibeam();

// Power on decimals (power_decimal.cpp): the cache of the integer kernel, reset by sf_pre_power_dec.
struct DecPowerCache {
    int32_t exponent;
    decQuad base;
    decQuad result;
};
extern DecPowerCache dec_power_cache;
// x^y (DOMAIN ERROR nans 49, darith 329, 336); the real power of a negative x (darith 277);
// x^y for an integral y in the int32 range through the cache (darith 459, 473).
decQuad dec_pow(const decQuad &x, const decQuad &y);
decQuad dec_pow_neg_base(const decQuad &x, const decQuad &y);
decQuad dec_pow_int(const decQuad &x, const decQuad &y);
// The pre-check of * in the decimal set.
int sf_pre_power_dec(int code);

// Complex logarithm (principal branch; DOMAIN ERROR z 212, 182), exponential (z 223, 225,
// 226) and power (z 252, 273 and theirs) into z (power_complex.cpp).
void z_log(double a, double b, double z[2]);
void z_exp(double a, double b, double z[2]);
void z_power(const double base[2], const double w[2], double z[2]);
// Logarithm to a base (logarithm.cpp): 1 for equal arguments, 0 for b 1, DOMAIN ERROR for a
// base 1 (darith 878; decimal 896), darith_complex_or_domain for an argument that is not
// positive, else ln b ÷ ln a. The decimal form writes out and answers it.
double dbl_log_base(double a, double b);
decQuad *dec_log_base(decQuad *out, const decQuad *a, const decQuad *b);
// Circle functions (circle.cpp): the circle number l (DOMAIN ERROR acc 130 off an integer,
// darith 578 outside ¯12 … 12) of r; a value that is not real retries into the complex kernel.
double dbl_circle(double l, double r);
// The circle number of a decimal: DOMAIN ERROR farther than 1E¯14 from an integer (darith 705)
// or outside int32 (darith 711).
int32_t dec_circle_index(const decQuad *x);
// ¯4○x and 12○x on decimals (the others are reached through the kernels).
decQuad dec_circle_m4(const decQuad &x);
decQuad dec_circle_12(const decQuad &x);
// Circle functions on complex numbers (circle_complex.cpp), each of z into out: the function
// numbered l (DOMAIN ERROR from the accessor's rule for a number off an integer or with an
// imaginary part, z 372 outside ¯12 … 12) and the routines behind it; their errors are those of
// z_exp, z_log and Smith division (z 162, 182, 212, 223, 225, 226).
void z_circle(const double l[2], const double z[2], double out[2]);
void z_circle_0(const double z[2], double out[2]);
void z_circle_4(const double z[2], double out[2]);
void z_circle_8(const double z[2], double out[2]);
void z_circle_m4(const double z[2], double out[2]);
void z_sin(const double z[2], double out[2]);
void z_cos(const double z[2], double out[2]);
void z_tan(const double z[2], double out[2]);
void z_sinh(const double z[2], double out[2]);
void z_cosh(const double z[2], double out[2]);
void z_tanh(const double z[2], double out[2]);
void z_arcsin(const double z[2], double out[2]);
void z_arctan(const double z[2], double out[2]);
void z_artanh(const double z[2], double out[2]);
// z divided by its magnitude (0 for 0), never forming the magnitude (rounding.cpp).
void z_direction(double a, double b, double z[2]);
// Factorial, gamma and binomial (gamma.cpp), DOMAIN ERRORs of source "factor_template". x! is
// Γ(x+1) (lines 349, 351, 363, 365); Γ(y) with its checks (314, 315), by the reduction, and
// near 1 (0.5 ≤ x ≤ 1.5). a!b for all arguments (464, 491, 494 and the factorial's); the small
// path for an integral 0 ≤ k < 150; the signed logarithm of |x!| (the sign in *sign).
double dbl_factorial(double x);
double dbl_gamma(double y);
double dbl_gamma_reduce(double y);
double dbl_gamma_near_one(double x);
double dbl_binomial(double a, double b);
double dbl_binomial_small(double k, double n);
double dbl_log_factorial(double x, int32_t *sign);
// The complex and decimal instances write their result at out.
void z_factorial(double out[2], const double z[2]);
void z_binomial(double out[2], const double a[2], const double b[2]);
decQuad *dec_factorial(decQuad *out, const decQuad *x);
decQuad *dec_binomial(decQuad *out, const decQuad *a, const decQuad *b);

// ---- The monadic engine (monadic.cpp) ----

// Applies the monadic scalar function of PFUNCTION to Rarg; the result in Rslt.
void sf_monadic();

// ---- Scalar fast paths (scalarscalar.cpp) ----

// The dyadic handler of + − ×: two simple scalars (no axis) by the pair of their types,
// anything else through sf_dyadic.
void ss_dyadic_arith();
// The monadic handler of the scalar functions: a simple scalar by its type where a routine
// exists, anything else through sf_monadic.
void ss_monadic();
typedef void (*SsRoutine)();
// [op − 2][left type][right type]: the routine for two simple scalars.
extern const std::array<std::array<std::array<SsRoutine, ET_COUNT>, ET_COUNT>, 3> ScalarDyadicTable;
// The dyadic handler of < ≤ = ≥ > ≠: two simple scalars (no axis) by the pair of their types,
// anything else through sf_dyadic.
void ss_dyadic_compare();
// [op − TK_LESS][left type][right type]: the routine for two simple scalars.
extern const std::array<std::array<std::array<SsRoutine, ET_COUNT>, ET_COUNT>, 6> ScalarCompareTable;
// [TokenCode][type]: the routine for a simple scalar, or null for sf_monadic.
extern const std::array<std::array<SsRoutine, ET_COUNT>, SF_MONADIC_ROWS> ScalarMonadicTable;
// The nearest integer (⌊0.5+) of a simple scalar in Rarg by its type (PFUNCTION holds 15):
// DOMAIN ERROR for characters, the scalar itself for Boolean and small integers, the
// engine's row 15 for double, complex and decimal; null for rational and int64.
extern const std::array<SsRoutine, ET_COUNT> ScalarRoundTable;
