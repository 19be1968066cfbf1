// Reduce: the typed reductions of simple arrays (result types, the three loop forms, right-to-
// left order, declines, the floating-point check), the reduce-each kernels, and the
// identities of arguments without items; and the int32 plus-scan's plain and trapping
// additions at the axis-length limits, which need the same large heap.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "core/ctxjmp.h"
#include "core/tokens/tokens.h"
#include "kernels/cpuid.h"
#include "kernels/fpx.h"
#include "memory/pockutil.h"
#include "operators/op.h"
#include "operators/kernels/redkern.h"
#include "sftest.h"

namespace {

class Reduce : public SfTest {
protected:
    void SetUp() override {
        SfTest::SetUp();
        // The typed sums of 16,777,217 items need room for the argument twice over.
        testheap_real_free();
        testheap_real_init(256 << 20);
        ws_init_clear();
        sftest_set_fr(645);
    }
    void TearDown() override {
        fp_clear_exceptions();
        SfTest::TearDown();
    }
};


// The typed reduction (or another routine of its contract) of a consumed array: its answer,
// and the result (or null) in *out.
int typed(int code, Word *a, int axis, Word **out, int (*reduce)(int, int) = op_reduce_typed) {
    Rarg() = ws_word(a);
    PFUNCTION() = code;
    int taken = reduce(code, axis);
    *out = taken ? ws_ptr(reg_take(REG_RSLT)) : nullptr;
    if (!taken) {
        EXPECT_EQ(Rarg(), ws_word(a)) << "a decline leaves Rarg as it was";
    }
    reg_release_all();
    PFUNCTION() = 0;
    return taken;
}

struct TypedCase {
    const char *what;
    int code, type;
    std::vector<int64_t> items;
    std::vector<Word> shape;
    int axis;
    int fr;
    int want_type;  // 0: declines
    std::vector<double> want;
};

TEST_F(Reduce, TypedReductionTable) {
    const int I8 = ET_INT8, I16 = ET_INT16, I32 = ET_INT32, F = ET_DOUBLE, B = ET_BOOL;
    const TypedCase cases[] = {
        {"+/ int8 rows", TK_PLUS, I8, {1, 2, 3, -4, -5, -6}, {2, 3}, 1, 645, I8, {6, -15}},
        {"+/ int16 of a 3×0 matrix", TK_PLUS, I16, {}, {3, 0}, 1, 645, B, {0, 0, 0}},
        {"+/ int32 vector", TK_PLUS, I32, {2000000000, 2000000000}, {}, 0, 645, F, {4e9}},
        {"+/ int32 vector, decimal", TK_PLUS, I32, {1, 2}, {}, 0, 1287, 0, {}},
        {"+⌿ int8 declines", TK_PLUS, I8, {1, 2, 3, 4}, {2, 2}, 0, 645, 0, {}},
        {"⌈/ 1×5 int16 declines", TK_CEILING, I16, {1, 5, 2, 4, 3}, {1, 5}, 1, 645, 0, {}},
        {"⌈⌿ 5×3 int16", TK_CEILING, I16, {1, 9, 3, 4, 5, 6, 7, 8, -9, 0, 0, 0, -1, -1, 10},
         {5, 3}, 0, 645, I16, {7, 9, 10}},
        {"⌊/ 2×3 int32", TK_FLOOR, I32, {5, -7, 9, 4, 4, 4}, {2, 3}, 1, 645, I32, {-7, 4}},
        {"⌊ along an axis of one", TK_FLOOR, I8, {1, 2, 3, 4}, {2, 1, 2}, 1, 645, I8, {1, 2, 3, 4}},
        {"⌈⌿ 2×2×2 int8", TK_CEILING, I8, {1, 8, 3, 4, 5, 6, 7, 2}, {2, 2, 2}, 1, 645, I8,
         {3, 8, 7, 6}},
        {"⌈/ int8 vector declines", TK_CEILING, I8, {1, 2}, {}, 0, 645, 0, {}},
        {"+/ double matrix", TK_PLUS, F, {1, 2, 3, 4}, {2, 2}, 1, 645, F, {3, 7}},
        {"+⌿ double matrix", TK_PLUS, F, {1, 2, 3, 4, 5, 6}, {3, 2}, 0, 645, F, {9, 12}},
        {"+⌿ double, decimal", TK_PLUS, F, {1, 2, 3, 4}, {2, 2}, 0, 1287, 0, {}},
        {"×⌿ double matrix", TK_TIMES, F, {1, 2, 3, 4, 5, 6}, {3, 2}, 0, 645, F, {15, 48}},
        {"+/ double vector declines", TK_PLUS, F, {1, 2}, {}, 0, 645, 0, {}},
        {"+/ double of an empty axis", TK_PLUS, F, {}, {2, 0}, 1, 645, 0, {}},
        {"-/ declines", TK_MINUS, I8, {1, 2, 3, 4}, {2, 2}, 1, 645, 0, {}},
        {"+/ Booleans decline", TK_PLUS, B, {1, 0, 1, 1}, {2, 2}, 1, 645, 0, {}},
    };
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(c.what);
        sftest_set_fr(c.fr);
        Word *z;
        int taken = typed(c.code, testheap_int_array(c.type, c.items, c.shape), c.axis, &z);
        ASSERT_EQ(taken, c.want_type != 0);
        if (!taken) continue;
        Held hz(z);
        EXPECT_EQ(ws_elem_type(z), c.want_type);
        EXPECT_EQ(sftest_values(z), c.want);
    }
}

