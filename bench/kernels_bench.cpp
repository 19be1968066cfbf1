// The table of kernels users time, each through the interpreter against the same work written
// as a plain C++ loop over the same data, in the same run. The loops are compiled twice, for
// the x86-64 baseline and for AVX2, and the AVX2 form runs when the processor feature words
// allow it, as the kernels choose (kernels/cpuid.h); the compiler leaves B/I1 and P+.×Q scalar,
// so their AVX2 forms are written out with intrinsics, and ⍋ is a radix sort. Every kernel runs on one thread (the
// worker pool off); the element-wise ones also on 8 threads. Names: Kernel/<kernel>/threads:N
// and Baseline/<kernel>; KernelRatio/case:N times the line and its loop by turns on one
// thread and prints their ratio.
#include <benchmark/benchmark.h>

#include <immintrin.h>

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

// ⍋ of n doubles as a plain least-significant-digit radix sort: the items made unsigned keys
// of the same order (-0 as 0), all eight byte digits counted in one pass, a digit every key
// shares skipped, each pass moving key and index together. out receives the int32 indices,
// then room for two key and two index vectors.
inline void kernels_radix_grade(const double *g, int64_t n, uint8_t *out) {
    int32_t *z = reinterpret_cast<int32_t *>(out);
    uint64_t *k = reinterpret_cast<uint64_t *>(out + n * 4), *k2 = k + n;
    uint32_t *x = reinterpret_cast<uint32_t *>(k2 + n), *x2 = x + n;
    uint32_t cnt[8][256] = {};
    for (int64_t i = 0; i < n; i++) {
        uint64_t b;
        memcpy(&b, g + i, 8);
        if (b == 0x8000000000000000ull) b = 0;
        k[i] = (b >> 63) ? ~b : b | 0x8000000000000000ull;
        x[i] = (uint32_t)i;
        for (int d = 0; d < 8; d++) cnt[d][(k[i] >> (8 * d)) & 255]++;
    }
    for (int d = 0; d < 8; d++) {
        uint32_t *c = cnt[d];
        if (c[(k[0] >> (8 * d)) & 255] == (uint32_t)n) continue;
        uint32_t at = 0;
        for (int v = 0; v < 256; v++) {
            uint32_t t = c[v];
            c[v] = at;
            at += t;
        }
        for (int64_t i = 0; i < n; i++) {
            uint32_t o = c[(k[i] >> (8 * d)) & 255]++;
            k2[o] = k[i];
            x2[o] = x[i];
        }
        std::swap(k, k2);
        std::swap(x, x2);
    }
    memcpy(z, x, (size_t)n * 4);
}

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
        kernels_radix_grade(kernels_data<double>(u"G"), 1000000, out.data());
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

// B/I1 under AVX2: eight items a step, gathered to the front by the permutation of their eight
// mask bits and stored whole; the next step starts after the kept ones.
struct CompressPerm {
    alignas(32) int32_t lanes[256][8];
};
CompressPerm compress_perm_table() {
    CompressPerm t{};
    for (int b = 0; b < 256; b++) {
        int o = 0;
        for (int i = 0; i < 8; i++)
            if ((b >> (7 - i)) & 1) t.lanes[b][o++] = i;  // item 0 is the byte's high bit
    }
    return t;
}
const CompressPerm COMPRESS_PERM = compress_perm_table();

template <> __attribute__((target("avx2"))) void kernels_loop_avx2<4>(std::vector<uint8_t> &out) {
    const uint8_t *b = kernels_data<uint8_t>(u"B");
    const int32_t *a = kernels_data<int32_t>(u"I1");
    int32_t *z = reinterpret_cast<int32_t *>(out.data());
    int64_t o = 0;
    for (int64_t i = 0; i < N / 8; i++) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + 8 * i));
        __m256i perm = _mm256_load_si256(reinterpret_cast<const __m256i *>(COMPRESS_PERM.lanes[b[i]]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(z + o), _mm256_permutevar8x32_epi32(v, perm));
        o += __builtin_popcount(b[i]);
    }
}

