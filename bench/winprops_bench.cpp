// The window property store's reason to exist: lookups of key 1 over 1,000 windows where 90 %
// of the lookups ask for one of the last 8 windows touched (a message handler asks about the
// same few windows again and again), against an unordered_map of the same keys, both walking
// the same precomputed sequence of windows.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "gui/windows/winprops.h"

namespace {

const uint64_t WINPROPS_BENCH_WINDOWS = 1000;
const size_t WINPROPS_BENCH_LOOKUPS = 8192, WINPROPS_BENCH_RECENT = 8;

// Window handles from 0x1000; 9 in 10 lookups repeat one of the last 8 distinct windows.
std::vector<uint64_t> winprops_bench_sequence() {
    std::vector<uint64_t> seq, recent;
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 8) & 0xFFFF; };
    while (seq.size() < WINPROPS_BENCH_LOOKUPS) {
        uint64_t w;
        if (recent.size() == WINPROPS_BENCH_RECENT && next() % 10 != 0) {
            w = recent[next() % WINPROPS_BENCH_RECENT];
        } else {
            w = 0x1000 + next() % WINPROPS_BENCH_WINDOWS;
            bool known = false;
            for (uint64_t r : recent) known |= r == w;
            if (!known) {
                if (recent.size() == WINPROPS_BENCH_RECENT) recent.erase(recent.begin());
                recent.push_back(w);
            }
        }
        seq.push_back(w);
    }
    return seq;
}

void BM_WpropGetRecentWindows(benchmark::State &state) {
    std::vector<uint64_t> seq = winprops_bench_sequence();
    for (uint64_t w = 0; w < WINPROPS_BENCH_WINDOWS; w++) wprop_set(0x1000 + w, WPROP_OBJECT, w + 1);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t w : seq) sum += wprop_get(w, WPROP_OBJECT);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)seq.size());
    wprop_clear();
}
BENCHMARK(BM_WpropGetRecentWindows);

void BM_WpropHashBaseline(benchmark::State &state) {
    std::vector<uint64_t> seq = winprops_bench_sequence();
    std::unordered_map<uint64_t, uint64_t> map;
    for (uint64_t w = 0; w < WINPROPS_BENCH_WINDOWS; w++) map[0x1000 + w] = w + 1;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t w : seq) sum += map.find(w)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)seq.size());
}
BENCHMARK(BM_WpropHashBaseline);

}  // namespace