// The scalar engine's reduction takes what the typed reductions leave.
TEST_F(Reduce, DriverStandInTable) {
    const int I8 = ET_INT8, I16 = ET_INT16, I32 = ET_INT32, F = ET_DOUBLE, B = ET_BOOL;
    const TypedCase cases[] = {
        {"+/ double vector, right to left", TK_PLUS, F, {1, 2, 3, 4}, {}, 0, 645, F, {10}},
        {"×/ double vector", TK_TIMES, F, {2, -3, 4}, {}, 0, 645, F, {-24}},
        {"+/ double vector, decimal", TK_PLUS, F, {1, 2}, {}, 0, 1287, ET_DEC128, {3}},
        {"⌈/ double 1×3", TK_CEILING, F, {-5, -2, -9}, {1, 3}, 1, 645, F, {-2}},
        {"⌊/ int16 vector", TK_FLOOR, I16, {5, -300, 7}, {}, 0, 645, I16, {-300}},
        {"⌈/ int32 vector", TK_CEILING, I32, {-7, 70000, 3}, {}, 0, 645, I32, {70000}},
        {"⌈/ int8 of one item", TK_CEILING, I8, {-4}, {}, 0, 645, I8, {-4}},
        {"⌈/ of an empty axis: the identity", TK_CEILING, I8, {}, {0}, 0, 645, F, {-DBL_MAX}},
        {"-/ double vector", TK_MINUS, F, {1, 2, 4}, {}, 0, 645, F, {3}},
        {"-⌿ int8 matrix, right to left", TK_MINUS, I8, {1, 2, 3, 4, 5, 6}, {3, 2}, 0, 645, I32, {3, 4}},
        {"=⌿ int32 matrix into bits", TK_EQUAL, I32, {7, 1, 7, 2, 1, 2}, {3, 2}, 0, 645, B, {0, 1}},
        {"|/ int16 rows", TK_STILE, I16, {3, 10, 4, 7}, {2, 2}, 1, 645, I16, {1, 3}},
        {"×/ int8 vector, a double product", TK_TIMES, I8, {-3, 2}, {}, 0, 645, F, {-6}},
        {"+/ Boolean vector", TK_PLUS, B, {1, 0, 1, 1, 1}, {}, 0, 645, I32, {4}},
        {"+/ Boolean rows", TK_PLUS, B, {1, 1, 0, 0, 0, 1}, {2, 3}, 1, 645, I32, {2, 1}},
        {"+⌿ Boolean columns, by the axis length", TK_PLUS, B, {1, 1, 0, 0, 0, 1}, {2, 3}, 0, 645, I8, {1, 1, 1}},
        {"+⌿ Boolean columns", TK_PLUS, B, {1, 1, 0, 1, 0, 1}, {2, 3}, 0, 645, I8, {2, 1, 1}},
        {"⌈/ Boolean rows", TK_CEILING, B, {0, 0, 0, 0, 1, 0}, {2, 3}, 1, 645, B, {0, 1}},
        {"⌊⌿ Boolean columns", TK_FLOOR, B, {1, 1, 0, 1, 0, 1}, {2, 3}, 0, 645, B, {1, 0, 0}},
        {"∧/ Boolean", TK_AND, B, {1, 1, 1}, {}, 0, 645, B, {1}},
        {"∨/ Boolean", TK_OR, B, {0, 0, 0}, {}, 0, 645, B, {0}},
        {"≠/ odd ones", TK_NOT_EQUAL, B, {1, 0, 1, 1}, {}, 0, 645, B, {1}},
        {"=/ odd zeros", TK_EQUAL, B, {1, 0, 1, 1}, {}, 0, 645, B, {0}},
        {"=/ even zeros", TK_EQUAL, B, {0, 0, 1}, {}, 0, 1287, B, {1}},
        {"</ Boolean", TK_LESS, B, {0, 1}, {}, 0, 645, B, {1}},
        {"<⌿ Boolean columns, the general path", TK_LESS, B, {0, 1, 1, 1}, {2, 2}, 0, 645, B, {1, 0}},
        {"⍱⌿ Boolean 3×2", TK_NOR, B, {0, 1, 0, 0, 0, 1}, {3, 2}, 0, 645, B, {0, 0}},
    };
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(c.what);
        sftest_set_fr(c.fr);
        Word *z;
        int taken = typed(c.code, testheap_int_array(c.type, c.items, c.shape), c.axis, &z,
                          op_reduce_kernel);
        ASSERT_EQ(taken, c.want_type != 0);
        if (!taken) continue;
        Held hz(z);
        EXPECT_EQ(ws_elem_type(z), c.want_type);
        EXPECT_EQ(sftest_values(z), c.want);
    }
}

