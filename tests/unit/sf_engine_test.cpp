// The dyadic and monadic scalar engines with the + − × kernels, the direct-loop driver and
// the scalar fast paths: conformability, widening on overflow, pervasion, references, the
// paths of one application (item loop, direct loop, pool) and what the fast paths give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <string>
#include <vector>

#include "census.h"
#include "core/tokens/tokens.h"
#include "names/ns.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "sftest.h"
#include "testheap.h"

namespace {

// ---- Helpers ----

// A vector of the type from items.
Word *vec(int type, const std::vector<TestItem> &items) {
    Word *a = testheap_array(type, {(Word)items.size()});
    int size = ti_size(type);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
    for (size_t i = 0; i < items.size(); i++) {
        if (type == ET_BOOL) {
            if (items[i].b[0]) d[i / 8] |= (uint8_t)(0x80 >> (i % 8));
        } else {
            memcpy(d + i * size, items[i].b, size);
        }
    }
    return a;
}

Word *ivec(int type, std::initializer_list<int64_t> v) {
    std::vector<TestItem> items;
    for (int64_t x : v) items.push_back(ti_int(type, x));
    return vec(type, items);
}

// Applies the dyadic function (the arrays' references are consumed); the result, counted.
Word *dyadic(int code, Word *l, Word *r, void (*handler)() = sf_dyadic) {
    PFUNCTION() = code;
    Larg() = ws_word(l);
    Rarg() = ws_word(r);
    handler();
    Word v = reg_take(REG_RSLT);
    slot_release(&Larg());
    slot_release(&Rarg());
    reg_take(REG_LARG);
    reg_take(REG_RARG);
    return ws_ptr(v);
}

Word *monadic(int code, Word *r, void (*handler)() = sf_monadic) {
    PFUNCTION() = code;
    Rarg() = ws_word(r);
    handler();
    Word v = reg_take(REG_RSLT);
    slot_release(&Rarg());
    reg_take(REG_RARG);
    return ws_ptr(v);
}

void expect_array(Word *a, int type, std::vector<Word> shape, std::vector<TestItem> items) {
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(ws_kind(a), BK_SIMPLE);
    EXPECT_EQ(ws_elem_type(a), type);
    EXPECT_EQ(testheap_shape(a), shape);
    for (size_t i = 0; i < items.size(); i++)
        EXPECT_TRUE(ti_equal(type, testheap_item(a, (Word)i), items[i]))
            << "item " << i << ": " << ti_text(type, testheap_item(a, (Word)i)) << " wanted "
            << ti_text(type, items[i]);
}

// The whole value of an array as bytes from its type word on (bit-for-bit comparisons).
std::vector<Word> value_bits(const Word *a) {
    std::vector<Word> w(a + 2, a + 3 + ws_rank(a));
    int64_t n = ws_array_count(a);
    int type = ws_elem_type(a);
    size_t bytes = type == ET_BOOL ? (size_t)(n + 7) / 8 : (size_t)n * ti_size(type);
    std::vector<uint8_t> d(bytes);
    memcpy(d.data(), ws_array_data(const_cast<Word *>(a)), bytes);
    if (type == ET_BOOL && n % 8) d.back() &= (uint8_t)(0xFF00 >> (n % 8));
    for (uint8_t b : d) w.push_back(b);
    return w;
}

class Sf : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        sf_tables_init();
        sftest_set_fr(645);
        saved_min = par_min_parallel;
        base_frames = reg_ctx.frame_list;
    }
    void TearDown() override {
        parallel_lifecycle(4);  // the workers a test made go with it, as in SfTest
        par_min_parallel = saved_min;
        reg_release_all();
        EXPECT_EQ(reg_ctx.frame_list, base_frames) << "a frame was left";
        EXPECT_EQ(census_faults(), 0);
        sf_select_float_rep(645);
        testheap_real_free();
    }
    // After an error at an inner level: the frames the cut-back releases are pervasion frames.
    void cut_back() {
        while (reg_ctx.frame_list != base_frames) {
            Word *f = ws_ptr(reg_ctx.frame_list);
            EXPECT_EQ(f[2] & 0xFFFF, 0x5005);
            EXPECT_TRUE(f[4] == 2 || f[4] == 3);
            frame_pop();
        }
        reg_release_all();
    }
    uint64_t saved_min = 0;
    Word base_frames = 0;
};

// ---- Conformability ----

TEST_F(Sf, ConformExtendsSingletonsOfAnyRank) {
    struct Case {
        std::vector<Word> l, r, result;
    } cases[] = {
        {{}, {3}, {3}},          {{3}, {}, {3}},          {{1}, {3}, {3}},
        {{1, 1}, {3}, {3}},      {{1, 1, 1}, {2, 2}, {2, 2}}, {{3}, {1, 1, 1}, {3}},
        {{1}, {1, 1}, {1, 1}},   {{1, 1}, {1}, {1, 1}},   {{1, 1}, {1, 1}, {1, 1}},
        {{}, {1, 1}, {1, 1}},    {{2, 0}, {2, 0}, {2, 0}}, {{1}, {0}, {0}},
    };
    for (const Case &c : cases) {
        auto make = [](const std::vector<Word> &shape) {
            Word n = 1;
            for (Word s : shape) n *= s;
            Word *a = ws_alloc_array(ET_INT8, (int)shape.size(), n);
            for (size_t i = 0; i < shape.size(); i++) a[3 + i] = shape[i];
            memset(ws_array_data(a), 1, (size_t)n);
            return a;
        };
        Held z(dyadic(TK_PLUS, make(c.l), make(c.r)));
        EXPECT_EQ(testheap_shape(z.array()), c.result);
    }
}

