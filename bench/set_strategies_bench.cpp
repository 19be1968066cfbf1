// The set engine's strategies through the interpreter, each against its baseline in the same run.
//
//   Range/Forced, Hash/Forced   X⍳Y of 10^6 int32 spanning under 2×10^6, the range table against
//                               the hash table (both forced through the test hook)
//   IndexOf/TextInAlphabet      10^7 char8 text ⍳ ⎕A (a first-position table of the alphabet)
//   IndexOf/AlphabetInText      ⎕A ⍳ 10^7 text
//   Baseline/Table256           a C++ loop over a 256-entry table, for either
//   IndexOf/Int16               10^6 int16 ⍳ 10^6 int16
//   Member/Int8                 10^7 int8 ∊ int8
//   Unique/Int16/Narrow, /Full  ∪ of 10^6 int16 within 1000, and over the whole int16 range
//   IndexOf/FewProbes/4999, /5000  int16 X of 10^5 items probed by 4999 (lazy table) and 5000
//                               (cleared table) items
//   IndexOf/BooleanProbe        10^6 int32 ⍳ a 10^8-bit Boolean vector (the first 0 and 1)
//   Baseline/BooleanScan        one C++ scan of the int32 table for 0 and 1, then the 10^8
//                               results written from the bits
//   IndexOf/Small, /SmallLinear 3 items ⍳ 3 items, 10^4 times per iteration: the small kernel
//                               against the linear scan forced
//   IndexOf/Decimal, /AsDouble  10^5 decimals ⍳ 10^5 decimals under ⎕FR 1287 (the sort
//                               strategy) against the same values as doubles (the float kernels)
//   Bound/IndexOf/1000, /1000000  f←T∘⍳ called 10^4 times on 10-item probes: with the kept
//                               table the time per call does not grow with ≢T
//   Deal/HashSet, /Shuffle, /ShuffleLinked  10^6?10^9, 10^6?10^6, 5×10^5?10^6 (the link flag
//                               is Y: the shuffle); Baseline/FisherYates a C++ shuffle of 10^6
//                               items
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "sets/sets.h"
#include "testheap.h"