// ⌈/ and ⌊/ of int8, int16 and int32 vectors and rows long enough for the vector kernels, with
// the extremes at the ends and in the middle: the results of a plain loop, on the portable path
// and on the processor's own.
TEST_F(Reduce, IntegerExtremesThroughTheVectorKernels) {
    const int64_t lows[] = {-128, -32768, INT32_MIN}, highs[] = {127, 32767, INT32_MAX};
    const int types[] = {ET_INT8, ET_INT16, ET_INT32};
    for (int portable : {1, 0}) {
        cpu_features_reload(portable);
        for (int k = 0; k < 3; k++) {
            for (int64_t n : {1, 3, 16, 17, 40, 100}) {
                for (int64_t at : {int64_t(0), n / 2, n - 1}) {
                    std::vector<int64_t> items(n);
                    for (int64_t i = 0; i < n; i++) items[i] = (i * 37) % 11 - 5;
                    items[at] = highs[k];
                    items[(at + 1) % n] = lows[k];
                    int64_t lo = items[0], hi = items[0];
                    for (int64_t v : items) lo = v < lo ? v : lo, hi = v > hi ? v : hi;
                    for (int code : {TK_CEILING, TK_FLOOR}) {
                        SCOPED_TRACE(::testing::Message() << "type " << types[k] << " n " << n
                                                          << " at " << at << " code " << code
                                                          << " portable " << portable);
                        double want = code == TK_CEILING ? (double)hi : (double)lo;
                        Word *z;
                        ASSERT_EQ(typed(code, testheap_int_array(types[k], items), 0, &z,
                                        op_reduce_kernel), 1);
                        Held hz(z);
                        EXPECT_EQ(ws_elem_type(z), types[k]);
                        EXPECT_EQ(sftest_values(z), std::vector<double>{want});
                        // The same items as both rows of a matrix.
                        std::vector<int64_t> twice = items;
                        twice.insert(twice.end(), items.begin(), items.end());
                        Word *m;
                        ASSERT_EQ(typed(code, testheap_int_array(types[k], twice, {2, (Word)n}), 1,
                                        &m), 1);
                        Held hm(m);
                        EXPECT_EQ(sftest_values(m), (std::vector<double>{want, want}));
                    }
                }
            }
        }
    }
    cpu_features_reload(-1);
}

