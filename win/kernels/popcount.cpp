// Population counts of whole 64-bit words with the processor's vector forms.
//
// Plan:
//  - AVX-512 (VPOPCNTDQ): eight 64-bit counts per instruction, summed in 64-bit lanes, four
//    vectors per step; the last words through a masked load, so nothing past them is read.
//  - AVX2: the nibble table in a shuffle (each byte's two nibbles looked up and added), two
//    vectors a step, the byte lanes summed for at most 15 steps of 16 per byte (240 < 256), then
//    folded into 64-bit lanes by a sum of absolute differences; the last words one at a time.
//  - Callers choose by the processor feature words (cpu_avx2, cpu_avx512_popcount) and keep
//    the portable counts (POPCNT or bit slicing) for processors without them; the unit tests
//    compare every form on the same data.
#include "kernels/popcount.h"

#include <immintrin.h>

#include <cstring>

__attribute__((target("avx512f,avx512vpopcntdq"))) uint64_t
popcount_words_avx512(const uint64_t *p, uint64_t m) {
    __m512i a0 = _mm512_setzero_si512(), a1 = a0, a2 = a0, a3 = a0;
    uint64_t i = 0;
    for (; i + 32 <= m; i += 32) {
        a0 = _mm512_add_epi64(a0, _mm512_popcnt_epi64(_mm512_loadu_si512(p + i)));
        a1 = _mm512_add_epi64(a1, _mm512_popcnt_epi64(_mm512_loadu_si512(p + i + 8)));
        a2 = _mm512_add_epi64(a2, _mm512_popcnt_epi64(_mm512_loadu_si512(p + i + 16)));
        a3 = _mm512_add_epi64(a3, _mm512_popcnt_epi64(_mm512_loadu_si512(p + i + 24)));
    }
    for (; i + 8 <= m; i += 8)
        a0 = _mm512_add_epi64(a0, _mm512_popcnt_epi64(_mm512_loadu_si512(p + i)));
    if (i < m) {
        __mmask8 k = (__mmask8)((1u << (m - i)) - 1);
        a1 = _mm512_add_epi64(a1, _mm512_popcnt_epi64(_mm512_maskz_loadu_epi64(k, p + i)));
    }
    __m512i s = _mm512_add_epi64(_mm512_add_epi64(a0, a1), _mm512_add_epi64(a2, a3));
    uint64_t lanes[8];
    _mm512_storeu_si512(lanes, s);
    uint64_t c = 0;
    for (uint64_t x : lanes) c += x;
    return c;
}

// The bit counts of the bytes of v, byte by byte.
__attribute__((target("avx2"))) static inline __m256i byte_counts(__m256i v) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                           0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0F);
    __m256i lo = _mm256_shuffle_epi8(table, _mm256_and_si256(v, low));
    __m256i hi = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
    return _mm256_add_epi8(lo, hi);
}

__attribute__((target("avx2,popcnt"))) uint64_t popcount_words_avx2(const uint64_t *p,
                                                                     uint64_t m) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i total = zero;
    uint64_t i = 0;
    while (i + 4 <= m) {
        // Two vectors a step, each byte lane gaining at most 16: 15 steps stay below 256.
        uint64_t steps = (m - i) / 8 < 15 ? (m - i) / 8 : 15;
        __m256i bytes = zero;
        for (uint64_t s = 0; s < steps; s++, i += 8) {
            __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
            __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 4));
            bytes = _mm256_add_epi8(bytes, _mm256_add_epi8(byte_counts(x), byte_counts(y)));
        }
        if (steps == 0) {  // four to seven words left
            bytes = byte_counts(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)));
            i += 4;
        }
        total = _mm256_add_epi64(total, _mm256_sad_epu8(bytes, zero));
    }
    uint64_t c = (uint64_t)_mm256_extract_epi64(total, 0) + (uint64_t)_mm256_extract_epi64(total, 1) +
                 (uint64_t)_mm256_extract_epi64(total, 2) + (uint64_t)_mm256_extract_epi64(total, 3);
    for (; i < m; i++) {
        uint64_t w;
        memcpy(&w, p + i, sizeof w);
        c += (uint64_t)__builtin_popcountll(w);
    }
    return c;
}
