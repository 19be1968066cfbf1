// Machine kernels: the floating-point flags and rounding, the overflow-checked int32 routines
// and vector kernels, and ArithKernelTable, each on both the portable and the feature path.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/ctxjmp.h"
#include "kernelpaths.h"
#include "kernels/arith.h"
#include "kernels/cpuid.h"
#include "kernels/fpx.h"
#include "scalar/sf.h"

namespace {

// Runs fn under the engine's retry point: true when it entered sf_overflow_retry.
__attribute__((noinline)) bool overflowed(void (*fn)(void *), void *ctx) {
    if (ctx_setjmp(&sf_retry_point)) return true;
    fn(ctx);
    return false;
}

// ---- Floating-point flags and rounding ----

TEST(FpFlags, ClearReportsOnlyTheThreeAndLeavesTheOthers) {
    struct Case {
        int raise;
        int32_t expect;
    } cases[] = {
        {0, 0},
        {FE_INVALID, 0x01},
        {FE_DIVBYZERO, 0x04},
        {FE_OVERFLOW, 0x08},
        {FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW, 0x0D},
        {FE_INEXACT | FE_UNDERFLOW, 0},
        {FE_OVERFLOW | FE_INEXACT | FE_UNDERFLOW, 0x08},
    };
    for (const Case &c : cases) {
        feclearexcept(FE_ALL_EXCEPT);
        feraiseexcept(c.raise);
        EXPECT_EQ(fp_clear_exceptions(), c.expect) << c.raise;
        EXPECT_EQ(fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << "cleared";
        EXPECT_EQ(fetestexcept(FE_INEXACT | FE_UNDERFLOW), c.raise & (FE_INEXACT | FE_UNDERFLOW))
            << "inexact and underflow are not touched";
    }
    feclearexcept(FE_ALL_EXCEPT);
}

TEST(FpRound, FloorAndCeilingAgreeOnBothPaths) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, floor, ceil;
    } cases[] = {
        {2.5, 2, 3},         {-2.5, -3, -2},          {0.0, 0, 0},
        {-0.0, -0.0, -0.0},  {-0.25, -1, -0.0},       {0.25, 0, 1},
        {1e300, 1e300, 1e300}, {4503599627370495.5, 4503599627370495, 4503599627370496},
        {-1e-320, -1, -0.0}, {inf, inf, inf},          {-inf, -inf, -inf},
    };
    on_both_paths([&](int portable) {
        for (const Case &c : cases) {
            double f = fp_floor(c.x), g = fp_ceil(c.x);
            EXPECT_EQ(memcmp(&f, &c.floor, 8), 0) << c.x << " portable " << portable;
            EXPECT_EQ(memcmp(&g, &c.ceil, 8), 0) << c.x << " portable " << portable;
        }
        EXPECT_TRUE(std::isnan(fp_floor(NAN)));
        EXPECT_TRUE(std::isnan(fp_ceil(NAN)));
    });
}

TEST(FpRound, X87StateComesBack) {
    fenv_t before;
    fegetenv(&before);
    x87_save_state();
    fesetround(FE_UPWARD);
    x87_restore_state();
    EXPECT_EQ(fegetround(), FE_TONEAREST);
    fesetenv(&before);
}

// ---- int32 scalar routines ----