TEST_F(Sf, ConformRefusesBeforeAllocating) {
    Word before = testheap_free_words();
    sftest_expect_error(EN_LENGTH, "arith", 86, [] { dyadic(TK_PLUS, ivec(ET_INT8, {1, 2, 3}), ivec(ET_INT8, {1, 2})); });
    reg_release_all();
    Word *m = testheap_array(ET_INT8, {2, 3});
    sftest_expect_error(EN_RANK, "arith", 84, [&] { dyadic(TK_PLUS, m, ivec(ET_INT8, {1, 2, 3})); });
    reg_release_all();
    EXPECT_EQ(testheap_free_words(), before);
}

// ---- The transcript cases, with their element types ----

TEST_F(Sf, SingletonMatrixExtends) {
    Held a(dyadic(TK_PLUS, testheap_array(ET_INT8, {1, 1}, {ti_int(ET_INT8, 5)}), ivec(ET_INT8, {1, 2, 3})));
    expect_array(a.array(), ET_INT8, {3}, {ti_int(ET_INT8, 6), ti_int(ET_INT8, 7), ti_int(ET_INT8, 8)});
    Held b(dyadic(TK_PLUS, testheap_array(ET_INT8, {1, 1}, {ti_int(ET_INT8, 5)}), sftest_scalar(ET_INT8, ti_int(ET_INT8, 3))));
    expect_array(b.array(), ET_INT8, {1, 1}, {ti_int(ET_INT8, 8)});
}

// The shared scalar 1 as APL's literal 1.
Word *shared_one() {
    ws_add_ref(reg_ctx.shared_scalars[1]);
    return ws_ptr(reg_ctx.shared_scalars[1]);
}

TEST_F(Sf, Int32OverflowWidensInBothRepresentations) {
    for (int fr : {645, 1287}) {
        sftest_set_fr(fr);
        int wide = fr == 645 ? ET_DOUBLE : ET_DEC128;
        auto num = [&](double x, const char *text) { return wide == ET_DOUBLE ? ti_double(x) : ti_dec(text); };
        Held a(dyadic(TK_PLUS, sftest_scalar(ET_INT32, ti_int(ET_INT32, 2147483647)), shared_one()));
        expect_array(a.array(), wide, {}, {num(2147483648.0, "2147483648")});
        Held b(dyadic(TK_MINUS, sftest_scalar(ET_INT32, ti_int(ET_INT32, -2147483648LL)), shared_one()));
        expect_array(b.array(), wide, {}, {num(-2147483649.0, "-2147483649")});
        Held c(dyadic(TK_TIMES, sftest_scalar(ET_INT32, ti_int(ET_INT32, 65536)), sftest_scalar(ET_INT32, ti_int(ET_INT32, 65536))));
        expect_array(c.array(), wide, {}, {num(4294967296.0, "4294967296")});
        Held d(dyadic(TK_TIMES, sftest_scalar(ET_INT32, ti_int(ET_INT32, 46341)), sftest_scalar(ET_INT32, ti_int(ET_INT32, 46341))));
        expect_array(d.array(), wide, {}, {num(2147488281.0, "2147488281")});
    }
}

TEST_F(Sf, DoubleOverflowIsADomainErrorOnBothPaths) {
    // The vector fast path: a double entry has no widening kernel.
    sftest_expect_error(EN_DOMAIN, "arith_su", 399, [] {
        dyadic(TK_PLUS, sftest_scalar(ET_DOUBLE, ti_double(1e308)), sftest_scalar(ET_DOUBLE, ti_double(1e308)));
    });
    reg_release_all();
    sftest_expect_error(EN_DOMAIN, "arith_su", 399, [] {
        dyadic(TK_TIMES, sftest_scalar(ET_DOUBLE, ti_double(1e308)), sftest_scalar(ET_INT8, ti_int(ET_INT8, 10)));
    });
    reg_release_all();
    // The descriptors (decimal arguments read as doubles): the post-check.
    sftest_expect_error(EN_DOMAIN, "nans", 11, [] {
        dyadic(TK_PLUS, sftest_scalar(ET_DEC128, ti_dec("1E308")), sftest_scalar(ET_DEC128, ti_dec("1E308")));
    });
    reg_release_all();
    sftest_expect_error(EN_DOMAIN, "nans", 11, [] {
        std::vector<TestItem> big(9, ti_dec("1E308"));
        dyadic(TK_TIMES, vec(ET_DEC128, big), sftest_scalar(ET_DEC128, ti_dec("10")));
    });
    reg_release_all();
}