// Boolean reductions of a 3×5×70 array along each axis, bits straddling words, against a
// reference fold of the same bits right to left.
TEST_F(Reduce, DriverBooleansAlongEveryAxis) {
    const std::vector<Word> shape = {3, 5, 70};
    std::vector<int64_t> bits;
    uint32_t seed = 12345;
    for (int i = 0; i < 3 * 5 * 70; i++) {
        seed = seed * 1103515245 + 12345;
        bits.push_back((seed >> 16) & 1);
    }
    auto fold = [](int code, int64_t a, int64_t b) -> int64_t {
        switch (code) {
        case TK_PLUS: return a + b;
        case TK_CEILING: case TK_OR: return a | b;
        case TK_EQUAL: return a == b;
        case TK_NOT_EQUAL: return a != b;
        default: return a & b;
        }
    };
    for (int code : {TK_PLUS, TK_TIMES, TK_CEILING, TK_FLOOR, TK_AND, TK_OR, TK_EQUAL, TK_NOT_EQUAL})
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(testing::Message() << "code " << code << " axis " << k);
            Word n = shape[k], trail = 1, lead = 1;
            for (int i = k + 1; i < 3; i++) trail *= shape[i];
            for (int i = 0; i < k; i++) lead *= shape[i];
            std::vector<double> want;
            for (Word l = 0; l < lead; l++)
                for (Word j = 0; j < trail; j++) {
                    int64_t acc = bits[(size_t)((l * n + n - 1) * trail + j)];
                    for (Word i = n - 2; i >= 0; i--)
                        acc = fold(code, bits[(size_t)((l * n + i) * trail + j)], acc);
                    want.push_back((double)acc);
                }
            Word *z;
            ASSERT_TRUE(typed(code, testheap_int_array(ET_BOOL, bits, shape), k, &z, op_reduce_kernel));
            Held hz(z);
            EXPECT_EQ(sftest_values(z), want);
        }
}

