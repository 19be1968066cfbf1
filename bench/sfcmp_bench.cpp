// The scalar engine's ÷ = ⌈ ∧ ≠ against plain C++ loops over the same data, in the same run.
//
//   Engine/<fn>/<type>         sf_dyadic on two 10^7-item vectors (int32 or double)
//   Loop/<fn>/<type>           the same relation or quotient in one loop (bits packed by hand)
//   Engine/÷/int32/<case>      exact quotients (one pass), one inexact item (two passes), one
//                              inexact item and a 0÷0 (three passes)
//   Engine/<fn>/bits, Loop/<fn>/bits   ∧ and ≠ on 10^8 Booleans (goal: memory bandwidth)
//   Engine/=/double/threads    tolerant = on 10^7 doubles with the pool from 1 item
//
// Items processed are result items.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/tokens/tokens.h"
#include "engineheap.h"
#include "names/ns.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

const int64_t COMPARE_ITEMS = 10000000, COMPARE_BITS = 100000000;

// n items of the type (Boolean: a pattern of bits); salt varies the values.
Word *compare_vector(int type, int64_t n, int salt) {
    Word *p = ws_alloc_array(type, 1, n);
    p[3] = n;
    void *d = ws_array_data(p);
    if (type == ET_BOOL) {
        uint8_t *b = static_cast<uint8_t *>(d);
        for (int64_t i = 0; i < (n + 7) / 8; i++) b[i] = (uint8_t)(i * 37 + salt);
        return p;
    }
    for (int64_t i = 0; i < n; i++) {
        int v = (int)((i * 7 + salt) % 201) - 100;
        if (type == ET_INT32)
            static_cast<int32_t *>(d)[i] = v ? v * 6 : 6;
        else
            static_cast<double *>(d)[i] = v * 0.25 + 0.125;
    }
    return p;
}

void engine_row(benchmark::State &state, int op, int type, int64_t n, uint64_t min_parallel,
                void (*adjust)(Word *l, Word *r)) {
    EngineHeap heap((uint64_t)1 << 31);
    Held l(compare_vector(type, n, 1));
    Held r(compare_vector(type, n, 2));
    if (adjust) adjust(l.array(), r.array());
    uint64_t saved = par_min_parallel;
    par_min_parallel = min_parallel;
    for (auto _ : state) engine_apply(op, l.array(), r.array());
    par_min_parallel = saved;
    state.SetItemsProcessed(state.iterations() * n);
}

// Divisors of 3 (exact quotients of the dividends, all multiples of 6).
void divisors_exact(Word *, Word *r) {
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(r));
    for (int64_t i = 0; i < COMPARE_ITEMS; i++) d[i] = 3;
}
void one_inexact(Word *l, Word *r) {
    divisors_exact(l, r);
    reinterpret_cast<int32_t *>(ws_array_data(l))[COMPARE_ITEMS / 2] = 7;
}
void inexact_and_zero(Word *l, Word *r) {
    one_inexact(l, r);
    reinterpret_cast<int32_t *>(ws_array_data(l))[COMPARE_ITEMS - 1] = 0;
    reinterpret_cast<int32_t *>(ws_array_data(r))[COMPARE_ITEMS - 1] = 0;
}

// Plain loops: the relation of two doubles or int32s packed into bits, the quotient, the
// maximum, and the word operations on bits.
template <class T>
void loop_equal(benchmark::State &state) {
    std::vector<T> l(COMPARE_ITEMS), r(COMPARE_ITEMS);
    for (int64_t i = 0; i < COMPARE_ITEMS; i++) l[i] = (T)(i % 201), r[i] = (T)(i % 203);
    std::vector<uint8_t> z(COMPARE_ITEMS / 8 + 1);
    const double t = 1e-14;
    for (auto _ : state) {
        for (int64_t b = 0; b < COMPARE_ITEMS / 8; b++) {
            unsigned acc = 0;
            for (int k = 0; k < 8; k++) {
                T a = l[b * 8 + k], c = r[b * 8 + k];
                bool eq;
                if constexpr (sizeof(T) == 8)
                    eq = a == c || std::fabs(a - c) <= t * std::fmax(std::fabs(a), std::fabs(c));
                else
                    eq = a == c;
                acc = acc << 1 | eq;
            }
            z[b] = (uint8_t)acc;
        }
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * COMPARE_ITEMS);
}

template <class T, bool DIV>
void loop_arith(benchmark::State &state) {
    std::vector<T> l(COMPARE_ITEMS), r(COMPARE_ITEMS), z(COMPARE_ITEMS);
    for (int64_t i = 0; i < COMPARE_ITEMS; i++) l[i] = (T)(i % 201 * 6), r[i] = (T)3;
    for (auto _ : state) {
        for (int64_t i = 0; i < COMPARE_ITEMS; i++) z[i] = DIV ? l[i] / r[i] : (l[i] < r[i] ? r[i] : l[i]);
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * COMPARE_ITEMS);
}

template <bool XOR>
void loop_bits(benchmark::State &state) {
    std::vector<uint64_t> l(COMPARE_BITS / 64), r(COMPARE_BITS / 64), z(COMPARE_BITS / 64);
    for (size_t i = 0; i < l.size(); i++) l[i] = i * 0x9E3779B97F4A7C15u, r[i] = ~l[i] >> 3;
    for (auto _ : state) {
        for (size_t i = 0; i < l.size(); i++) z[i] = XOR ? l[i] ^ r[i] : l[i] & r[i];
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * COMPARE_BITS);
}

const uint64_t NO_POOL = uint64_t(1) << 40;

BENCHMARK_CAPTURE(engine_row, "=/int32", TK_EQUAL, ET_INT32, COMPARE_ITEMS, NO_POOL, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(loop_equal, int32_t)->Name("Loop/=/int32")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "=/double", TK_EQUAL, ET_DOUBLE, COMPARE_ITEMS, NO_POOL, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "=/double/threads", TK_EQUAL, ET_DOUBLE, COMPARE_ITEMS, 1, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(loop_equal, double)->Name("Loop/=/double")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "max/int32", TK_CEILING, ET_INT32, COMPARE_ITEMS, NO_POOL, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(loop_arith, int32_t, false)
    ->Name("Loop/max/int32")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "max/double", TK_CEILING, ET_DOUBLE, COMPARE_ITEMS, NO_POOL, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(loop_arith, double, false)
    ->Name("Loop/max/double")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "div/double", TK_DIVIDE, ET_DOUBLE, COMPARE_ITEMS, NO_POOL, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(loop_arith, double, true)
    ->Name("Loop/div/double")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "div/int32/exact", TK_DIVIDE, ET_INT32, COMPARE_ITEMS, NO_POOL, divisors_exact)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "div/int32/one-inexact", TK_DIVIDE, ET_INT32, COMPARE_ITEMS, NO_POOL, one_inexact)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "div/int32/inexact-and-zero", TK_DIVIDE, ET_INT32, COMPARE_ITEMS, NO_POOL,
                  inexact_and_zero)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(loop_arith, int32_t, true)
    ->Name("Loop/div/int32")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "and/bits", TK_AND, ET_BOOL, COMPARE_BITS, NO_POOL, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(loop_bits, false)->Name("Loop/and/bits")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_row, "ne/bits", TK_NOT_EQUAL, ET_BOOL, COMPARE_BITS, NO_POOL, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(loop_bits, true)->Name("Loop/ne/bits")->Unit(benchmark::kMillisecond);

}  // namespace
