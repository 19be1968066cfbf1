// Exact vector sums: util_sum_vector's representations by type and ⎕FR, the 128-bit integer
// sums against a plain loop, and the two bit-count forms against each other and a reference.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decimal/decimal.h"
#include "kernels/cpuid.h"
#include "kernels/fpx.h"
#include "kernels/popcount.h"
#include "memory/bits.h"
#include "operators/kernels/sumvec.h"
#include "sftest.h"

namespace {

class SumVec : public SfTest {};

struct SumCase {
    const char *what;
    int fr;
    int type;
    std::vector<int64_t> items;  // integers (doubles converted); n copies of items[0] when n
    int64_t n;
    int want_type;
    TestItem want;
};

// A vector of the case's items, in a Held for the test's scope.
Word *case_vector(const SumCase &c) {
    if (!c.n) return testheap_int_array(c.type, c.items);
    return testheap_int_array(c.type, std::vector<int64_t>((size_t)c.n, c.items[0]));
}

TEST_F(SumVec, RepresentationByTypeAndFr) {
    const int I = ET_INT32, F = ET_DOUBLE, D = ET_DEC128;
    const SumCase cases[] = {
        {"200 int8 of 127", 645, ET_INT8, {127}, 200, I, ti_int(I, 25400)},
        {"short int8", 645, ET_INT8, {-128, 127, 5}, 0, I, ti_int(I, 4)},
        {"int16 loop and lanes", 645, ET_INT16, {-32768}, 65537, F, ti_double(-2147516416.0)},
        {"int16 at the int32 edge", 645, ET_INT16, {32767}, 65537, I, ti_int(I, 2147450879)},
        {"short int32 past int32", 645, I, {2147483647, 1}, 0, F, ti_double(2147483648.0)},
        {"long int32 past int32", 645, I, {2147483647, 1, 0, 0, 0}, 0, F, ti_double(2147483648.0)},
        {"int32 past int32, decimal", 1287, I, {2147483647, 1}, 0, D, ti_dec("2147483648")},
        {"the most negative int32", 645, I, {-2147483647, -1}, 0, F, ti_double(-2147483648.0)},
        {"int32 back inside", 645, I, {2147483647, 2147483647, -2147483647}, 0, I,
         ti_int(I, 2147483647)},
        {"Booleans", 645, ET_BOOL, {1}, 1000, I, ti_int(I, 1000)},
        {"Booleans mixed", 645, ET_BOOL, {1, 0, 1, 1, 0, 0, 1, 1, 1}, 0, I, ti_int(I, 6)},
        {"doubles", 645, F, {3, -1, 2}, 0, F, ti_double(4)},
        {"doubles, decimal", 1287, F, {3, -1, 2}, 0, D, ti_dec("4")},
        {"empty Boolean", 1287, ET_BOOL, {}, 0, I, ti_int(I, 0)},
        {"empty int8", 1287, ET_INT8, {}, 0, I, ti_int(I, 0)},
        {"empty int32", 645, I, {}, 0, I, ti_int(I, 0)},
        {"empty doubles", 645, F, {}, 0, F, ti_double(0)},
        {"empty doubles, decimal", 1287, F, {}, 0, F, ti_double(0)},
        {"empty decimals", 1287, D, {}, 0, D, ti_dec("0")},
        {"empty decimals, double", 645, D, {}, 0, F, ti_double(0)},
        {"decimals", 1287, D, {7, -2}, 0, D, ti_dec("5")},
        {"decimals, double", 645, D, {7, -2}, 0, F, ti_double(5)},
        {"empty complex", 645, ET_COMPLEX, {}, 0, ET_COMPLEX, ti_complex(0, 0)},
    };
    for (const SumCase &c : cases) {
        SCOPED_TRACE(c.what);
        sftest_set_fr(c.fr);
        Held v(case_vector(c));
        TestItem got;
        int type =
            util_sum_vector(c.type, ws_array_count(v.array()), ws_array_data(v.array()), got.b);
        ASSERT_EQ(type, c.want_type);
        EXPECT_TRUE(ti_equal(type, got, c.want)) << ti_text(type, got);
    }
}

TEST_F(SumVec, DoublesAndDecimalsCrossOver) {
    // Under ⎕FR 1287 each double goes through its shortest digits: 0.1 + 0.2 is exactly 0.3.
    sftest_set_fr(1287);
    Held d(testheap_array(ET_DOUBLE, {2}, {ti_double(0.1), ti_double(0.2)}));
    TestItem got;
    ASSERT_EQ(util_sum_vector(ET_DOUBLE, 2, ws_array_data(d.array()), got.b), ET_DEC128);
    EXPECT_TRUE(ti_equal(ET_DEC128, got, ti_dec("0.3"))) << ti_text(ET_DEC128, got);
    // Under 645 a decimal beyond the double range raises the overflow flag for the caller.
    sftest_set_fr(645);
    Held big(testheap_array(ET_DEC128, {2}, {ti_dec("1E400"), ti_dec("1")}));
    fp_clear_exceptions();
    ASSERT_EQ(util_sum_vector(ET_DEC128, 2, ws_array_data(big.array()), got.b), ET_DOUBLE);
    EXPECT_TRUE(fp_clear_exceptions() & 0x08);
    // Complex numbers part by part.
    Held z(testheap_array(ET_COMPLEX, {2}, {ti_complex(1, 2), ti_complex(0.5, -3)}));
    ASSERT_EQ(util_sum_vector(ET_COMPLEX, 2, ws_array_data(z.array()), got.b), ET_COMPLEX);
    EXPECT_TRUE(ti_equal(ET_COMPLEX, got, ti_complex(1.5, -1)));
}

TEST_F(SumVec, TypesWithoutASumAnswerZero) {
    TestItem got;
    Held c(testheap_int_array(ET_CHAR8, {'a', 'b'}));
    EXPECT_EQ(util_sum_vector(ET_CHAR8, 2, ws_array_data(c.array()), got.b), 0);
    EXPECT_EQ(util_sum_vector(ET_INT64, 0, nullptr, got.b), 0);
    EXPECT_EQ(util_sum_vector(ET_POINTER, 0, nullptr, got.b), 0);
}

TEST_F(SumVec, FrOneIsDomainError) {
    sftest_set_sysvar(SVB_FR, testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 1)}));
    Held v(testheap_int_array(ET_INT32, {2147483647, 1}));
    TestItem got;
    AplErr e = apl_catch([&] { util_sum_vector(ET_INT32, 2, ws_array_data(v.array()), got.b); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.source, "util");
    sftest_set_fr(645);
}

