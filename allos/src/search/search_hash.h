// The hash functions and open-addressing tables of the searches that hash (four-byte cells,
// major cells by their bytes, inverted tables, rows of nested matrices).
//
// A SearchTable is an ordinary workspace array (ET_INT32 or ET_INT64 slots) held in Rwork
// while a search runs. Slots hold an empty marker or the 0-based index of the first key of a
// class of equal keys (or, in the value-storing tables of the four-byte kernels, the key). It
// has search_table_size(n) slots, at most half full; a slot index is the hash AND (slots − 1),
// probing goes on to the next slot, wrapping from the last to the first.
//
// Routines: search_table_size, cell_hash_crc (CRC32 instruction or software CRC-32C), cell_hash_mul
// with ByteHashMultipliers, search_cell_hash, the chained run hashes search_run_hash (RunHash),
// key_hash32.
#pragma once

#include <cstdint>

const uint32_t SEARCH_HASH_SEED = 0x773593E5;  // 1999999973
extern const uint32_t ByteHashMultipliers[64];
extern const uint32_t TailMasks[4];

// The slot count for n keys: the larger of 256 and 2^(⌊log2(n−1)⌋+2); 256 when n ≤ 1.
uint64_t search_table_size(uint64_t n);

// One CRC-32C step over the four bytes of v in memory order (reflected polynomial 0x82F63B78,
// no inversions), and over one byte; by the processor's instruction or in software.
uint32_t crc32c_step_soft(uint32_t crc, uint32_t v);
uint32_t crc32c_byte_soft(uint32_t crc, uint8_t b);
uint32_t crc32c_step_hw(uint32_t crc, uint32_t v);
uint32_t crc32c_byte_hw(uint32_t crc, uint8_t b);

// Hashes of a run of len bytes from the seed: CRC32 steps over the whole words and one masked
// last word (by the instruction when the processor has SSE4.2, else in software); and the
// multiply hash, h ^= ByteHashMultipliers[j mod 64] × byte j.
uint32_t cell_hash_crc(const uint8_t *bytes, uint64_t len);
uint32_t cell_hash_crc_soft(const uint8_t *bytes, uint64_t len);
uint32_t cell_hash_mul(const uint8_t *bytes, uint64_t len);

typedef uint32_t (*CellHashFn)(const uint8_t *bytes, uint64_t len);
// Whether the processor's feature words offer SSE4.2 (the CRC32 instruction).
bool search_has_crc();
// The run hash of a search: the CRC form when the processor has SSE4.2 and the multiply hash
// was not asked for (force_mul), else the multiply form.
CellHashFn search_cell_hash(bool force_mul);
// Run hashes continued from a running value h, for the row hashes that chain their items:
// masked: CRC32 steps over the whole words and one masked last word; bytes: the whole words,
// then one byte step per loose byte; for the multiply form both are h ^= multiplier[j mod 64] ×
// byte j with j from 0. crc tells which form the record holds.
struct RunHash {
    uint32_t (*masked)(uint32_t h, const uint8_t *bytes, uint64_t len);
    uint32_t (*bytes)(uint32_t h, const uint8_t *bytes, uint64_t len);
    bool crc;
};
// The run hashes of a search, chosen as search_cell_hash chooses; the software CRC for tests.
const RunHash *search_run_hash(bool force_mul);
const RunHash *search_run_hash_soft();
// The hash of a 32-bit key in the four-byte kernels.
inline uint32_t key_hash32(int32_t k) { return (uint32_t)k * 0xA92D9B4Fu; }
