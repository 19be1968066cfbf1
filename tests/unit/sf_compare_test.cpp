// The comparisons, the Boolean functions and ⌈ ⌊: packed result bits of the direct loops,
// tolerant relations through item loop, direct loop and pool, the pre-checks and their tables.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/tokens/tokens.h"
#include "kernels/fpx.h"
#include "memory/pockutil.h"
#include "scalar/sfkern.h"
#include "sftest.h"

namespace {

// ---- Helpers ----

void set_dct(const char *dct) {
    sftest_set_sysvar(SVB_DCT, testheap_array(ET_DEC128, {}, {ti_dec(dct)}));
}

// A vector of n items, item i being items[i % size]; Boolean padding bits set.
Word *cycle(int type, const std::vector<TestItem> &items, int64_t n) {
    Word *a = testheap_array(type, {(Word)n});
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
    int size = ti_size(type);
    if (type == ET_BOOL && n % 64) {  // bits past the count that every reader must ignore
        int64_t words = (n + 63) / 64;
        memset(d, 0xFF, (size_t)words * 8);
        for (int64_t i = 0; i < n; i++) d[i / 8] &= (uint8_t) ~(0x80 >> (i % 8));
    }
    for (int64_t i = 0; i < n; i++) {
        const TestItem &t = items[(size_t)(i % (int64_t)items.size())];
        if (type == ET_BOOL) {
            if (t.b[0]) d[i / 8] |= (uint8_t)(0x80 >> (i % 8));
        } else {
            memcpy(d + i * size, t.b, size);
        }
    }
    return a;
}

Word *bvec(std::initializer_list<int> bits) {
    std::vector<TestItem> items;
    for (int b : bits) items.push_back(ti_int(ET_BOOL, b));
    return cycle(ET_BOOL, items, (int64_t)items.size());
}

Word *apply_dyadic(int code, Word *l, Word *r) { return sftest_apply(code, l, r); }

// Type, shape and data bits of an array (Boolean bits past the count masked).
std::vector<int> type_shape_bits(Word *a) {
    std::vector<int> w{ws_elem_type(a), (int)ws_rank(a)};
    for (int i = 0; i < ws_rank(a); i++) w.push_back((int)a[3 + i]);
    int64_t n = ws_array_count(a);
    int type = ws_elem_type(a);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    if (type == ET_BOOL) {
        for (int64_t i = 0; i < n; i++) w.push_back(d[i / 8] >> (7 - i % 8) & 1);
    } else {
        for (int64_t i = 0; i < n * ti_size(type); i++) w.push_back(d[i]);
    }
    return w;
}

std::vector<int> bools(Word *a) {
    std::vector<int> w = type_shape_bits(a);
    EXPECT_EQ(w[0], ET_BOOL);
    return std::vector<int>(w.begin() + 2 + w[1], w.end());
}

class SfCompare : public SfTest {};

// ---- Packed bits of the direct loops ----

// The loop state for a direct call on raw data: left and right items, their steps.
void loop_state(void *l, int ls, void *r, int rs, int64_t result_start, int64_t count,
                int64_t left_start = 0) {
    memset(&sf_loop, 0, sizeof sf_loop);
    sf_loop.left.data = l;
    sf_loop.left.steps = ls;
    sf_loop.right.data = r;
    sf_loop.right.steps = rs;
    sf_loop.result_start = result_start;
    sf_loop.count = count;
    sf_loop.left_start = left_start;
}

TEST_F(SfCompare, PartialBytesKeepEarlierBitsAndClearTheRest) {
    int8_t l[16], r[16];
    for (int i = 0; i < 16; i++) l[i] = 3, r[i] = (int8_t)(i % 2 ? 3 : 4);  // ≥: 0 1 0 1 …
    alignas(8) uint8_t out[16];
    struct Case {
        int64_t start, count;
        std::vector<uint8_t> want;  // the first bytes afterwards, from all ones
    } cases[] = {
        {5, 2, {0xFA, 0xFF}},         // top 5 kept, bits 2 1 written (0 1), bit 0 cleared
        {0, 13, {0x55, 0x50, 0xFF}},  // one byte, then 5 bits and 3 low bits 0
        {0, 0, {0xFF, 0xFF}},         // nothing written
        {3, 5, {0xEA, 0xFF}},         // exactly the free bits
        {6, 12, {0xFD, 0x55, 0x40, 0xFF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        memset(out, 0xFF, sizeof out);
        loop_state(l, 1, r, 1, c.start, c.count);
        sf_result.data = out;
        sf_ge_i8_direct();
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.want.size()), c.want);
        // < is the complement of ≥ on the bits it writes, the others as they were.
        memset(out, 0xFF, sizeof out);
        sf_lt_i8_direct();
        for (size_t b = 0; b < c.want.size(); b++) {
            int64_t lo = b * 8, hi = lo + 8;
            uint8_t mask = 0;
            for (int64_t k = lo; k < hi; k++)
                if (k >= c.start && k < c.start + c.count) mask |= (uint8_t)(0x80 >> (k - lo));
            uint8_t want = (uint8_t)((c.want[b] & ~mask) | (~c.want[b] & mask));
            if (c.count && b == (size_t)((c.start + c.count - 1) / 8))  // cleared low bits
                want &= (uint8_t)(0xFF00 >> ((c.start + c.count - 1) % 8 + 1));
            EXPECT_EQ(out[b], want) << "byte " << b;
        }
    }
}

TEST_F(SfCompare, BooleanLoopsWorkOnWords) {
    // ≠ over 70 items writes two words.
    alignas(8) uint8_t l[16] = {0xA5, 0, 0xFF, 0x0F, 1, 2, 3, 4, 0xC0}, r[16] = {0x5A, 0, 0, 0xFF};
    alignas(8) uint8_t out[24];
    memset(out, 0xEE, sizeof out);
    loop_state(l, 1, r, 1, 0, 70);
    sf_result.data = out;
    sf_bool_ne();
    for (int b = 0; b < 9; b++) EXPECT_EQ(out[b], (uint8_t)(l[b] ^ r[b])) << b;
    EXPECT_EQ(out[16], 0xEE);  // the third word is untouched
    // A single left item 1 ∧ 100 items copies them; 0 gives zeros; the right side alike.
    alignas(8) uint8_t v[16];
    for (int i = 0; i < 16; i++) v[i] = (uint8_t)(i * 37 + 5);
    alignas(8) uint8_t one[8] = {0xFF}, zero[8] = {0};
    loop_state(one, 0, v, 1, 0, 100);
    sf_bool_and();
    EXPECT_EQ(memcmp(out, v, 13), 0);
    loop_state(v, 1, one, 0, 0, 100);
    sf_bool_and();
    EXPECT_EQ(memcmp(out, v, 13), 0);
    loop_state(zero, 0, v, 1, 0, 100);
    sf_bool_and();
    for (int b = 0; b < 13; b++) EXPECT_EQ(out[b], 0);
    loop_state(one, 0, v, 1, 0, 100);
    sf_bool_lt();  // 1<R is all 0, 0<R is R
    for (int b = 0; b < 13; b++) EXPECT_EQ(out[b], 0);
    // A count of 0 with a single item writes nothing.
    memset(out, 0xEE, sizeof out);
    loop_state(one, 0, v, 1, 0, 0);
    sf_bool_nor();
    EXPECT_EQ(out[0], 0xEE);
}

TEST_F(SfCompare, OuterProductRowsFollowEachOther) {
    // 1 0 1 ∘.≠ 1 1 0 0 1: rows of 5 bits from bits 0, 5 and 10.
    alignas(8) uint8_t left[8] = {0xA0}, right[8] = {0xC8};
    alignas(8) uint8_t out[8];
    memset(out, 0x77, sizeof out);
    sf_result.data = out;
    for (int row = 0; row < 3; row++) {
        loop_state(left, 0, right, 1, row * 5, 5, row);
        sf_bool_ne();
    }
    // Rows: 0 0 1 1 0 / 1 1 0 0 1 / 0 0 1 1 0.
    EXPECT_EQ(out[0], 0x36);         // 00110 110..
    EXPECT_EQ(out[1] & 0xFE, 0x4C);  // 01 00110 (bit 0 belongs to no row)
    // An integer row at bit 5 keeps row 0's bits too.
    int8_t l8[3] = {1, 2, 3}, r8[5] = {0, 1, 2, 3, 4};
    memset(out, 0, sizeof out);
    for (int row = 0; row < 3; row++) {
        loop_state(l8, 0, r8, 1, row * 5, 5, row);
        sf_gt_i8_direct();
    }
    // 1>R: 1 0 0 0 0; 2>R: 1 1 0 0 0; 3>R: 1 1 1 0 0.
    EXPECT_EQ(out[0], 0x86);
    EXPECT_EQ(out[1], 0x38);
}

TEST_F(SfCompare, BooleanFunctionsShareTheirBits) {
    std::vector<TestItem> a, b;
    for (int i = 0; i < 13; i++) {
        a.push_back(ti_int(ET_BOOL, i % 3 == 0));
        b.push_back(ti_int(ET_BOOL, i % 2));
    }
    for (int64_t n : {5, 70, 200}) {
        SCOPED_TRACE(n);
        auto run = [&](int code) {
            Held z(apply_dyadic(code, cycle(ET_BOOL, a, n), cycle(ET_BOOL, b, n)));
            return type_shape_bits(z.array());
        };
        EXPECT_EQ(run(TK_CEILING), run(TK_OR));
        EXPECT_EQ(run(TK_FLOOR), run(TK_AND));
        EXPECT_EQ(run(TK_TIMES), run(TK_AND));
        EXPECT_EQ(run(TK_STILE), run(TK_LESS));
        std::vector<int> nor = run(TK_NOR), orr = run(TK_OR), nand = run(TK_NAND),
                         andd = run(TK_AND);
        for (size_t i = 3; i < nor.size(); i++) {
            EXPECT_EQ(nor[i], 1 - orr[i]);
            EXPECT_EQ(nand[i], 1 - andd[i]);
        }
    }
}

// ---- Relations through every path ----

struct Rel {
    const char *what;
    int type;
    TestItem l, r;
    int lt, le, eq;  // ≥ > ≠ are their complements with the arguments exchanged or not
};

// The six answers of l f r through item loop (one pair), direct loop and pool.
void check_relation(const Rel &c) {
    const int codes[6] = {TK_LESS, TK_LESS_EQ, TK_EQUAL, TK_GREATER_EQ, TK_GREATER, TK_NOT_EQUAL};
    const int want[6] = {c.lt, c.le, c.eq, !c.lt, !c.le, !c.eq};
    for (int f = 0; f < 6; f++) {
        if (c.type == ET_COMPLEX && codes[f] != TK_EQUAL && codes[f] != TK_NOT_EQUAL) continue;
        SCOPED_TRACE(testing::Message() << c.what << " code " << codes[f]);
        Held one(apply_dyadic(codes[f], sftest_scalar(c.type, c.l), sftest_scalar(c.type, c.r)));
        EXPECT_EQ(bools(one.array()), std::vector<int>{want[f]});
        for (uint64_t min : {uint64_t(1) << 40, uint64_t(1)}) {
            par_min_parallel = min;
            for (int64_t n : {9, 131}) {
                Held z(apply_dyadic(codes[f], cycle(c.type, {c.l}, n), cycle(c.type, {c.r}, n)));
                EXPECT_EQ(bools(z.array()), std::vector<int>((size_t)n, want[f])) << n;
                Held s(apply_dyadic(codes[f], sftest_scalar(c.type, c.l), cycle(c.type, {c.r}, n)));
                EXPECT_EQ(bools(s.array()), std::vector<int>((size_t)n, want[f])) << n;
            }
        }
    }
}

TEST_F(SfCompare, DoubleToleranceHasNoAbsolutePartAtZero) {
    const Rel cases[] = {
        {"1 1+1E-15", ET_DOUBLE, ti_double(1), ti_double(1 + 1e-15), 0, 1, 1},
        {"0 1E-300", ET_DOUBLE, ti_double(0), ti_double(1e-300), 1, 1, 0},
        {"-1 -1-1E-15", ET_DOUBLE, ti_double(-1), ti_double(-1 - 1e-15), 0, 1, 1},
        {"0.1+0.2 0.3", ET_DOUBLE, ti_double(0.1 + 0.2), ti_double(0.3), 0, 1, 1},
        {"1E300 1E300(1+1E-15)", ET_DOUBLE, ti_double(1e300), ti_double(1e300 * (1 + 1e-15)), 0, 1,
         1},
        {"0 -0", ET_DOUBLE, ti_double(0), ti_double(-0.0), 0, 1, 1},
        {"1 1.1", ET_DOUBLE, ti_double(1), ti_double(1.1), 1, 1, 0},
        {"-1E308 1E308", ET_DOUBLE, ti_double(-1e308), ti_double(1e308), 1, 1, 0},
        {"int8 -1 0", ET_INT8, ti_int(ET_INT8, -1), ti_int(ET_INT8, 0), 1, 1, 0},
        {"int8 3 3", ET_INT8, ti_int(ET_INT8, 3), ti_int(ET_INT8, 3), 0, 1, 1},
        {"int16", ET_INT16, ti_int(ET_INT16, 300), ti_int(ET_INT16, -300), 0, 0, 0},
        {"int32", ET_INT32, ti_int(ET_INT32, -70000), ti_int(ET_INT32, 70000), 1, 1, 0},
        {"complex near", ET_COMPLEX, ti_complex(1, 1), ti_complex(1, 1.000000000000001), 0, 0, 1},
        {"complex signs", ET_COMPLEX, ti_complex(1, 1), ti_complex(-1, -1), 0, 0, 0},
        // An imaginary part keeps the complex kernel (= demotes zero imaginary parts to doubles).
        {"complex overflow", ET_COMPLEX, ti_complex(1e308, 1), ti_complex(-1e308, 1), 0, 0, 0},
    };
    for (const Rel &c : cases) check_relation(c);
    EXPECT_EQ(fp_clear_exceptions(), 0) << "an overflowing difference leaves no flag";
    sftest_set_ct(0);
    check_relation({"ct 0", ET_DOUBLE, ti_double(1), ti_double(1 + 1e-15), 1, 1, 0});
    check_relation(
        {"ct 0 complex", ET_COMPLEX, ti_complex(1, 1), ti_complex(1, 1.000000000000001), 0, 0, 0});
}

TEST_F(SfCompare, DecimalToleranceByDct) {
    sftest_set_fr(1287);
    const Rel cases[] = {
        {"1 -1", ET_DEC128, ti_dec("1"), ti_dec("-1"), 0, 0, 0},
        {"-1 -1.0…01", ET_DEC128, ti_dec("-1"), ti_dec("-1.0000000000000000000000000001"), 0, 1, 1},
        {"1.0 1.00", ET_DEC128, ti_dec("1.0"), ti_dec("1.00"), 0, 1, 1},
        {"0 1E-300", ET_DEC128, ti_dec("0"), ti_dec("1E-300"), 1, 1, 0},
    };
    for (const Rel &c : cases) check_relation(c);
    set_dct("0");
    check_relation(
        {"dct 0", ET_DEC128, ti_dec("-1"), ti_dec("-1.0000000000000000000000000001"), 0, 0, 0});
}

TEST_F(SfCompare, ComplexInfiniteMagnitudeIsADomainError) {
    sftest_expect_error(EN_DOMAIN, "z", 182, [] {
        apply_dyadic(TK_EQUAL, sftest_scalar(ET_COMPLEX, ti_complex(1.5e308, 1.5e308)),
                     sftest_scalar(ET_COMPLEX, ti_complex(1.5e308 * (1 + 1e-15), 1.5e308)));
    });
    reg_release_all();
    par_min_parallel = 1;  // raised on a worker, raised again by the pool
    sftest_expect_error(EN_DOMAIN, "parallel", 356, [] {
        apply_dyadic(TK_NOT_EQUAL, cycle(ET_COMPLEX, {ti_complex(1.5e308, 1.5e308)}, 200),
                     cycle(ET_COMPLEX, {ti_complex(1.5e308 * (1 + 1e-15), 1.5e308)}, 200));
    });
    reg_release_all();
    fp_clear_exceptions();
}

TEST_F(SfCompare, EveryTypePairAgreesOnEveryPath) {
    const int types[] = {ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, ET_COMPLEX, ET_DEC128};
    auto items = [](int t, int salt) {
        std::vector<TestItem> v;
        for (int i = 0; i < 23; i++) {
            int x = (i * 7 + salt) % 5 - 2;
            if (t == ET_BOOL)
                v.push_back(ti_int(t, (i + salt) % 3 == 0));
            else if (t <= ET_INT32)
                v.push_back(ti_int(t, x * (t == ET_INT8 ? 1 : 1000)));
            else if (t == ET_DOUBLE)
                v.push_back(ti_double(x + (i % 4 == 0 ? 1e-15 : 0)));
            else if (t == ET_COMPLEX)
                v.push_back(ti_complex(x, i % 3 ? 0 : 1e-15));
            else
                v.push_back(ti_dec(x < 0 ? "-1.0000000000000000000000000001" : x ? "2" : "0"));
        }
        return v;
    };
    const int codes[] = {TK_LESS,      TK_LESS_EQ, TK_EQUAL, TK_GREATER_EQ, TK_GREATER,
                         TK_NOT_EQUAL, TK_CEILING, TK_FLOOR, TK_OR,         TK_AND};
    ScalarKernel *kernels[2] = {SfTableSets[0].dyadic_kernels, SfTableSets[1].dyadic_kernels};
    for (int fr : {645, 1287}) {
        sftest_set_fr(fr);
        int set = fr == 1287;
        std::vector<ScalarKernel> saved(kernels[set], kernels[set] + SfDyadicKernelCount[set]);
        for (int code : codes)
            for (int lt : types)
                for (int rt : types) {
                    bool ordered = code != TK_EQUAL && code != TK_NOT_EQUAL;
                    if (ordered && (lt == ET_COMPLEX || rt == ET_COMPLEX)) continue;
                    if ((code == TK_OR || code == TK_AND) && (lt != ET_BOOL || rt != ET_BOOL))
                        continue;
                    if ((code == TK_CEILING || code == TK_FLOOR) &&
                        (fr == 645) == (lt == ET_DEC128 || rt == ET_DEC128))
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << "fr " << fr << " code " << code << " " << lt << "," << rt);
                    ScalarFnRow &row = sf_tables.dyadic_rows[code];
                    auto pre = row.pre_check;
                    row.pre_check = nullptr;
                    auto run = [&] {
                        Held z(
                            apply_dyadic(code, cycle(lt, items(lt, 1), 23), cycle(rt, items(rt, 2), 23)));
                        std::vector<int> b = type_shape_bits(z.array());
                        Held s(
                            apply_dyadic(code, cycle(lt, items(lt, 3), 1), cycle(rt, items(rt, 2), 23)));
                        std::vector<int> c = type_shape_bits(s.array());
                        b.insert(b.end(), c.begin(), c.end());
                        return b;
                    };
                    par_min_parallel = uint64_t(1) << 40;
                    std::vector<int> direct = run();
                    par_min_parallel = 1;
                    std::vector<int> pooled = run();
                    for (int i = 0; i < SfDyadicKernelCount[set]; i++)
                        kernels[set][i].direct_loop = nullptr;
                    std::vector<int> itemwise = run();
                    std::copy(saved.begin(), saved.end(), kernels[set]);
                    row.pre_check = pre;
                    EXPECT_EQ(pooled, direct);
                    EXPECT_EQ(itemwise, direct);
                }
    }
}