// A double sum that leaves the finite range is DOMAIN ERROR, the argument kept by the caller.
TEST_F(Reduce, DriverDoubleOverflowIsDomainError) {
    Rarg() = ws_word(testheap_int_array(ET_DOUBLE, {0, 0}));
    double big = 1e308;
    for (int i = 0; i < 2; i++) memcpy(ws_array_data(ws_ptr(Rarg())) + i, &big, 8);
    PFUNCTION() = TK_PLUS;
    AplErr e = apl_catch([] { op_reduce_kernel(TK_PLUS, 0); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.source, "arith_su");
    EXPECT_EQ(Rslt(), 0);
    reg_release_all();
    PFUNCTION() = 0;
}

TEST_F(Reduce, Int8SumsStayExactAtTheInt32Edge) {
    // 16,777,216 items of ¯128 sum to ¯2^31 exactly, in int32; one more needs a double.
    const int64_t n = 16777216;
    for (int64_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        Word *z;
        ASSERT_TRUE(typed(TK_PLUS, sftest_fill(ET_INT8, ti_int(ET_INT8, -128), n + extra), 0, &z));
        Held hz(z);
        EXPECT_EQ(ws_elem_type(z), extra ? ET_DOUBLE : ET_INT32);
        EXPECT_EQ(sftest_values(z)[0], -128.0 * (double)(n + extra));
    }
}

TEST_F(Reduce, DoublesRightToLeftInEveryForm) {
    // 1 + (1E16 + ¯1E16) is 1; from the left it would be 0. Along the last axis (rows) and
    // along the first (whole rows combined).
    const double big = 1e16;
    const TestItem one = ti_double(1), up = ti_double(big), down = ti_double(-big);
    const struct {
        std::initializer_list<Word> shape;
        std::initializer_list<TestItem> items;
        int axis;
    } forms[] = {{{2, 3}, {one, up, down, one, up, down}, 1},
                 {{3, 2}, {one, one, up, up, down, down}, 0}};
    for (const auto &form : forms) {
        Word *z;
        ASSERT_TRUE(
            typed(TK_PLUS, testheap_array(ET_DOUBLE, form.shape, form.items), form.axis, &z));
        Held hz(z);
        EXPECT_EQ(sftest_values(z), (std::vector<double>{1, 1}));
    }
}

TEST_F(Reduce, DoubleOverflowIsDomainErrorAndOldFlagsAreNot) {
    AplErr e = apl_catch([&] {
        Word *z;
        typed(TK_PLUS, testheap_array(ET_DOUBLE, {2, 2}, {ti_double(1e308), ti_double(1e308),
                                                          ti_double(1), ti_double(2)}),
              1, &z);
    });
    reg_release_all();
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.source, "nans");
    EXPECT_EQ(e.line, NANS_LINE_REDUCE);
    // A flag some earlier work left set is no error of this reduction.
    std::feraiseexcept(FE_OVERFLOW | FE_INVALID);
    Word *z = nullptr;
    e = apl_catch([&] {
        typed(TK_TIMES, testheap_int_array(ET_DOUBLE, {2, 3, 4, 5}, {2, 2}), 0, &z);
    });
    Held hz(z);
    EXPECT_FALSE(e.raised);
    ASSERT_TRUE(z);
    EXPECT_EQ(sftest_values(z), (std::vector<double>{8, 15}));
}

// ---- The int32 plus-scan's two additions (the same large heap) ----

// A plus-scan of n items of v into int32; answers whether it took the overflow retry.
bool plus_scan_retries(int type, int64_t v, int64_t n, double *last) {
    Rarg() = ws_word(sftest_fill(type, ti_int(type, v), n));
    Rslt() = ws_word(testheap_array(ET_INT32, {(Word)n}));
    if (ctx_setjmp(&sf_retry_point)) {  // sf_overflow_retry has dropped Rslt
        reg_release_all();
        return true;
    }
    op_scan_plus(n, 1, n);
    *last = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Rslt())))[n - 1];
    reg_release_all();
    return false;
}

TEST_F(Reduce, PlusScanAddsPlainlyUpToTheLimitsTrappingBeyond) {
    // Up to the limits no prefix can leave int32; beyond them the trapping addition finds the
    // first prefix that would (a plain addition would wrap silently).
    const struct {
        int type;
        int64_t v, n;
        bool retry;
        double last;
    } cases[] = {
        {ET_INT8, 127, 16777216, false, 127.0 * 16777216},
        {ET_INT8, 127, 16909321, true, 0},
        {ET_INT16, 32767, 65536, false, 32767.0 * 65536},
        {ET_INT16, 32767, 65539, true, 0},
        {ET_INT16, -32768, 65537, true, 0},
        {ET_INT32, 2147483647, 2, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " n " << c.n);
        double last = 0;
        EXPECT_EQ(plus_scan_retries(c.type, c.v, c.n, &last), c.retry);
        if (!c.retry) {
            EXPECT_EQ(last, c.last);
        }
    }
}

// ---- Reduce-each ----

// A nested vector of the arrays (consumed).
Word *nested(std::initializer_list<Word *> items) {
    Word *a = testheap_array(ET_POINTER, {(Word)items.size()});
    Word i = 0;
    for (Word *p : items) ws_array_data(a)[i++] = ws_word(p);
    return a;
}

struct EachCase {
    const char *what;
    int code;
    Word *(*arg)();
    int fr;
    int want_type;  // 0: declines
    std::vector<double> want;
};

