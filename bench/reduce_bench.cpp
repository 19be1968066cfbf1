// Reduce and scan through the interpreter against plain C++ loops over the same data, in the
// same run: +/ of long vectors of each numeric type, +⌿ ×⌿ ⌈⌿ of matrices, +\ of long
// vectors, +/¨ of many short vectors, ⌈/ of doubles and +/ ⌈/ of Booleans, and the general
// loop with a derived operand against the same loop with a primitive one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

// The harness's workspace, grown to hold 1e7 doubles and a result of the same size.
// The array named X in the workspace the setup lines made.
Word *bench_x() { return bench_value(u"X"); }

// Runs the setup lines, then times the expression line.
void run_expression(benchmark::State &state, const std::u16string &setup,
                    const std::u16string &expr) {
    bench_session_begin();
    harness_run({setup, expr});
    for (auto _ : state) harness_repeat(1);
    harness_end();
}

// Setups: X of 1e7 items of each type (the ⎕IO 1 index generator gives int8 … int32).
const char16_t *const VECTOR_SETUP[] = {u"X←10000000⍴¯50+⍳100", u"X←10000000⍴¯5000+⍳10000",
                                        u"X←10000000⍴¯100000+⍳200000",
                                        u"X←10000000⍴0.5+⍳100"};
const char *const TYPE_NAME[] = {"int8", "int16", "int32", "double"};

void BM_PlusReduce(benchmark::State &state) {
    state.SetLabel(TYPE_NAME[state.range(0)]);
    run_expression(state, VECTOR_SETUP[state.range(0)], u"Y←+/X");
}
BENCHMARK(BM_PlusReduce)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The plain loop over X's data as its own element type.
template <class T> double plain_sum(const Word *x) {
    const T *d = reinterpret_cast<const T *>(ws_array_data(const_cast<Word *>(x)));
    double s = 0;
    int64_t t = 0;
    for (Word i = 0; i < ws_array_count(x); i++) {
        if constexpr (sizeof(T) == 8) s += (double)d[i];
        else t += d[i];
    }
    return s + (double)t;
}

void BM_PlusReduceBaseline(benchmark::State &state) {
    state.SetLabel(TYPE_NAME[state.range(0)]);
    bench_session_begin();
    harness_run({VECTOR_SETUP[state.range(0)]});
    for (auto _ : state) {
        const Word *x = bench_x();
        double s = 0;
        switch (ws_elem_type(x)) {
        case ET_INT8: s = plain_sum<int8_t>(x); break;
        case ET_INT16: s = plain_sum<int16_t>(x); break;
        case ET_INT32: s = plain_sum<int32_t>(x); break;
        default: s = plain_sum<double>(x); break;
        }
        benchmark::DoNotOptimize(s);
    }
    harness_end();
}
BENCHMARK(BM_PlusReduceBaseline)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The reductions the scalar engine's driver will take, on 1e7 items: ⌈/ of doubles, +/ and
// ⌈/ of Booleans (ones late in the vector, so that no early exit helps).
const struct {
    const char *label;
    const char16_t *setup, *expr;
} DRIVER_CASES[] = {
    {"⌈/ double", u"X←10000000⍴0.5+⍳100", u"Y←⌈/X"},
    {"+/ Boolean", u"X←10000000⍴1 0 0 1 1", u"Y←+/X"},
    {"⌈/ Boolean", u"X←(⍳10000000)=10000000", u"Y←⌈/X"},
};