TEST(I32Ovf, ScalarRoutinesAtTheBoundaries) {
    struct Case {
        int op;
        int32_t l, r;
        bool overflows;
    } cases[] = {
        {ARITH_ADD, INT32_MAX, 0, false}, {ARITH_ADD, INT32_MAX, 1, true},
        {ARITH_ADD, INT32_MIN, -1, true}, {ARITH_ADD, INT32_MIN, INT32_MAX, false},
        {ARITH_SUB, INT32_MIN, 1, true},  {ARITH_SUB, 0, INT32_MIN, true},
        {ARITH_SUB, -1, INT32_MIN, false}, {ARITH_MUL, 46341, 46341, true},
        {ARITH_MUL, 46340, 46340, false}, {ARITH_MUL, 65536, 65536, true},
        {ARITH_MUL, INT32_MIN, -1, true}, {ARITH_MUL, INT32_MIN, 1, false},
    };
    for (const Case &c : cases) {
        static const Case *cur;
        static int32_t got;
        cur = &c;
        bool ovf = overflowed(
            [](void *) {
                got = cur->op == ARITH_ADD ? i32_add_ovf(cur->l, cur->r)
                    : cur->op == ARITH_SUB ? i32_sub_ovf(cur->l, cur->r)
                                           : i32_mul_ovf(cur->l, cur->r);
            },
            nullptr);
        EXPECT_EQ(ovf, c.overflows) << c.op << " " << c.l << " " << c.r;
        if (!ovf) {
            int64_t want = c.op == ARITH_ADD ? (int64_t)c.l + c.r
                         : c.op == ARITH_SUB ? (int64_t)c.l - c.r
                                             : (int64_t)c.l * c.r;
            EXPECT_EQ(got, want);
        }
    }
}

// ---- int32 vector kernels ----

// The forms of i32_vec_*: vector-vector, left singleton, right singleton.
enum Form { VV, LS, RS };
struct VecCall {
    int op, form;
    int64_t n;
    const int32_t *l, *r;
    int32_t *z;
};

void vec_call(void *p) {
    const VecCall &c = *static_cast<VecCall *>(p);
    switch (c.op * 3 + c.form) {
    case ARITH_ADD * 3 + VV: i32_vec_add(c.n, c.l, c.r, c.z); break;
    case ARITH_ADD * 3 + LS: i32_vec_add(c.n, *c.l, c.r, c.z); break;
    case ARITH_ADD * 3 + RS: i32_vec_add(c.n, *c.r, c.l, c.z); break;  // + commutes
    case ARITH_SUB * 3 + VV: i32_vec_sub(c.n, c.l, c.r, c.z); break;
    case ARITH_SUB * 3 + LS: i32_vec_sub(c.n, *c.l, c.r, c.z); break;
    case ARITH_SUB * 3 + RS: i32_vec_sub(c.n, c.l, *c.r, c.z); break;
    case ARITH_MUL * 3 + VV: i32_vec_mul(c.n, c.l, c.r, c.z); break;
    case ARITH_MUL * 3 + LS: i32_vec_mul(c.n, *c.l, c.r, c.z); break;
    case ARITH_MUL * 3 + RS: i32_vec_mul(c.n, *c.r, c.l, c.z); break;
    }
}

// The scalar loop the kernels must equal: the items, or false on any overflow.
bool vec_reference(const VecCall &c, std::vector<int32_t> &out) {
    out.assign((size_t)c.n, 0);
    for (int64_t i = 0; i < c.n; i++) {
        int32_t a = c.form == LS ? c.l[0] : c.l[i], b = c.form == RS ? c.r[0] : c.r[i];
        bool o = c.op == ARITH_ADD ? __builtin_add_overflow(a, b, &out[i])
               : c.op == ARITH_SUB ? __builtin_sub_overflow(a, b, &out[i])
                                   : __builtin_mul_overflow(a, b, &out[i]);
        if (o) return false;
    }
    return true;
}

TEST(I32Vec, EqualsAScalarLoopOnBothPaths) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> small(-40000, 40000);
    for (int64_t n : {0, 1, 7, 8, 9, 16, 17, 63, 100}) {
        std::vector<int32_t> l(n + 1), r(n + 1);
        for (auto &x : l) x = small(rng);
        for (auto &x : r) x = small(rng);
        for (int op = 0; op < 3; op++) {
            for (int form : {VV, LS, RS}) {
                std::vector<int32_t> z0(n), z1(n), want;
                VecCall c{op, form, n, l.data(), r.data(), nullptr};
                bool fits = vec_reference(c, want);
                on_both_paths([&](int portable) {
                    c.z = portable ? z0.data() : z1.data();
                    EXPECT_EQ(overflowed(vec_call, &c), !fits) << op << form << n;
                });
                if (fits) {
                    EXPECT_EQ(z0, want) << op << " " << form << " " << n;
                    EXPECT_EQ(z1, z0) << "the two paths differ";
                }
            }
        }
    }
}