TEST_F(Reduce, ReduceEachKernels) {
    const int B = ET_BOOL, I8 = ET_INT8, I32 = ET_INT32, F = ET_DOUBLE;
    const EachCase cases[] = {
        {"+/¨ Booleans", TK_PLUS,
         [] { return nested({testheap_int_array(B, {1, 0, 1}), testheap_int_array(B, {1, 1, 1, 1})}); }, 645, I8, {2, 4}},
        {"+/¨ int8 and an empty character item", TK_PLUS,
         [] { return nested({testheap_int_array(I8, {1, 2}), testheap_int_array(ET_CHAR8, {})}); }, 645, I8, {3, 0}},
        {"+/¨ int32 past int32", TK_PLUS,
         [] { return nested({testheap_int_array(I32, {2147483647, 1}), testheap_int_array(B, {1})}); }, 645, F,
         {2147483648.0, 1}},
        {"+/¨ int32, decimal", TK_PLUS, [] { return nested({testheap_int_array(I32, {1, 2}), testheap_int_array(B, {1})}); },
         1287, 0, {}},
        {"+/¨ doubles", TK_PLUS, [] { return nested({testheap_int_array(F, {1, 2}), testheap_int_array(I8, {5})}); }, 645, I8,
         {3, 5}},
        {"∧/¨ with an empty item", TK_AND, [] { return nested({testheap_int_array(B, {1, 1}), testheap_int_array(B, {})}); },
         645, B, {1, 1}},
        {"∨/¨", TK_OR, [] { return nested({testheap_int_array(B, {0, 0}), testheap_int_array(B, {0, 1}), testheap_int_array(B, {})}); },
         645, B, {0, 1, 0}},
        {"≠/¨", TK_NOT_EQUAL, [] { return nested({testheap_int_array(B, {1, 1, 0}), testheap_int_array(B, {1, 0, 0})}); },
         645, B, {0, 1}},
        {"=/¨", TK_EQUAL,
         [] { return nested({testheap_int_array(B, {1, 1, 0}), testheap_int_array(B, {0, 0}), testheap_int_array(B, {})}); }, 645, B,
         {0, 1, 1}},
        {"⌊/¨ with an empty Boolean item declines", TK_FLOOR,
         [] { return nested({testheap_int_array(B, {1, 1}), testheap_int_array(B, {})}); }, 645, 0, {}},
        {"⌈/¨ numbers", TK_CEILING, [] { return nested({testheap_int_array(I8, {1, 2, 3}), testheap_int_array(F, {4, 1})}); },
         645, F, {3, 4}},
        {"⌊/¨ mixed with Booleans", TK_FLOOR,
         [] { return nested({testheap_int_array(I32, {7, -70000}), testheap_int_array(B, {1, 1}), testheap_int_array(B, {1, 0})}); }, 645,
         I32, {-70000, 1, 0}},
        {"⌈/¨ with an empty item", TK_CEILING,
         [] { return nested({testheap_int_array(I8, {1, 2}), testheap_int_array(I8, {})}); }, 645, F, {2, -DBL_MAX}},
        {"⌈/¨ with an empty item, decimal", TK_CEILING,
         [] { return nested({testheap_int_array(I8, {1, 2}), testheap_int_array(I8, {})}); }, 1287, 0, {}},
        {"a matrix item declines", TK_PLUS,
         [] { return nested({testheap_int_array(I8, {1, 2}), testheap_int_array(I8, {1, 2}, {1, 2})}); }, 645,
         0, {}},
        {"a scalar item declines", TK_PLUS,
         [] { return nested({testheap_int_array(I8, {1, 2}), testheap_int_array(I8, {1}, {-1})}); }, 645, 0, {}},
        {"a nested item declines", TK_PLUS,
         [] { return nested({testheap_int_array(I8, {1, 2}), nested({testheap_int_array(I8, {1})})}); }, 645, 0, {}},
        {"a character item declines", TK_CEILING,
         [] { return nested({testheap_int_array(I8, {1, 2}), testheap_int_array(ET_CHAR8, {'a'})}); }, 645, 0, {}},
        {"- declines", TK_MINUS, [] { return nested({testheap_int_array(I8, {1, 2})}); }, 645, 0, {}},
    };
    for (const EachCase &c : cases) {
        SCOPED_TRACE(c.what);
        sftest_set_fr(c.fr);
        Rarg() = ws_word(c.arg());
        int taken = op_reduce_each(c.code);
        ASSERT_EQ(taken, c.want_type != 0);
        ASSERT_TRUE(Rarg()) << "Rarg stays the caller's";
        if (taken) {
            Held z(ws_ptr(reg_take(REG_RSLT)));
            EXPECT_EQ(ws_elem_type(z.array()), c.want_type);
            EXPECT_EQ(sftest_values(z.array()), c.want);
        }
        reg_release_all();
    }
}