void BM_DriverReduce(benchmark::State &state) {
    state.SetLabel(DRIVER_CASES[state.range(0)].label);
    run_expression(state, DRIVER_CASES[state.range(0)].setup, DRIVER_CASES[state.range(0)].expr);
}
BENCHMARK(BM_DriverReduce)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Plain loops over the same data: a maximum, a count of ones by words, a test for any one.
void BM_DriverReduceBaseline(benchmark::State &state) {
    state.SetLabel(DRIVER_CASES[state.range(0)].label);
    bench_session_begin();
    harness_run({DRIVER_CASES[state.range(0)].setup});
    for (auto _ : state) {
        Word *x = bench_x();
        Word n = ws_array_count(x);
        double r = 0;
        if (state.range(0) == 0) {
            const double *d = reinterpret_cast<const double *>(ws_array_data(x));
            double m = d[0];
            for (Word i = 1; i < n; i++) m = m < d[i] ? d[i] : m;
            r = m;
        } else {
            const uint64_t *w = reinterpret_cast<const uint64_t *>(ws_array_data(x));
            uint64_t ones = 0, any = 0;
            for (Word i = 0; i < n / 64; i++) {
                ones += (uint64_t)__builtin_popcountll(w[i]);
                any |= w[i];
            }
            r = state.range(0) == 1 ? (double)ones : (double)(any != 0);
        }
        benchmark::DoNotOptimize(r);
    }
    harness_end();
}
BENCHMARK(BM_DriverReduceBaseline)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Matrices: 1000×1000 doubles for +⌿ and ×⌿, 5000×300 int16 for ⌈⌿.
const char16_t *const MATRIX_SETUP[] = {u"X←1000 1000⍴0.5+⍳77", u"X←1000 1000⍴1+1E¯9×⍳77",
                                        u"X←5000 300⍴¯5000+⍳10000"};
const char16_t *const MATRIX_EXPR[] = {u"Y←+⌿X", u"Y←×⌿X", u"Y←⌈⌿X"};
const char *const MATRIX_NAME[] = {"+⌿ double", "×⌿ double", "⌈⌿ int16"};

void BM_FirstAxisReduce(benchmark::State &state) {
    state.SetLabel(MATRIX_NAME[state.range(0)]);
    run_expression(state, MATRIX_SETUP[state.range(0)], MATRIX_EXPR[state.range(0)]);
}
BENCHMARK(BM_FirstAxisReduce)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Row by row into one result row, as a plain loop would.
template <class T, class Op> void plain_columns(const Word *x, std::vector<T> &z, Op op) {
    const T *d = reinterpret_cast<const T *>(ws_array_data(const_cast<Word *>(x)));
    Word rows = x[3], cols = x[4];
    z.assign(d, d + cols);
    for (Word r = 1; r < rows; r++)
        for (Word c = 0; c < cols; c++) z[c] = op(z[c], d[r * cols + c]);
}

void BM_FirstAxisReduceBaseline(benchmark::State &state) {
    state.SetLabel(MATRIX_NAME[state.range(0)]);
    bench_session_begin();
    harness_run({MATRIX_SETUP[state.range(0)]});
    std::vector<double> zd;
    std::vector<int16_t> zi;
    for (auto _ : state) {
        const Word *x = bench_x();
        switch (state.range(0)) {
        case 0: plain_columns<double>(x, zd, [](double a, double b) { return a + b; }); break;
        case 1: plain_columns<double>(x, zd, [](double a, double b) { return a * b; }); break;
        default:
            plain_columns<int16_t>(x, zi, [](int16_t a, int16_t b) { return a < b ? b : a; });
            break;
        }
        benchmark::DoNotOptimize(zd.data());
        benchmark::DoNotOptimize(zi.data());
    }
    harness_end();
}
BENCHMARK(BM_FirstAxisReduceBaseline)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// +\ of 1e7 int32 and 1e7 double items.
const char16_t *const SCAN_SETUP[] = {u"X←10000000⍴¯100000+⍳200000", u"X←10000000⍴0.5+⍳100"};
const char *const SCAN_NAME[] = {"int32", "double"};

