// Inner product (f.g, a code-68 node whose left operand is not ∘): result item (i; j) is f
// reduced over g applied to row i of the left argument and column j of the right one.
//
// Plan, in the order tried:
//  - An empty inner axis: the identity of f spread over the result's shape.
//  - Pairs of primitives: +.× and +.∧ of a Boolean vector and matrix by a model; Boolean
//    counting of +.g (g a Boolean function) of a Boolean array and a Boolean vector whose
//    length is a multiple of 8, 64 bits at a time, the right vector's constant words left out
//    when there are few others; typed +.× kernels (op_inner_kernel_choose); +.= +.≠ counted in
//    int32; the match and row-comparison idioms (inner_idioms.cpp); ∧.∧ ∨.∨ of two Boolean
//    vectors by a bit search.
//  - Vectors and scalars under + ∨ ∧ of a comparison: the reductions of a comparison.
//  - Two scalar primitives with kernels: the scalar engine's inner driver (sf_inner_product).
//  - Anything else: APL models on the rank and each operators (run_dfn_text).
//
// Routines: op_inner_product (row 68 with another left operand), op_inner_kernel_choose,
// op_inner_result_type (29 typed +.× kernels by left, right and result type), op_inner_count_equal
// (+.= +.≠ counted in int32), op_inner_bool_count (64 bits at a time); sf_inner_product; the models
// on ⍤ and ¨.
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "convert_template.h"
#include "operators/op.h"

#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "kernels/cpuid.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/functions/rundfn.h"
#include "operators/kernels/redkern.h"
#include "structural/struct.h"

// The geometry of the running inner product.
InnerGeometry op_inner;

// ---- Models ----

const char INNER_BOOL_PLUS[] = "{+⌿⍺⌿⍵}";
const char INNER_RIGHT_ONE[] = "{((¯1↓⍴⍺),1↓⍴⍵)⍴   ⍺  (⍺⍺⌿ (⍵⍵¨)⍤¯1)⍤1 255 ⊢⍬⍴⍵}";
const char INNER_LEFT_ONE[] = "{((¯1↓⍴⍺),1↓⍴⍵)⍴(⍬⍴⍺) (⍺⍺⌿ (⍵⍵¨)⍤¯1)⍤1 255 ⊢  ⍵}";
const char INNER_GENERAL[] = "{                  ⍺  (⍺⍺⌿ (⍵⍵¨)⍤¯1)⍤1 255 ⊢  ⍵}";

// ---- Helpers ----

static int elem_type_of(Word v) { return ws_elem_type(ws_ptr(v)); }
static int inner_rank_of(Word v) { return ws_rank(ws_ptr(v)); }

// Rslt ← a new array of the result's shape and the type, data zeroed.
static Word *inner_alloc_result(int type) {
    Word *z = ws_alloc_array(type, op_inner.rank, op_inner.count);
    memcpy(z + 3, op_inner.shape, (size_t)op_inner.rank * sizeof(Word));
    size_t bytes = type == ET_BOOL ? (size_t)((op_inner.count + 7) / 8)
                                   : (size_t)op_inner.count * ElementTypeInfoTable[type].size;
    memset(ws_array_data(z), 0, bytes);
    sf_reg_drop(REG_RSLT);
    Rslt() = ws_word(z);
    return z;
}

// The registers released once the result stands in Rslt.
static void inner_finish() {
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    slot_release(&PFUNCTION());
}

// ---- Typed +.× kernels ----