// ---- ⌈ ⌊ ----

TEST_F(SfCompare, MaximumAndMinimumKeepTheOperandType) {
    Held a(apply_dyadic(TK_CEILING,
                        testheap_array(ET_INT8, {2}, {ti_int(ET_INT8, 3), ti_int(ET_INT8, 1)}),
                        testheap_array(ET_INT8, {2}, {ti_int(ET_INT8, -5), ti_int(ET_INT8, 2)})));
    EXPECT_EQ(type_shape_bits(a.array()), (std::vector<int>{ET_INT8, 1, 2, 3, 2}));
    Held b(apply_dyadic(TK_FLOOR, sftest_scalar(ET_INT8, ti_int(ET_INT8, -128)),
                        sftest_scalar(ET_INT8, ti_int(ET_INT8, 127))));
    EXPECT_EQ(type_shape_bits(b.array()), (std::vector<int>{ET_INT8, 0, 0x80}));
    // 0⌈¯0 and 0⌊¯0 give the left item at every length.
    for (int code : {TK_CEILING, TK_FLOOR})
        for (int64_t n : {1, 20}) {
            Held z(apply_dyadic(code, cycle(ET_DOUBLE, {ti_double(0)}, n),
                                cycle(ET_DOUBLE, {ti_double(-0.0)}, n)));
            const double *d = reinterpret_cast<const double *>(ws_array_data(z.array()));
            for (int64_t i = 0; i < n; i++) EXPECT_FALSE(std::signbit(d[i])) << code << " " << n;
        }
    // Between equal decimals the left item stands, exponent and all.
    sftest_set_fr(1287);
    for (int64_t n : {1, 20}) {
        Held z(apply_dyadic(TK_CEILING, cycle(ET_DEC128, {ti_dec("1.0")}, n),
                            cycle(ET_DEC128, {ti_dec("1.00")}, n)));
        TestItem want = ti_dec("1.0");
        for (int64_t i = 0; i < n; i++)
            EXPECT_EQ(memcmp(testheap_item(z.array(), (Word)i).b, want.b, 16), 0) << n;
    }
}

