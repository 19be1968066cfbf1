// The table of kernels users time, each through the interpreter against the same work written
// as a plain C++ loop over the same data, in the same run. The loops are compiled twice, for
// the x86-64 baseline and for AVX2, and the AVX2 form runs when the processor feature words
// allow it, as the kernels choose (kernels/cpuid.h). Every kernel runs on one thread (the
// worker pool off); the element-wise ones also on 8 threads. Names: Kernel/<kernel>/threads:N
// and Baseline/<kernel>.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "kernels/cpuid.h"
#include "memory/ws.h"
#include "scalar/parallel.h"

namespace {

const char16_t KERNELS_SETUP[] =
    u"⎕RL←7 ⋄ I1←¯100000+?10000000⍴200000 ⋄ I2←¯100000+?10000000⍴200000 ⋄ "
    u"D1←?10000000⍴0 ⋄ G←?1000000⍴0 ⋄ B←1=?10000000⍴2 ⋄ B1←1=?10000000⍴2 ⋄ "
    u"B2←1=?10000000⍴2 ⋄ A←¯100000+?1000⍴200000 ⋄ C←¯100000+?1000⍴200000 ⋄ M←1000 1000⍴I1 ⋄ "
    u"P←?300 300⍴0 ⋄ Q←?300 300⍴0";

struct KernelCase {
    const char *name;
    const char16_t *expr;
};

const KernelCase KERNEL_CASES[] = {
    {"I1+I2", u"Z←I1+I2"},    {"+/I1", u"Z←+/I1"},       {"A∘.+C", u"Z←A∘.+C"},
    {"⍉M", u"Z←⍉M"},           {"B/I1", u"Z←B/I1"},         {"⌽I1", u"Z←⌽I1"},
    {"B1∧B2", u"Z←B1∧B2"},     {"B1∨B2", u"Z←B1∨B2"},       {"~B1", u"Z←~B1"},
    {"+\\I1", u"Z←+\\I1"},     {"⍋G", u"Z←⍋G"},             {"P+.×Q", u"Z←P+.×Q"},
    {"+/D1", u"Z←+/D1"},
};
const int KERNEL_ELEMENTWISE = 1;  // cases before this one also run on 8 threads

// The setup's session; the caller ends it with harness_end. The free space is written once
// so that results land on warm pages, as they do once a program has run for a while: the
// harness's heap is plain memory, which the system hands out zeroed on first touch.
void kernels_session() {
    bench_session_begin((uint64_t)1 << 30);
    harness_run({KERNELS_SETUP, u"W←(⌊⎕WA×0.2)⍴100000", u"⎕EX'W'"});
}

template <class T> T *kernels_data(const char16_t *name) {
    return reinterpret_cast<T *>(ws_array_data(bench_value(name)));
}

void BM_Kernel(benchmark::State &state) {
    const KernelCase &c = KERNEL_CASES[state.range(0)];
    int threads = (int)state.range(1);
    state.SetLabel(c.name);
    kernels_session();
    int32_t saved = par_max_threads;
    par_max_threads = threads;
    harness_run({c.expr});
    for (auto _ : state) harness_repeat(1);
    par_max_threads = saved;
    harness_end();
}

void kernels_args(benchmark::internal::Benchmark *b) {
    for (int i = 0; i < (int)(sizeof KERNEL_CASES / sizeof KERNEL_CASES[0]); i++) {
        b->Args({i, 1});
        if (i < KERNEL_ELEMENTWISE) b->Args({i, 8});
    }
}
BENCHMARK(BM_Kernel)->Name("Kernel")->Apply(kernels_args)->ArgNames({"case", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The plain loops: one body each, compiled for the baseline and for AVX2 ----

const int64_t N = 10000000;

// The body of a case over the setup's data; out receives what the loop wrote.
template <int K> inline void kernels_loop(std::vector<uint8_t> &out) {
    if constexpr (K == 0) {
        const int32_t *a = kernels_data<int32_t>(u"I1"), *b = kernels_data<int32_t>(u"I2");
        int32_t *z = reinterpret_cast<int32_t *>(out.data());
        for (int64_t i = 0; i < N; i++) z[i] = a[i] + b[i];
    } else if constexpr (K == 1) {
        const int32_t *a = kernels_data<int32_t>(u"I1");
        int64_t s = 0;
        for (int64_t i = 0; i < N; i++) s += a[i];
        memcpy(out.data(), &s, sizeof s);
    } else if constexpr (K == 2) {
        const int32_t *a = kernels_data<int32_t>(u"A"), *c = kernels_data<int32_t>(u"C");
        int32_t *z = reinterpret_cast<int32_t *>(out.data());
        for (int64_t i = 0; i < 1000; i++)
            for (int64_t j = 0; j < 1000; j++) z[i * 1000 + j] = a[i] + c[j];
    } else if constexpr (K == 3) {
        const int32_t *m = kernels_data<int32_t>(u"M");
        int32_t *z = reinterpret_cast<int32_t *>(out.data());
        for (int64_t i = 0; i < 1000; i++)
            for (int64_t j = 0; j < 1000; j++) z[j * 1000 + i] = m[i * 1000 + j];
    } else if constexpr (K == 4) {
        const uint64_t *b = kernels_data<uint64_t>(u"B");
        const int32_t *a = kernels_data<int32_t>(u"I1");
        int32_t *z = reinterpret_cast<int32_t *>(out.data());
        int64_t o = 0;
        for (int64_t w = 0; w < N / 64; w++) {
            uint64_t bits = __builtin_bswap64(b[w]);  // item 0 is the high bit of byte 0
            for (int k = 63; k >= 0; k--) {
                z[o] = a[w * 64 + 63 - k];
                o += (bits >> k) & 1;
            }
        }
    } else if constexpr (K == 5) {
        const int32_t *a = kernels_data<int32_t>(u"I1");
        int32_t *z = reinterpret_cast<int32_t *>(out.data());
        for (int64_t i = 0; i < N; i++) z[i] = a[N - 1 - i];
    } else if constexpr (K >= 6 && K <= 8) {
        const uint64_t *a = kernels_data<uint64_t>(u"B1"), *b = kernels_data<uint64_t>(u"B2");
        uint64_t *z = reinterpret_cast<uint64_t *>(out.data());
        for (int64_t w = 0; w < (N + 63) / 64; w++)
            z[w] = K == 6 ? a[w] & b[w] : K == 7 ? a[w] | b[w] : ~a[w];
    } else if constexpr (K == 9) {
        const int32_t *a = kernels_data<int32_t>(u"I1");
        int64_t *z = reinterpret_cast<int64_t *>(out.data());
        int64_t s = 0;
        for (int64_t i = 0; i < N; i++) z[i] = s += a[i];
    } else if constexpr (K == 10) {
        const double *g = kernels_data<double>(u"G");
        int32_t *z = reinterpret_cast<int32_t *>(out.data());
        for (int32_t i = 0; i < 1000000; i++) z[i] = i;
        std::stable_sort(z, z + 1000000, [g](int32_t x, int32_t y) { return g[x] < g[y]; });
    } else if constexpr (K == 11) {
        const double *p = kernels_data<double>(u"P"), *q = kernels_data<double>(u"Q");
        double *z = reinterpret_cast<double *>(out.data());
        memset(z, 0, 300 * 300 * sizeof(double));
        for (int i = 0; i < 300; i++)
            for (int k = 0; k < 300; k++)
                for (int j = 0; j < 300; j++) z[i * 300 + j] += p[i * 300 + k] * q[k * 300 + j];
    } else {
        // In order from the first item, as +/ adds doubles (the order fixes the result's bits).
        const double *d = kernels_data<double>(u"D1");
        double s = 0;
        for (int64_t i = 0; i < N; i++) s += d[i];
        memcpy(out.data(), &s, sizeof s);
    }
}

template <int K> void kernels_loop_portable(std::vector<uint8_t> &out) { kernels_loop<K>(out); }
template <int K> __attribute__((target("avx2"))) void kernels_loop_avx2(std::vector<uint8_t> &out) {
    kernels_loop<K>(out);
}

template <int K> void kernels_baseline(benchmark::State &state) {
    state.SetLabel(KERNEL_CASES[K].name);
    kernels_session();
    std::vector<uint8_t> out((size_t)N * 8 + 64);
    for (auto _ : state) {
        if (cpu_avx2()) kernels_loop_avx2<K>(out);
        else kernels_loop_portable<K>(out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    harness_end();
}

#define KERNELS_BASELINE(K) \
    BENCHMARK(kernels_baseline<K>)->Name("Baseline/" #K)->UseRealTime()->Unit(benchmark::kMillisecond)
KERNELS_BASELINE(0);
KERNELS_BASELINE(1);
KERNELS_BASELINE(2);
KERNELS_BASELINE(3);
KERNELS_BASELINE(4);
KERNELS_BASELINE(5);
KERNELS_BASELINE(6);
KERNELS_BASELINE(7);
KERNELS_BASELINE(8);
KERNELS_BASELINE(9);
KERNELS_BASELINE(10);
KERNELS_BASELINE(11);
KERNELS_BASELINE(12);
#undef KERNELS_BASELINE

}  // namespace