// P+.×Q under AVX2, tiles of 4 rows by 8 columns held in registers across the whole inner
// axis: every item still adds its products in increasing k from 0, a multiply then an add
// (no fused multiply-add), as the interpreter does, so the bits are the same.
template <> __attribute__((target("avx2"))) void kernels_loop_avx2<11>(std::vector<uint8_t> &out) {
    const int R = 300, K = 300, C = 300;
    const double *p = kernels_data<double>(u"P"), *q = kernels_data<double>(u"Q");
    double *z = reinterpret_cast<double *>(out.data());
    for (int i = 0; i < R; i += 4) {
        int j = 0;
        for (; j + 8 <= C; j += 8) {
            __m256d c[4][2];
            for (int r = 0; r < 4; r++) c[r][0] = c[r][1] = _mm256_setzero_pd();
            for (int k = 0; k < K; k++) {
                __m256d q0 = _mm256_loadu_pd(q + k * C + j), q1 = _mm256_loadu_pd(q + k * C + j + 4);
                for (int r = 0; r < 4; r++) {
                    __m256d a = _mm256_broadcast_sd(p + (i + r) * K + k);
                    c[r][0] = _mm256_add_pd(c[r][0], _mm256_mul_pd(a, q0));
                    c[r][1] = _mm256_add_pd(c[r][1], _mm256_mul_pd(a, q1));
                }
            }
            for (int r = 0; r < 4; r++) {
                _mm256_storeu_pd(z + (i + r) * C + j, c[r][0]);
                _mm256_storeu_pd(z + (i + r) * C + j + 4, c[r][1]);
            }
        }
        for (; j < C; j += 4) {  // 300 = 37 tiles of 8 and one of 4
            __m256d c[4];
            for (int r = 0; r < 4; r++) c[r] = _mm256_setzero_pd();
            for (int k = 0; k < K; k++) {
                __m256d q0 = _mm256_loadu_pd(q + k * C + j);
                for (int r = 0; r < 4; r++) c[r] = _mm256_add_pd(c[r], _mm256_mul_pd(_mm256_broadcast_sd(p + (i + r) * K + k), q0));
            }
            for (int r = 0; r < 4; r++) _mm256_storeu_pd(z + (i + r) * C + j, c[r]);
        }
    }
}

// Whether the loop's output holds the interpreter's result Z bit for bit, for the cases whose
// baseline is written out by hand (B/I1, ⍋G against the grade less ⎕IO, P+.×Q).
template <int K> bool kernels_same_as_interpreter(const std::vector<uint8_t> &out) {
    if constexpr (K == 4 || K == 10 || K == 11) {
        harness_run({KERNEL_CASES[K].expr});
        Word *z = bench_value(u"Z");
        int64_t n = ws_array_count(z);
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(z));
        if (K == 10) {
            if (ws_elem_type(z) != ET_INT32) return false;
            for (int64_t i = 0; i < n; i++)
                if (reinterpret_cast<const int32_t *>(d)[i] - 1 != reinterpret_cast<const int32_t *>(out.data())[i]) return false;
            return true;
        }
        return memcmp(d, out.data(), (size_t)n * (K == 4 ? 4 : 8)) == 0;
    }
    return true;
}

// The loop of a case, in its AVX2 form where the processor has it.
template <int K> void kernels_loop_run(std::vector<uint8_t> &out) {
    if (cpu_avx2()) kernels_loop_avx2<K>(out);
    else kernels_loop_portable<K>(out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

template <int K> void kernels_baseline(benchmark::State &state) {
    state.SetLabel(KERNEL_CASES[K].name);
    kernels_session();
    std::vector<uint8_t> out((size_t)N * 8 + 64);
    for (auto _ : state) kernels_loop_run<K>(out);
    if (!kernels_same_as_interpreter<K>(out)) state.SkipWithError("the loop's result differs from the interpreter's");
    harness_end();
}

typedef void (*KernelLoop)(std::vector<uint8_t> &);
const KernelLoop KERNEL_LOOPS[] = {
    kernels_loop_run<0>, kernels_loop_run<1>, kernels_loop_run<2>,  kernels_loop_run<3>,  kernels_loop_run<4>,
    kernels_loop_run<5>, kernels_loop_run<6>, kernels_loop_run<7>,  kernels_loop_run<8>,  kernels_loop_run<9>,
    kernels_loop_run<10>, kernels_loop_run<11>, kernels_loop_run<12>,
};
static_assert(sizeof KERNEL_LOOPS / sizeof KERNEL_LOOPS[0] == sizeof KERNEL_CASES / sizeof KERNEL_CASES[0],
              "a loop for every case");

// The line and its loop timed by turns in every iteration, so that both see the same load on
// a shared machine: counters apl_ms and c_ms (the medians) and ratio (apl_ms / c_ms).
void BM_KernelRatio(benchmark::State &state) {
    int k = (int)state.range(0);
    state.SetLabel(KERNEL_CASES[k].name);
    kernels_session();
    int32_t saved = par_max_threads;
    par_max_threads = 1;
    std::vector<uint8_t> out((size_t)N * 8 + 64);
    harness_run({KERNEL_CASES[k].expr});
    KERNEL_LOOPS[k](out);
    std::vector<double> apl, c;
    for (auto _ : state) {
        double t = bench_now_ms();
        harness_repeat(1);
        double u = bench_now_ms();
        KERNEL_LOOPS[k](out);
        c.push_back(bench_now_ms() - u);
        apl.push_back(u - t);
    }
    par_max_threads = saved;
    double am = bench_median(apl), cm = bench_median(c);
    state.counters["apl_ms"] = am;
    state.counters["c_ms"] = cm;
    state.counters["ratio"] = cm > 0 ? am / cm : 0;
    harness_end();
}
BENCHMARK(BM_KernelRatio)->Name("KernelRatio")->DenseRange(0, (int)(sizeof KERNEL_CASES / sizeof KERNEL_CASES[0]) - 1)->ArgName("case")->UseRealTime()->Unit(benchmark::kMillisecond);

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