TEST_F(Sf, OtherDomainAndLimitErrors) {
    sftest_set_fr(1287);
    sftest_expect_error(EN_DOMAIN, "nans", 49, [] {
        dyadic(TK_TIMES, sftest_scalar(ET_DEC128, ti_dec("9E6144")), sftest_scalar(ET_DEC128, ti_dec("10")));
    });
    reg_release_all();
    // ⎕FR holding 1 is refused where the engine reads it.
    Word *cell = ws_array_data(ws_ptr(root_slot(RT_SYSVARS))) + SVB_FR;
    slot_release(cell);
    *cell = ws_word(sftest_scalar(ET_INT32, ti_int(ET_INT32, 1)));
    sftest_expect_error(EN_DOMAIN, "util", 0, [] { dyadic(TK_PLUS, ivec(ET_INT8, {1, 2}), ivec(ET_INT8, {3, 4})); });
    reg_release_all();
    sftest_set_fr(645);
    Held inf(vec(ET_DOUBLE, {ti_double(1), ti_double(INFINITY)}));
    sftest_expect_error(EN_DOMAIN, "arith_su", 4400, [&] { array_check_finite(inf.array(), 2); });
    Held nan(vec(ET_DEC128, {ti_dec("1"), ti_dec("NaN")}));
    sftest_expect_error(EN_DOMAIN, "arith_su", 4409, [&] { array_check_finite(nan.array(), 2); });
    Accessor huge;
    huge.count = INT64_MAX / 4;
    huge.target_type = ET_DOUBLE;
    sftest_expect_error(EN_LIMIT, "arith", 495, [&] { sf_copy_bytes(&huge); });
    // Characters against numbers: the item loop's reader and the direct loop's converter.
    for (int n : {3, 9}) {
        sftest_expect_error(EN_DOMAIN, nullptr, 0, [&] {
            dyadic(TK_PLUS, vec(ET_CHAR8, std::vector<TestItem>(n, ti_int(ET_CHAR8, 'a'))),
                   sftest_scalar(ET_COMPLEX, ti_complex(1, 1)));
        });
        reg_release_all();
    }
}

TEST_F(Sf, ComplexAndNestedArithmetic) {
    Held a(dyadic(TK_TIMES, sftest_scalar(ET_COMPLEX, ti_complex(1, 2)), sftest_scalar(ET_COMPLEX, ti_complex(3, 4))));
    expect_array(a.array(), ET_COMPLEX, {}, {ti_complex(-5, 10)});
    // (1 (2 3))+10
    Word *n = ws_alloc_array(ET_POINTER, 1, 2);
    Held hn(n);
    ws_array_data(n)[0] = ws_word(sftest_scalar(ET_INT8, ti_int(ET_INT8, 1)));
    ws_array_data(hn.array())[1] = ws_word(ivec(ET_INT8, {2, 3}));
    hn.array()[1]++;
    Held b(dyadic(TK_PLUS, hn.array(), sftest_scalar(ET_INT8, ti_int(ET_INT8, 10))));
    ASSERT_EQ(ws_kind(b.array()), BK_NESTED);
    Word *d = ws_array_data(b.array());
    expect_array(ws_ptr(d[0]), ET_INT8, {}, {ti_int(ET_INT8, 11)});
    expect_array(ws_ptr(d[1]), ET_INT8, {2}, {ti_int(ET_INT8, 12), ti_int(ET_INT8, 13)});
}

TEST_F(Sf, NegateAndMagnitudeWiden) {
    Held a(monadic(TK_MINUS, ivec(ET_INT8, {-128, 5})));
    expect_array(a.array(), ET_INT16, {2}, {ti_int(ET_INT16, 128), ti_int(ET_INT16, -5)});
    Held b(monadic(TK_STILE, sftest_scalar(ET_INT32, ti_int(ET_INT32, INT32_MIN))));
    expect_array(b.array(), ET_DOUBLE, {}, {ti_double(2147483648.0)});
    sftest_set_fr(1287);
    Held c(monadic(TK_STILE, sftest_scalar(ET_INT32, ti_int(ET_INT32, INT32_MIN))));
    expect_array(c.array(), ET_DEC128, {}, {ti_dec("2147483648")});
    struct Case {
        int code, type;
        TestItem in;
        int rtype;
        TestItem out;
    } cases[] = {
        {TK_MINUS, ET_INT16, ti_int(ET_INT16, -32768), ET_INT32, ti_int(ET_INT32, 32768)},
        {TK_MINUS, ET_INT32, ti_int(ET_INT32, 7), ET_INT32, ti_int(ET_INT32, -7)},
        {TK_MINUS, ET_BOOL, ti_int(ET_BOOL, 1), ET_INT8, ti_int(ET_INT8, -1)},
        {TK_MINUS, ET_COMPLEX, ti_complex(1, -2), ET_COMPLEX, ti_complex(-1, 2)},
        {TK_MINUS, ET_DEC128, ti_dec("1.5"), ET_DEC128, ti_dec("-1.5")},
        {TK_STILE, ET_INT8, ti_int(ET_INT8, -128), ET_INT16, ti_int(ET_INT16, 128)},
        {TK_STILE, ET_COMPLEX, ti_complex(3, -4), ET_DOUBLE, ti_double(5)},
        {TK_STILE, ET_DEC128, ti_dec("-2.5"), ET_DEC128, ti_dec("2.5")},
    };
    for (const Case &k : cases) {
        Held r(monadic(k.code, vec(k.type, {k.in, k.in})));
        expect_array(r.array(), k.rtype, {2}, {k.out, k.out});
    }
    sftest_set_fr(645);
    Held d(monadic(TK_MINUS, sftest_scalar(ET_DOUBLE, ti_double(0))));
    double z;
    memcpy(&z, ws_array_data(d.array()), 8);
    EXPECT_TRUE(std::signbit(z)) << "negation flips the sign bit";
    Word *bits = ivec(ET_BOOL, {1, 0, 1});
    Held e(monadic(TK_STILE, bits));
    EXPECT_EQ(e.array(), bits) << "the magnitude of Booleans is the argument";
    sftest_expect_error(EN_DOMAIN, "z", 182, [] { monadic(TK_STILE, sftest_scalar(ET_COMPLEX, ti_complex(1.5e308, 1.5e308))); });
    reg_release_all();
}