// ---- The 128-bit sums ----

template <class T> __int128 plain_sum(const std::vector<T> &v) {
    __int128 t = 0;
    for (T x : v) t += x;
    return t;
}

template <class T>
void check_simd(void (*simd)(int64_t, const T *, void *), std::mt19937_64 &rng) {
    std::vector<int64_t> lengths = {0, 1, 7, 8, 15, 16, 17, 100, 1000, 65519, 65520, 65521,
                                    131047};
    for (int64_t n : lengths) {
        for (int fill = 0; fill < 3; fill++) {  // random, all lowest, all highest
            std::vector<T> v((size_t)n);
            for (T &x : v)
                x = fill == 0 ? (T)rng() : fill == 1 ? std::numeric_limits<T>::min()
                                                     : std::numeric_limits<T>::max();
            __int128 got = 0;
            simd(n, v.data(), &got);
            EXPECT_TRUE(got == plain_sum(v)) << "n " << n << " fill " << fill;
        }
    }
}

TEST(SimdSum, EveryWidthMatchesAPlainLoop) {
    std::mt19937_64 rng(7);
    check_simd<int8_t>(simd_sum_i8, rng);
    check_simd<int16_t>(simd_sum_i16, rng);
    check_simd<int32_t>(simd_sum_i32, rng);
}

// The totals at the block edges, as the two 64-bit words a caller reads.
TEST(SimdSum, ExactTotalsAtTheBlockEdges) {
    std::vector<int8_t> b(1000, -128);
    __int128 t = 0;
    simd_sum_i8((int64_t)b.size(), b.data(), &t);
    EXPECT_EQ((int64_t)(t >> 64), -1);
    EXPECT_EQ((int64_t)t, -128000);
    std::vector<int16_t> h(65520, -32768);
    simd_sum_i16((int64_t)h.size(), h.data(), &t);
    EXPECT_TRUE(t == -2146959360) << "65520 × −32768";
}

// The int32 sum over many blocks, in both forms (portable and AVX2): with small blocks every
// length crosses block edges at every offset, and the totals still equal a plain loop's
// (extremes included).
TEST(SimdSum, Int32BlocksWidenExactly) {
    std::mt19937_64 rng(11);
    std::vector<int32_t> v(200);
    for (int32_t &x : v) {
        uint64_t r = rng();
        x = r % 3 == 0 ? INT32_MIN : r % 3 == 1 ? INT32_MAX : (int32_t)(r >> 32);
    }
    void (*const forms[])(int64_t, const int32_t *, void *) = {
        simd_sum_i32_block<SIMD_SUM_TEST_BLOCK>, simd_sum_i32_block<2 * SIMD_SUM_TEST_BLOCK>,
        simd_sum_i32};
    for (int portable : {1, 0}) {
        cpu_features_reload(portable);
        for (auto sum : forms)
            for (int64_t n : {0, 1, 3, 4, 5, 7, 8, 9, 13, 64, 197}) {
                __int128 t = 0, want = 0;
                for (int64_t i = 0; i < n; i++) want += v[(size_t)i + 3];
                sum(n, v.data() + 3, &t);
                EXPECT_TRUE(t == want) << "portable " << portable << ", " << n << " items";
            }
    }
    cpu_features_reload(-1);
}

