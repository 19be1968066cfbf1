// Outer and inner products through the interpreter against plain C++ loops over the same data,
// in the same run.
//
//   InnerTimes/Double/500, /1000   +.× of two double matrices n × n
//   InnerTimes/Int8/1000           +.× of two int8 matrices 1000 × 1000 (int32 results)
//   Baseline/Ikj/...               the i-k-j triple loop over the same items, in the result type
//   InnerBoolAnd/Dense, /Sparse    a Boolean 4000 × 4096 matrix +.∧ a 4096-bit vector, the
//                                  vector half ones or 1% ones
//   Baseline/BitAnd/...            per row the POPCNT count of the row's words and the vector's
//   InnerRowCompare                a 10^5 × 20 character matrix ∧.= a 20-character vector
//   Baseline/Memcmp                memcmp of every row against the vector
//   OuterEqual                     ∘.= of two 2000-item int32 vectors
//   Baseline/OuterEqual            two nested loops writing bytes
//   OuterMatch/Model, /Loop        ∘.≡ of two 1000-item nested vectors under ⎕CT 0 (the
//                                  index-of model) against ∘.{⍺≡⍵} (one dfn call per pair);
//                                  the model should be at least 10× faster
//
// Items processed are result items, except for the inner products with a vector (rows).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "memory/ws.h"
#include "names/symtab.h"