TEST_F(Sf, IncrementInPlaceOrWiden) {
    Held v(ivec(ET_INT8, {1, 127, 3}));
    ws_add_ref(ws_word(v.array()));
    Held a(dyadic(TK_PLUS, shared_one(), v.array()));
    expect_array(a.array(), ET_INT16, {3}, {ti_int(ET_INT16, 2), ti_int(ET_INT16, 128), ti_int(ET_INT16, 4)});
    expect_array(v.array(), ET_INT8, {3}, {ti_int(ET_INT8, 1), ti_int(ET_INT8, 127), ti_int(ET_INT8, 3)});
    Held w(ivec(ET_INT8, {1, 2, 3}));
    ws_add_ref(ws_word(w.array()));
    Held b(dyadic(TK_PLUS, shared_one(), w.array()));
    expect_array(b.array(), ET_INT8, {3}, {ti_int(ET_INT8, 2), ti_int(ET_INT8, 3), ti_int(ET_INT8, 4)});
    EXPECT_NE(b.array(), w.array()) << "a shared argument is copied first";
    expect_array(w.array(), ET_INT8, {3}, {ti_int(ET_INT8, 1), ti_int(ET_INT8, 2), ti_int(ET_INT8, 3)});
    // V−1 with the smallest int32 widens; V−V gives zeros.
    Held c(dyadic(TK_MINUS, ivec(ET_INT32, {INT32_MIN, 0}), shared_one()));
    expect_array(c.array(), ET_DOUBLE, {2}, {ti_double(-2147483649.0), ti_double(-1)});
    Word *x = ivec(ET_INT16, {4, 5});
    ws_add_ref(ws_word(x));
    Held d(dyadic(TK_MINUS, x, x));
    expect_array(d.array(), ET_BOOL, {2}, {ti_int(ET_BOOL, 0), ti_int(ET_BOOL, 0)});
}

// ---- Paths of one application ----

// Operand values of each type for the path comparisons: small and boundary ones.
std::vector<TestItem> values_of(int type, int n) {
    static const int64_t ints[] = {0, 1, -1, 7, -100, 127, -128, 30000, -32768, 2147483647, -2147483648LL, 46341};
    std::vector<TestItem> v;
    for (int i = 0; i < n; i++) {
        int64_t x = ints[i % 12];
        switch (type) {
        case ET_BOOL: v.push_back(ti_int(type, i % 3 == 1)); break;
        case ET_INT8: v.push_back(ti_int(type, (int8_t)x)); break;
        case ET_INT16: v.push_back(ti_int(type, (int16_t)x)); break;
        case ET_INT32: v.push_back(ti_int(type, (int32_t)(i % 5 ? x % 50000 : x))); break;
        case ET_DOUBLE: v.push_back(ti_double((double)x / 3)); break;
        case ET_COMPLEX: v.push_back(ti_complex((double)x / 7, 0.5 - i)); break;
        default: {
            char t[40];
            snprintf(t, sizeof t, "%lld.25", (long long)(x % 1000));
            v.push_back(ti_dec(t));
        }
        }
    }
    return v;
}

// Applies op on two n-item vectors of the types, through the descriptors (the pre-check of
// the row removed, as an outer product applies them), in one call or in slices of at most 7.
std::vector<Word> apply_descriptors(int op, int lt, int rt, int n, bool sliced) {
    ScalarFnRow &row = sf_tables.dyadic_rows[op];
    int (*pre)(int) = row.pre_check;
    row.pre_check = nullptr;
    std::vector<TestItem> lv = values_of(lt, n), rv = values_of(rt, n);
    std::reverse(rv.begin(), rv.end());
    std::vector<Word> out;
    int step = sliced ? 7 : n;
    int rtype = -1;
    for (int at = 0; at < n; at += step) {
        int k = std::min(step, n - at);
        Held z(dyadic(op, vec(lt, {lv.begin() + at, lv.begin() + at + k}),
                      vec(rt, {rv.begin() + at, rv.begin() + at + k})));
        rtype = ws_elem_type(z.array());
        for (int i = 0; i < k; i++) {  // the items, slice after slice
            TestItem t = testheap_item(z.array(), i);
            Word w[2];
            memcpy(w, t.b, sizeof w);
            out.insert(out.end(), {w[0], w[1]});
        }
    }
    out.insert(out.begin(), rtype);
    row.pre_check = pre;
    return out;
}

TEST_F(Sf, ItemLoopDirectLoopAndPoolAgreeForEveryTypePair) {
    const int types[] = {ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, ET_COMPLEX, ET_DEC128};
    const int n = 21;
    for (int fr : {645, 1287}) {
        sftest_set_fr(fr);
        for (int op : {TK_PLUS, TK_MINUS, TK_TIMES})
            for (int lt : types)
                for (int rt : types) {
                    SCOPED_TRACE(testing::Message() << "fr " << fr << " op " << op << " " << lt << "," << rt);
                    par_min_parallel = 1u << 30;
                    std::vector<Word> direct = apply_descriptors(op, lt, rt, n, false);
                    std::vector<Word> items = apply_descriptors(op, lt, rt, n, true);
                    par_min_parallel = 1;
                    std::vector<Word> pooled = apply_descriptors(op, lt, rt, n, false);
                    // Slices may widen apart from the whole: compare when the types agree.
                    if (items[0] == direct[0]) {
                        EXPECT_EQ(items, direct);
                    }
                    EXPECT_EQ(pooled, direct);
                }
    }
}