// ---- Pre-checks ----

TEST_F(SfCompare, SameArrayOnBothSides) {
    struct Case {
        int code, fill;
    } cases[] = {{TK_LESS, 0},       {TK_LESS_EQ, 1}, {TK_EQUAL, 1},
                 {TK_GREATER_EQ, 1}, {TK_GREATER, 0}, {TK_NOT_EQUAL, 0}};
    for (const Case &c : cases) {
        Word *x = testheap_array(ET_INT32, {2, 3});
        ws_add_ref(ws_word(x));
        Held z(apply_dyadic(c.code, x, x));
        std::vector<int> want{ET_BOOL, 2, 2, 3};
        want.insert(want.end(), 6, c.fill);
        EXPECT_EQ(type_shape_bits(z.array()), want) << c.code;
    }
    // X⌈X is X itself.
    Word *x = testheap_array(ET_DOUBLE, {3}, {ti_double(1), ti_double(-2), ti_double(3)});
    ws_add_ref(ws_word(x));
    ws_add_ref(ws_word(x));
    Held keep(x);
    Held z(apply_dyadic(TK_CEILING, x, x));
    EXPECT_EQ(z.array(), x);
    // Complex and decimal X=X go to the kernels, which answer ones as well.
    for (int t : {ET_COMPLEX, ET_DEC128}) {
        Word *y = cycle(t, {t == ET_COMPLEX ? ti_complex(1, 2) : ti_dec("1.5")}, 12);
        ws_add_ref(ws_word(y));
        Held e(apply_dyadic(TK_EQUAL, y, y));
        EXPECT_EQ(bools(e.array()), std::vector<int>(12, 1));
    }
}