namespace {

void run_timed(benchmark::State &state, const std::vector<std::u16string> &setup, const std::u16string &expr,
               int64_t items, int strategy = SET_STRAT_NONE) {
    bench_session_begin();
    harness_run(setup);
    set_force_strategy = strategy;
    harness_run({expr});
    for (auto _ : state) harness_repeat(1);
    set_force_strategy = SET_STRAT_NONE;
    state.SetItemsProcessed(state.iterations() * items);
    harness_end();
}

// ---- Range against hash ----

void RangeForced(benchmark::State &state) {
    run_timed(state, {u"X←1999999|7919×⍳1000000", u"Y←1999999|104729×⍳1000000"}, u"Z←X⍳Y", 1000000,
              (int)state.range(0));
}
BENCHMARK(RangeForced)->Name("Range/Forced")->Arg(SET_STRAT_RANGE)->Unit(benchmark::kMillisecond);
BENCHMARK(RangeForced)->Name("Hash/Forced")->Arg(SET_STRAT_HASH)->Unit(benchmark::kMillisecond);

// ---- Direct tables ----

const char16_t *const TEXT = u"T←10000000⍴'THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123'";

void TextInAlphabet(benchmark::State &state) { run_timed(state, {TEXT}, u"Z←T⍳⎕A", 26); }
BENCHMARK(TextInAlphabet)->Name("IndexOf/TextInAlphabet")->Unit(benchmark::kMillisecond);
void AlphabetInText(benchmark::State &state) { run_timed(state, {TEXT}, u"Z←⎕A⍳T", 10000000); }
BENCHMARK(AlphabetInText)->Name("IndexOf/AlphabetInText")->Unit(benchmark::kMillisecond);

void BaselineTable256(benchmark::State &state) {
    bench_session_begin();
    harness_run({TEXT});
    Word *t = bench_value(u"T");
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(t));
    int64_t n = ws_array_count(t);
    std::vector<int32_t> z(n);
    for (auto _ : state) {
        int32_t table[256];
        for (int32_t &x : table) x = 27;
        for (int c = 25; c >= 0; c--) table['A' + c] = c + 1;
        for (int64_t i = 0; i < n; i++) z[i] = table[d[i]];
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    harness_end();
}
BENCHMARK(BaselineTable256)->Name("Baseline/Table256")->Unit(benchmark::kMillisecond);

void IndexOfInt16(benchmark::State &state) {
    run_timed(state, {u"X←¯30000+60001|7919×⍳1000000", u"Y←¯30000+60001|104729×⍳1000000"}, u"Z←X⍳Y", 1000000);
}
BENCHMARK(IndexOfInt16)->Name("IndexOf/Int16")->Unit(benchmark::kMillisecond);

void MemberInt8(benchmark::State &state) {
    run_timed(state, {u"X←¯100+201|7919×⍳10000000", u"Y←¯50+101|⍳1000"}, u"Z←X∊Y", 10000000);
}
BENCHMARK(MemberInt8)->Name("Member/Int8")->Unit(benchmark::kMillisecond);

void UniqueInt16(benchmark::State &state) {
    const char16_t *setup = state.range(0) ? u"X←¯32768+65536|7919×⍳1000000" : u"X←1000+1000|7919×⍳1000000";
    run_timed(state, {setup}, u"Z←∪X", 1000000);
}
BENCHMARK(UniqueInt16)->Name("Unique/Int16/Narrow")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(UniqueInt16)->Name("Unique/Int16/Full")->Arg(1)->Unit(benchmark::kMillisecond);

void FewProbes(benchmark::State &state) {
    std::u16string n = std::u16string(u"Y←¯30000+60001|104729×⍳") + (state.range(0) == 4999 ? u"4999" : u"5000");
    run_timed(state, {u"X←¯30000+60001|7919×⍳100000", n}, u"Z←X⍳Y", state.range(0));
}
BENCHMARK(FewProbes)->Name("IndexOf/FewProbes")->Arg(4999)->Arg(5000)->Unit(benchmark::kMicrosecond);

// ---- Boolean probes ----

const char16_t *const BOOL_SETUP[] = {u"X←1000000⍴7 8 9 1 5 0", u"Y←100000000⍴1 0 0 1 1 1 0"};

void BooleanProbe(benchmark::State &state) {
    run_timed(state, {BOOL_SETUP[0], BOOL_SETUP[1]}, u"Z←X⍳Y", 100000000);
}
BENCHMARK(BooleanProbe)->Name("IndexOf/BooleanProbe")->Unit(benchmark::kMillisecond);

void BaselineBooleanScan(benchmark::State &state) {
    bench_session_begin();
    harness_run({BOOL_SETUP[0], BOOL_SETUP[1]});
    Word *x = bench_value(u"X");
    std::vector<int32_t> v;
    for (Word i = 0; i < ws_array_count(x); i++) v.push_back((int32_t)testheap_item(x, i).b[0]);
    Word *y = bench_value(u"Y");
    const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(y));
    int64_t n = ws_array_count(y);
    std::vector<int32_t> z(n);
    for (auto _ : state) {
        int32_t first[2] = {(int32_t)v.size() + 1, (int32_t)v.size() + 1};
        for (size_t i = v.size(); i-- > 0;)
            if (v[i] == 0 || v[i] == 1) first[v[i]] = (int32_t)i + 1;
        for (int64_t i = 0; i < n; i++) z[i] = first[(bits[i >> 3] >> (7 - (i & 7))) & 1];
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    harness_end();
}
BENCHMARK(BaselineBooleanScan)->Name("Baseline/BooleanScan")->Unit(benchmark::kMillisecond);

// ---- Short arguments ----

void SmallKernel(benchmark::State &state) {
    run_timed(state, {u"X←1000 2000 3000", u"Y←3000 5 1000"}, u"Z←{X⍳Y}⍣10000⊢0", 10000, (int)state.range(0));
}
BENCHMARK(SmallKernel)->Name("IndexOf/Small")->Arg(SET_STRAT_SMALL)->Unit(benchmark::kMillisecond);
BENCHMARK(SmallKernel)->Name("IndexOf/SmallLinear")->Arg(SET_STRAT_LINEAR)->Unit(benchmark::kMillisecond);

// ---- Sort and search ----

void DecimalIndexOf(benchmark::State &state) {
    std::u16string fr = state.range(0) ? u"⎕FR←1287" : u"⎕FR←645";
    run_timed(state, {fr, u"X←1024÷⍨1000003|7919×⍳100000", u"Y←1024÷⍨1000003|104729×⍳100000"}, u"Z←X⍳Y", 100000);
}
BENCHMARK(DecimalIndexOf)->Name("IndexOf/Decimal")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecimalIndexOf)->Name("IndexOf/AsDouble")->Arg(0)->Unit(benchmark::kMillisecond);

// ---- Kept tables ----

void BoundIndexOf(benchmark::State &state) {
    std::u16string n = std::u16string(u"T←¯1+1000000007|7919×⍳") + (state.range(0) == 1000 ? u"1000" : u"1000000");
    run_timed(state, {n, u"f←T∘⍳", u"P←10000⍴⊂¯1+1000000007|7919×500+⍳10"}, u"Z←f¨P", 10000);
}
BENCHMARK(BoundIndexOf)->Name("Bound/IndexOf")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ---- Deal ----

void Deal(benchmark::State &state) {
    const char16_t *const lines[] = {u"Z←1000000?1000000000", u"Z←1000000?1000000", u"Z←500000?1000000"};
    run_timed(state, {u"⎕RL←42 1"}, lines[state.range(0)], 1000000);
}
BENCHMARK(Deal)->Name("Deal/HashSet")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Deal)->Name("Deal/Shuffle")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Deal)->Name("Deal/ShuffleLinked")->Arg(2)->Unit(benchmark::kMillisecond);

void BaselineFisherYates(benchmark::State &state) {
    std::mt19937_64 g(42);
    std::vector<int32_t> v(1000000);
    for (auto _ : state) {
        for (size_t i = 0; i < v.size(); i++) v[i] = (int32_t)i + 1;
        for (size_t i = 0; i + 1 < v.size(); i++) std::swap(v[i], v[i + g() % (v.size() - i)]);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BaselineFisherYates)->Name("Baseline/FisherYates")->Unit(benchmark::kMillisecond);

}  // namespace