TEST_F(Sf, Int8PlusInt8ByFastPathOrDescriptors) {
    Held a(dyadic(TK_PLUS, ivec(ET_INT8, {1, 2}), ivec(ET_INT8, {3, 4})));
    expect_array(a.array(), ET_INT8, {2}, {ti_int(ET_INT8, 4), ti_int(ET_INT8, 6)});
    Held b(dyadic(TK_PLUS, ivec(ET_INT8, {100, 2}), ivec(ET_INT8, {100, 4})));
    expect_array(b.array(), ET_INT16, {2}, {ti_int(ET_INT16, 200), ti_int(ET_INT16, 6)});
    ScalarFnRow &row = sf_tables.dyadic_rows[TK_PLUS];
    int (*pre)(int) = row.pre_check;
    row.pre_check = nullptr;
    Held c(dyadic(TK_PLUS, ivec(ET_INT8, {1, 2}), ivec(ET_INT8, {3, 4})));
    row.pre_check = pre;
    expect_array(c.array(), ET_INT16, {2}, {ti_int(ET_INT16, 4), ti_int(ET_INT16, 6)});
    // Under ⎕FR 1287 a double entry declines: int32 overflow and doubles become decimal.
    sftest_set_fr(1287);
    Held d(dyadic(TK_PLUS, ivec(ET_INT32, {2147483647, 1}), ivec(ET_INT32, {1, 1})));
    expect_array(d.array(), ET_DEC128, {2}, {ti_dec("2147483648"), ti_dec("2")});
    Held e(dyadic(TK_TIMES, ivec(ET_INT8, {3, 4}), vec(ET_DOUBLE, {ti_double(0.5), ti_double(2)})));
    expect_array(e.array(), ET_DEC128, {2}, {ti_dec("1.5"), ti_dec("8")});
}

TEST_F(Sf, OverflowInTheLastItemLeavesNoPartialResult) {
    std::vector<TestItem> l(20, ti_int(ET_INT32, 1000000)), r(20, ti_int(ET_INT32, 3));
    l.back() = ti_int(ET_INT32, INT32_MAX);
    ScalarFnRow &row = sf_tables.dyadic_rows[TK_PLUS];
    int (*pre)(int) = row.pre_check;
    row.pre_check = nullptr;  // the direct loop under the retry point
    Word before = testheap_free_words();
    Held z(dyadic(TK_PLUS, vec(ET_INT32, l), vec(ET_INT32, r)));
    row.pre_check = pre;
    ASSERT_EQ(ws_elem_type(z.array()), ET_DOUBLE);
    for (int i = 0; i < 19; i++) EXPECT_TRUE(ti_equal(ET_DOUBLE, testheap_item(z.array(), i), ti_double(1000003)));
    EXPECT_TRUE(ti_equal(ET_DOUBLE, testheap_item(z.array(), 19), ti_double(2147483650.0)));
    EXPECT_EQ(ws_block_words(z.array()), ws_array_words(ET_DOUBLE, 1, 20)) << "the block holds the result only";
    EXPECT_EQ(testheap_free_words(), before - ws_block_words(z.array()));
}

TEST_F(Sf, ConvertedCopiesLiveInTheResultTail) {
    ScalarFnRow &row = sf_tables.dyadic_rows[TK_PLUS];
    int (*pre)(int) = row.pre_check;
    row.pre_check = nullptr;
    std::vector<TestItem> v(10, ti_int(ET_INT8, 4));
    Held z(dyadic(TK_PLUS, sftest_scalar(ET_DOUBLE, ti_double(0.5)), vec(ET_INT8, v)));
    row.pre_check = pre;
    expect_array(z.array(), ET_DOUBLE, {10}, std::vector<TestItem>(10, ti_double(4.5)));
    EXPECT_EQ(ws_block_words(z.array()), ws_array_words(ET_DOUBLE, 1, 10));
}

TEST_F(Sf, ArgumentsPackedIntoBooleans) {
    // An int8 vector of 0s and 1s held by one register only becomes Boolean in place.
    Word *a = ivec(ET_INT8, {1, 0, 1, 1, 0, 0, 1, 0, 1});
    Larg() = ws_word(a);
    acc_open(&sf_left, &Larg(), 0);
    acc_set_target(&sf_left, &Larg(), ET_BOOL, 0);
    SfArgState st;
    sf_arg_prepare(&sf_left, &st, &Larg());
    EXPECT_EQ(st.converted, 0);
    EXPECT_EQ(Larg(), ws_word(a));
    expect_array(a, ET_BOOL, {9}, {ti_int(ET_BOOL, 1), ti_int(ET_BOOL, 0), ti_int(ET_BOOL, 1)});
    EXPECT_TRUE(a[2] & TF_SQUEEZED);
    EXPECT_EQ(sf_left.elem_type, ET_BOOL);
    reg_release_all();
    // A 2 among them: DOMAIN ERROR in the last byte, the argument unchanged.
    Word *b = ivec(ET_INT16, {1, 0, 1, 1, 0, 0, 1, 0, 2});
    Held hb(b);
    ws_add_ref(ws_word(b));
    Larg() = ws_word(b);
    sftest_expect_error(EN_DOMAIN, "template", 771, [] {
        acc_open(&sf_left, &Larg(), 0);
        acc_set_target(&sf_left, &Larg(), ET_BOOL, 0);
        SfArgState s;
        sf_arg_prepare(&sf_left, &s, &Larg());
    });
    reg_release_all();
    EXPECT_EQ(ws_elem_type(hb.array()), ET_INT16);
    // A double held by a variable too is packed into a private copy.
    Word *c = vec(ET_DOUBLE, std::vector<TestItem>(9, ti_double(1)));
    Held hc(c);
    ws_add_ref(ws_word(c));
    Larg() = ws_word(c);
    acc_open(&sf_left, &Larg(), 0);
    acc_set_target(&sf_left, &Larg(), ET_BOOL, 0);
    SfArgState s3;
    sf_arg_prepare(&sf_left, &s3, &Larg());
    EXPECT_NE(Larg(), ws_word(c));
    EXPECT_EQ(ws_elem_type(ws_ptr(Larg())), ET_BOOL);
    EXPECT_EQ(ws_elem_type(c), ET_DOUBLE);
    reg_release_all();
}

