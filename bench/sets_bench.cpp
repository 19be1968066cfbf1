// Index-of through the interpreter against C++ hash maps over the same data, in the same run.
//
//   IndexOf/WideInt32      X⍳Y of 10^6 wide int32 items (the four-byte kernels' search table);
//                          half of Y is in X
//   Baseline/WideInt32     std::unordered_map<int32_t,int64_t> built on X, probed with Y
//   IndexOf/Strings        10^5 short strings ⍳ 10^5 strings (nested items hashed and matched)
//   Baseline/Strings       std::unordered_map<std::u16string,int64_t> on the same texts
//   IndexOf/Load/932000    X⍳X of 932,000 pseudo-random int32 items: 2^20 slots at load 0.89
//   IndexOf/Load/1000000   10^6 items: 2^21 slots; time per probe should stay within 2×. The
//                          items are a multiplicative generator's (48271 modulo 2^31 − 1): the
//                          wide items above, 7919 apart below 10^9, never share the low bits
//                          of 2^21 slots, so they would measure a table without collisions
//   IndexOf/NestedFraction 10^4 pairs (i, 0.5) ⍳ themselves: every item needs the tolerant
//                          comparison; the fractions hash by their grid cell, so this should
//                          cost what the integral pairs below cost
//   IndexOf/NestedIntegral the same pairs holding (i, 1): hashed
//   Unique/Double/Tolerant ∪ of 10^6 doubles (the float kernel) under ⎕CT 1E¯14; /Exact under
//                          ⎕CT 0 (its exact variant)
//   Baseline/UniqueDouble  std::unordered_set<double> over the same items, first occurrences kept
//   IndexOf/Double, Member/Double  X⍳Y and Y∊X on 10^6 doubles, tolerant against exact
//   IndexOf/DoubleSelf     X⍳X on 10^6 doubles (single pass) against X⍳Y of a copy
//   Union, Intersection, Without /Int32 and /Double  on 10^6 items each side
//   Member/Complex         10^5 complex ∊ 10^5 complex, tolerant against exact
//   Unique/Strings         ∪ of 10^5 short strings
//
// Items processed are probe items.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

// Wide int32 values: a multiplicative scramble of offset+1 … offset+n into [0, 10^9).
std::u16string wide_setup(const char16_t *name, int64_t n, int64_t offset) {
    return std::u16string(name) + u"←¯1+1000000007|7919×" + bench_num(offset) + u"+⍳" + bench_num(n);
}

void run_probes(benchmark::State &state, const std::vector<std::u16string> &setup,
                const std::u16string &expr, int64_t probes) {
    bench_session_begin();
    harness_run(setup);
    harness_run({expr});
    for (auto _ : state) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * probes);
    harness_end();
}

const int64_t WIDE_N = 1000000;

void IndexOfWide(benchmark::State &state) {
    run_probes(state, {wide_setup(u"X", WIDE_N, 0), wide_setup(u"Y", WIDE_N, WIDE_N / 2)},
               u"Z←X⍳Y", WIDE_N);
}
BENCHMARK(IndexOfWide)->Name("IndexOf/WideInt32")->Unit(benchmark::kMillisecond);

// The items of an integer vector as int64 (whatever integer type it was squeezed to).
std::vector<int64_t> int_items(Word *a) {
    std::vector<int64_t> v((size_t)ws_array_count(a));
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    for (size_t i = 0; i < v.size(); i++) {
        switch (ws_elem_type(a)) {
        case ET_INT32: v[i] = reinterpret_cast<const int32_t *>(d)[i]; break;
        case ET_DOUBLE: v[i] = (int64_t) reinterpret_cast<const double *>(d)[i]; break;
        default: v[i] = reinterpret_cast<const int64_t *>(d)[i]; break;
        }
    }
    return v;
}