void BM_PlusScan(benchmark::State &state) {
    state.SetLabel(SCAN_NAME[state.range(0)]);
    run_expression(state, SCAN_SETUP[state.range(0)], u"Y←+\\X");
}
BENCHMARK(BM_PlusScan)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_PlusScanBaseline(benchmark::State &state) {
    state.SetLabel(SCAN_NAME[state.range(0)]);
    bench_session_begin();
    harness_run({SCAN_SETUP[state.range(0)]});
    std::vector<int32_t> zi;
    std::vector<double> zd;
    for (auto _ : state) {
        const Word *x = bench_x();
        Word n = ws_array_count(x);
        if (ws_elem_type(x) == ET_INT32) {
            const int32_t *d =
                reinterpret_cast<const int32_t *>(ws_array_data(const_cast<Word *>(x)));
            zi.resize((size_t)n);
            int32_t a = 0;
            for (Word i = 0; i < n; i++) zi[(size_t)i] = a += d[i];
            benchmark::DoNotOptimize(zi.data());
        } else {
            const double *d =
                reinterpret_cast<const double *>(ws_array_data(const_cast<Word *>(x)));
            zd.resize((size_t)n);
            double a = 0;
            for (Word i = 0; i < n; i++) zd[(size_t)i] = a += d[i];
            benchmark::DoNotOptimize(zd.data());
        }
    }
    harness_end();
}
BENCHMARK(BM_PlusScanBaseline)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// -\ and ÷\ of 1e5 and 1e6 doubles: linear, so the second takes about ten times the first;
// the baseline is the same one-pass loop in C++. The quotients stay near 1 (a running quotient
// that underflows goes prefix by prefix, as the definition gives its error).
const char16_t *const ALT_SETUP[] = {u"X←100000⍴1.5 3 2", u"X←1000000⍴1.5 3 2"};
const char *const ALT_NAME[] = {"1e5", "1e6"};

void BM_MinusScan(benchmark::State &state) {
    state.SetLabel(ALT_NAME[state.range(0)]);
    run_expression(state, ALT_SETUP[state.range(0)], u"Y←-\\X");
}
BENCHMARK(BM_MinusScan)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_DivideScan(benchmark::State &state) {
    state.SetLabel(ALT_NAME[state.range(0)]);
    run_expression(state, ALT_SETUP[state.range(0)], u"Y←÷\\X");
}
BENCHMARK(BM_DivideScan)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_MinusScanBaseline(benchmark::State &state) {
    state.SetLabel(ALT_NAME[state.range(0)]);
    bench_session_begin();
    harness_run({ALT_SETUP[state.range(0)]});
    std::vector<double> z;
    for (auto _ : state) {
        const Word *x = bench_x();
        Word n = ws_array_count(x);
        const double *d = reinterpret_cast<const double *>(ws_array_data(const_cast<Word *>(x)));
        z.resize((size_t)n);
        double a = 0;
        for (Word i = 0; i < n; i++) z[(size_t)i] = a += (i & 1) ? -d[i] : d[i];
        benchmark::DoNotOptimize(z.data());
    }
    harness_end();
}
BENCHMARK(BM_MinusScanBaseline)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// +/¨ of 1e5 int8 vectors of 100 items.
const char16_t EACH_SETUP[] = u"X←100000⍴⊂¯50+⍳100";

void BM_PlusReduceEach(benchmark::State &state) { run_expression(state, EACH_SETUP, u"Y←+/¨X"); }
BENCHMARK(BM_PlusReduceEach)->Unit(benchmark::kMillisecond);

void BM_PlusReduceEachBaseline(benchmark::State &state) {
    bench_session_begin();
    harness_run({EACH_SETUP});
    std::vector<int32_t> z;
    for (auto _ : state) {
        Word *x = bench_x();
        Word n = ws_array_count(x);
        z.resize((size_t)n);
        for (Word i = 0; i < n; i++) {
            Word *v = ws_ptr(ws_array_data(x)[i]);
            const int8_t *d = reinterpret_cast<const int8_t *>(ws_array_data(v));
            int32_t s = 0;
            for (Word k = 0; k < v[3]; k++) s += d[k];
            z[(size_t)i] = s;
        }
        benchmark::DoNotOptimize(z.data());
    }
    harness_end();
}
BENCHMARK(BM_PlusReduceEachBaseline)->Unit(benchmark::kMillisecond);

// The general loop: a derived operand through the main loop against the primitive operand.
void BM_GeneralLoopDerived(benchmark::State &state) {
    run_expression(state, u"X←⍳100000", u"Y←(-∘⊢)/X");
}
BENCHMARK(BM_GeneralLoopDerived)->Unit(benchmark::kMillisecond);

void BM_GeneralLoopPrimitive(benchmark::State &state) {
    run_expression(state, u"X←⍳100000", u"Y←-/X");
}
BENCHMARK(BM_GeneralLoopPrimitive)->Unit(benchmark::kMillisecond);

}  // namespace
