// Bit fields: bitfield_copy between overlapping ranges of one string, and bitfield_swap, each
// against a bit-by-bit reference that also checks the neighbouring bits; bit counts of x f y,
// the bit search and the byte expansion against models, with and without POPCNT and BMI2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "kernels/cpuid.h"
#include "memory/bits.h"

namespace {

std::vector<uint8_t> random_bits(size_t bytes, unsigned seed) {
    std::mt19937 g(seed);
    std::vector<uint8_t> v(bytes);
    for (auto &b : v) b = (uint8_t)g();
    return v;
}

bool bit_of(const std::vector<uint8_t> &v, int64_t k) { return v[k >> 3] & (0x80 >> (k & 7)); }

void set_bit(std::vector<uint8_t> &v, int64_t k, bool x) {
    uint8_t m = (uint8_t)(0x80 >> (k & 7));
    v[k >> 3] = x ? v[k >> 3] | m : v[k >> 3] & ~m;
}

// Copies inside one string, forwards and backwards, by distances below, at and above a byte
// and a word: the result is that of copying from a snapshot.
TEST(BitfieldTest, OverlappingCopyActsAsIfFromACopy) {
    const int64_t deltas[] = {-130, -65, -64, -63, -9, -8, -7, -1, 1, 3, 7, 8, 9, 63, 64, 65, 130};
    const int64_t lengths[] = {1, 2, 7, 8, 9, 15, 63, 64, 65, 72, 129, 200, 517};
    for (int64_t from : {0, 3, 8, 141})
        for (int64_t delta : deltas)
            for (int64_t n : lengths) {
                int64_t to = from + delta;
                if (to < 0) continue;
                SCOPED_TRACE(testing::Message() << "from " << from << " to " << to << " n " << n);
                // Exactly the bytes both ranges reach, so a stray access shows under ASan.
                int64_t end = (std::max(from, to) + n + 7) / 8;
                std::vector<uint8_t> buf = random_bits((size_t)end, (unsigned)(n * 31 + to));
                std::vector<uint8_t> want = buf;
                for (int64_t k = 0; k < n; k++) set_bit(want, to + k, bit_of(buf, from + k));
                bitfield_copy(buf.data() + to / 8, (int)(to % 8), buf.data() + from / 8,
                              (int)(from % 8), n);
                ASSERT_EQ(buf, want);
            }
}

// The two ranges exchange their bits, in separate strings and in one string, across the
// slices of the exchange; no other bit moves.
TEST(BitfieldTest, SwapExchangesOnlyTheRanges) {
    for (int abit = 0; abit < 8; abit += 3)
        for (int bbit : {0, 1, 5, 7})
            for (int64_t n : {0, 1, 6, 8, 9, 64, 100, 4095, 4096, 4097, 9000}) {
                SCOPED_TRACE(testing::Message() << abit << " " << bbit << " " << n);
                std::vector<uint8_t> a = random_bits((size_t)(abit + n + 7) / 8, 7);
                std::vector<uint8_t> b = random_bits((size_t)(bbit + n + 7) / 8, 9);
                std::vector<uint8_t> wa = a, wb = b;
                for (int64_t k = 0; k < n; k++) {
                    set_bit(wa, abit + k, bit_of(b, bbit + k));
                    set_bit(wb, bbit + k, bit_of(a, abit + k));
                }
                bitfield_swap(a.data(), abit, b.data(), bbit, n);
                ASSERT_EQ(a, wa);
                ASSERT_EQ(b, wb);
            }
    // Neighbouring ranges of one string, sharing a byte between them.
    for (int64_t n : {5, 13, 70}) {
        std::vector<uint8_t> s = random_bits(40, 11), want = s;
        int64_t p = 3, q = 3 + n;
        for (int64_t k = 0; k < n; k++) {
            set_bit(want, p + k, bit_of(s, q + k));
            set_bit(want, q + k, bit_of(s, p + k));
        }
        bitfield_swap(s.data(), (int)p, s.data() + q / 8, (int)(q % 8), n);
        EXPECT_EQ(s, want) << n;
    }
}

// ---- Counting and searching, on both paths of the feature words ----

// Runs body with the processor's features (0) and with the portable forms forced (1).
template <class Body> void on_each_path(Body body) {
    for (int portable : {0, 1}) {
        SCOPED_TRACE(portable ? "portable" : "processor");
        cpu_features_reload(portable);
        body(portable);
    }
    cpu_features_reload(-1);
}

// The bit-by-bit result of x f y for the Boolean function of TokenCode fn.
int model_fn(int fn, int x, int y) {
    switch (fn) {
    case 15: return x | y;
    case 16: return x & y;
    case 17: return !(x | y);
    case 18: return !(x & y);
    case 19: return (!x) & y;
    case 20: return (!x) | y;
    case 21: return x == y;
    case 22: return x | (!y);
    case 23: return x & (!y);
    default: return x != y;
    }
}

TEST(BitCountTest, PortableGroupsFoldBeforeTheirLanesCarry) {
    for (auto [words, want] : {std::pair{31, 1984}, {32, 2048}, {33, 2112}}) {
        std::vector<uint64_t> w((size_t)words, ~(uint64_t)0);
        EXPECT_EQ(bitcount_range_swar(w.data(), 0, (uint64_t)words * 64), (uint64_t)want);
    }
    // Offset 10 with 54 items ends at the word's end: one word, read alone.
    std::vector<uint64_t> one(1, ~(uint64_t)0);
    EXPECT_EQ(bitcount_range_swar(one.data(), 10, 54), 54u);
    on_each_path([&](int) { EXPECT_EQ(bit_popcount64(0xF0F0000000000001), 9); });
}

// x f y counted over whole words and a tail, x at every byte alignment, against the model;
// the buffers end where the items end, so a read past them shows under the sanitizer.
TEST(BitCountTest, CountFnMatchesTheModelOnBothPaths) {
    std::mt19937 g(77);
    on_each_path([&](int portable) {
        for (int trial = 0; trial < 400; trial++) {
            int fn = 15 + (int)(g() % 10);
            uint64_t nwords = g() % 5;
            int drop = trial % 3 == 0 ? 0 : 1 + (int)(g() % 63);
            int shift = (int)(g() % 8);
            size_t bytes = (size_t)nwords * 8 + (drop ? (size_t)(64 - drop + 7) / 8 : 0);
            std::vector<uint8_t> xs = random_bits(bytes + (size_t)shift, g()), y = random_bits(bytes, g());
            const uint8_t *x = xs.data() + shift;
            int64_t items = (int64_t)nwords * 64 + (drop ? 64 - drop : 0);
            uint64_t want = 0;
            for (int64_t k = 0; k < items; k++)
                want += (uint64_t)model_fn(fn, bit_of(xs, k + shift * 8), bit_of(y, k));
            SCOPED_TRACE(testing::Message() << "fn " << fn << " words " << nwords << " drop " << drop);
            ASSERT_EQ(bitvec_count_fn(fn, nwords, x, y.data(), drop), want);
            if (!portable) {
                ASSERT_EQ(bitvec_count_fn_popcnt(fn, nwords, x, y.data(), drop), want);
            }
            // Listed: every other word, the tail where it lies.
            std::vector<uint64_t> list;
            uint64_t listed = 0;
            for (uint64_t w = 0; w < nwords; w += 2) {
                list.push_back(w);
                for (int64_t k = (int64_t)w * 64; k < (int64_t)w * 64 + 64; k++)
                    listed += (uint64_t)model_fn(fn, bit_of(xs, k + shift * 8), bit_of(y, k));
            }
            for (int64_t k = (int64_t)nwords * 64; k < items; k++)
                listed += (uint64_t)model_fn(fn, bit_of(xs, k + shift * 8), bit_of(y, k));
            ASSERT_EQ(bitvec_count_fn_listed(fn, nwords, x, y.data(), drop, list.size(), list.data()), listed);
        }
        uint8_t z[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(bitvec_count_fn(14, 1, z, z, 0), 0u);
        EXPECT_EQ(bitvec_count_fn(25, 1, z, z, 0), 0u);
        EXPECT_EQ(bitvec_count_fn(16, 1, z, z, 0), 64u);
    });
}

TEST(BitSearchTest, FirstWantedItem) {
    EXPECT_EQ(LeadZeroTable[0], 8);
    EXPECT_EQ(LeadZeroTable[1], 7);
    EXPECT_EQ(LeadZeroTable[8], 4);
    EXPECT_EQ(LeadZeroTable[128], 0);
    EXPECT_EQ(LeadZeroTable[255], 0);
    // The only 1 lies past n in the last byte: n.
    std::vector<uint8_t> v = {0x00, 0x01};
    EXPECT_EQ(bitvec_find_first(12, v.data(), 1, 0), 12);
    // From item 3, the first 1 is bit 1 of the first byte (item 6): 3 items on.
    std::vector<uint8_t> w = {0x02};
    EXPECT_EQ(bitvec_find_first(8, w.data(), 1, 3) - 3, 3);
    // From item 5 with two items and nothing wanted there: n.
    EXPECT_EQ(bitvec_find_first(7, w.data(), 0, 5) , 5);
    std::vector<uint8_t> ones = {0xFF};
    EXPECT_EQ(bitvec_find_first(7, ones.data(), 0, 5), 7);
    // Random strings against the model, from every start.
    std::mt19937 g(5);
    for (int trial = 0; trial < 300; trial++) {
        size_t bytes = 1 + g() % 40;
        std::vector<uint8_t> s = random_bits(bytes, g());
        if (trial % 2) std::fill(s.begin(), s.begin() + (long)(g() % bytes), trial % 4 == 1 ? 0 : 0xFF);
        int64_t n = (int64_t)(g() % (bytes * 8 + 1)), start = n ? (int64_t)(g() % (uint64_t)n) : 0;
        for (int want : {0, 1}) {
            int64_t k = start;
            while (k < n && bit_of(s, k) != (bool)want) k++;
            ASSERT_EQ(bitvec_find_first(n, s.data(), want, start), k);
        }
    }
}

TEST(BitExpandTest, WholeBytesIntoBytesOfZeroAndOne) {
    std::vector<uint8_t> in = {0xA5, 0x0F, 0xC0};
    std::vector<uint8_t> want = {1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1};
    std::vector<uint8_t> table(17, 9);
    EXPECT_EQ(bits_to_bytes_table(table.data(), in.data(), 19), 3);
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 16), want);
    EXPECT_EQ(table[16], 9);
    if (!(cpu_features().leaf7_ebx & CPU7B_BMI2)) GTEST_SKIP() << "no BMI2";
    std::vector<uint8_t> pdep(17, 9);
    EXPECT_EQ(bitvec_expand_bytes_bmi2(pdep.data(), in.data(), 19), 3);
    EXPECT_EQ(pdep, table);
}

}  // namespace