// 0∨0 and 0∧1 on int32 zeros and ones: Boolean at every length, scalars included, so the
// result's type never depends on how many items there are.
TEST_F(SfCompare, OrAndOfIntegerZerosAndOnesAreBooleanAtEveryLength) {
    for (int code : {TK_OR, TK_AND}) {
        for (int len = 0; len <= 9; len++) {
            SCOPED_TRACE(testing::Message() << code << " length " << len);
            const Word n = len ? len : 1;
            std::vector<Word> shape;
            if (!len) shape.push_back(-1);  // a scalar
            Word *l = testheap_int_array(ET_INT32, std::vector<int64_t>((size_t)n, 0), shape);
            Word *r = testheap_int_array(ET_INT32, std::vector<int64_t>((size_t)n, code == TK_AND),
                                         shape);
            Held z(apply_dyadic(code, l, r));
            EXPECT_EQ(ws_elem_type(z.array()), (int)ET_BOOL);
            EXPECT_EQ(ws_rank(z.array()), len ? 1 : 0);
            for (Word i = 0; i < n; i++)
                EXPECT_TRUE(ti_equal(ET_BOOL, testheap_item(z.array(), i), ti_int(ET_BOOL, 0)));
        }
    }
}

TEST_F(SfCompare, SharedScalarsOfOrAndAnd) {
    Word zero = reg_ctx.shared_scalars[0], one = reg_ctx.shared_scalars[1];
    ASSERT_GE((uint64_t)zero, SMALL_CODE_LIMIT);
    struct Case {
        int code;
        bool scalar_left;
        Word scalar;
        int result;  // -1: the argument's own block; else a fill
    } cases[] = {
        {TK_OR, true, zero, -1}, {TK_OR, false, zero, -1}, {TK_OR, true, one, 1},
        {TK_OR, false, one, 1},  {TK_AND, true, one, -1},  {TK_AND, false, one, -1},
        {TK_AND, true, zero, 0}, {TK_AND, false, zero, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.code << " " << c.scalar_left << " " << (c.scalar == one));
        Word *b = bvec({1, 0, 1, 1, 0, 0, 1, 0, 1, 1});
        ws_add_ref(ws_word(b));
        Held keep(b);
        ws_add_ref(c.scalar);
        Held z(c.scalar_left ? apply_dyadic(c.code, ws_ptr(c.scalar), b)
                             : apply_dyadic(c.code, b, ws_ptr(c.scalar)));
        if (c.result < 0) {
            EXPECT_EQ(z.array(), b);
        } else {
            EXPECT_NE(z.array(), b);
            EXPECT_EQ(bools(z.array()), std::vector<int>(10, c.result));
        }
    }
    // An int8 vector of 0s and 1s counts as Boolean once squeezed.
    Word *v =
        testheap_array(ET_INT8, {3}, {ti_int(ET_INT8, 1), ti_int(ET_INT8, 0), ti_int(ET_INT8, 1)});
    ws_add_ref(ws_word(v));
    Held keep(v);
    ws_add_ref(zero);
    Held z(apply_dyadic(TK_OR, ws_ptr(zero), v));
    EXPECT_EQ(z.array(), v);
    EXPECT_EQ(ws_elem_type(v), ET_BOOL);
}