namespace {

// The items of a numeric array as T, whatever type the interpreter squeezed them to.
template <class T> std::vector<T> items_as(Word *a) {
    std::vector<T> v((size_t)ws_array_count(a));
    const void *d = ws_array_data(a);
    for (size_t i = 0; i < v.size(); i++) {
        switch (ws_elem_type(a)) {
        case ET_INT8: v[i] = (T) reinterpret_cast<const int8_t *>(d)[i]; break;
        case ET_INT16: v[i] = (T) reinterpret_cast<const int16_t *>(d)[i]; break;
        case ET_INT32: v[i] = (T) reinterpret_cast<const int32_t *>(d)[i]; break;
        default: v[i] = (T) reinterpret_cast<const double *>(d)[i]; break;
        }
    }
    return v;
}

// ---- +.× ----

// Square matrices X and Y of n × n: doubles, or int8 items in ¯100 … 100.
std::vector<std::u16string> matrix_setup(int64_t n, bool ints) {
    std::u16string s = bench_num(n) + u" " + bench_num(n) + u"⍴";
    if (ints) return {u"X←¯101+?" + s + u"201", u"Y←¯101+?" + s + u"201"};
    return {u"X←?" + s + u"0", u"Y←?" + s + u"0"};
}

void InnerTimes(benchmark::State &state) {
    int64_t n = state.range(0);
    bench_run_lines(state, matrix_setup(n, state.range(1) != 0), u"Z←X+.×Y", n * n);
}
BENCHMARK(InnerTimes)->Name("InnerTimes/Double/500")->Args({500, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(InnerTimes)->Name("InnerTimes/Double/1000")->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(InnerTimes)->Name("InnerTimes/Int8/1000")->Args({1000, 1})->Unit(benchmark::kMillisecond);

template <class T, class R> void ikj(benchmark::State &state, int64_t n) {
    bench_big_session();
    harness_run(matrix_setup(n, sizeof(T) == 1));
    std::vector<T> x = items_as<T>(bench_value(u"X")), y = items_as<T>(bench_value(u"Y"));
    std::vector<R> z((size_t)(n * n));
    for (auto _ : state) {
        std::fill(z.begin(), z.end(), R(0));
        for (int64_t i = 0; i < n; i++)
            for (int64_t k = 0; k < n; k++) {
                R a = (R)x[(size_t)(i * n + k)];
                const T *yr = &y[(size_t)(k * n)];
                R *zr = &z[(size_t)(i * n)];
                for (int64_t j = 0; j < n; j++) zr[j] += a * (R)yr[j];
            }
        benchmark::DoNotOptimize(z.data());
    }
    bench_per_item(state, n * n);
    harness_end();
}

void BaselineIkj(benchmark::State &state) {
    if (state.range(1)) ikj<int8_t, int32_t>(state, state.range(0));
    else ikj<double, double>(state, state.range(0));
}
BENCHMARK(BaselineIkj)->Name("Baseline/Ikj/Double/500")->Args({500, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineIkj)->Name("Baseline/Ikj/Double/1000")->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineIkj)->Name("Baseline/Ikj/Int8/1000")->Args({1000, 1})->Unit(benchmark::kMillisecond);

// ---- Boolean +.∧ ----

const int64_t BOOL_ROWS = 4000, BOOL_COLS = 4096;

std::vector<std::u16string> bool_setup(bool sparse) {
    return {u"B←1=?" + bench_num(BOOL_ROWS) + u" " + bench_num(BOOL_COLS) + u"⍴2",
            sparse ? u"V←0=?" + bench_num(BOOL_COLS) + u"⍴100" : u"V←1=?" + bench_num(BOOL_COLS) + u"⍴2"};
}

void InnerBoolAnd(benchmark::State &state) {
    bench_run_lines(state, bool_setup(state.range(0) != 0), u"Z←B+.∧V", BOOL_ROWS);
}
BENCHMARK(InnerBoolAnd)->Name("InnerBoolAnd/Dense")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(InnerBoolAnd)->Name("InnerBoolAnd/Sparse")->Arg(1)->Unit(benchmark::kMillisecond);

// Counted with the processor's population count, as the interpreter's kernel counts.
__attribute__((target("popcnt"))) void BaselineBitAnd(benchmark::State &state) {
    bench_big_session();
    harness_run(bool_setup(state.range(0) != 0));
    const uint64_t *b = reinterpret_cast<const uint64_t *>(ws_array_data(bench_value(u"B")));
    const uint64_t *v = reinterpret_cast<const uint64_t *>(ws_array_data(bench_value(u"V")));
    const int64_t words = BOOL_COLS / 64;
    std::vector<int32_t> z((size_t)BOOL_ROWS);
    for (auto _ : state) {
        for (int64_t r = 0; r < BOOL_ROWS; r++) {
            int32_t c = 0;
            for (int64_t w = 0; w < words; w++) c += __builtin_popcountll(b[r * words + w] & v[w]);
            z[(size_t)r] = c;
        }
        benchmark::DoNotOptimize(z.data());
    }
    bench_per_item(state, BOOL_ROWS);
    harness_end();
}
BENCHMARK(BaselineBitAnd)->Name("Baseline/BitAnd/Dense")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineBitAnd)->Name("Baseline/BitAnd/Sparse")->Arg(1)->Unit(benchmark::kMillisecond);

// ---- ∧.= of character rows ----

const int64_t CHAR_ROWS = 100000, CHAR_COLS = 20;
// Rows of letters, every hundredth equal to the vector; both of one character type (⎕UCS), as
// the byte comparison needs.
const std::vector<std::u16string> CHAR_SETUP = {
    u"M←⎕UCS 96+?100000 20⍴26", u"V←⎕UCS 96+⍳20", u"M[100×⍳1000;]←(1000 20)⍴V"};

void InnerRowCompare(benchmark::State &state) {
    bench_run_lines(state, CHAR_SETUP, u"Z←M∧.=V", CHAR_ROWS);
}
BENCHMARK(InnerRowCompare)->Name("InnerRowCompare")->Unit(benchmark::kMillisecond);

void BaselineMemcmp(benchmark::State &state) {
    bench_big_session();
    harness_run(CHAR_SETUP);
    const uint8_t *m = reinterpret_cast<const uint8_t *>(ws_array_data(bench_value(u"M")));
    const uint8_t *v = reinterpret_cast<const uint8_t *>(ws_array_data(bench_value(u"V")));
    std::vector<uint8_t> z((size_t)CHAR_ROWS);
    for (auto _ : state) {
        for (int64_t r = 0; r < CHAR_ROWS; r++) z[(size_t)r] = memcmp(m + r * CHAR_COLS, v, CHAR_COLS) == 0;
        benchmark::DoNotOptimize(z.data());
    }
    bench_per_item(state, CHAR_ROWS);
    harness_end();
}
BENCHMARK(BaselineMemcmp)->Name("Baseline/Memcmp")->Unit(benchmark::kMillisecond);

// ---- ∘.= ----

const int64_t OUTER_N = 2000;
const std::vector<std::u16string> OUTER_SETUP = {u"A←100000+?2000⍴1000", u"B←100000+?2000⍴1000"};

void OuterEqual(benchmark::State &state) {
    bench_run_lines(state, OUTER_SETUP, u"Z←A∘.=B", OUTER_N * OUTER_N);
}
BENCHMARK(OuterEqual)->Name("OuterEqual")->Unit(benchmark::kMillisecond);

void BaselineOuterEqual(benchmark::State &state) {
    bench_big_session();
    harness_run(OUTER_SETUP);
    std::vector<int32_t> a = items_as<int32_t>(bench_value(u"A")), b = items_as<int32_t>(bench_value(u"B"));
    std::vector<uint8_t> z((size_t)(OUTER_N * OUTER_N));
    for (auto _ : state) {
        for (int64_t i = 0; i < OUTER_N; i++)
            for (int64_t j = 0; j < OUTER_N; j++) z[(size_t)(i * OUTER_N + j)] = a[(size_t)i] == b[(size_t)j];
        benchmark::DoNotOptimize(z.data());
    }
    bench_per_item(state, OUTER_N * OUTER_N);
    harness_end();
}
BENCHMARK(BaselineOuterEqual)->Name("Baseline/OuterEqual")->Unit(benchmark::kMillisecond);

// ---- ∘.≡ of nested vectors ----

const std::vector<std::u16string> MATCH_SETUP = {u"⎕CT←0", u"P←(?1000⍴50),¨?1000⍴50",
                                                 u"Q←(?1000⍴50),¨?1000⍴50"};

void OuterMatch(benchmark::State &state) {
    bench_run_lines(state, MATCH_SETUP, state.range(0) ? u"Z←P∘.≡Q" : u"Z←P∘.{⍺≡⍵}Q", 1000 * 1000);
}
BENCHMARK(OuterMatch)->Name("OuterMatch/Model")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OuterMatch)->Name("OuterMatch/Loop")->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