namespace {

inline double to_double(int8_t v) { return v; }
inline double to_double(int16_t v) { return v; }
inline double to_double(int32_t v) { return v; }
inline double to_double(double v) { return v; }
inline Cpx to_cpx(Cpx v) { return v; }
template <class T> inline Cpx to_cpx(T v) { return Cpx{to_double(v), 0}; }

inline bool is_zero(int8_t v) { return v == 0; }
inline bool is_zero(int16_t v) { return v == 0; }
inline bool is_zero(int32_t v) { return v == 0; }
inline bool is_zero(double v) { return v == 0; }
inline bool is_zero(Cpx v) { return v.re == 0 && v.im == 0; }

// z += a × b in the result's type.
inline void mul_add(double &z, double a, double b) { z += a * b; }
inline void mul_add(int32_t &z, int32_t a, int32_t b) { z += a * b; }
inline void mul_add(Cpx &z, Cpx a, Cpx b) {
    z.re += a.re * b.re - a.im * b.im;
    z.im += a.re * b.im + a.im * b.re;
}

template <class Z, class T> inline Z convert(T v) {
    if constexpr (std::is_same_v<Z, Cpx>) return to_cpx(v);
    else if constexpr (std::is_same_v<Z, double>) return to_double(v);
    else return (Z)v;
}

// zr[j] += a × yr[j] for j below cols, four doubles a step under AVX2: a product then a sum,
// each rounded, as the plain loop does (no fused multiply-add), so the bits are the same.
__attribute__((target("avx2"))) static void ip_row_avx2(double *zr, double a, const double *yr, int64_t cols) {
    const __m256d av = _mm256_set1_pd(a);
    int64_t j = 0;
    for (; j + 4 <= cols; j += 4) {
        __m256d p = _mm256_mul_pd(av, _mm256_loadu_pd(yr + j));
        _mm256_storeu_pd(zr + j, _mm256_add_pd(_mm256_loadu_pd(zr + j), p));
    }
    for (; j < cols; j++) mul_add(zr[j], a, yr[j]);
}

// Rows i to i+3 of a double +.× under AVX2: tiles of 4 rows by 8 (then 4) columns held in
// registers across the whole inner axis, each item still adding its products in increasing k
// from 0, a product then a sum (the bits of the row by row loop). A zero left item adds a zero
// product, which leaves every sum as it is: a sum that starts at +0 is never −0, and the
// items are finite.
__attribute__((target("avx2"))) static void ip_tile_avx2(int64_t i, int64_t n, int64_t cols, const double *x,
                                                          const double *y, double *z) {
    const double *x0 = x + i * n, *x1 = x0 + n, *x2 = x1 + n, *x3 = x2 + n;
    double *z0 = z + i * cols, *z1 = z0 + cols, *z2 = z1 + cols, *z3 = z2 + cols;
    int64_t j = 0;
    for (; j + 8 <= cols; j += 8) {
        __m256d c00 = _mm256_setzero_pd(), c01 = c00, c10 = c00, c11 = c00, c20 = c00, c21 = c00, c30 = c00,
                c31 = c00;
        const double *yr = y + j;
        for (int64_t k = 0; k < n; k++, yr += cols) {
            __m256d q0 = _mm256_loadu_pd(yr), q1 = _mm256_loadu_pd(yr + 4);
            __m256d a0 = _mm256_broadcast_sd(x0 + k), a1 = _mm256_broadcast_sd(x1 + k);
            __m256d a2 = _mm256_broadcast_sd(x2 + k), a3 = _mm256_broadcast_sd(x3 + k);
            c00 = _mm256_add_pd(c00, _mm256_mul_pd(a0, q0));
            c01 = _mm256_add_pd(c01, _mm256_mul_pd(a0, q1));
            c10 = _mm256_add_pd(c10, _mm256_mul_pd(a1, q0));
            c11 = _mm256_add_pd(c11, _mm256_mul_pd(a1, q1));
            c20 = _mm256_add_pd(c20, _mm256_mul_pd(a2, q0));
            c21 = _mm256_add_pd(c21, _mm256_mul_pd(a2, q1));
            c30 = _mm256_add_pd(c30, _mm256_mul_pd(a3, q0));
            c31 = _mm256_add_pd(c31, _mm256_mul_pd(a3, q1));
        }
        _mm256_storeu_pd(z0 + j, c00);
        _mm256_storeu_pd(z0 + j + 4, c01);
        _mm256_storeu_pd(z1 + j, c10);
        _mm256_storeu_pd(z1 + j + 4, c11);
        _mm256_storeu_pd(z2 + j, c20);
        _mm256_storeu_pd(z2 + j + 4, c21);
        _mm256_storeu_pd(z3 + j, c30);
        _mm256_storeu_pd(z3 + j + 4, c31);
    }
    for (; j + 4 <= cols; j += 4) {
        __m256d c0 = _mm256_setzero_pd(), c1 = c0, c2 = c0, c3 = c0;
        const double *yr = y + j;
        for (int64_t k = 0; k < n; k++, yr += cols) {
            __m256d q0 = _mm256_loadu_pd(yr);
            c0 = _mm256_add_pd(c0, _mm256_mul_pd(_mm256_broadcast_sd(x0 + k), q0));
            c1 = _mm256_add_pd(c1, _mm256_mul_pd(_mm256_broadcast_sd(x1 + k), q0));
            c2 = _mm256_add_pd(c2, _mm256_mul_pd(_mm256_broadcast_sd(x2 + k), q0));
            c3 = _mm256_add_pd(c3, _mm256_mul_pd(_mm256_broadcast_sd(x3 + k), q0));
        }
        _mm256_storeu_pd(z0 + j, c0);
        _mm256_storeu_pd(z1 + j, c1);
        _mm256_storeu_pd(z2 + j, c2);
        _mm256_storeu_pd(z3 + j, c3);
    }
    for (; j < cols; j++) {
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int64_t k = 0; k < n; k++) {
            double q = y[k * cols + j];
            s0 += x0[k] * q;
            s1 += x1[k] * q;
            s2 += x2[k] * q;
            s3 += x3[k] * q;
        }
        z0[j] = s0;
        z1[j] = s1;
        z2[j] = s2;
        z3[j] = s3;
    }
}

