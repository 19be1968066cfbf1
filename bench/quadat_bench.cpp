// ⎕AT of 10^4 names (a matrix, half of them functions) against ⎕NC of the same names: both are
// one symbol-table lookup per name and a small row.
#include "bench_lines.h"

static const std::vector<std::u16string> QuadatBenchSetup = {
    u"⎕IO←1",
    u"N←↑{'v',⍕⍵}¨⍳10000",
    u"⍎¨(↓N[⍳5000;]),¨⊂'←⍳3'",
    u"Z←⎕FX¨{('z←',(⍕N[⍵;]~' '),' y')'z←y'}¨5000+⍳5000",
};

static void BM_QuadAt(benchmark::State &state) { bench_run_value(state, QuadatBenchSetup, u"⎕AT N", 10000); }
static void BM_QuadAtLeft(benchmark::State &state) { bench_run_value(state, QuadatBenchSetup, u"1 ⎕AT N", 10000); }
static void BM_QuadAtBaselineNc(benchmark::State &state) { bench_run_value(state, QuadatBenchSetup, u"⎕NC N", 10000); }

BENCHMARK(BM_QuadAt);
BENCHMARK(BM_QuadAtLeft);
BENCHMARK(BM_QuadAtBaselineNc);