TEST(I32Vec, OverflowIsCaughtAtTheFirstAMiddleAndTheLastItem) {
    const int64_t n = 37;
    // A pair that overflows; every other item is 0, which never does.
    const int32_t pair[3][2] = {{INT32_MAX, 5}, {INT32_MIN, 5}, {65536, 65536}};
    for (int op = 0; op < 3; op++) {
        for (int form : {VV, LS, RS}) {
            for (int64_t at : {(int64_t)0, n / 2, n - 1}) {
                std::vector<int32_t> l(n, 0), r(n, 0), z(n);
                l[form == LS ? 0 : at] = pair[op][0];
                r[form == RS ? 0 : at] = pair[op][1];
                VecCall c{op, form, n, l.data(), r.data(), z.data()};
                std::vector<int32_t> want;
                ASSERT_FALSE(vec_reference(c, want)) << "the case must overflow";
                on_both_paths([&](int) {
                    EXPECT_TRUE(overflowed(vec_call, &c)) << op << " " << form << " at " << at;
                });
            }
        }
    }
}

// ---- ArithKernelTable ----

double item_of(int t, const std::vector<uint8_t> &d, int64_t i) {
    switch (t) {
    case ET_INT8: return reinterpret_cast<const int8_t *>(d.data())[i];
    case ET_INT16: return reinterpret_cast<const int16_t *>(d.data())[i];
    case ET_INT32: return reinterpret_cast<const int32_t *>(d.data())[i];
    default: return reinterpret_cast<const double *>(d.data())[i];
    }
}

void put_item(int t, std::vector<uint8_t> &d, int64_t i, double v) {
    switch (t) {
    case ET_INT8: reinterpret_cast<int8_t *>(d.data())[i] = (int8_t)v; break;
    case ET_INT16: reinterpret_cast<int16_t *>(d.data())[i] = (int16_t)v; break;
    case ET_INT32: reinterpret_cast<int32_t *>(d.data())[i] = (int32_t)v; break;
    default: reinterpret_cast<double *>(d.data())[i] = v; break;
    }
}

// The largest value of an integer type, or a large double.
double type_max(int t) {
    return t == ET_INT8 ? 127 : t == ET_INT16 ? 32767 : t == ET_INT32 ? 2147483647 : 1e308;
}

TEST(ArithKernelTable, ResultTypesFollowTheWiderOperand) {
    for (int op = 0; op < 3; op++)
        for (int s = 0; s < 6; s++)
            for (int l = ET_INT8; l <= ET_DOUBLE; l++)
                for (int r = ET_INT8; r <= ET_DOUBLE; r++) {
                    const ArithKernelEntry &e = ArithKernelTable[op][s][l - 2][r - 2];
                    int wide = std::max(l, r);
                    if (s & ARITH_WIDEN) {
                        int next = wide == ET_INT32 ? ET_DOUBLE : wide + 1;
                        EXPECT_EQ(e.kernel == nullptr, wide == ET_DOUBLE);
                        if (wide != ET_DOUBLE) {
                            EXPECT_EQ(e.result_type, next);
                        }
                    } else {
                        EXPECT_NE(e.kernel, nullptr);
                        EXPECT_EQ(e.result_type, wide);
                    }
                }
}