// Every result item accumulates its products in increasing k, from 0; a zero left item skips
// its right row.
template <class L, class R, class Z>
void ip_kernel(int64_t rows, int64_t n, int64_t cols, const void *xv, const void *yv, void *zv) {
    const L *x = static_cast<const L *>(xv);
    const R *y = static_cast<const R *>(yv);
    Z *z = static_cast<Z *>(zv);
    if (cols < 2) {
        for (int64_t i = 0; i < rows; i++)
            for (int64_t k = 0; k < n; k++) mul_add(z[i], convert<Z>(x[i * n + k]), convert<Z>(y[k]));
        return;
    }
    const bool avx2 = cpu_avx2();
    int64_t i = 0;
    if constexpr (std::is_same_v<L, double> && std::is_same_v<R, double> && std::is_same_v<Z, double>) {
        if (avx2)
            for (; i + 4 <= rows; i += 4) ip_tile_avx2(i, n, cols, x, y, z);
    }
    for (; i < rows; i++) {
        Z *zr = z + i * cols;
        for (int64_t k = 0; k < n; k++) {
            L a = x[i * n + k];
            if (is_zero(a)) continue;
            Z az = convert<Z>(a);
            const R *yr = y + k * cols;
            if constexpr (std::is_same_v<R, double> && std::is_same_v<Z, double>) {
                if (avx2) {
                    ip_row_avx2(zr, az, yr, cols);
                    continue;
                }
            }
            for (int64_t j = 0; j < cols; j++) mul_add(zr[j], az, convert<Z>(yr[j]));
        }
    }
}

void ip_kernel_dec(int64_t rows, int64_t n, int64_t cols, const void *xv, const void *yv, void *zv) {
    const decQuad *x = static_cast<const decQuad *>(xv), *y = static_cast<const decQuad *>(yv);
    decQuad *z = static_cast<decQuad *>(zv);
    decContext *c = dec_context();
    for (int64_t i = 0; i < rows * cols; i++) decQuadZero(&z[i]);
    for (int64_t i = 0; i < rows; i++)
        for (int64_t k = 0; k < n; k++) {
            const decQuad &a = x[i * n + k];
            if (decQuadIsZero(&a)) continue;
            for (int64_t j = 0; j < cols; j++) {
                decQuad p;
                decQuadMultiply(&p, &a, &y[k * cols + j], c);
                decQuadAdd(&z[i * cols + j], &z[i * cols + j], &p, c);
            }
        }
}