// ---- Pervasion ----

TEST_F(Sf, EmptyNestedGivesThePlaceholdersZeros) {
    for (int fr : {645, 1287}) {
        sftest_set_fr(fr);
        auto empty_nested = [] {
            Word *e = ws_alloc_array(ET_POINTER, 1, 0);
            Held h(e);
            ws_array_data(h.array())[0] = ws_word(ivec(ET_INT8, {1, 2}));
            h.array()[1]++;
            return h.array();
        };
        Held a(monadic(TK_MINUS, empty_nested()));
        ASSERT_EQ(ws_kind(a.array()), BK_NESTED);
        EXPECT_EQ(ws_array_count(a.array()), 0);
        expect_array(ws_ptr(ws_array_data(a.array())[0]), ET_BOOL, {2}, {ti_int(ET_BOOL, 0), ti_int(ET_BOOL, 0)});
        Held b(dyadic(TK_PLUS, empty_nested(), empty_nested()));
        expect_array(ws_ptr(ws_array_data(b.array())[0]), ET_BOOL, {2}, {ti_int(ET_BOOL, 0), ti_int(ET_BOOL, 0)});
    }
}

// ⊂⊂…⊂5, depth levels.
Word *deep(int depth) {
    LocalRoot r;
    roots_link(&r, ws_word(sftest_scalar(ET_INT8, ti_int(ET_INT8, 5))));
    for (int i = 0; i < depth; i++) {
        Word *e = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(e)[0] = r.value;
        r.value = ws_word(e);
    }
    roots_unlink(&r);
    return ws_ptr(r.value);
}

struct DeepResult {
    Word *result;
    bool dyadic;
};

void *deep_body(void *p) {
    DeepResult *d = static_cast<DeepResult *>(p);
    d->result = d->dyadic ? dyadic(TK_PLUS, deep(10000), sftest_scalar(ET_INT8, ti_int(ET_INT8, 1)))
                          : monadic(TK_MINUS, deep(10000));
    return nullptr;
}

TEST_F(Sf, DeepNestingPervadesWithoutMachineRecursion) {
    uint64_t compactions = ws_compactions;
    // The heap given 4 MB of room at its top, then kept to that size, so that the
    // engine's frames and items are moved under it rather than the top grown for them.
    ws_compact(0, 524288);
    root_slot(83) = (Word)((uintptr_t)ws_heap.end - (uintptr_t)ws_heap.start);
    for (bool dy : {false, true}) {
        DeepResult run{nullptr, dy};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);  // a recursion per level would not fit
        pthread_t t;
        ASSERT_EQ(pthread_create(&t, &attr, deep_body, &run), 0);
        pthread_join(t, nullptr);
        pthread_attr_destroy(&attr);
        Held h(run.result);
        Word *p = h.array();
        int levels = 0;
        while (ws_kind(p) == BK_NESTED) {
            p = ws_ptr(ws_array_data(p)[0]);
            levels++;
        }
        EXPECT_EQ(levels, 10000);
        expect_array(p, ET_INT8, {}, {ti_int(ET_INT8, dy ? 6 : -5)});
    }
    root_slot(83) = 0;
    EXPECT_GT(ws_compactions, compactions) << "frames and items moved while the engine ran";
}

TEST_F(Sf, ReferencesTakeNoArithmetic) {
    Word space = root_slot(RT_CURRENT_SPACE);
    ASSERT_TRUE(is_ns_ref(space));
    sftest_expect_error(EN_DOMAIN, "arith", 156, [&] {
        ws_add_ref(space);
        dyadic(TK_PLUS, ws_ptr(space), sftest_scalar(ET_INT8, ti_int(ET_INT8, 1)));
    });
    reg_release_all();
    sftest_expect_error(EN_DOMAIN, "arith", 156, [&] {
        ws_add_ref(space);
        monadic(TK_MINUS, ws_ptr(space));
    });
    reg_release_all();
    // Against several items the reference pervades first; the error comes from an item.
    sftest_expect_error(EN_DOMAIN, "arith", 156, [&] {
        ws_add_ref(space);
        dyadic(TK_TIMES, ivec(ET_INT8, {1, 2, 3}), ws_ptr(space));
    });
    cut_back();
}