TEST_F(SfCompare, ZeroCompareTableAnswersByType) {
    Word zero = reg_ctx.shared_scalars[0];
    struct Case {
        int code, type;
        TestItem r;
        int want;  // -1: the right argument itself; -2: DOMAIN ERROR
    } cases[] = {
        {TK_LESS, ET_INT8, ti_int(ET_INT8, 5), 1},
        {TK_EQUAL, ET_DOUBLE, ti_double(-0.5), 0},
        {TK_LESS, ET_BOOL, ti_int(ET_BOOL, 1), -1},
        {TK_NOT_EQUAL, ET_BOOL, ti_int(ET_BOOL, 0), -1},
        {TK_GREATER, ET_BOOL, ti_int(ET_BOOL, 1), 0},
        {TK_LESS_EQ, ET_BOOL, ti_int(ET_BOOL, 0), 1},
        {TK_GREATER_EQ, ET_INT32, ti_int(ET_INT32, -9), 1},
        {TK_EQUAL, ET_DOUBLE, ti_double(1e-300), 0},
        {TK_GREATER, ET_DOUBLE, ti_double(NAN), 0},
        {TK_NOT_EQUAL, ET_DOUBLE, ti_double(NAN), 1},
        {TK_EQUAL, ET_COMPLEX, ti_complex(0, 0), 1},
        {TK_LESS, ET_COMPLEX, ti_complex(0, 1), -2},
        {TK_LESS, ET_DEC128, ti_dec("-0"), 0},
        {TK_GREATER_EQ, ET_DEC128, ti_dec("-2"), 1},
        {TK_LESS, ET_CHAR8, ti_int(ET_CHAR8, 'a'), -2},
        {TK_EQUAL, ET_INT64, ti_int(ET_INT64, 0), 1},
        {TK_GREATER, ET_INT64, ti_int(ET_INT64, -5000000000), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " type " << c.type);
        Word *r = sftest_scalar(c.type, c.r);
        Held hr(r);
        if (c.want == -2) {
            sftest_expect_error(EN_DOMAIN, "arith_su", 2985,
                                [&] { ZeroCompareTable[c.code - TK_LESS][c.type](r); });
            continue;
        }
        Held answer(ZeroCompareTable[c.code - TK_LESS][c.type](r));
        if (c.want == -1) {
            EXPECT_EQ(answer.array(), r);
        } else {
            EXPECT_EQ(ws_word(answer.array()), reg_ctx.shared_scalars[c.want]);
        }
    }
    // Through the engine: 0<5 gives the shared 1 without a kernel.
    ws_add_ref(zero);
    Held z(apply_dyadic(TK_LESS, ws_ptr(zero), sftest_scalar(ET_INT8, ti_int(ET_INT8, 5))));
    EXPECT_EQ(ws_word(z.array()), reg_ctx.shared_scalars[1]);
    ws_add_ref(zero);
    sftest_expect_error(EN_DOMAIN, "arith_su", 2985,
                        [&] { apply_dyadic(TK_LESS, ws_ptr(zero), sftest_scalar(ET_CHAR8, ti_int(ET_CHAR8, 'a'))); });
}

