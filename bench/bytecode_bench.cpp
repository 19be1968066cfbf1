// Compiled code against the same functions interpreted, in the same run (argument 0
// interpreted, 1 compiled by 2(400⌶)): (a) a tradfn's :For loop of 10⁶ rounds over s+←i;
// (b) a dfn's tail calls to depth 10⁵; (c) a dfn {⍵+1} called 10⁶ times from a loop;
// (d) a :While loop of 10⁶ backward jumps, the check point's cost; (e) fixing a 2,000-line
// function (argument 0: tokenising its lines) against fixing and compiling it (1); (f) a
// :For loop of 10⁵ indexed assignments into a local vector (each in place); (g) a :For loop
// of 10⁵ reductions +/ (compiled, the derived function is made once, when compiling); (h) a
// dfn's recursion {⍵=0:0 ⋄ 1+∇ ⍵-1} to depth 10⁴; (i) a :For loop of 2·10⁵ appends r,←i.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

struct BytecodeCase {
    std::vector<std::u16string> setup;
    std::vector<std::u16string> compile;  // names that 2(400⌶) compiles
    std::u16string call;
    int64_t items;
};

void run_case(benchmark::State &state, const BytecodeCase &c) {
    harness_begin();
    harness_run(c.setup);
    if (state.range(0))
        for (const std::u16string &name : c.compile) harness_run({u"2(400⌶)'" + name + u"'"});
    for (auto _ : state) harness_run({c.call});
    state.counters["ns/item"] = benchmark::Counter(
        (double)state.iterations() * (double)c.items,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    harness_end();
}

// The cases, each registered interpreted (argument 0) and compiled (1).
const struct {
    const char *name;
    BytecodeCase c;
} Cases[] = {
    {"BM_ForLoop",
     {{u"⎕FX 's←loop n;i' 's←0' ':For i :In ⍳n' 's+←i' ':EndFor'"}, {u"loop"}, u"loop 1000000", 1000000}},
    {"BM_TailCalls", {{u"tail←{⍵=0:0 ⋄ ∇ ⍵-1}"}, {u"tail"}, u"tail 100000", 100000}},
    {"BM_Recursion", {{u"deep←{⍵=0:0 ⋄ 1+∇ ⍵-1}"}, {u"deep"}, u"z←deep 10000", 10000}},
    {"BM_DfnCalls",
     {{u"inc←{⍵+1}", u"⎕FX 's←calls n;i' 's←0' ':For i :In ⍳n' 's←inc s' ':EndFor'"},
      {u"inc", u"calls"},
      u"calls 1000000",
      1000000}},
    {"BM_IndexedAssign",
     {{u"⎕FX 'r←fill n;i' 'r←n⍴0' ':For i :In ⍳n' 'r[i]←i' ':EndFor'"}, {u"fill"}, u"z←fill 100000", 100000}},
    {"BM_Append",
     {{u"⎕FX 'r←app n;i' 'r←⍬' ':For i :In ⍳n' 'r,←i' ':EndFor'"}, {u"app"}, u"z←app 200000", 200000}},
    {"BM_Reductions",
     {{u"⎕FX 's←sums n;i;v' 's←0 ⋄ v←⍳10' ':For i :In ⍳n' 's+←+/v×i' ':EndFor'"},
      {u"sums"},
      u"z←sums 100000",
      100000}},
    {"BM_BackwardJumps",
     {{u"⎕FX 'jumps n;i' 'i←0' ':While i<n' 'i←i+1' ':EndWhile'"}, {u"jumps"}, u"jumps 1000000", 1000000}},
};

[[maybe_unused]] const bool cases_registered = [] {
    for (const auto &k : Cases)
        benchmark::RegisterBenchmark(k.name, [&k](benchmark::State &state) { run_case(state, k.c); })
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

void BM_Compile2000(benchmark::State &state) {
    harness_begin();
    harness_run({u"L←(⊂'r←big x;a'),(⊂'a←x'),({'a←(',(⍕⍵+1),'|a)+x×2'}¨⍳1997),⊂'r←a'"});
    std::u16string call = state.range(0) ? u"t←⎕FX L ⋄ t←2(400⌶)'big'" : u"t←⎕FX L";
    for (auto _ : state) harness_run({call});
    state.counters["ns/line"] = benchmark::Counter(
        (double)state.iterations() * 2000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    harness_end();
}
BENCHMARK(BM_Compile2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
