// The worker pool's speed-up on the scalar kernels: 10^7-item dyadic kernels through the
// interpreter with the pool off (1 thread) and on (8 threads), in the same run, next to a plain
// C++ loop adding the same int32 and double vectors on 1 and 8 std::threads: the memory
// bandwidth of the machine, the ceiling of every kernel that streams its data. Each row also
// gives the cores the process got while it ran (counter "cores"). Run it with
// repetitions and random interleaving on a shared machine; pinned to one core (taskset -c 0)
// the 8-thread rows show the pool declining threads that would only take turns on that core.
//
//   Pool/case:<k>/threads:<t> (label: the kernel)   Plain/I1+I2/threads:<t>   Plain/D1+D2/threads:<t>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "kernels/cpuid.h"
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
    {"D1<D2", u"Z←D1<D2"}, {"D1÷D2", u"Z←D1÷D2"}, {"D2|D1", u"Z←D2|D1"},
    {"D1*D2", u"Z←D1*D2"}, {"D2⍟D1", u"Z←D2⍟D1"},
};

const int64_t N = 10000000;

// The setup's session, the free space written once so that results land on warm pages.
void pool_session() {
    bench_session_begin((uint64_t)1 << 30);
    harness_run({POOL_SETUP, u"W←(⌊⎕WA×0.2)⍴100000", u"⎕EX'W'"});
}

// The processor time of the whole process over the timed loop, as a counter "cores": the cores
// the run actually got (process CPU time over wall time). On a machine others are busy on,
// this, not the pool, bounds the speed-up.
struct CpuClock {
    double cpu0 = cpu_now(), wall0 = wall_now();
    static double cpu_now() {
        timespec ts;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
    }
    static double wall_now() {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
    }
    void report(benchmark::State &state) const {
        double wall = wall_now() - wall0;
        state.counters["cores"] = wall > 0 ? (cpu_now() - cpu0) / wall : 0;
    }
};

void BM_PoolKernel(benchmark::State &state) {
    const PoolCase &c = POOL_CASES[state.range(0)];
    state.SetLabel(c.name);
    pool_session();
    int32_t saved = par_max_threads;
    par_max_threads = (int32_t)state.range(1);
    harness_run({c.expr});
    CpuClock clock;
    for (auto _ : state) harness_repeat(1);
    clock.report(state);
    par_max_threads = saved;
    harness_end();
}

void pool_args(benchmark::internal::Benchmark *b) {
    for (int i = 0; i < (int)(sizeof POOL_CASES / sizeof POOL_CASES[0]); i++)
        for (int t : {1, 8}) b->Args({i, t});
}
BENCHMARK(BM_PoolKernel)->Name("Pool")->Apply(pool_args)->ArgNames({"case", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);

// The same additions as plain loops split over t std::threads (made for each round: some
// 50 µs, small beside the loop), AVX2 where the processor has it, as the kernels choose.
template <class T> void plain_add(const T *a, const T *b, T *z, int64_t from, int64_t to) {
    for (int64_t i = from; i < to; i++) z[i] = a[i] + b[i];
}
template <class T>
__attribute__((target("avx2"))) void plain_add_avx2(const T *a, const T *b, T *z, int64_t from, int64_t to) {
    for (int64_t i = from; i < to; i++) z[i] = a[i] + b[i];
}

template <class T> void bandwidth_row(benchmark::State &state, const char16_t *left, const char16_t *right) {
    int t = (int)state.range(0);
    pool_session();
    const T *a = reinterpret_cast<const T *>(ws_array_data(bench_value(left)));
    const T *b = reinterpret_cast<const T *>(ws_array_data(bench_value(right)));
    std::vector<T> out((size_t)N, T(1));  // pages touched before timing
    T *z = out.data();
    auto part = [&](int64_t from, int64_t to) {
        if (cpu_avx2()) plain_add_avx2<T>(a, b, z, from, to);
        else plain_add<T>(a, b, z, from, to);
    };
    CpuClock clock;
    for (auto _ : state) {
        std::vector<std::thread> th;
        for (int k = 1; k < t; k++) th.emplace_back(part, N * k / t, N * (k + 1) / t);
        part(0, N / t);
        for (std::thread &x : th) x.join();
        benchmark::DoNotOptimize(z);
        benchmark::ClobberMemory();
    }
    clock.report(state);
    harness_end();
}
void BM_BandwidthI32(benchmark::State &state) { bandwidth_row<int32_t>(state, u"I1", u"I2"); }
void BM_BandwidthF64(benchmark::State &state) { bandwidth_row<double>(state, u"D1", u"D2"); }
BENCHMARK(BM_BandwidthI32)->Name("Plain/I1+I2")->Arg(1)->Arg(8)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandwidthF64)->Name("Plain/D1+D2")->Arg(1)->Arg(8)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