TEST_F(SfCompare, CharactersNamespacesAndTypeChecks) {
    // 'A'=65 and 'a'≠97: the pointer kernel, every item unequal.
    for (int64_t n : {1, 12}) {
        Held e(apply_dyadic(TK_EQUAL, cycle(ET_CHAR8, {ti_int(ET_CHAR8, 'A')}, n),
                            cycle(ET_INT8, {ti_int(ET_INT8, 65)}, n)));
        EXPECT_EQ(bools(e.array()), std::vector<int>((size_t)n, 0));
        Held f(apply_dyadic(TK_NOT_EQUAL, cycle(ET_CHAR8, {ti_int(ET_CHAR8, 'a')}, n),
                            cycle(ET_INT8, {ti_int(ET_INT8, 97)}, n)));
        EXPECT_EQ(bools(f.array()), std::vector<int>((size_t)n, 1));
    }
    // A namespace against a number, and against itself, as the engine sets them out (a
    // reference is a one-item pointer scalar).
    Word space = root_slot(RT_CURRENT_SPACE);
    ASSERT_TRUE(is_ns_ref(space));
    auto pre = [&](int code, Word l, Word r) {
        Accessor *accs[2] = {&sf_left, &sf_right};
        Word v[2] = {l, r};
        for (int i = 0; i < 2; i++) {
            accs[i]->rank = 0;
            accs[i]->count = 1;
            accs[i]->elem_type = ET_POINTER;
        }
        sf_result.rank = 0;
        ws_add_ref(l);
        ws_add_ref(r);
        Larg() = v[0];
        Rarg() = v[1];
        int answer = sf_pre_equal(code);
        reg_release_all();
        return answer;
    };
    Held one(sftest_scalar(ET_INT8, ti_int(ET_INT8, 1)));
    EXPECT_EQ(pre(TK_EQUAL, space, ws_word(one.array())), 6);
    EXPECT_EQ(pre(TK_NOT_EQUAL, ws_word(one.array()), space), 6);
    ws_add_ref(space);
    ws_add_ref(space);
    Larg() = Rarg() = space;
    EXPECT_EQ(sf_pre_equal(TK_NOT_EQUAL), SF_HANDLED);
    EXPECT_EQ(Rslt(), reg_ctx.shared_scalars[0]);
    reg_release_all();
    // The type checks.
    EXPECT_EQ(sf_type_equal(TK_EQUAL, ET_CHAR16, ET_DOUBLE), 6);
    EXPECT_EQ(sf_type_equal(TK_EQUAL, ET_CHAR16, ET_CHAR8), SF_BY_TYPE);
    EXPECT_EQ(sf_type_equal(TK_NOT_EQUAL, ET_INT8, ET_BOOL), SF_BY_TYPE);
    EXPECT_EQ(sf_type_none(TK_STAR, ET_INT8, ET_BOOL), SF_HANDLED);
    EXPECT_EQ(sf_tables.dyadic_rows[TK_EQUAL].type_check, sf_type_equal);
    EXPECT_EQ(sf_tables.dyadic_rows[TK_TILDE].type_check, sf_type_none);
}