void BaselineWide(benchmark::State &state) {
    bench_session_begin();
    harness_run({wide_setup(u"X", WIDE_N, 0), wide_setup(u"Y", WIDE_N, WIDE_N / 2)});
    std::vector<int64_t> x = int_items(bench_value(u"X")), y = int_items(bench_value(u"Y"));
    std::vector<int32_t> xs(x.begin(), x.end()), ys(y.begin(), y.end());
    std::vector<int64_t> z(ys.size());
    for (auto _ : state) {
        std::unordered_map<int32_t, int64_t> map;
        map.reserve(xs.size());
        for (size_t i = 0; i < xs.size(); i++) map.emplace(xs[i], (int64_t)i);
        for (size_t i = 0; i < ys.size(); i++) {
            auto it = map.find(ys[i]);
            z[i] = 1 + (it == map.end() ? (int64_t)xs.size() : it->second);
        }
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * WIDE_N);
    harness_end();
}
BENCHMARK(BaselineWide)->Name("Baseline/WideInt32")->Unit(benchmark::kMillisecond);

const int64_t STRING_N = 100000;
const char16_t *const STRING_SETUP[] = {u"X←⍕¨⍳100000", u"Y←⍕¨50000+⍳100000"};

void IndexOfStrings(benchmark::State &state) {
    run_probes(state, {STRING_SETUP[0], STRING_SETUP[1]}, u"Z←X⍳Y", STRING_N);
}
BENCHMARK(IndexOfStrings)->Name("IndexOf/Strings")->Unit(benchmark::kMillisecond);

// The texts of a nested vector of character vectors (or scalars), as 16-bit strings.
std::vector<std::u16string> item_texts(Word *a) {
    std::vector<std::u16string> t;
    for (Word i = 0; i < ws_array_count(a); i++) {
        Word *s = ws_ptr(ws_array_data(a)[i]);
        std::u16string u;
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(s));
        for (Word k = 0; k < ws_array_count(s); k++) u.push_back(d[k]);
        t.push_back(u);
    }
    return t;
}

void BaselineStrings(benchmark::State &state) {
    bench_session_begin();
    harness_run({STRING_SETUP[0], STRING_SETUP[1]});
    std::vector<std::u16string> x = item_texts(bench_value(u"X")), y = item_texts(bench_value(u"Y"));
    std::vector<int64_t> z(y.size());
    for (auto _ : state) {
        std::unordered_map<std::u16string, int64_t> map;
        map.reserve(x.size());
        for (size_t i = 0; i < x.size(); i++) map.emplace(x[i], (int64_t)i);
        for (size_t i = 0; i < y.size(); i++) {
            auto it = map.find(y[i]);
            z[i] = 1 + (it == map.end() ? (int64_t)x.size() : it->second);
        }
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * STRING_N);
    harness_end();
}
BENCHMARK(BaselineStrings)->Name("Baseline/Strings")->Unit(benchmark::kMillisecond);

void IndexOfLoad(benchmark::State &state) {
    int64_t n = state.range(0);
    run_probes(state, {u"X←¯1+2147483647|48271×⍳" + bench_num(n)}, u"Z←X⍳X", n);
}
BENCHMARK(IndexOfLoad)->Name("IndexOf/Load")->Arg(932000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void IndexOfNested(benchmark::State &state) {
    std::u16string setup = state.range(0) ? u"X←{⍵,0.5}¨⍳10000" : u"X←{⍵,1}¨⍳10000";
    run_probes(state, {setup}, u"Z←X⍳X", 10000);
}
BENCHMARK(IndexOfNested)->Name("IndexOf/NestedFraction")->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexOfNested)->Name("IndexOf/NestedIntegral")->Arg(0)->Unit(benchmark::kMillisecond);

// ---- Doubles, complex numbers and the other set primitives ----

const int64_t FLOAT_N = 1000000;

// 10^6 scrambled fractions (multiples of 1/1024 below about 10^6), half of Y in X.
std::u16string doubles_setup(const char16_t *name, int64_t n, int64_t offset) {
    return std::u16string(name) + u"←1024÷⍨¯1+1000000007|7919×" + bench_num(offset) + u"+⍳" + bench_num(n);
}

const char16_t *const CT_SETUP[] = {u"⎕CT←0", u"⎕CT←1E¯14"};

void UniqueDouble(benchmark::State &state) {
    run_probes(state, {CT_SETUP[state.range(0)], doubles_setup(u"X", FLOAT_N, 0), u"X←X,X"}, u"Z←∪X", 2 * FLOAT_N);
}
BENCHMARK(UniqueDouble)->Name("Unique/Double/Exact")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(UniqueDouble)->Name("Unique/Double/Tolerant")->Arg(1)->Unit(benchmark::kMillisecond);

