// The worker pool's speed-up on the scalar kernels: 10^7-item dyadic kernels through the
// interpreter with the pool off (1 thread) and on (8 threads), in the same run, next to a plain
// C++ loop adding two int32 vectors on 1 and 8 std::threads over the same data: the memory
// bandwidth of the machine, the ceiling of every kernel that streams its data. Run it with
// repetitions and random interleaving on a shared machine; pinned to one core (taskset -c 0)
// the 8-thread rows show the pool declining threads that would only take turns on that core.
//
//   Pool/<kernel>/threads:<t>   Bandwidth/add_i32/threads:<t>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "memory/ws.h"
#include "scalar/parallel.h"

namespace {

const char16_t POOL_SETUP[] =
    u"⎕RL←7 ⋄ I1←¯100000+?10000000⍴200000 ⋄ I2←¯100000+?10000000⍴200000 ⋄ "
    u"D1←?10000000⍴0 ⋄ D2←0.5+?10000000⍴0";

struct PoolCase {
    const char *name;
    const char16_t *expr;
};

// Streaming kernels first (a few operations an item), then ones that compute more an item.
const PoolCase POOL_CASES[] = {
    {"I1+I2", u"Z←I1+I2"}, {"D1+D2", u"Z←D1+D2"}, {"D1×D2", u"Z←D1×D2"},
    {"D1<D2", u"Z←D1<D2"}, {"D1÷D2", u"Z←D1÷D2"}, {"D1|D2", u"Z←D2|D1"},
    {"D1*D2", u"Z←D1*D2"}, {"D2⍟D1", u"Z←D2⍟D1"},
};

const int64_t N = 10000000;

// The setup's session, the free space written once so that results land on warm pages.
void pool_session() {
    bench_session_begin((uint64_t)1 << 30);
    harness_run({POOL_SETUP, u"W←(⌊⎕WA×0.2)⍴100000", u"⎕EX'W'"});
}

void BM_PoolKernel(benchmark::State &state) {
    const PoolCase &c = POOL_CASES[state.range(0)];
    state.SetLabel(c.name);
    pool_session();
    int32_t saved = par_max_threads;
    par_max_threads = (int32_t)state.range(1);
    harness_run({c.expr});
    for (auto _ : state) harness_repeat(1);
    par_max_threads = saved;
    harness_end();
}

void pool_args(benchmark::internal::Benchmark *b) {
    for (int i = 0; i < (int)(sizeof POOL_CASES / sizeof POOL_CASES[0]); i++)
        for (int t : {1, 8}) b->Args({i, t});
}
BENCHMARK(BM_PoolKernel)->Name("Pool")->Apply(pool_args)->ArgNames({"case", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);

// I1+I2 as a plain loop split over t std::threads (started once, as the pool's are not: the
// start-up of t threads, some 50 µs, is part of each round and small beside the loop).
void BM_Bandwidth(benchmark::State &state) {
    int t = (int)state.range(0);
    pool_session();
    const int32_t *a = reinterpret_cast<const int32_t *>(ws_array_data(bench_value(u"I1")));
    const int32_t *b = reinterpret_cast<const int32_t *>(ws_array_data(bench_value(u"I2")));
    std::vector<int32_t> z((size_t)N);
    for (int32_t &v : z) v = 0;  // warm pages
    auto part = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; i++) z[(size_t)i] = a[i] + b[i];
    };
    for (auto _ : state) {
        std::vector<std::thread> th;
        for (int k = 1; k < t; k++) th.emplace_back(part, N * k / t, N * (k + 1) / t);
        part(0, N / t);
        for (std::thread &x : th) x.join();
        benchmark::DoNotOptimize(z.data());
        benchmark::ClobberMemory();
    }
    harness_end();
}
BENCHMARK(BM_Bandwidth)->Name("Bandwidth/add_i32")->Arg(1)->Arg(8)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
