// The Event Viewer's question at a report point, with its baseline in the same run:
//
//   SpyClosed         10^6 report points with the viewer closed (the hook null)
//   SpyRejects        10^6 report points asking a viewer whose filter rejects the event (an
//                     unwatched event)
//   EmptyFunction     10^6 calls of an empty function through a pointer
//
// An unwatched event costs one call: SpyRejects stays near EmptyFunction, and SpyClosed below it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gui/events/evqueue.h"
#include "ide/spy.h"

namespace {

const int SPY_BENCH_CALLS = 1000000;

int spy_bench_empty(Word, int, int) { return 0; }

int spy_bench_points(int (*hook)(Word, int, int)) {
    int taken = 0;
    for (int i = 0; i < SPY_BENCH_CALLS; i++) {
        benchmark::DoNotOptimize(hook);
        if (hook && hook((Word)(i & 7) + 2, 3, 2)) taken++;
    }
    return taken;
}

void SpyClosed(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(spy_bench_points(nullptr));
}
BENCHMARK(SpyClosed)->Unit(benchmark::kMillisecond);

void SpyRejects(benchmark::State &state) {
    SpyState saved = spy_state;
    spy_state.window = 1;  // open, taking mode 2, the event unwatched
    spy_state.paused = 0;
    spy_state.mode = SPY_MODE_RAISED;
    memset(spy_state.events, 255, sizeof spy_state.events);
    spy_set_event_watched(3, false);
    for (auto _ : state) benchmark::DoNotOptimize(spy_bench_points(spy_wants_event));
    spy_state = saved;
}
BENCHMARK(SpyRejects)->Unit(benchmark::kMillisecond);

void EmptyFunction(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(spy_bench_points(spy_bench_empty));
}
BENCHMARK(EmptyFunction)->Unit(benchmark::kMillisecond);

}  // namespace