typedef void (*IpKernel)(int64_t rows, int64_t n, int64_t cols, const void *x, const void *y, void *z);

struct IpRow {
    int8_t left, right, result;
    IpKernel kernel;
};

// The 29 kernels by (left, right, result).
const IpRow IpKernelTable[] = {
    {ET_DOUBLE, ET_DOUBLE, ET_DOUBLE, ip_kernel<double, double, double>},
    {ET_DOUBLE, ET_INT32, ET_DOUBLE, ip_kernel<double, int32_t, double>},
    {ET_DOUBLE, ET_INT16, ET_DOUBLE, ip_kernel<double, int16_t, double>},
    {ET_DOUBLE, ET_INT8, ET_DOUBLE, ip_kernel<double, int8_t, double>},
    {ET_INT32, ET_DOUBLE, ET_DOUBLE, ip_kernel<int32_t, double, double>},
    {ET_INT32, ET_INT32, ET_DOUBLE, ip_kernel<int32_t, int32_t, double>},
    {ET_INT32, ET_INT16, ET_DOUBLE, ip_kernel<int32_t, int16_t, double>},
    {ET_INT32, ET_INT8, ET_DOUBLE, ip_kernel<int32_t, int8_t, double>},
    {ET_INT16, ET_DOUBLE, ET_DOUBLE, ip_kernel<int16_t, double, double>},
    {ET_INT16, ET_INT32, ET_DOUBLE, ip_kernel<int16_t, int32_t, double>},
    {ET_INT16, ET_INT16, ET_DOUBLE, ip_kernel<int16_t, int16_t, double>},
    {ET_INT16, ET_INT8, ET_DOUBLE, ip_kernel<int16_t, int8_t, double>},
    {ET_INT8, ET_DOUBLE, ET_DOUBLE, ip_kernel<int8_t, double, double>},
    {ET_INT8, ET_INT32, ET_DOUBLE, ip_kernel<int8_t, int32_t, double>},
    {ET_INT8, ET_INT16, ET_DOUBLE, ip_kernel<int8_t, int16_t, double>},
    {ET_INT8, ET_INT8, ET_DOUBLE, ip_kernel<int8_t, int8_t, double>},
    {ET_INT16, ET_INT8, ET_INT32, ip_kernel<int16_t, int8_t, int32_t>},
    {ET_INT8, ET_INT16, ET_INT32, ip_kernel<int8_t, int16_t, int32_t>},
    {ET_INT8, ET_INT8, ET_INT32, ip_kernel<int8_t, int8_t, int32_t>},
    {ET_COMPLEX, ET_COMPLEX, ET_COMPLEX, ip_kernel<Cpx, Cpx, Cpx>},
    {ET_COMPLEX, ET_DOUBLE, ET_COMPLEX, ip_kernel<Cpx, double, Cpx>},
    {ET_COMPLEX, ET_INT32, ET_COMPLEX, ip_kernel<Cpx, int32_t, Cpx>},
    {ET_COMPLEX, ET_INT16, ET_COMPLEX, ip_kernel<Cpx, int16_t, Cpx>},
    {ET_COMPLEX, ET_INT8, ET_COMPLEX, ip_kernel<Cpx, int8_t, Cpx>},
    {ET_DOUBLE, ET_COMPLEX, ET_COMPLEX, ip_kernel<double, Cpx, Cpx>},
    {ET_INT32, ET_COMPLEX, ET_COMPLEX, ip_kernel<int32_t, Cpx, Cpx>},
    {ET_INT16, ET_COMPLEX, ET_COMPLEX, ip_kernel<int16_t, Cpx, Cpx>},
    {ET_INT8, ET_COMPLEX, ET_COMPLEX, ip_kernel<int8_t, Cpx, Cpx>},
    {ET_DEC128, ET_DEC128, ET_DEC128, ip_kernel_dec},
};

