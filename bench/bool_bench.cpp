// Boolean kernels against plain C++ loops over the same words, in the same run:
//
//   Not/engine, Not/loop          ~B of 10^7 Booleans through the monadic engine, and a loop
//                                 complementing the same 64-bit words into a buffer
//   Count/<form>, Count/loop      +/B of 10^7 Booleans through the reduction driver with the
//                                 feature words as the processor reports them (widest form)
//                                 and with the portable switch, and a loop of POPCNT over the
//                                 same words compiled for AVX2
//   Count/avx2                    the AVX2 count of the same words alone
//
// Items processed are Boolean items.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/tokens/tokens.h"
#include "engineheap.h"
#include "kernels/cpuid.h"
#include "kernels/popcount.h"
#include "memory/bits.h"
#include "operators/kernels/redkern.h"
#include "testheap.h"

namespace {

const int64_t BOOL_ITEMS = 10000000;

// A Boolean vector of n random items.
Word *random_bools(int64_t n) {
    Word *p = ws_alloc_array(ET_BOOL, 1, n);
    p[3] = n;
    std::mt19937_64 rng(5);
    uint64_t *d = reinterpret_cast<uint64_t *>(ws_array_data(p));
    for (int64_t w = 0; w < (n + 63) / 64; w++) d[w] = rng();
    return p;
}

void not_engine(benchmark::State &state) {
    EngineHeap heap;
    Held b(random_bools(BOOL_ITEMS));
    for (auto _ : state) {
        ws_add_ref(ws_word(b.array()));
        Rarg() = ws_word(b.array());
        PFUNCTION() = TK_TILDE;
        sf_monadic();
        reg_release_all();
    }
    state.SetItemsProcessed(state.iterations() * BOOL_ITEMS);
}
BENCHMARK(not_engine)->Name("Not/engine")->Unit(benchmark::kMicrosecond);

void not_loop(benchmark::State &state) {
    EngineHeap heap;
    Held b(random_bools(BOOL_ITEMS));
    int64_t words = (BOOL_ITEMS + 63) / 64;
    std::vector<uint64_t> out((size_t)words);
    for (auto _ : state) {
        const uint64_t *d = reinterpret_cast<const uint64_t *>(ws_array_data(b.array()));
        for (int64_t w = 0; w < words; w++) out[(size_t)w] = ~d[w];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BOOL_ITEMS);
}
BENCHMARK(not_loop)->Name("Not/loop")->Unit(benchmark::kMicrosecond);

// +/B through the reduction driver; portable 1 clears the optional feature bits first.
void count_engine(benchmark::State &state) {
    cpu_features_reload((int)state.range(0));
    EngineHeap heap;
    Held b(random_bools(BOOL_ITEMS));
    for (auto _ : state) {
        ws_add_ref(ws_word(b.array()));
        Rarg() = ws_word(b.array());
        PFUNCTION() = TK_PLUS;
        op_reduce_kernel(TK_PLUS, 0);
        reg_release_all();
    }
    cpu_features_reload(-1);
    state.SetLabel(state.range(0) ? "portable" : cpu_avx512_popcount() ? "avx512" : cpu_avx2() ? "avx2" : "popcnt");
    state.SetItemsProcessed(state.iterations() * BOOL_ITEMS);
}
BENCHMARK(count_engine)->Name("Count/engine")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The AVX2 count alone, on processors that would otherwise take the AVX-512 form.
void count_avx2(benchmark::State &state) {
    if (!cpu_avx2()) {
        state.SkipWithError("no AVX2");
        return;
    }
    EngineHeap heap;
    Held b(random_bools(BOOL_ITEMS));
    for (auto _ : state) {
        const uint64_t *d = reinterpret_cast<const uint64_t *>(ws_array_data(b.array()));
        benchmark::DoNotOptimize(bitcount_range_vector(d, 0, (uint64_t)BOOL_ITEMS, popcount_words_avx2));
    }
    state.SetItemsProcessed(state.iterations() * BOOL_ITEMS);
}
BENCHMARK(count_avx2)->Name("Count/avx2")->Unit(benchmark::kMicrosecond);

__attribute__((target("avx2,popcnt"))) uint64_t popcount_loop(const uint64_t *d, int64_t words) {
    uint64_t c = 0;
    for (int64_t w = 0; w < words; w++) c += (uint64_t)__builtin_popcountll(d[w]);
    return c;
}

void count_loop(benchmark::State &state) {
    EngineHeap heap;
    Held b(random_bools(BOOL_ITEMS));
    for (auto _ : state) {
        const uint64_t *d = reinterpret_cast<const uint64_t *>(ws_array_data(b.array()));
        benchmark::DoNotOptimize(popcount_loop(d, BOOL_ITEMS / 64));
    }
    state.SetItemsProcessed(state.iterations() * BOOL_ITEMS);
}
BENCHMARK(count_loop)->Name("Count/loop")->Unit(benchmark::kMicrosecond);

}  // namespace
