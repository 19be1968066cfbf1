// Replicate, compress and expand against plain loops over the same data, in the same run. Rows
// with /1 run as built, /0 with the portable kernels (QUORVA_PORTABLE_KERNELS=1).
//
//   CompressBits/density/path   1e8-bit Boolean vector compressed by masks of density 1, 50
//   Loop/CompressBits/density   and 99 %, against a bit-by-bit loop
//   CompressInt8/Int32/Double   1e7 items by a 50 % mask, against a loop testing each bit
//   Loop/CompressInt32
//   CompressRows3/24            (1e6⍴1 0 1)⌿ of 1e6 rows of 3 and 24 bytes, against memcpy
//                               per kept row
//   Loop/CompressRows24
//   ReplicateScalar3            3/V on 1e7 int32 items, against a plain loop
//   ReplicateCounts             (2 ¯1 0 3 repeated)/V on 1e7 int32 items, against a plain loop
//   Loop/ReplicateScalar3, Loop/ReplicateCounts
//   ExpandBits/path             1e8-bit vector expanded by a 50 % mask, against a bit loop
//   Loop/ExpandBits
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engineheap.h"
#include "kernels/cpuid.h"
#include "memory/pockutil.h"
#include "structural/struct.h"

namespace {

const int64_t REPLICATE_BITS = 100000000, REPLICATE_BIG = 10000000, REPLICATE_ROWS = 1000000;

// A Boolean vector of n bits, each 1 with the given percentage.
Word *mask_vector(int64_t n, int density, uint64_t seed) {
    Word *p = ws_alloc_array(ET_BOOL, 1, n);
    p[3] = n;
    uint8_t *d = reinterpret_cast<uint8_t *>(p + 4);
    memset(d, 0, (size_t)(n + 7) / 8);
    std::mt19937_64 rng(seed);
    for (int64_t i = 0; i < n; i++)
        if ((int)(rng() % 100) < density) d[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
    return p;
}

Word *replicate_pattern(int type, int64_t rows, int64_t cols) {
    Word *p = cols ? pk_alloc_matrix(type, rows, cols) : ws_alloc_array(type, 1, rows);
    if (!cols) p[3] = rows;
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    int64_t n = cols ? rows * cols : rows;
    size_t bytes = type == ET_BOOL ? (size_t)(n + 7) / 8 : (size_t)n * ElementTypeInfoTable[type].size;
    for (size_t i = 0; i < bytes; i++) d[i] = (uint8_t)((i * 37 + 11) & 0x3F);
    return p;
}

// Runs prim_replicate (along the first axis when first) on counted copies; drops the result.
void run_replicate(Word l, Word r, int expand, int first = 0) {
    ws_add_ref(l);
    ws_add_ref(r);
    Larg() = l;
    Rarg() = r;
    prim_replicate(-1, !first, expand, 2);
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&Rslt());
}

void BM_CompressBits(benchmark::State &state) {
    cpu_features_reload(state.range(1) ? 0 : 1);
    EngineHeap heap;
    Held m(mask_vector(REPLICATE_BITS, (int)state.range(0), 1)), v(replicate_pattern(ET_BOOL, REPLICATE_BITS, 0));
    for (auto _ : state) run_replicate(*m.slot(), *v.slot(), 0);
    state.SetItemsProcessed(state.iterations() * REPLICATE_BITS);
    cpu_features_reload(-1);
}
BENCHMARK(BM_CompressBits)->ArgsProduct({{1, 50, 99}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_LoopCompressBits(benchmark::State &state) {
    EngineHeap heap;
    Held m(mask_vector(REPLICATE_BITS, (int)state.range(0), 1));
    const uint8_t *mask = reinterpret_cast<uint8_t *>(ws_array_data(m.array()));
    std::vector<uint8_t> src((size_t)REPLICATE_BITS / 8, 0xA5), dst((size_t)REPLICATE_BITS / 8);
    for (auto _ : state) {
        int64_t o = 0;
        for (int64_t i = 0; i < REPLICATE_BITS; i++)
            if (mask[i >> 3] & (0x80 >> (i & 7))) {
                if (src[(size_t)(i >> 3)] & (0x80 >> (i & 7)))
                    dst[(size_t)(o >> 3)] |= (uint8_t)(0x80 >> (o & 7));
                else dst[(size_t)(o >> 3)] &= (uint8_t) ~(0x80 >> (o & 7));
                o++;
            }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * REPLICATE_BITS);
}
BENCHMARK(BM_LoopCompressBits)->Name("Loop/CompressBits")->Arg(1)->Arg(50)->Arg(99)->Unit(benchmark::kMillisecond);

void BM_CompressTyped(benchmark::State &state) {
    cpu_features_reload(state.range(1) ? 0 : 1);
    EngineHeap heap;
    Held m(mask_vector(REPLICATE_BIG, 50, 2)), v(replicate_pattern((int)state.range(0), REPLICATE_BIG, 0));
    for (auto _ : state) run_replicate(*m.slot(), *v.slot(), 0);
    state.SetItemsProcessed(state.iterations() * REPLICATE_BIG);
    cpu_features_reload(-1);
}
BENCHMARK(BM_CompressTyped)
    ->ArgsProduct({{ET_INT8, ET_INT32, ET_DOUBLE}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

void BM_LoopCompressInt32(benchmark::State &state) {
    EngineHeap heap;
    Held m(mask_vector(REPLICATE_BIG, 50, 2));
    const uint8_t *mask = reinterpret_cast<uint8_t *>(ws_array_data(m.array()));
    std::vector<int32_t> src((size_t)REPLICATE_BIG, 7), dst((size_t)REPLICATE_BIG);
    for (auto _ : state) {
        size_t o = 0;
        for (int64_t i = 0; i < REPLICATE_BIG; i++)
            if (mask[i >> 3] & (0x80 >> (i & 7))) dst[o++] = src[(size_t)i];
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * REPLICATE_BIG);
}
BENCHMARK(BM_LoopCompressInt32)->Name("Loop/CompressInt32")->Unit(benchmark::kMillisecond);

void BM_CompressRows(benchmark::State &state) {
    EngineHeap heap;
    std::vector<int64_t> keep((size_t)REPLICATE_ROWS);
    for (int64_t i = 0; i < REPLICATE_ROWS; i++) keep[(size_t)i] = i % 3 != 1;
    Held m(testheap_int_array(ET_BOOL, keep)), v(replicate_pattern(ET_INT8, REPLICATE_ROWS, state.range(0)));
    for (auto _ : state) run_replicate(*m.slot(), *v.slot(), 0, 1);
    state.SetItemsProcessed(state.iterations() * REPLICATE_ROWS);
}
BENCHMARK(BM_CompressRows)->Arg(3)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_LoopCompressRows24(benchmark::State &state) {
    std::vector<uint8_t> src((size_t)REPLICATE_ROWS * 24, 3), dst((size_t)REPLICATE_ROWS * 24);
    const uint8_t keep[3] = {1, 0, 1};
    for (auto _ : state) {
        size_t o = 0;
        for (int64_t r = 0; r < REPLICATE_ROWS; r++)
            if (keep[r % 3]) {
                memcpy(&dst[o], &src[(size_t)r * 24], 24);
                o += 24;
            }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * REPLICATE_ROWS);
}
BENCHMARK(BM_LoopCompressRows24)->Name("Loop/CompressRows24")->Unit(benchmark::kMillisecond);

void BM_ReplicateScalar3(benchmark::State &state) {
    EngineHeap heap;
    Held l(pk_int_scalar(3)), v(replicate_pattern(ET_INT32, REPLICATE_BIG, 0));
    for (auto _ : state) run_replicate(*l.slot(), *v.slot(), 0);
    state.SetItemsProcessed(state.iterations() * REPLICATE_BIG);
}
BENCHMARK(BM_ReplicateScalar3)->Unit(benchmark::kMillisecond);

void BM_ReplicateCounts(benchmark::State &state) {
    EngineHeap heap;
    std::vector<int64_t> counts((size_t)REPLICATE_BIG);
    const int64_t c4[4] = {2, -1, 0, 3};
    for (int64_t i = 0; i < REPLICATE_BIG; i++) counts[(size_t)i] = c4[i % 4];
    Held l(testheap_int_array(ET_INT8, counts)), v(replicate_pattern(ET_INT32, REPLICATE_BIG, 0));
    for (auto _ : state) run_replicate(*l.slot(), *v.slot(), 0);
    state.SetItemsProcessed(state.iterations() * REPLICATE_BIG);
}
BENCHMARK(BM_ReplicateCounts)->Unit(benchmark::kMillisecond);

void BM_LoopReplicate(benchmark::State &state) {
    std::vector<int32_t> src((size_t)REPLICATE_BIG, 7), dst((size_t)REPLICATE_BIG * 3);
    const int64_t c4[4] = {2, -1, 0, 3};
    bool scalar = state.range(0);
    for (auto _ : state) {
        size_t o = 0;
        for (int64_t i = 0; i < REPLICATE_BIG; i++) {
            int64_t c = scalar ? 3 : c4[i % 4];
            for (int64_t k = 0; k < (c < 0 ? -c : c); k++) dst[o++] = c > 0 ? src[(size_t)i] : 0;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * REPLICATE_BIG);
}
BENCHMARK(BM_LoopReplicate)->Name("Loop/Replicate")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ExpandBits(benchmark::State &state) {
    cpu_features_reload(state.range(0) ? 0 : 1);
    EngineHeap heap;
    Held m(mask_vector(REPLICATE_BITS, 50, 3));
    int64_t ones = 0;
    const uint8_t *mask = reinterpret_cast<uint8_t *>(ws_array_data(m.array()));
    for (int64_t i = 0; i < REPLICATE_BITS; i++) ones += mask[i >> 3] >> (7 - (i & 7)) & 1;
    Held v(replicate_pattern(ET_BOOL, ones, 0));
    for (auto _ : state) run_replicate(*m.slot(), *v.slot(), 1);
    state.SetItemsProcessed(state.iterations() * REPLICATE_BITS);
    cpu_features_reload(-1);
}
BENCHMARK(BM_ExpandBits)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LoopExpandBits(benchmark::State &state) {
    EngineHeap heap;
    Held m(mask_vector(REPLICATE_BITS, 50, 3));
    const uint8_t *mask = reinterpret_cast<uint8_t *>(ws_array_data(m.array()));
    std::vector<uint8_t> src((size_t)REPLICATE_BITS / 8, 0xA5), dst((size_t)REPLICATE_BITS / 8);
    for (auto _ : state) {
        int64_t s = 0;
        for (int64_t i = 0; i < REPLICATE_BITS; i++) {
            uint8_t b = (uint8_t)(0x80 >> (i & 7));
            bool one = false;
            if (mask[i >> 3] & b) {
                one = src[(size_t)(s >> 3)] & (0x80 >> (s & 7));
                s++;
            }
            if (one) dst[(size_t)(i >> 3)] |= b;
            else dst[(size_t)(i >> 3)] &= (uint8_t)~b;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * REPLICATE_BITS);
}
BENCHMARK(BM_LoopExpandBits)->Name("Loop/ExpandBits")->Unit(benchmark::kMillisecond);

}  // namespace
