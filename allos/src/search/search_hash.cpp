// Search hash functions and table sizes.
//
// Plan: cell_hash_crc runs the CRC32 instruction (SSE4.2, built for that target alone) when the
// processor feature words offer it, else a table-driven CRC-32C of the same results;
// cell_hash_mul runs everywhere and is what the diagnostic I-beams ask for explicitly. Only the
// run's own bytes are read: the loose last 1 to 3 bytes are gathered into a zeroed word.
#include "search/search_hash.h"

#include <nmmintrin.h>

#include <cstring>

#include "kernels/cpuid.h"

const uint32_t ByteHashMultipliers[64] = {
    0x8BE1CF, 0xA6DC21, 0xA67D05, 0xF3DCFD, 0x43ECD7, 0xA9668D, 0x1867BD, 0x30A505,
    0x704C3F, 0x073801, 0x8CE84D, 0x1D62F9, 0x584A1D, 0x2C7CC7, 0x2A42DF, 0xADF9B9,
    0xCCAD65, 0xA6673B, 0x1D410D, 0xCCFAA3, 0x082865, 0x465209, 0x724B77, 0x599E07,
    0xC5E9BD, 0x5FBA39, 0xC877BB, 0xCA0F39, 0x61D795, 0xBE73F9, 0x1686E9, 0x8E3C4B,
    0x772769, 0xF16E67, 0xD7A2CF, 0x732E0B, 0xE335DB, 0x4C686B, 0xCAA0E7, 0x00A4B9,
    0x72145F, 0xE99EA5, 0x659E6D, 0xA679F9, 0x8DD933, 0x8EBA67, 0xE71CB1, 0x29A61D,
    0xE8F313, 0xA8C727, 0x50C8D9, 0x5850B5, 0x5F1035, 0x78F4FD, 0x294F77, 0x470DB3,
    0xD89977, 0x925C01, 0x4DD54D, 0x66C167, 0x8A8629, 0x217E67, 0x09A343, 0x472193,
};

const uint32_t TailMasks[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};

uint64_t search_table_size(uint64_t n) {
    if (n <= 1) return 256;
    uint64_t p = (uint64_t)4 << (63 - __builtin_clzll(n - 1));
    return p < 256 ? 256 : p;
}

// ---- CRC-32C ----

struct Crc32cTable {
    uint32_t t[256];
    Crc32cTable() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1)));
            t[i] = c;
        }
    }
};
static const Crc32cTable crc_table;

uint32_t crc32c_byte_soft(uint32_t crc, uint8_t b) { return (crc >> 8) ^ crc_table.t[(crc ^ b) & 0xFF]; }

uint32_t crc32c_step_soft(uint32_t crc, uint32_t v) {
    for (int k = 0; k < 4; k++) crc = crc32c_byte_soft(crc, (uint8_t)(v >> (8 * k)));
    return crc;
}

__attribute__((target("sse4.2"))) uint32_t crc32c_step_hw(uint32_t crc, uint32_t v) {
    return _mm_crc32_u32(crc, v);
}

__attribute__((target("sse4.2"))) uint32_t crc32c_byte_hw(uint32_t crc, uint8_t b) {
    return _mm_crc32_u8(crc, b);
}

// The last 1 to 3 bytes of a run as a little-endian word, zero above them.
static inline uint32_t tail_word(const uint8_t *p, uint64_t rest) {
    uint32_t w = 0;
    memcpy(&w, p, rest);
    return w & TailMasks[rest];
}

// Whole words, then the loose bytes as one masked word (BYTES false) or one byte step each
// (BYTES true), each through the CRC step, continuing from h.
template <uint32_t (*STEP)(uint32_t, uint32_t), uint32_t (*BYTE)(uint32_t, uint8_t), bool BYTES>
static inline __attribute__((always_inline)) uint32_t crc_run(uint32_t h, const uint8_t *p, uint64_t len) {
    uint64_t words = len / 4, rest = len % 4;
    for (uint64_t i = 0; i < words; i++) {
        uint32_t w;
        memcpy(&w, p + 4 * i, 4);
        h = STEP(h, w);
    }
    if (BYTES) {
        for (uint64_t i = 0; i < rest; i++) h = BYTE(h, p[4 * words + i]);
    } else if (rest) {
        h = STEP(h, tail_word(p + 4 * words, rest));
    }
    return h;
}

__attribute__((target("sse4.2"))) static uint32_t crc_masked_hw(uint32_t h, const uint8_t *p, uint64_t len) {
    return crc_run<crc32c_step_hw, crc32c_byte_hw, false>(h, p, len);
}
__attribute__((target("sse4.2"))) static uint32_t crc_bytes_hw(uint32_t h, const uint8_t *p, uint64_t len) {
    return crc_run<crc32c_step_hw, crc32c_byte_hw, true>(h, p, len);
}
static uint32_t crc_masked_soft(uint32_t h, const uint8_t *p, uint64_t len) {
    return crc_run<crc32c_step_soft, crc32c_byte_soft, false>(h, p, len);
}
static uint32_t crc_bytes_soft(uint32_t h, const uint8_t *p, uint64_t len) {
    return crc_run<crc32c_step_soft, crc32c_byte_soft, true>(h, p, len);
}

__attribute__((target("sse4.2"))) static uint32_t cell_hash_crc_hw(const uint8_t *p, uint64_t len) {
    return crc_masked_hw(SEARCH_HASH_SEED, p, len);
}

uint32_t cell_hash_crc_soft(const uint8_t *p, uint64_t len) { return crc_masked_soft(SEARCH_HASH_SEED, p, len); }

bool search_has_crc() { return (cpu_features().leaf1_ecx & CPU1C_SSE42) != 0; }

uint32_t cell_hash_crc(const uint8_t *p, uint64_t len) {
    return search_has_crc() ? cell_hash_crc_hw(p, len) : cell_hash_crc_soft(p, len);
}

static uint32_t mul_run(uint32_t h, const uint8_t *p, uint64_t len) {
    for (uint64_t j = 0; j < len; j++) h ^= ByteHashMultipliers[j & 63] * (uint32_t)p[j];
    return h;
}

uint32_t cell_hash_mul(const uint8_t *p, uint64_t len) { return mul_run(SEARCH_HASH_SEED, p, len); }

CellHashFn search_cell_hash(bool force_mul) {
    return !force_mul && search_has_crc() ? cell_hash_crc_hw : cell_hash_mul;
}

static const RunHash RunHashCrcHw = {crc_masked_hw, crc_bytes_hw, true};
static const RunHash RunHashCrcSoft = {crc_masked_soft, crc_bytes_soft, true};
static const RunHash RunHashMul = {mul_run, mul_run, false};

const RunHash *search_run_hash(bool force_mul) {
    if (force_mul) return &RunHashMul;
    return search_has_crc() ? &RunHashCrcHw : &RunHashMul;
}

const RunHash *search_run_hash_soft() { return &RunHashCrcSoft; }