TEST_F(Sf, AnErrorInsideNestingLeavesOnlyFramesTheCutBackReleases) {
    Word *n = ws_alloc_array(ET_POINTER, 1, 2);
    Held h(n);
    ws_array_data(h.array())[0] = ws_word(ivec(ET_INT8, {1}));
    ws_array_data(h.array())[1] = ws_word(testheap_array(ET_CHAR8, {}, {ti_int(ET_CHAR8, 'a')}));
    ws_add_ref(ws_word(h.array()));
    Word free_before = testheap_free_words();
    AplErr e = apl_catch([&] { dyadic(TK_PLUS, h.array(), sftest_scalar(ET_INT8, ti_int(ET_INT8, 1))); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_DOMAIN);
    cut_back();
    EXPECT_EQ(testheap_free_words(), free_before);
}

// ---- Fast paths ----

// Simple scalars of every type at boundary values; a null entry stands for the shared 0 or 1.
struct ScalarValue {
    int type;
    TestItem v;
    int shared;  // -1, or the shared Boolean scalar 0 or 1
};

std::vector<ScalarValue> boundary_values() {
    std::vector<ScalarValue> v = {
        {ET_BOOL, {}, 0}, {ET_BOOL, {}, 1}, {ET_BOOL, ti_int(ET_BOOL, 1), -1},
        {ET_INT8, ti_int(ET_INT8, 127), -1}, {ET_INT8, ti_int(ET_INT8, -128), -1},
        {ET_INT8, ti_int(ET_INT8, 1), -1},
        {ET_INT16, ti_int(ET_INT16, 32767), -1}, {ET_INT16, ti_int(ET_INT16, -32768), -1},
        {ET_INT32, ti_int(ET_INT32, INT32_MAX), -1}, {ET_INT32, ti_int(ET_INT32, INT32_MIN), -1},
        {ET_INT32, ti_int(ET_INT32, 46341), -1},
        {ET_DOUBLE, ti_double(1e308), -1}, {ET_DOUBLE, ti_double(-0.0), -1},
        {ET_DOUBLE, ti_double(0.5), -1},
        {ET_COMPLEX, ti_complex(1, 2), -1}, {ET_DEC128, ti_dec("1E6000"), -1},
        {ET_CHAR8, ti_int(ET_CHAR8, 'a'), -1}, {ET_INT64, ti_int(ET_INT64, 1LL << 40), -1},
    };
    return v;
}

Word *make_value(const ScalarValue &s) {
    if (s.shared >= 0) {
        ws_add_ref(reg_ctx.shared_scalars[s.shared]);
        return ws_ptr(reg_ctx.shared_scalars[s.shared]);
    }
    return sftest_scalar(s.type, s.v);
}

// What an application gave: the error, or the result's bits.
std::vector<Word> outcome(std::function<Word *()> apply) {
    Word *z = nullptr;
    AplErr e = apl_catch([&] { z = apply(); });
    if (e.raised) {
        reg_release_all();
        return {-1, (Word)e.number, e.detail, e.line, (Word)std::hash<std::string>()(e.source)};
    }
    Held h(z);
    return value_bits(z);
}

TEST_F(Sf, FastPathEqualsTheEngineForEveryScalarTypePair) {
    std::vector<ScalarValue> vals = boundary_values();
    for (int fr : {645, 1287}) {
        sftest_set_fr(fr);
        for (int op : {TK_PLUS, TK_MINUS, TK_TIMES})
            for (const ScalarValue &a : vals)
                for (const ScalarValue &b : vals) {
                    auto run = [&](void (*handler)()) {
                        return outcome([&] { return dyadic(op, make_value(a), make_value(b), handler); });
                    };
                    EXPECT_EQ(run(ss_dyadic_arith), run(sf_dyadic))
                        << "fr " << fr << " op " << op << " types " << a.type << "," << b.type;
                }
        // x−x on one block.
        for (const ScalarValue &a : vals) {
            auto same = [&](void (*handler)()) {
                return outcome([&] {
                    Word *x = make_value(a);
                    ws_add_ref(ws_word(x));
                    return dyadic(TK_MINUS, x, x, handler);
                });
            };
            EXPECT_EQ(same(ss_dyadic_arith), same(sf_dyadic)) << "type " << a.type;
        }
        for (int code : {TK_PLUS, TK_MINUS, TK_STILE})
            for (const ScalarValue &a : vals) {
                auto run = [&](void (*handler)()) {
                    return outcome([&] { return monadic(code, make_value(a), handler); });
                };
                // Conjugate of complex has no kernel yet: both give the same NONCE ERROR.
                EXPECT_EQ(run(ss_monadic), run(sf_monadic)) << "fr " << fr << " code " << code << " type " << a.type;
            }
    }
}

// The comparisons' fast path gives the engine's value and the engine's block: a shared
// Boolean scalar, or the right argument itself (0<B, 0≠B), never a fresh one instead.
TEST_F(Sf, CompareFastPathEqualsTheEngineForEveryScalarTypePair) {
    std::vector<ScalarValue> vals = boundary_values();
    vals.push_back({ET_INT8, ti_int(ET_INT8, 0), -1});
    vals.push_back({ET_INT16, ti_int(ET_INT16, 127), -1});
    vals.push_back({ET_INT32, ti_int(ET_INT32, -128), -1});
    vals.push_back({ET_DOUBLE, ti_double(127), -1});
    // The block the result is: 0/1 a shared scalar, 2 the left argument, 3 the right, 4 another.
    auto which = [](Word z, Word l, Word r) -> Word {
        if (z == reg_ctx.shared_scalars[0]) return 0;
        if (z == reg_ctx.shared_scalars[1]) return 1;
        return z == l ? 2 : z == r ? 3 : 4;
    };
    auto run = [&](int code, const ScalarValue &a, const ScalarValue *b, void (*handler)()) {
        Word block = -1;
        std::vector<Word> bits = outcome([&] {
            Word *l = make_value(a), *r = l;
            if (b) r = make_value(*b);
            else ws_add_ref(ws_word(l));  // the same block on both sides
            Word *z = dyadic(code, l, r, handler);
            block = which(ws_word(z), ws_word(l), ws_word(r));
            return z;
        });
        bits.push_back(block);
        return bits;
    };
    for (int fr : {645, 1287}) {
        sftest_set_fr(fr);
        for (int code = TK_LESS; code <= TK_NOT_EQUAL; code++)
            for (const ScalarValue &a : vals) {
                for (const ScalarValue &b : vals)
                    EXPECT_EQ(run(code, a, &b, ss_dyadic_compare), run(code, a, &b, sf_dyadic))
                        << "fr " << fr << " code " << code << " types " << a.type << "," << b.type;
                EXPECT_EQ(run(code, a, nullptr, ss_dyadic_compare), run(code, a, nullptr, sf_dyadic))
                    << "same block, code " << code << " type " << a.type;
            }
    }
}

// X+1, 1+X and X−1 with the shared 1 step an unshared X in place as the engine does, and
// leave a shared X as it was; a wrap widens.
TEST_F(Sf, StepByTheSharedOneOfAScalar) {
    for (void (*handler)() : {ss_dyadic_arith, sf_dyadic}) {
        for (int code : {TK_PLUS, TK_MINUS})
            for (bool one_left : {false, true}) {
                if (code == TK_MINUS && one_left) continue;
                Word *x = sftest_scalar(ET_INT16, ti_int(ET_INT16, 300));
                ws_add_ref(ws_word(x));  // held here as well: the step works on a copy
                Held kept(x);
                ws_add_ref(reg_ctx.shared_scalars[1]);
                Word *one = ws_ptr(reg_ctx.shared_scalars[1]);
                Held z(one_left ? dyadic(code, one, x, handler) : dyadic(code, x, one, handler));
                expect_array(z.array(), ET_INT16, {}, {ti_int(ET_INT16, code == TK_PLUS ? 301 : 299)});
                expect_array(kept.array(), ET_INT16, {}, {ti_int(ET_INT16, 300)});
                EXPECT_NE(z.array(), kept.array());
                // Held by the registers only: stepped in place.
                Word *y = sftest_scalar(ET_INT32, ti_int(ET_INT32, 7));
                ws_add_ref(reg_ctx.shared_scalars[1]);
                one = ws_ptr(reg_ctx.shared_scalars[1]);
                Held w(one_left ? dyadic(code, one, y, handler) : dyadic(code, y, one, handler));
                EXPECT_EQ(w.array(), y);
                expect_array(w.array(), ET_INT32, {}, {ti_int(ET_INT32, code == TK_PLUS ? 8 : 6)});
            }
        Word *m = sftest_scalar(ET_INT8, ti_int(ET_INT8, 127));
        ws_add_ref(reg_ctx.shared_scalars[1]);
        Held z(dyadic(TK_PLUS, m, ws_ptr(reg_ctx.shared_scalars[1]), handler));
        expect_array(z.array(), ET_INT16, {}, {ti_int(ET_INT16, 128)});
    }
}

TEST_F(Sf, NearestIntegerTableOfScalars) {
    EXPECT_EQ(ScalarRoundTable[ET_INT64], nullptr);
    EXPECT_EQ(ScalarRoundTable[ET_RATIONAL], nullptr);
    Word *i = sftest_scalar(ET_INT16, ti_int(ET_INT16, 9));
    Rarg() = ws_word(i);
    ScalarRoundTable[ET_INT16]();
    EXPECT_EQ(Rslt(), ws_word(i));
    reg_release_all();
    Rarg() = ws_word(sftest_scalar(ET_CHAR8, ti_int(ET_CHAR8, 'x')));
    sftest_expect_error(EN_DOMAIN, nullptr, 0, [] { ScalarRoundTable[ET_CHAR8](); });
    reg_release_all();
}

// 2 3⍴1 2 3 4 5 6 in int8.
Word *mat23() {
    auto t = [](int64_t v) { return ti_int(ET_INT8, v); };
    return testheap_array(ET_INT8, {2, 3}, {t(1), t(2), t(3), t(4), t(5), t(6)});
}

// The axis in the register and the explicit list (the rank operator's form) give the same
// extension; a wrong count is a RANK ERROR before anything runs.
TEST_F(Sf, AxisFromRegisterOrList) {
    Word *m = mat23();
    reg_ctx.regs[SF_REG_AXIS].value = ws_word(ivec(ET_INT8, {1}));
    Held z(dyadic(TK_PLUS, ivec(ET_INT8, {10, 20}), m));
    expect_array(z.array(), ET_INT8, {2, 3}, ti_ints(ET_INT8, {11, 12, 13, 24, 25, 26}));
    static const int32_t last[] = {1};
    Word *m2 = mat23();
    Larg() = ws_word(m2);
    Rarg() = ws_word(ivec(ET_INT8, {10, 20, 30}));
    PFUNCTION() = TK_TIMES;
    sf_with_axis(1, last);
    expect_array(ws_ptr(Rslt()), ET_INT16, {2, 3}, ti_ints(ET_INT16, {10, 40, 90, 40, 100, 180}));
    reg_release_all();
    Larg() = ws_word(ivec(ET_INT8, {1, 2}));
    Rarg() = ws_word(mat23());
    static const int32_t two[] = {0, 1};
    sftest_expect_error(EN_RANK, "arith", 1956, [] { sf_with_axis(2, two); });
    reg_release_all();
}

}  // namespace