void BaselineUniqueDouble(benchmark::State &state) {
    bench_session_begin();
    harness_run({doubles_setup(u"X", FLOAT_N, 0), u"X←X,X"});
    Word *a = bench_value(u"X");
    const double *d = reinterpret_cast<const double *>(ws_array_data(a));
    std::vector<double> x(d, d + ws_array_count(a)), z;
    for (auto _ : state) {
        std::unordered_set<double> seen;
        seen.reserve(x.size());
        z.clear();
        for (double v : x)
            if (seen.insert(v).second) z.push_back(v);
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * FLOAT_N);
    harness_end();
}
BENCHMARK(BaselineUniqueDouble)->Name("Baseline/UniqueDouble")->Unit(benchmark::kMillisecond);

void DoublePair(benchmark::State &state, const char16_t *expr) {
    run_probes(state, {CT_SETUP[state.range(0)], doubles_setup(u"X", FLOAT_N, 0), doubles_setup(u"Y", FLOAT_N, FLOAT_N / 2)},
               expr, FLOAT_N);
}
void IndexOfDouble(benchmark::State &state) { DoublePair(state, u"Z←X⍳Y"); }
void MemberDouble(benchmark::State &state) { DoublePair(state, u"Z←Y∊X"); }
void UnionDouble(benchmark::State &state) { DoublePair(state, u"Z←X∪Y"); }
void IntersectionDouble(benchmark::State &state) { DoublePair(state, u"Z←X∩Y"); }
void WithoutDouble(benchmark::State &state) { DoublePair(state, u"Z←X~Y"); }
BENCHMARK(IndexOfDouble)->Name("IndexOf/Double")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MemberDouble)->Name("Member/Double")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(UnionDouble)->Name("Union/Double")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IntersectionDouble)->Name("Intersection/Double")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WithoutDouble)->Name("Without/Double")->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: X⍳X (one array, single pass); 1: X⍳Y with Y an equal copy.
void IndexOfDoubleSelf(benchmark::State &state) {
    run_probes(state, {doubles_setup(u"X", FLOAT_N, 0), u"Y←X", u"Y[1]←Y[1]"},
               state.range(0) ? u"Z←X⍳Y" : u"Z←X⍳X", FLOAT_N);
}
BENCHMARK(IndexOfDoubleSelf)->Name("IndexOf/DoubleSelf")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Int32Pair(benchmark::State &state, const char16_t *expr) {
    run_probes(state, {wide_setup(u"X", WIDE_N, 0), wide_setup(u"Y", WIDE_N, WIDE_N / 2)}, expr, WIDE_N);
}
void UnionInt32(benchmark::State &state) { Int32Pair(state, u"Z←X∪Y"); }
void IntersectionInt32(benchmark::State &state) { Int32Pair(state, u"Z←X∩Y"); }
void WithoutInt32(benchmark::State &state) { Int32Pair(state, u"Z←X~Y"); }
BENCHMARK(UnionInt32)->Name("Union/Int32")->Unit(benchmark::kMillisecond);
BENCHMARK(IntersectionInt32)->Name("Intersection/Int32")->Unit(benchmark::kMillisecond);
BENCHMARK(WithoutInt32)->Name("Without/Int32")->Unit(benchmark::kMillisecond);

void MemberComplex(benchmark::State &state) {
    run_probes(state, {CT_SETUP[state.range(0)], u"X←(1024÷⍨⍳100000)+0J1×1000÷⍨⌽⍳100000", u"Y←X+0J0.5×2|⍳100000"},
               u"Z←Y∊X", 100000);
}
BENCHMARK(MemberComplex)->Name("Member/Complex")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void UniqueStrings(benchmark::State &state) {
    run_probes(state, {u"X←⍕¨100000⍴⍳50000"}, u"Z←∪X", 100000);
}
BENCHMARK(UniqueStrings)->Name("Unique/Strings")->Unit(benchmark::kMillisecond);

}  // namespace