// Every entry equals the element operation computed wide, reports exactly when an item does
// not fit, and gives the same bits on both paths.
TEST(ArithKernelTable, EntriesEqualAScalarLoopAndCatchOverflowAnywhere) {
    std::mt19937 rng(11);
    const int64_t n = 70;  // more than one run of 64
    for (int op = 0; op < 3; op++)
        for (int s = 0; s < 6; s++)
            for (int lt = ET_INT8; lt <= ET_DOUBLE; lt++)
                for (int rt = ET_INT8; rt <= ET_DOUBLE; rt++) {
                    const ArithKernelEntry &e = ArithKernelTable[op][s][lt - 2][rt - 2];
                    if (!e.kernel) continue;
                    int shape = s & ~ARITH_WIDEN;
                    int64_t ln = shape == ARITH_SV ? 1 : n, rn = shape == ARITH_VS ? 1 : n;
                    // -1: none overflowing; else the item made to overflow (when it can).
                    for (int64_t at : {(int64_t)-1, (int64_t)0, n / 2, n - 1}) {
                        std::vector<uint8_t> l(ln * 8), r(rn * 8);
                        std::uniform_int_distribution<int> d(-9, 9);
                        for (int64_t i = 0; i < ln; i++) put_item(lt, l, i, d(rng) + (lt == ET_DOUBLE ? 0.25 : 0));
                        for (int64_t i = 0; i < rn; i++) put_item(rt, r, i, d(rng));
                        if (at >= 0) {
                            // Items at their types' largest values, which overflow the result
                            // type when it is no wider than theirs (or the double's range).
                            if (ln > 1 || at == 0) put_item(lt, l, ln > 1 ? at : 0, type_max(lt));
                            if (rn > 1 || at == 0) put_item(rt, r, rn > 1 ? at : 0, op == ARITH_SUB ? -type_max(rt) : type_max(rt));
                        }
                        bool fits = true;
                        std::vector<double> want(n);
                        for (int64_t i = 0; i < n; i++) {
                            double a = item_of(lt, l, ln > 1 ? i : 0), b = item_of(rt, r, rn > 1 ? i : 0);
                            double v = op == ARITH_ADD ? a + b : op == ARITH_SUB ? a - b : a * b;
                            want[i] = v;
                            if (e.result_type == ET_DOUBLE) fits &= std::isfinite(v);
                            else fits &= v >= -type_max(e.result_type) - 1 && v <= type_max(e.result_type);
                        }
                        std::vector<uint8_t> z0(n * 8), z1(n * 8);
                        int got[2];
                        on_both_paths([&](int portable) {
                            got[portable] = e.kernel(n, l.data(), r.data(), portable ? z0.data() : z1.data());
                        });
                        SCOPED_TRACE(testing::Message() << "op " << op << " shape " << s << " types "
                                                        << lt << "," << rt << " at " << at);
                        EXPECT_EQ(got[0] != 0, !fits);
                        EXPECT_EQ(got[1] != 0, !fits);
                        EXPECT_EQ(fetestexcept(FE_OVERFLOW), 0) << "a kernel clears its flag";
                        if (!fits) continue;
                        EXPECT_EQ(z0, z1) << "the two paths differ";
                        for (int64_t i = 0; i < n; i++)
                            ASSERT_EQ(item_of(e.result_type, z1, i), want[i]) << "item " << i;
                    }
                }
}

