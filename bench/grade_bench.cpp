// Grade and sort against the standard library in the same run: ⍋ through grade_monadic on 1e6
// and 1e7 items of int8, int16 (narrow and full range), int32 (a permutation and random),
// doubles with negatives, char8 matrices of 8 columns and a 1e8-bit Boolean vector, each
// beside std::stable_sort of an int64 index vector by the same keys; sort_values beside
// std::sort of a copy; and a bound collated grade under each, table form against the general
// path forced.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "search/grade.h"
#include "testheap.h"

namespace {

void grade_begin() { bench_session_begin(1536ull << 20); }

enum Data { INT8, INT16_NARROW, INT16_FULL, INT32_PERM, INT32_RANDOM, DOUBLE_NEG, CHAR8_ROWS, BOOL_BITS, DATA_KINDS };
const char *const DATA_NAME[] = {"int8", "int16 narrow", "int16 full", "int32 permutation",
                                 "int32 random", "double", "char8 8 columns", "Boolean"};

// A new array of the kind with n major cells (Boolean: n × 100 bits).
Word *make_data(int kind, int64_t n) {
    std::mt19937_64 rng(1);
    static const int types[] = {ET_INT8, ET_INT16, ET_INT16, ET_INT32, ET_INT32, ET_DOUBLE, ET_CHAR8, ET_BOOL};
    int type = types[kind];
    int64_t count = kind == CHAR8_ROWS ? n * 8 : kind == BOOL_BITS ? n * 100 : n;
    Word *a = ws_alloc_array(type, kind == CHAR8_ROWS ? 2 : 1, count);
    a[3] = kind == BOOL_BITS ? count : n;
    if (kind == CHAR8_ROWS) a[4] = 8;
    void *d = ws_array_data(a);
    switch (kind) {
    case INT8: for (int64_t i = 0; i < n; i++) ((int8_t *)d)[i] = (int8_t)rng(); break;
    case INT16_NARROW: for (int64_t i = 0; i < n; i++) ((int16_t *)d)[i] = (int16_t)(rng() % 1000); break;
    case INT16_FULL: for (int64_t i = 0; i < n; i++) ((int16_t *)d)[i] = (int16_t)rng(); break;
    case INT32_PERM: {
        int32_t *t = (int32_t *)d;
        std::iota(t, t + n, 1);
        std::shuffle(t, t + n, rng);
        break;
    }
    case INT32_RANDOM: for (int64_t i = 0; i < n; i++) ((int32_t *)d)[i] = (int32_t)rng(); break;
    case DOUBLE_NEG: for (int64_t i = 0; i < n; i++) ((double *)d)[i] = (double)(int64_t)(rng() % 2000000) / 7 - 100000; break;
    case CHAR8_ROWS: for (int64_t i = 0; i < count; i++) ((uint8_t *)d)[i] = (uint8_t)('a' + rng() % 4); break;
    default: for (int64_t i = 0; i < (count + 7) / 8; i++) ((uint8_t *)d)[i] = (uint8_t)rng(); break;
    }
    return a;
}

void BM_Grade(benchmark::State &state) {
    int kind = (int)state.range(0);
    int64_t n = state.range(1);
    state.SetLabel(DATA_NAME[kind]);
    grade_begin();
    reg_ctx.regs[REG_RARG].value = ws_word(make_data(kind, n));
    for (auto _ : state) {
        grade_direction = 1;
        grade_monadic();
        slot_release(&Rslt());
    }
    reg_release_all();
    harness_end();
}
BENCHMARK(BM_Grade)->ArgsProduct({{INT8, INT16_NARROW, INT16_FULL, INT32_PERM, INT32_RANDOM, DOUBLE_NEG}, {1000000, 10000000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grade)->Args({CHAR8_ROWS, 1000000})->Args({BOOL_BITS, 1000000})->Unit(benchmark::kMillisecond);

// std::stable_sort of an int64 index vector by the same keys.
template <class T> void stable_by_keys(const T *d, std::vector<int64_t> &s) {
    std::iota(s.begin(), s.end(), 0);
    std::stable_sort(s.begin(), s.end(), [d](int64_t a, int64_t b) { return d[a] < d[b]; });
}

void BM_StdStableSort(benchmark::State &state) {
    int kind = (int)state.range(0);
    int64_t n = state.range(1);
    state.SetLabel(DATA_NAME[kind]);
    grade_begin();
    LocalRoot a;
    roots_link(&a, ws_word(make_data(kind, n)));
    int64_t cells = ws_ptr(a.value)[3];
    std::vector<int64_t> s((size_t)cells);
    const void *d = ws_array_data(ws_ptr(a.value));
    for (auto _ : state) {
        switch (kind) {
        case INT8: stable_by_keys((const int8_t *)d, s); break;
        case INT16_NARROW: case INT16_FULL: stable_by_keys((const int16_t *)d, s); break;
        case INT32_PERM: case INT32_RANDOM: stable_by_keys((const int32_t *)d, s); break;
        case DOUBLE_NEG: stable_by_keys((const double *)d, s); break;
        case CHAR8_ROWS: {
            const uint8_t *c = (const uint8_t *)d;
            std::iota(s.begin(), s.end(), 0);
            std::stable_sort(s.begin(), s.end(), [c](int64_t x, int64_t y) { return memcmp(c + x * 8, c + y * 8, 8) < 0; });
            break;
        }
        default: {
            const uint8_t *b = (const uint8_t *)d;
            std::iota(s.begin(), s.end(), 0);
            std::stable_sort(s.begin(), s.end(), [b](int64_t x, int64_t y) {
                return ((b[x / 8] >> (7 - x % 8)) & 1) < ((b[y / 8] >> (7 - y % 8)) & 1);
            });
            break;
        }
        }
        benchmark::DoNotOptimize(s.data());
    }
    roots_pop_to(&a);
    harness_end();
}
BENCHMARK(BM_StdStableSort)->ArgsProduct({{INT8, INT16_NARROW, INT16_FULL, INT32_PERM, INT32_RANDOM, DOUBLE_NEG}, {1000000, 10000000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStableSort)->Args({CHAR8_ROWS, 1000000})->Args({BOOL_BITS, 1000000})->Unit(benchmark::kMillisecond);

void BM_SortValues(benchmark::State &state) {
    int kind = (int)state.range(0);
    state.SetLabel(DATA_NAME[kind]);
    grade_begin();
    reg_ctx.regs[REG_RARG].value = ws_word(make_data(kind, state.range(1)));
    for (auto _ : state) {
        sort_values(1);
        slot_release(&Rslt());
    }
    reg_release_all();
    harness_end();
}
BENCHMARK(BM_SortValues)->ArgsProduct({{INT8, INT16_NARROW, INT16_FULL, INT32_RANDOM, DOUBLE_NEG}, {1000000, 10000000}})
    ->Unit(benchmark::kMillisecond);

template <class T> void std_sort_copy(const T *d, int64_t n, std::vector<T> &out) {
    out.assign(d, d + n);
    std::sort(out.begin(), out.end());
    benchmark::DoNotOptimize(out.data());
}

void BM_StdSortCopy(benchmark::State &state) {
    int kind = (int)state.range(0);
    int64_t n = state.range(1);
    state.SetLabel(DATA_NAME[kind]);
    grade_begin();
    LocalRoot a;
    roots_link(&a, ws_word(make_data(kind, n)));
    const void *d = ws_array_data(ws_ptr(a.value));
    std::vector<int8_t> v8;
    std::vector<int16_t> v16;
    std::vector<int32_t> v32;
    std::vector<double> vd;
    for (auto _ : state) {
        switch (kind) {
        case INT8: std_sort_copy((const int8_t *)d, n, v8); break;
        case INT16_NARROW: case INT16_FULL: std_sort_copy((const int16_t *)d, n, v16); break;
        case INT32_RANDOM: std_sort_copy((const int32_t *)d, n, v32); break;
        default: std_sort_copy((const double *)d, n, vd); break;
        }
    }
    roots_pop_to(&a);
    harness_end();
}
BENCHMARK(BM_StdSortCopy)->ArgsProduct({{INT8, INT16_NARROW, INT16_FULL, INT32_RANDOM, DOUBLE_NEG}, {1000000, 10000000}})
    ->Unit(benchmark::kMillisecond);

// (A∘⍋)¨ over 1e4 short char8 strings: the table form (a char16 A), and the general path
// (the same sequence as char8, which never takes the table).
void BM_BoundCollatedEach(benchmark::State &state) {
    state.SetLabel(state.range(0) ? "table" : "general");
    harness_begin();
    harness_run({state.range(0) ? u"A←(⎕UCS 256),'zyxwvutsrqponmlkjihgfedcba'" : u"A←'zyxwvutsrqponmlkjihgfedcba'",
                 u"f←A∘⍋", u"W←10000⍴'banana' 'apple' 'cherry' 'kiwi' 'grape'", u"R←f¨W"});
    for (auto _ : state) harness_repeat(1);
    harness_end();
}
BENCHMARK(BM_BoundCollatedEach)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
