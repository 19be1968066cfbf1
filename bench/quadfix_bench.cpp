// ⎕FIX against baselines in the same run: (a) a generated class script of 10,000 lines (200
// functions of 47 lines, 500 fields with initialisers, comments) against ⎕FX of the same 200
// functions in a space (the cost of the parser, the definition pass and the member marks over
// the function fixer); (b) 1,000 ⎕FIX of a 5-line namespace script against 1,000 ⎕NS ''.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_lines.h"
#include "harness.h"

namespace {

const int64_t QUADFIX_SCRIPT_LINES = 10000, QUADFIX_SMALL_RUNS = 1000;

// The lines of the class script in src, the function bodies of the baseline in fns.
void quadfix_bench_sources() {
    harness_run({u"fn←{(⊂'∇ r←f',(⍕⍵),' x'),(45⍴⊂'r←x+1'),⊂'∇'}",
                 u"src←(⊂':Class Big'),(⊃,/fn¨⍳200),({':Field Public v',(⍕⍵),'←',⍕⍵}¨⍳500)",
                 u"src,←(98⍴⊂'⍝ c'),⊂':EndClass'",
                 u"fns←{(⊂'r←f',(⍕⍵),' x'),45⍴⊂'r←x+1'}¨⍳200", u"ns←⎕NS ''"});
}

void BM_FixClassScript(benchmark::State &state) {
    harness_begin(256 << 20);
    quadfix_bench_sources();
    for (auto _ : state) harness_run({u"r←⎕FIX src"});
    bench_per_item(state, QUADFIX_SCRIPT_LINES);
    harness_end();
}
BENCHMARK(BM_FixClassScript)->Unit(benchmark::kMillisecond);

void BM_FxSameFunctions(benchmark::State &state) {
    harness_begin(256 << 20);
    quadfix_bench_sources();
    for (auto _ : state) harness_run({u"r←ns.⎕FX¨fns"});
    bench_per_item(state, QUADFIX_SCRIPT_LINES);
    harness_end();
}
BENCHMARK(BM_FxSameFunctions)->Unit(benchmark::kMillisecond);

void BM_FixSmallNamespaces(benchmark::State &state) {
    harness_begin(256 << 20);
    harness_run({u"s5←':Namespace S' 'a←1' 'b←2' 'c←3' ':EndNamespace'",
                 u"⎕FX 'loop n;i;r' ':For i :In ⍳n' 'r←⎕FIX s5' ':EndFor'"});
    for (auto _ : state) harness_run({u"loop " + std::u16string(u"1000")});
    bench_per_item(state, QUADFIX_SMALL_RUNS);
    harness_end();
}
BENCHMARK(BM_FixSmallNamespaces)->Unit(benchmark::kMillisecond);

void BM_NsBaseline(benchmark::State &state) {
    harness_begin(256 << 20);
    harness_run({u"⎕FX 'loop n;i;r' ':For i :In ⍳n' 'r←⎕NS ''''' ':EndFor'"});
    for (auto _ : state) harness_run({u"loop " + std::u16string(u"1000")});
    bench_per_item(state, QUADFIX_SMALL_RUNS);
    harness_end();
}
BENCHMARK(BM_NsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
