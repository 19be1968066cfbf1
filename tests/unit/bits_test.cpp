// Bit fields: bitfield_copy between overlapping ranges of one string, and bitfield_swap, each
// against a bit-by-bit reference that also checks the neighbouring bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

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

}  // namespace