IpKernel ip_kernel_find(int l, int r, int z) {
    for (const IpRow &row : IpKernelTable)
        if (row.left == l && row.right == r && row.result == z) return row.kernel;
    return nullptr;
}

// The largest magnitude of an item of the small integer type.
double int_magnitude(int t) { return t == ET_INT8 ? 128.0 : 32768.0; }

}  // namespace

int op_inner_result_type(int lt, int rt, int64_t n) {
    if (lt == ET_COMPLEX || rt == ET_COMPLEX) return ET_COMPLEX;
    bool small = (lt == ET_INT8 && (rt == ET_INT8 || rt == ET_INT16)) || (lt == ET_INT16 && rt == ET_INT8);
    if (small && (double)n * int_magnitude(lt) * int_magnitude(rt) <= 2147483647.0) return ET_INT32;
    return quad_fr() == 1287 ? ET_DEC128 : ET_DOUBLE;
}

int op_inner_kernel_choose(int64_t rows, int64_t n, int64_t cols) {
    int lt = elem_type_of(Larg()), rt = elem_type_of(Rarg());
    auto numeric = [](int t) {
        return t != ET_BOOL && (ElementTypeInfoTable[t].flags & ETF_NUMERIC) && t != ET_INT64 &&
               t != ET_RATIONAL;
    };
    if (!numeric(lt) || !numeric(rt) || rows == 0 || cols == 0) return 0;
    if (ws_array_count(ws_ptr(Larg())) < 2 || ws_array_count(ws_ptr(Rarg())) < 2) return 0;
    int zt = op_inner_result_type(lt, rt, n);
    IpKernel kernel = ip_kernel_find(lt, rt, zt);
    if (!kernel) return 0;
    Word *z = inner_alloc_result(zt);
    sf_clear_exceptions();
    kernel(rows, n, cols, ws_array_data(ws_ptr(Larg())), ws_array_data(ws_ptr(Rarg())), ws_array_data(z));
    // The exception tests: an infinite or undefined sum is DOMAIN ERROR.
    z = ws_ptr(Rslt());
    bool bad = false;
    if (zt == ET_DOUBLE || zt == ET_COMPLEX) {
        const double *d = reinterpret_cast<const double *>(ws_array_data(z));
        int64_t m = (int64_t)op_inner.count * (zt == ET_COMPLEX ? 2 : 1);
        for (int64_t i = 0; i < m && !bad; i++) bad = !std::isfinite(d[i]);
    } else if (zt == ET_DEC128) {
        const decQuad *d = reinterpret_cast<const decQuad *>(ws_array_data(z));
        for (int64_t i = 0; i < (int64_t)op_inner.count && !bad; i++) bad = !decQuadIsFinite(&d[i]);
        dec_take_status();
    }
    if (bad) {
        sf_reg_drop(REG_RSLT);
        err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, OPL_INNER_DOMAIN);
    }
    if (ElementTypeInfoTable[lt].order < ElementTypeInfoTable[ET_DOUBLE].order &&
        ElementTypeInfoTable[rt].order < ElementTypeInfoTable[ET_DOUBLE].order)
        pk_squeeze(ws_ptr(Rslt()));
    return 1;
}

// ---- +.= and +.≠ of small integers ----