TEST_F(Reduce, ReduceEachPacksManyBooleanResults) {
    // Ten items: the result's bits run on into its second byte.
    Rarg() = ws_word(testheap_array(ET_POINTER, {10}));
    for (Word i = 0; i < 10; i++) {
        Word item = ws_word(testheap_int_array(ET_BOOL, {0, i % 3 == 0}));
        ws_array_data(ws_ptr(Rarg()))[i] = item;
    }
    ASSERT_TRUE(op_reduce_each(TK_OR));
    Held z(ws_ptr(reg_take(REG_RSLT)));
    EXPECT_EQ(sftest_values(z.array()), (std::vector<double>{1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    reg_release_all();
}

TEST_F(Reduce, ReduceEachOfNonFiniteDoubleSumsIsDomainError) {
    Rarg() =
        ws_word(nested({testheap_array(ET_DOUBLE, {2}, {ti_double(1e308), ti_double(1e308)})}));
    AplErr e = apl_catch([] { op_reduce_each(TK_PLUS); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.source, "op_template");
    EXPECT_EQ(e.line, OPT_LINE_REDUCE_EACH);
    reg_release_all();
}

// ---- Identities ----

struct IdentityCase {
    const char *what;
    int code;
    int fr;
    Word *(*arg)();
    std::vector<Word> shape;  // of the result
    int want_type;            // of the result (ET_POINTER: nested, item 0 checked)
    std::vector<double> want;  // items, or item 0's items when nested
};

TEST_F(Reduce, IdentitiesOfArgumentsWithoutItems) {
    const IdentityCase cases[] = {
        {"+/ of 3 0⍴0", TK_PLUS, 645, [] { return testheap_int_array(ET_INT8, {}, {3, 0}); }, {3},
         ET_BOOL, {0, 0, 0}},
        {"×/⍬", TK_TIMES, 645, [] { return testheap_int_array(ET_INT8, {}); }, {}, ET_BOOL, {1}},
        {"⌊/⍬", TK_FLOOR, 645, [] { return testheap_int_array(ET_INT8, {}); }, {}, ET_DOUBLE,
         {DBL_MAX}},
        {"+/ of 0 4⍴0: the empty numeric vector", TK_PLUS, 645,
         [] { return testheap_int_array(ET_INT8, {}, {0, 4}); }, {0}, ET_INT8, {}},
        {"+/0⍴⊂1 2 3", TK_PLUS, 645, [] { return nested({testheap_int_array(ET_INT8, {0, 0, 0})}); }, {},
         ET_POINTER, {0, 0, 0}},
        {"×/0⍴⊂1 2 3", TK_TIMES, 645, [] { return nested({testheap_int_array(ET_INT8, {0, 0, 0})}); }, {},
         ET_POINTER, {1, 1, 1}},
    };
    for (const IdentityCase &c : cases) {
        SCOPED_TRACE(c.what);
        sftest_set_fr(c.fr);
        Word *a = c.arg();
        if (ws_kind(a) == BK_NESTED) a[3] = 0;  // the one item becomes the empty array's prototype
        Rarg() = ws_word(a);
        PFUNCTION() = TK_SLASH;
        op_reduce_identity(c.code, (int)c.shape.size(), c.shape.data(),
                           pk_shape_product((int)c.shape.size(), c.shape.data()));
        EXPECT_FALSE(Rarg());
        Held z(ws_ptr(reg_take(REG_RSLT)));
        ASSERT_EQ(ws_elem_type(z.array()), c.want_type);
        Word *items = c.want_type == ET_POINTER ? ws_ptr(ws_array_data(z.array())[0]) : z.array();
        EXPECT_EQ(sftest_values(items), c.want);
        reg_release_all();
    }
}

// A prototype nested 10⁵ levels deep is filled through work frames, not machine recursion.
TEST_F(Reduce, IdentityOfADeeplyNestedPrototype) {
    const int DEPTH = 100000;
    Word *v = testheap_int_array(ET_INT8, {0, 0, 0});
    for (int i = 0; i < DEPTH; i++) {
        Word *e = testheap_array(ET_POINTER, {});
        ws_array_data(e)[0] = ws_word(v);
        v = e;
    }
    Word *a = nested({v});
    a[3] = 0;  // the one item becomes the empty vector's prototype
    Word frames = reg_ctx.frame_list;
    Rarg() = ws_word(a);
    PFUNCTION() = TK_SLASH;
    op_reduce_identity(TK_TIMES, 0, nullptr, 1);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    Held z(ws_ptr(reg_take(REG_RSLT)));
    Word *p = z.array();
    int depth = 0;
    while (ws_kind(p) == BK_NESTED) {
        p = ws_ptr(ws_array_data(p)[0]);
        depth++;
    }
    EXPECT_EQ(depth, DEPTH);  // the prototype's levels (a scalar: not enclosed again)
    EXPECT_EQ(sftest_values(p), (std::vector<double>{1, 1, 1}));
    reg_release_all();
}

TEST_F(Reduce, DecimalExtremesAndMissingIdentities) {
    sftest_set_fr(1287);
    Rarg() = ws_word(testheap_int_array(ET_INT8, {}));
    op_reduce_identity(TK_CEILING, 0, nullptr, 1);
    Held z(ws_ptr(reg_take(REG_RSLT)));
    ASSERT_EQ(ws_elem_type(z.array()), ET_DEC128);
    EXPECT_TRUE(ti_equal(ET_DEC128, testheap_item(z.array(), 0),
                         ti_dec("-9.999999999999999999999999999999999E+6144")));
    sftest_set_fr(645);
    Rarg() = ws_word(testheap_int_array(ET_INT8, {}));
    AplErr e = apl_catch([] { op_reduce_identity(TK_IOTA, 0, nullptr, 1); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.line, OPL_IDENTITY_NONE);
    reg_release_all();
}

// The engine's reduction along the first axis of an int32 matrix whose column sums leave int32
// in the second step restarts with the double kernel; a product that leaves the double range
// fails, and releasing the registers leaves nothing behind.
TEST_F(Reduce, KernelOverflowInAMiddleSliceRestartsWider) {
    Word *z;
    ASSERT_TRUE(typed(TK_PLUS, testheap_int_array(ET_INT32, {2000000000, 1, 2000000000, 2, 5, 3},
                                                  {3, 2}), 0, &z, op_reduce_kernel));
    Held hz(z);
    EXPECT_EQ(ws_elem_type(z), ET_DOUBLE);
    EXPECT_EQ(sftest_values(z), (std::vector<double>{4000000005.0, 6}));
    ws_check(2);

    Rarg() = ws_word(testheap_int_array(ET_DOUBLE, {0, 0, 0, 0}, {2, 2}));
    double big = 1e300;
    for (int i = 0; i < 4; i++) memcpy(ws_array_data(ws_ptr(Rarg())) + i, &big, 8);
    PFUNCTION() = TK_TIMES;
    AplErr e = apl_catch([] { op_reduce_kernel(TK_TIMES, 0); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    reg_release_all();  // the unwinding's part: the result block holds the slice buffers
    PFUNCTION() = 0;
    ws_check(2);
}

}  // namespace
