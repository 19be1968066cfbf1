// The stencil kernels against plain C++ loops over the same data, read back out of the
// workspace in the same run: box sums {+/,⍵}⌺3 3 and ⌺7 7 on 2000 × 2000 matrices (int8,
// Boolean, double) against direct window loops; the gathers {,⍵} and {⊂⍵} on 500 × 500 int32
// against a copying loop; one life step on 1000 × 1000 Booleans against a neighbour count;
// eight 3 × 3 filters on 500 × 500 doubles against a loop; and the general model on a box sum
// spelt so that it is not recognised, against the kernel.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_lines.h"
#include "memory/pockutil.h"
#include "names/symtab.h"

namespace {

const char16_t *const SumSetup[] = {
    u"x←¯50+?2000 2000⍴100",
    u"x←1=?2000 2000⍴2",
    u"x←0.5×?2000 2000⍴1000",
};

void BoxSum(benchmark::State &state) {
    std::u16string line = state.range(1) == 3 ? u"r←{+/,⍵}⌺3 3⊢x" : u"r←{+/,⍵}⌺7 7⊢x";
    bench_run_lines(state, {SumSetup[state.range(0)]}, line, 4000000);
}

// Sums every window centred on each item of an n × n matrix directly (k × k windows).
void direct_sums(const std::vector<double> &x, std::vector<double> &out, long n, long k) {
    long half = k / 2;
    for (long i = 0; i < n; i++) {
        for (long j = 0; j < n; j++) {
            double s = 0;
            for (long p = i - half; p <= i + half; p++) {
                if (p < 0 || p >= n) continue;
                for (long q = j - half; q <= j + half; q++)
                    if (q >= 0 && q < n) s += x[(size_t)(p * n + q)];
            }
            out[(size_t)(i * n + j)] = s;
        }
    }
}

void BaselineBoxSum(benchmark::State &state) {
    bench_big_session();
    harness_run({SumSetup[state.range(0)]});
    std::vector<double> x = bench_doubles_of(u"x"), out(x.size());
    for (auto _ : state) {
        direct_sums(x, out, 2000, state.range(1));
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, 4000000);
    harness_end();
}

void Gather(benchmark::State &state) {
    bench_run_lines(state, {u"x←?500 500⍴1E6"}, state.range(0) ? u"r←{⊂⍵}⌺3 3⊢x" : u"r←{,⍵}⌺3 3⊢x", 250000);
}
void BaselineGather(benchmark::State &state) {
    const long n = 500;
    std::vector<int32_t> x((size_t)(n * n), 7), out((size_t)(n * n * 9));
    for (auto _ : state) {
        int32_t *o = out.data();
        for (long i = 0; i < n; i++)
            for (long j = 0; j < n; j++)
                for (long p = i - 1; p <= i + 1; p++)
                    for (long q = j - 1; q <= j + 1; q++)
                        *o++ = p < 0 || p >= n || q < 0 || q >= n ? 0 : x[(size_t)(p * n + q)];
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, n * n);
}

void LifeStep(benchmark::State &state) {
    bench_run_lines(state, {u"x←1=?1000 1000⍴3", u"w←3 3⍴1 1 1 1 0 1 1 1 1"},
                    u"r←({3=+/,w×⍵}⌺3 3⊢x)∨x∧{2=+/,w×⍵}⌺3 3⊢x", 1000000);
}
void BaselineLifeStep(benchmark::State &state) {
    bench_big_session();
    harness_run({u"x←1=?1000 1000⍴3"});
    std::vector<double> x = bench_doubles_of(u"x");
    const long n = 1000;
    std::vector<uint8_t> out(x.size());
    for (auto _ : state) {
        for (long i = 0; i < n; i++) {
            for (long j = 0; j < n; j++) {
                int c = 0;
                for (long p = i - 1; p <= i + 1; p++)
                    for (long q = j - 1; q <= j + 1; q++)
                        if ((p != i || q != j) && p >= 0 && p < n && q >= 0 && q < n) c += x[(size_t)(p * n + q)] != 0;
                bool alive = x[(size_t)(i * n + j)] != 0;
                out[(size_t)(i * n + j)] = c == 3 || (alive && c == 2);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, n * n);
    harness_end();
}

void Filters(benchmark::State &state) {
    bench_run_lines(state, {u"x←0.5×?500 500⍴1000", u"w←0.25×¯4+?8 3 3⍴9"}, u"r←{+/⍪w×⍤2⊢⍵}⌺3 3⊢x", 250000);
}
void BaselineFilters(benchmark::State &state) {
    const long n = 500, k = 8;
    std::vector<double> x((size_t)(n * n), 1.5), w((size_t)(k * 9), 0.25), out((size_t)(n * n * k));
    for (auto _ : state) {
        for (long i = 0; i < n; i++)
            for (long j = 0; j < n; j++)
                for (long f = 0; f < k; f++) {
                    double s = 0;
                    for (long p = 0; p < 3; p++)
                        for (long q = 0; q < 3; q++) {
                            long r = i - 1 + p, c = j - 1 + q;
                            if (r >= 0 && r < n && c >= 0 && c < n) s += x[(size_t)(r * n + c)] * w[(size_t)(f * 9 + p * 3 + q)];
                        }
                    out[(size_t)((i * n + j) * k + f)] = s;
                }
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, n * n);
}

// The kernel against the general model on the same 200 × 200 int8 matrix.
void KernelOrModel(benchmark::State &state) {
    bench_run_lines(state, {u"x←¯50+?200 200⍴100"}, state.range(0) ? u"r←{(+/,⍵)}⌺3 3⊢x" : u"r←{+/,⍵}⌺3 3⊢x", 40000);
}

BENCHMARK(BoxSum)->Name("StencilBoxSum3/Int8")->Args({0, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(BoxSum)->Name("StencilBoxSum3/Bool")->Args({1, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(BoxSum)->Name("StencilBoxSum3/Double")->Args({2, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(BoxSum)->Name("StencilBoxSum7/Int8")->Args({0, 7})->Unit(benchmark::kMillisecond);
BENCHMARK(BoxSum)->Name("StencilBoxSum7/Bool")->Args({1, 7})->Unit(benchmark::kMillisecond);
BENCHMARK(BoxSum)->Name("StencilBoxSum7/Double")->Args({2, 7})->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineBoxSum)->Name("Baseline/StencilBoxSum3/Int8")->Args({0, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineBoxSum)->Name("Baseline/StencilBoxSum3/Bool")->Args({1, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineBoxSum)->Name("Baseline/StencilBoxSum3/Double")->Args({2, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineBoxSum)->Name("Baseline/StencilBoxSum7/Int8")->Args({0, 7})->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineBoxSum)->Name("Baseline/StencilBoxSum7/Bool")->Args({1, 7})->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineBoxSum)->Name("Baseline/StencilBoxSum7/Double")->Args({2, 7})->Unit(benchmark::kMillisecond);
BENCHMARK(Gather)->Name("StencilGather/Ravel")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Gather)->Name("StencilGather/Enclose")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineGather)->Name("Baseline/StencilGather")->Unit(benchmark::kMillisecond);
BENCHMARK(LifeStep)->Name("StencilLifeStep")->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineLifeStep)->Name("Baseline/StencilLifeStep")->Unit(benchmark::kMillisecond);
BENCHMARK(Filters)->Name("StencilFilters8")->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineFilters)->Name("Baseline/StencilFilters8")->Unit(benchmark::kMillisecond);
BENCHMARK(KernelOrModel)->Name("StencilBoxSum/Kernel")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(KernelOrModel)->Name("StencilBoxSum/Model")->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
