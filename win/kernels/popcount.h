// Population counts of whole 64-bit words with the processor's vector forms.
//
// Routines: popcount_words_avx2, popcount_words_avx512 (VPOPCNTQ).
#pragma once

#include <cstdint>

// The number of 1 bits of the m words at p (no alignment assumed). The AVX2 form needs
// cpu_avx2(), the AVX-512 form cpu_avx512_popcount(); both answer what a word-by-word count
// answers.
uint64_t popcount_words_avx2(const uint64_t *p, uint64_t m);
uint64_t popcount_words_avx512(const uint64_t *p, uint64_t m);