TEST_F(SfCompare, NotComplementsBooleans) {
    PFUNCTION() = TK_TILDE;
    Rarg() = ws_word(bvec({1, 0, 0, 1, 1, 1, 0, 0, 1}));
    sf_monadic();
    Held z(ws_ptr(reg_take(REG_RSLT)));
    slot_release(&Rarg());
    EXPECT_EQ(bools(z.array()), (std::vector<int>{0, 1, 1, 0, 0, 0, 1, 1, 0}));
    PFUNCTION() = TK_TILDE;
    Rarg() = ws_word(sftest_scalar(ET_INT8, ti_int(ET_INT8, 2)));
    AplErr e = apl_catch([] { sf_monadic(); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    reg_release_all();
}

// ∨ ∧ of 0s and 1s of an integer type are Boolean whatever the length (a single item squeezes
// to an int8 byte, many to bits); other integers keep the GCD and LCM kernels.
TEST_F(SfCompare, OrAndOfZerosAndOnesAreBooleanAtEveryLength) {
    struct Case {
        int code;
        int64_t l, r, want;
        int type;
    } cases[] = {{TK_OR, 0, 0, 0, ET_BOOL},  {TK_OR, 1, 0, 1, ET_BOOL},
                 {TK_AND, 1, 1, 1, ET_BOOL}, {TK_AND, 0, 1, 0, ET_BOOL},
                 {TK_OR, 4, 6, 2, ET_INT32}, {TK_AND, 4, 6, 12, ET_INT32}};
    for (const Case &c : cases) {
        for (int type : {ET_INT8, ET_INT16, ET_INT32}) {
            for (int64_t n : {0, 1, 3, 9}) {
                SCOPED_TRACE(testing::Message() << c.code << " " << c.l << " " << c.r << " type "
                                                << type << " n " << n);
                std::vector<int64_t> lv((size_t)(n ? n : 1), c.l), rv(lv.size(), c.r);
                std::vector<Word> shape = n ? std::vector<Word>{} : std::vector<Word>{-1};
                Held y(apply_dyadic(c.code, testheap_int_array(type, lv, shape),
                                    testheap_int_array(type, rv, shape)));
                EXPECT_EQ(ws_elem_type(y.array()), c.type);
                for (size_t i = 0; i < lv.size(); i++)
                    EXPECT_TRUE(ti_equal(c.type, testheap_item(y.array(), (Word)i),
                                         ti_int(c.type, c.want)));
            }
        }
    }
}

// = and ≠ between a namespace and numbers through the engine: every item unequal.
TEST_F(SfCompare, NamespacesAgainstNumbersThroughTheEngine) {
    Word space = root_slot(RT_CURRENT_SPACE);
    ASSERT_TRUE(is_ns_ref(space));
    for (int code : {TK_EQUAL, TK_NOT_EQUAL}) {
        for (int64_t n : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << code << " n " << n);
            for (bool left : {true, false}) {
                std::vector<Word> shape = n ? std::vector<Word>{} : std::vector<Word>{-1};
                size_t count = (size_t)(n ? n : 1);
                Word *num = testheap_int_array(ET_INT8, std::vector<int64_t>(count, 1), shape);
                ws_add_ref(space);
                Held z(left ? apply_dyadic(code, ws_ptr(space), num) : apply_dyadic(code, num, ws_ptr(space)));
                EXPECT_EQ(bools(z.array()), std::vector<int>(count, code == TK_NOT_EQUAL));
            }
        }
    }
}

}  // namespace
