// Converting a foreign image: 10^6 int32 arrays of 16 items through swap_image_block, against a
// __builtin_bswap32 loop over the same data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "memory/byteorder.h"
#include "memory/ws.h"

namespace {

const Word ARRAYS = 1000000, ITEMS_EACH = 16;
const Word BLOCK_WORDS = 3 + 1 + ITEMS_EACH / 2;  // header, shape, 64 bytes of data

// One foreign block: reversed size, count and shape, the type word's F written high byte first.
void write_foreign_block(Word *b) {
    b[0] = (Word)__builtin_bswap64((uint64_t)-BLOCK_WORDS);
    b[1] = (Word)__builtin_bswap64(1);
    uint32_t f = (uint32_t)BK_SIMPLE << 28 | 1u << 24 | (uint32_t)ET_INT32 << 20;
    uint8_t type[8] = {(uint8_t)(f >> 24), (uint8_t)(f >> 16), (uint8_t)(f >> 8), (uint8_t)f};
    memcpy(&b[2], type, 8);
    b[3] = (Word)__builtin_bswap64((uint64_t)ITEMS_EACH);
    for (Word i = 0; i < ITEMS_EACH / 2; i++) b[4 + i] = i * 0x0102030405060708;
}

void BM_SwapImageBlocks(benchmark::State &state) {
    std::vector<Word> image((size_t)(ARRAYS * BLOCK_WORDS));
    for (auto _ : state) {
        state.PauseTiming();
        for (Word a = 0; a < ARRAYS; a++) write_foreign_block(&image[(size_t)(a * BLOCK_WORDS)]);
        state.ResumeTiming();
        Word *p = image.data(), *end = p + image.size();
        while (p < end) {
            swap_image_block(p, end - p);
            p += -p[0];
        }
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * ARRAYS * ITEMS_EACH);
}
BENCHMARK(BM_SwapImageBlocks)->Unit(benchmark::kMillisecond);

// Baseline: the same number of 32-bit items reversed in one loop.
void BM_Bswap32Loop(benchmark::State &state) {
    std::vector<uint32_t> items((size_t)(ARRAYS * ITEMS_EACH));
    for (size_t i = 0; i < items.size(); i++) items[i] = (uint32_t)i;
    for (auto _ : state) {
        for (uint32_t &v : items) v = __builtin_bswap32(v);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * ARRAYS * ITEMS_EACH);
}
BENCHMARK(BM_Bswap32Loop)->Unit(benchmark::kMillisecond);

}  // namespace
