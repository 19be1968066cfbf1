// The four-lane writer of the Boolean where kernel's int32 results: the positions of one
// byte's 1 bits as indices from a base, eight lanes stored by two vector stores.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

// The bit positions (0 = the most significant bit) of each byte value, in order, as int32 lanes.
constexpr std::array<std::array<int32_t, 8>, 256> where32_positions() {
    std::array<std::array<int32_t, 8>, 256> t{};
    for (int b = 0; b < 256; b++) {
        int k = 0;
        for (int j = 0; j < 8; j++)
            if (b & (0x80 >> j)) t[b][k++] = j;
    }
    return t;
}
alignas(16) inline constexpr auto Where32Positions = where32_positions();

// out[0 … 7] ← base + the positions of b's 1 bits; the lanes past b's count are scratch that
// the caller overwrites or trims (out has room for eight items).
inline void where32_store_byte(int32_t *out, int32_t base, uint8_t b) {
    __m128i v = _mm_set1_epi32(base);
    const __m128i *p = reinterpret_cast<const __m128i *>(Where32Positions[b].data());
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_add_epi32(v, _mm_load_si128(p)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), _mm_add_epi32(v, _mm_load_si128(p + 1)));
}