// int32 + and − into int32 by the sign rule: the boundaries of both signs, alone and as the
// last item of a long run, on both paths.
TEST(ArithKernelTable, Int32SignRuleAtTheBoundaries) {
    const int32_t MAX = INT32_MAX, MIN = INT32_MIN;
    struct Case {
        int op;
        int32_t l, r;
        bool fits;
    } cases[] = {
        {ARITH_ADD, MAX, 0, true},  {ARITH_ADD, MAX, 1, false}, {ARITH_ADD, MIN, -1, false},
        {ARITH_ADD, MIN, MAX, true}, {ARITH_ADD, MIN, MIN, false}, {ARITH_ADD, -1, MIN, false},
        {ARITH_SUB, -1, MIN, true}, {ARITH_SUB, 0, MIN, false}, {ARITH_SUB, MIN, 1, false},
        {ARITH_SUB, MAX, -1, false}, {ARITH_SUB, MIN, MIN, true}, {ARITH_SUB, MAX, MAX, true},
    };
    for (const Case &c : cases)
        for (int64_t n : {1, 64, 200}) {
            std::vector<int32_t> l((size_t)n, 7), r((size_t)n, -3), z((size_t)n);
            l[(size_t)n - 1] = c.l;
            r[(size_t)n - 1] = c.r;
            const ArithKernelEntry &e = ArithKernelTable[c.op][ARITH_VV][ET_INT32 - 2][ET_INT32 - 2];
            on_both_paths([&](int portable) {
                SCOPED_TRACE(testing::Message() << c.op << " " << c.l << " " << c.r << " n " << n
                                                << " portable " << portable);
                EXPECT_EQ(e.kernel(n, l.data(), r.data(), z.data()) == 0, c.fits);
                if (c.fits) {
                    int64_t want = c.op == ARITH_ADD ? (int64_t)c.l + c.r : (int64_t)c.l - c.r;
                    EXPECT_EQ(z[(size_t)n - 1], want);
                }
            });
        }
}

// The int32 + and − kernels by vector steps of 8 in runs of 64: every shape at lengths around
// the step and the run, from unaligned starts, with an overflow in each lane of the last step
// (or none); on both paths the result and the report equal a 64-bit scalar loop's.
TEST(ArithKernelTable, Int32VectorStepsLanesAndStarts) {
    struct Shape {
        int shape;
        bool left_one, right_one;
    } shapes[] = {{ARITH_VV, false, false}, {ARITH_SV, true, false}, {ARITH_VS, false, true}};
    for (int op : {ARITH_ADD, ARITH_SUB})
        for (const Shape &sh : shapes)
            for (int64_t n : {0, 1, 7, 8, 9, 63, 64, 65, 72, 135}) {
                const ArithKernelEntry &e = ArithKernelTable[op][sh.shape][ET_INT32 - 2][ET_INT32 - 2];
                std::vector<int64_t> ats{-1};  // none, then each item of the last step
                for (int64_t a = n > 8 ? n - 8 : 0; a < n; a++) ats.push_back(a);
                for (int64_t at : ats)
                    for (int start : {0, 1, 3}) {
                        std::vector<int32_t> l((size_t)n + 4, 5), r((size_t)n + 4, -6), z((size_t)n + 4);
                        int32_t *lp = l.data() + start, *rp = r.data() + start;
                        if (at >= 0) {
                            // The vector side's item at, or the singleton, made to overflow.
                            if (!sh.left_one) lp[at] = op == ARITH_ADD ? INT32_MAX : INT32_MIN;
                            else lp[0] = op == ARITH_ADD ? INT32_MAX : INT32_MIN;
                            if (!sh.right_one) rp[at] = 7;
                            else rp[0] = 7;
                        }
                        bool fits = true;
                        std::vector<int32_t> want((size_t)n);
                        for (int64_t i = 0; i < n; i++) {
                            int64_t a = lp[sh.left_one ? 0 : i], b = rp[sh.right_one ? 0 : i];
                            int64_t v = op == ARITH_ADD ? a + b : a - b;
                            fits &= v == (int32_t)v;
                            want[(size_t)i] = (int32_t)v;
                        }
                        on_both_paths([&](int portable) {
                            SCOPED_TRACE(testing::Message() << "op " << op << " shape " << sh.shape << " n " << n
                                                            << " at " << at << " start " << start << " portable " << portable);
                            EXPECT_EQ(e.kernel(n, lp, rp, z.data() + start) == 0, fits);
                            for (int64_t i = 0; fits && i < n; i++) ASSERT_EQ(z[(size_t)(start + i)], want[(size_t)i]);
                        });
                    }
            }
}

}  // namespace
