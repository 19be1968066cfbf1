// Squeeze probes against a plain per-item loop over the same data, in the same run. Each probe
// row is followed by its baseline.
//
//   Probe/Double       PkSqueezeProbeTable[ET_DOUBLE] over 10^7 integral doubles in the 8-bit
//                      range with 0.5 last: the ladder climbs to ET_DOUBLE at the last item
//   Loop/Double        a loop that keeps the current answer and widens it item by item
//   Probe/Int32        PkSqueezeProbeTable[ET_INT32] (word masks, two items a word) over 10^7
//                      items in the 16-bit range: answer ET_INT16
//   Loop/Int32         the same loop over the int32 items
//
// Items processed are array items.
#include <benchmark/benchmark.h>

#include <vector>

#include "memory/pockutil.h"

namespace {

const int64_t SQUEEZE_ITEMS = 10000000;

std::vector<double> double_data() {
    std::vector<double> d((size_t)SQUEEZE_ITEMS);
    for (int64_t i = 0; i < SQUEEZE_ITEMS; i++) d[(size_t)i] = (double)(i % 200 - 100);
    d[(size_t)SQUEEZE_ITEMS - 1] = 0.5;
    return d;
}

std::vector<int32_t> int32_data() {
    std::vector<int32_t> d((size_t)SQUEEZE_ITEMS);
    for (int64_t i = 0; i < SQUEEZE_ITEMS; i++) d[(size_t)i] = (int32_t)(i % 60000 - 30000);
    return d;
}

// The baseline: one answer that widens whenever an item does not fit it.
int loop_double(const double *d, int64_t n) {
    int answer = ET_BOOL;
    for (int64_t i = 0; i < n; i++) {
        double x = d[i];
        for (;;) {
            bool fits = answer == ET_DOUBLE ||
                        (answer == ET_BOOL ? x == 0 || x == 1
                         : answer == ET_INT8 ? x >= -128 && x <= 127 && x == (double)(int32_t)x
                         : answer == ET_INT16 ? x >= -32768 && x <= 32767 && x == (double)(int32_t)x
                         : x >= -2147483648.0 && x <= 2147483647.0 && x == (double)(int32_t)x);
            if (fits) break;
            answer = answer == ET_INT32 ? ET_DOUBLE : answer + 1;
        }
    }
    return answer;
}

int loop_int32(const int32_t *d, int64_t n) {
    int answer = ET_BOOL;
    for (int64_t i = 0; i < n; i++) {
        int32_t v = d[i];
        while (!(answer == ET_INT32 || (answer == ET_BOOL ? (uint32_t)v <= 1
                                        : answer == ET_INT8 ? v == (int8_t)v
                                                            : v == (int16_t)v)))
            answer++;
    }
    return answer;
}

void ProbeDouble(benchmark::State &state) {
    std::vector<double> d = double_data();
    PkSqueezeProbe probe = PkSqueezeProbeTable[ET_DOUBLE];
    for (auto _ : state) benchmark::DoNotOptimize(probe(ET_DOUBLE, d.data(), SQUEEZE_ITEMS));
    state.SetItemsProcessed(state.iterations() * SQUEEZE_ITEMS);
}
BENCHMARK(ProbeDouble)->Name("Probe/Double")->Unit(benchmark::kMillisecond);

void LoopDouble(benchmark::State &state) {
    std::vector<double> d = double_data();
    for (auto _ : state) benchmark::DoNotOptimize(loop_double(d.data(), SQUEEZE_ITEMS));
    state.SetItemsProcessed(state.iterations() * SQUEEZE_ITEMS);
}
BENCHMARK(LoopDouble)->Name("Loop/Double")->Unit(benchmark::kMillisecond);

void ProbeInt32(benchmark::State &state) {
    std::vector<int32_t> d = int32_data();
    PkSqueezeProbe probe = PkSqueezeProbeTable[ET_INT32];
    for (auto _ : state) benchmark::DoNotOptimize(probe(ET_INT32, d.data(), SQUEEZE_ITEMS));
    state.SetItemsProcessed(state.iterations() * SQUEEZE_ITEMS);
}
BENCHMARK(ProbeInt32)->Name("Probe/Int32")->Unit(benchmark::kMillisecond);

void LoopInt32(benchmark::State &state) {
    std::vector<int32_t> d = int32_data();
    for (auto _ : state) benchmark::DoNotOptimize(loop_int32(d.data(), SQUEEZE_ITEMS));
    state.SetItemsProcessed(state.iterations() * SQUEEZE_ITEMS);
}
BENCHMARK(LoopInt32)->Name("Loop/Int32")->Unit(benchmark::kMillisecond);

}  // namespace
