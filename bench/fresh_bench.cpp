// Fresh results: a large result made again and again in a new session, against two C++ loops
// doing the same work over the same data in the same run, vectorised with AVX2 where the
// processor has it: one writing a buffer it keeps (the reused buffer), one writing a fresh
// allocation each call, mapped anew so that its pages are faulted in as a first result's are
// (the fresh malloc). Each iteration makes a new session, runs the setup, then times the first
// run of the line and seven more, each made while the result before it is still held, as
// r←… holds it.
//
//   Fresh/<case>   counters: first_ms (the first run), second_ms, repeat_ms (the median of runs
//                  3-8), fresh_c_ms and reused_c_ms (the loops' medians), first_ratio
//                  (first_ms / fresh_c_ms) and repeat_ratio (repeat_ms / reused_c_ms)
//
// Cases: r←I1+I2 (10^7 int32, a 40 MB result) and r←+\I1 (its running sums, 80 MB).
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "kernels/cpuid.h"
#include "memory/ws.h"
#include "scalar/parallel.h"

namespace {

const int64_t FRESH_N = 10000000;
const int FRESH_RUNS = 8;

const char16_t FRESH_SETUP[] =
    u"⎕RL←7 ⋄ I1←¯100000+?10000000⍴200000 ⋄ I2←¯100000+?10000000⍴200000";

struct FreshCase {
    const char *name;
    const char16_t *line;
    size_t result_bytes;  // what the loop writes
};
const FreshCase FRESH_CASES[] = {
    {"r←I1+I2", u"r←I1+I2", FRESH_N * 4},
    {"r←+\\I1", u"r←+\\I1", FRESH_N * 8},
};

template <int K> inline void fresh_body(const int32_t *a, const int32_t *b, void *out) {
    if constexpr (K == 0) {
        int32_t *z = static_cast<int32_t *>(out);
        for (int64_t i = 0; i < FRESH_N; i++) z[i] = a[i] + b[i];
    } else {
        int64_t *z = static_cast<int64_t *>(out), s = 0;
        for (int64_t i = 0; i < FRESH_N; i++) z[i] = s += a[i];
    }
}
template <int K> void fresh_portable(const int32_t *a, const int32_t *b, void *out) { fresh_body<K>(a, b, out); }
template <int K> __attribute__((target("avx2"))) void fresh_avx2(const int32_t *a, const int32_t *b, void *out) {
    fresh_body<K>(a, b, out);
}

template <int K> void fresh_loop(const int32_t *a, const int32_t *b, void *out) {
    if (cpu_avx2()) fresh_avx2<K>(a, b, out);
    else fresh_portable<K>(a, b, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
}

// A fresh allocation as a large malloc gets it: new pages from the system, asked for huge pages.
void *fresh_map(size_t bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

template <int K> void BM_Fresh(benchmark::State &state) {
    const FreshCase &c = FRESH_CASES[K];
    state.SetLabel(c.name);
    int32_t saved = par_max_threads;
    par_max_threads = 1;
    std::vector<double> first, second, repeat, fresh_c, reused_c;
    for (auto _ : state) {
        state.PauseTiming();
        bench_session_begin((uint64_t)1 << 30);
        harness_run({FRESH_SETUP});
        state.ResumeTiming();
        std::vector<double> runs;
        for (int k = 0; k < FRESH_RUNS; k++) {
            double t = bench_now_ms();
            harness_run({c.line});
            runs.push_back(bench_now_ms() - t);
        }
        state.PauseTiming();
        first.push_back(runs[0]);
        second.push_back(runs[1]);
        repeat.push_back(bench_median(std::vector<double>(runs.begin() + 2, runs.end())));
        // The loops over the session's own data.
        const int32_t *a = reinterpret_cast<const int32_t *>(ws_array_data(bench_value(u"I1")));
        const int32_t *b = reinterpret_cast<const int32_t *>(ws_array_data(bench_value(u"I2")));
        std::vector<double> f, r;
        for (int k = 0; k < FRESH_RUNS; k++) {
            void *z = fresh_map(c.result_bytes);
            if (!z) {
                state.SkipWithError("no memory for the fresh loop");
                break;
            }
            double t = bench_now_ms();
            fresh_loop<K>(a, b, z);
            f.push_back(bench_now_ms() - t);
            munmap(z, c.result_bytes);
        }
        std::vector<uint8_t> kept(c.result_bytes);
        fresh_loop<K>(a, b, kept.data());
        for (int k = 0; k < FRESH_RUNS; k++) {
            double t = bench_now_ms();
            fresh_loop<K>(a, b, kept.data());
            r.push_back(bench_now_ms() - t);
        }
        fresh_c.push_back(bench_median(f));
        reused_c.push_back(bench_median(r));
        harness_end();
        state.ResumeTiming();
    }
    par_max_threads = saved;
    double fm = bench_median(first), rm = bench_median(repeat), fc = bench_median(fresh_c), rc = bench_median(reused_c);
    state.counters["first_ms"] = fm;
    state.counters["second_ms"] = bench_median(second);
    state.counters["repeat_ms"] = rm;
    state.counters["fresh_c_ms"] = fc;
    state.counters["reused_c_ms"] = rc;
    state.counters["first_ratio"] = fc > 0 ? fm / fc : 0;
    state.counters["repeat_ratio"] = rc > 0 ? rm / rc : 0;
}

BENCHMARK(BM_Fresh<0>)->Name("Fresh/I1+I2")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fresh<1>)->Name("Fresh/+\\I1")->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