namespace {

template <class L, class R>
void count_equal(int64_t rows, int64_t n, int64_t cols, const void *xv, const void *yv, int32_t *z, bool equal) {
    const L *x = static_cast<const L *>(xv);
    const R *y = static_cast<const R *>(yv);
    for (int64_t i = 0; i < rows; i++)
        for (int64_t k = 0; k < n; k++) {
            int32_t a = x[i * n + k];
            const R *yr = y + k * cols;
            int32_t *zr = z + i * cols;
            if (equal)
                for (int64_t j = 0; j < cols; j++) zr[j] += a == (int32_t)yr[j];
            else
                for (int64_t j = 0; j < cols; j++) zr[j] += a != (int32_t)yr[j];
        }
}

typedef void (*CountFn)(int64_t, int64_t, int64_t, const void *, const void *, int32_t *, bool);

template <class L> CountFn count_by_right(int rt) {
    switch (rt) {
    case ET_INT8: return count_equal<L, int8_t>;
    case ET_INT16: return count_equal<L, int16_t>;
    default: return count_equal<L, int32_t>;
    }
}

CountFn inner_count_fn(int lt, int rt) {
    switch (lt) {
    case ET_INT8: return count_by_right<int8_t>(rt);
    case ET_INT16: return count_by_right<int16_t>(rt);
    default: return count_by_right<int32_t>(rt);
    }
}

bool inner_small_int(int t) { return t == ET_INT8 || t == ET_INT16 || t == ET_INT32; }

}  // namespace

int op_inner_count_equal(int64_t rows, int64_t n, int64_t cols, int g) {
    int lt = elem_type_of(Larg()), rt = elem_type_of(Rarg());
    if (n > 2147483647 || !inner_small_int(lt) || !inner_small_int(rt)) return 0;
    if (ws_array_count(ws_ptr(Larg())) < 2 || ws_array_count(ws_ptr(Rarg())) < 2) return 0;
    Word *z = inner_alloc_result(ET_INT32);
    inner_count_fn(lt, rt)(rows, n, cols, ws_array_data(ws_ptr(Larg())), ws_array_data(ws_ptr(Rarg())),
                     reinterpret_cast<int32_t *>(ws_array_data(z)), g == TK_EQUAL);
    return 1;
}

// ---- Boolean counting ----

// Whether a right word of all zeros (0) or of all ones (1) contributes a constant for g, and
// how much: 0 or 64 ones a word.
static int constant_word_kind(int g) {
    switch (g) {
    case TK_AND: case TK_NAND: case TK_LESS: case TK_GREATER_EQ: return 0;
    default: return 1;  // ∨ ⍱ ≤ >, and = ≠ which have no constant words
    }
}
static bool has_constant_words(int g) { return g != TK_EQUAL && g != TK_NOT_EQUAL; }

int op_inner_bool_count(int g) {
    Word *r = ws_ptr(Rarg());
    int64_t n = (int64_t)r[3];
    if (n % 8) return 0;
    int zt = n <= 127 ? ET_INT8 : n <= 32767 ? ET_INT16 : n <= 2147483647 ? ET_INT32 : ET_DOUBLE;
    int64_t rows = (int64_t)op_inner.count;
    Word *z = inner_alloc_result(zt);
    uint64_t nwords = (uint64_t)n / 64;
    int drop = (int)((64 - n % 64) % 64);
    std::vector<uint64_t> list;
    uint64_t constant = 0;
    bool listed = false;
    const uint8_t *y = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    if (has_constant_words(g) && rows > 3) {
        uint64_t kind = constant_word_kind(g) ? ~(uint64_t)0 : 0, same = 0;
        for (uint64_t w = 0; w < nwords; w++) {
            uint64_t v;
            memcpy(&v, y + w * 8, 8);
            if (v == kind) same++;
            else list.push_back(w);
        }
        // Worth it when at most 0.67 of the words must be visited.
        if ((double)list.size() <= 0.67 * (double)nwords) {
            listed = true;
            // The constant words' share of each row's count: 64 a word when x g kind is 1
            // whatever x is (x∨1, x≤1, x⍲0, x≥0), else nothing.
            bool ones = (g == TK_OR || g == TK_LESS_EQ) || (g == TK_NAND || g == TK_GREATER_EQ);
            constant = ones ? same * 64 : 0;
        }
    }
    const uint8_t *x = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
    size_t row_bytes = (size_t)n / 8;
    z = ws_ptr(Rslt());
    for (int64_t i = 0; i < rows; i++) {
        const uint8_t *xr = x + (size_t)i * row_bytes;
        uint64_t c = listed ? bitvec_count_fn_listed(g, nwords, xr, y, drop, list.size(), list.data()) + constant
                            : bitvec_count_fn(g, nwords, xr, y, drop);
        void *d = ws_array_data(z);
        switch (zt) {
        case ET_INT8: static_cast<int8_t *>(d)[i] = (int8_t)c; break;
        case ET_INT16: static_cast<int16_t *>(d)[i] = (int16_t)c; break;
        case ET_INT32: static_cast<int32_t *>(d)[i] = (int32_t)c; break;
        default: static_cast<double *>(d)[i] = (double)c; break;
        }
    }
    if (zt == ET_DOUBLE) pk_squeeze(ws_ptr(Rslt()));
    return 1;
}