// ---- Bit counts ----

uint64_t reference_count(const std::vector<uint64_t> &w, int offset, uint64_t n) {
    const uint8_t *b = reinterpret_cast<const uint8_t *>(w.data());
    uint64_t c = 0;
    for (uint64_t k = (uint64_t)offset; k < (uint64_t)offset + n; k++)
        c += (b[k >> 3] >> (7 - (k & 7))) & 1;
    return c;
}

TEST(BitCount, BothFormsMatchTheReference) {
    std::mt19937_64 rng(11);
    std::vector<uint64_t> w(12);
    for (int round = 0; round < 4; round++) {
        for (uint64_t &x : w)
            x = round == 3 ? ~(uint64_t)0 : rng() & (round ? rng() : ~(uint64_t)0);
        for (int offset = 0; offset < 64; offset++)
            for (uint64_t n = 0; n + (uint64_t)offset <= 64 * 11; n += 1 + n / 7) {
                uint64_t want = reference_count(w, offset, n);
                ASSERT_EQ(bitcount_range_swar(w.data(), offset, n), want) << offset << " " << n;
                if (cpu_features().leaf1_ecx & CPU1C_POPCNT) {
                    ASSERT_EQ(bitcount_range_popcnt(w.data(), offset, n), want);
                }
                if (cpu_avx2()) {
                    ASSERT_EQ(bitcount_range_vector(w.data(), offset, n, popcount_words_avx2), want);
                }
                if (cpu_avx512_popcount()) {
                    ASSERT_EQ(bitcount_range_vector(w.data(), offset, n, popcount_words_avx512), want);
                }
            }
    }
}

// The vector counts against a word-by-word count on lengths around their steps (8 and 32 words
// for AVX-512, 4, 8 and 120 words for AVX2), and bitcount_range on both paths of the feature
// words.
TEST(BitCount, VectorFormsEqualTheWordCount) {
    std::mt19937_64 rng(12);
    std::vector<uint64_t> w(1000);
    for (uint64_t &x : w) x = rng() & rng();
    for (uint64_t m = 0; m <= 1000; m += m < 300 ? 1 : 97) {
        uint64_t want = 0;
        for (uint64_t i = 0; i < m; i++) want += (uint64_t)__builtin_popcountll(w[i]);
        if (cpu_avx2()) {
            ASSERT_EQ(popcount_words_avx2(w.data(), m), want) << m;
        }
        if (cpu_avx512_popcount()) {
            ASSERT_EQ(popcount_words_avx512(w.data(), m), want) << m;
        }
        uint64_t got[2];
        for (int portable : {1, 0}) {
            cpu_features_reload(portable);
            got[portable] = bitcount_range(w.data(), 0, m * 64);
        }
        cpu_features_reload(-1);
        ASSERT_EQ(got[0], want) << m;
        ASSERT_EQ(got[1], want) << m;
    }
}

TEST(BitCount, EdgesOfTheRange) {
    std::vector<uint64_t> ones(40, ~(uint64_t)0);
    // The portable count folds its byte lanes every 31 words.
    EXPECT_EQ(bitcount_range_swar(ones.data(), 0, 31 * 64), 1984u);
    EXPECT_EQ(bitcount_range_swar(ones.data(), 0, 32 * 64), 2048u);
    EXPECT_EQ(bitcount_range_swar(ones.data(), 0, 33 * 64), 2112u);
    // Bits outside the range never count: 54 items from offset 10 stay in the first word.
    EXPECT_EQ(bitcount_range_swar(ones.data(), 10, 54), 54u);
    EXPECT_EQ(bitcount_range_swar(ones.data(), 10, 0), 0u);
    EXPECT_EQ(bitcount_range_swar(ones.data(), 3, 70), 70u);
    EXPECT_EQ(bitcount_range(ones.data(), 63, 1), 1u);
}

TEST(BitCount, PopcountWithAndWithoutTheInstruction) {
    const uint64_t words[] = {0, 1, 0x8000000000000000, ~(uint64_t)0, 0x0123456789ABCDEF};
    const int want[] = {0, 1, 1, 64, 32};
    for (int portable : {1, 0}) {
        cpu_features_reload(portable);
        for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
            EXPECT_EQ(bit_popcount64(words[i]), want[i]);
    }
    cpu_features_reload(-1);
    for (int i = 0; i < 256; i++) EXPECT_EQ(PopCountTable[i], __builtin_popcount(i));
}

}  // namespace