// ---- op_inner_product ----

// ∧.∧ and ∨.∨ of two Boolean vectors: the shared scalar at once.
static bool bool_vectors_and_or(int pair) {
    Word l = Larg(), r = Rarg();
    if (elem_type_of(l) != ET_BOOL || elem_type_of(r) != ET_BOOL || inner_rank_of(l) != 1 || inner_rank_of(r) != 1)
        return false;
    int bit = pair == (TK_OR << 8 | TK_OR);  // ∨.∨ looks for a 1, ∧.∧ for a 0
    int64_t nl = (int64_t)ws_array_count(ws_ptr(l)), nr = (int64_t)ws_array_count(ws_ptr(r));
    const uint8_t *x = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(l)));
    const uint8_t *y = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(r)));
    bool found = bitvec_find_first(nl, x, bit, 0) < nl || bitvec_find_first(nr, y, bit, 0) < nr;
    sf_reg_drop(REG_RSLT);
    Rslt() = ws_word(pk_int_scalar(bit ? found : !found));
    return true;
}

void op_inner_product() {
    if (!Larg()) err_raise(EN_SYNTAX, OP_DETAIL_NEEDS_LEFT, 0, OP_SOURCE, OPL_INNER_NO_LEFT);
    op_wrap_ref(&Larg());
    op_wrap_ref(&Rarg());
    acc_open(&sf_left, &Larg(), 0);
    acc_open(&sf_right, &Rarg(), 0);
    int lr = sf_left.rank, rr = sf_right.rank;
    Word ll = lr ? sf_left.shape[lr - 1] : 1, rl = rr ? sf_right.shape[0] : 1;
    Word nl = sf_left.count, nr = sf_right.count;
    Word n = ll == rl ? ll : nl == 1 ? rl : nr == 1 ? ll : 0;
    if (ll != rl && nl != 1 && nr != 1) err_raise(EN_LENGTH, 0, 0, OP_SOURCE, OPL_INNER_LENGTH);
    int rank = (lr ? lr - 1 : 0) + (rr ? rr - 1 : 0);
    if (rank > STRUCT_MAX_RANK) err_raise(EN_LIMIT, OP_DETAIL_RANK_LIMIT, 0, OP_SOURCE, OPL_INNER_RANK);
    op_inner.rank = rank;
    int k = 0;
    for (int i = 0; i + 1 < lr; i++) op_inner.shape[k++] = sf_left.shape[i];
    for (int i = 1; i < rr; i++) op_inner.shape[k++] = sf_right.shape[i];
    op_inner.rows = pk_shape_product(lr ? lr - 1 : 0, sf_left.shape);
    op_inner.cols = pk_shape_product(rr ? rr - 1 : 0, sf_right.shape + 1);
    op_inner.count = mul_checked(op_inner.rows, op_inner.cols);
    op_inner.n = n;
    sf_result.rank = rank;
    sf_result.count = op_inner.count;
    memcpy(sf_result.shape, op_inner.shape, (size_t)rank * sizeof(Word));
    int lt = sf_left.elem_type, rt = sf_right.elem_type;
    Word *node = ws_ptr(PFUNCTION());
    Word f = node[FNN_LEFT], g = node[FNN_RIGHT];
    bool prim_f = !pi_is_block(f) && f < 256, prim_g = !pi_is_block(g) && g < 256;
    if (n == 0 && lt != ET_POINTER && rt != ET_POINTER && prim_g && g <= TK_NOT_EQUAL) {
        op_reduce_identity(f, rank, op_inner.shape, op_inner.count);
        return;
    }
    // The readers are not used past this point.
    reg_ctx.regs[REG_LARG].acc = reg_ctx.regs[REG_RARG].acc = nullptr;
    op_retry_count = 0;
    const ScalarKernel *gk = nullptr, *fk = nullptr;
    if (prim_g && op_kernel_select((int)g, lt, rt, 1)) {
        gk = op_kernel_ptr;
        if (prim_f && op_kernel_select((int)f, gk->result_type, gk->result_type, 0)) fk = op_kernel_ptr;
    }
    bool bool_vector = lt == ET_BOOL && rt == ET_BOOL && lr >= 1 && rr == 1 && ll == rl;
    int64_t rows = (int64_t)op_inner.rows, cols = (int64_t)op_inner.cols;
    if (prim_f && prim_g) {
        int pair = (int)(f << 8 | g);
        switch (pair) {
        case TK_PLUS << 8 | TK_TIMES: case TK_PLUS << 8 | TK_AND:
            if (lt == ET_BOOL && rt == ET_BOOL && lr == 1 && rr > 1)
                run_dfn_text(RUN_DFN_APPLY, INNER_BOOL_PLUS);
            if (bool_vector && op_inner_bool_count(TK_AND)) return inner_finish();
            if (pair == (TK_PLUS << 8 | TK_TIMES) && op_inner_kernel_choose(rows, (int64_t)n, cols))
                return inner_finish();
            break;
        case TK_PLUS << 8 | TK_OR: case TK_PLUS << 8 | TK_NOR: case TK_PLUS << 8 | TK_NAND:
        case TK_PLUS << 8 | TK_LESS: case TK_PLUS << 8 | TK_LESS_EQ:
        case TK_PLUS << 8 | TK_GREATER_EQ: case TK_PLUS << 8 | TK_GREATER:
            if (bool_vector && op_inner_bool_count((int)g)) return inner_finish();
            break;
        case TK_PLUS << 8 | TK_EQUAL: case TK_PLUS << 8 | TK_NOT_EQUAL:
            if (bool_vector ? op_inner_bool_count((int)g) : op_inner_count_equal(rows, (int64_t)n, cols, (int)g))
                return inner_finish();
            break;
        case TK_PLUS << 8 | TK_MATCH: case TK_PLUS << 8 | TK_TALLY:
        case TK_OR << 8 | TK_TALLY: case TK_AND << 8 | TK_MATCH:
            op_inner_match_idiom(rows, (int64_t)n, cols, (int)f, (int)g);
            break;
        case TK_AND << 8 | TK_EQUAL: case TK_OR << 8 | TK_NOT_EQUAL:
            if (op_inner_row_compare(rows, (int64_t)n, cols, (int)f, (int)g)) return inner_finish();
            if (op_inner_byte_rows_apply(pair == (TK_OR << 8 | TK_NOT_EQUAL))) return inner_finish();
            break;
        case TK_AND << 8 | TK_AND: case TK_OR << 8 | TK_OR:
            if (bool_vectors_and_or(pair)) return inner_finish();
            break;
        default: break;
        }
    }
    if (lr <= 1 && rr <= 1 && lt != ET_DOUBLE && rt != ET_DOUBLE && prim_f && prim_g &&
        (f == TK_PLUS || f == TK_OR || f == TK_AND) && g >= TK_LESS && g <= TK_NOT_EQUAL &&
        op_reduce_compare((int)f, (int)g))
        return inner_finish();
    if (gk && fk) {
        sf_inner_product(fk, gk);
        return inner_finish();
    }
    bool differ = ll != rl && lr > 0 && rr > 0;
    run_dfn_text(RUN_DFN_APPLY, differ && rl == 1 ? INNER_RIGHT_ONE : differ && ll == 1 ? INNER_LEFT_ONE : INNER_GENERAL);
}
