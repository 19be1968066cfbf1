// The evaluator against plain baselines in the same run: (a) the statement a←a+1 through the
// main loop against the + handler called on the same registers; (b) a strand of 10000 names
// and constants against a C++ loop copying the same items into a nested vector.
#include <benchmark/benchmark.h>

#include <string>

#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "core/parse.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "names/external/host.h"
#include "names/symtab.h"
#include "scalar/sf.h"

namespace {

void BM_LoopIncrement(benchmark::State &state) {
    harness_begin();
    harness_run({u"a←0", u"a←a+1"});  // leaves a←a+1 as the current line
    for (auto _ : state) {
        harness_repeat(state.range(0));
    }
    state.counters["ns/statement"] = benchmark::Counter(
        (double)state.iterations() * (double)state.range(0),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    harness_end();
}
BENCHMARK(BM_LoopIncrement)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_HandlerIncrement(benchmark::State &state) {
    harness_begin();
    for (auto _ : state) {
        Word a = ws_word(pk_int_scalar(0));
        for (int64_t i = 0; i < state.range(0); i++) {
            Larg() = a;
            Rarg() = ws_word(pk_int_scalar(1));
            PFUNCTION() = 2;
            ss_dyadic_arith();
            slot_release(&Larg());
            slot_release(&Rarg());
            a = Rslt();
            Rslt() = 0;
        }
        benchmark::DoNotOptimize(a);
        slot_release(&a);
    }
    state.counters["ns/statement"] = benchmark::Counter(
        (double)state.iterations() * (double)state.range(0),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    harness_end();
}
BENCHMARK(BM_HandlerIncrement)->Arg(1000000)->Unit(benchmark::kMillisecond);

// X←1 2 X 3 4 X ... of 10000 items.
std::u16string long_strand() {
    std::u16string s = u"Y←";
    for (int i = 0; i < 5000; i++) s += u"X 1 ";
    return s;
}

void BM_StrandOfNames(benchmark::State &state) {
    harness_begin();
    harness_run({u"X←1 2"});
    std::u16string line = long_strand();
    harness_run({line});
    for (auto _ : state) {
        harness_repeat(1);
    }
    harness_end();
}
BENCHMARK(BM_StrandOfNames)->Unit(benchmark::kMicrosecond);

void BM_StrandBaseline(benchmark::State &state) {
    harness_begin();
    harness_run({u"X←1 2"});
    Word x = sym_lookup(u"X", 1, ET_CHAR16, sym_probe, 0)[SYM_VALUE];
    for (auto _ : state) {
        Word *v = ws_alloc_array(ET_POINTER, 1, 10000);
        for (int i = 0; i < 10000; i += 2) {
            ws_add_ref(x);
            ws_array_data(v)[i] = x;
            ws_array_data(v)[i + 1] = ws_word(pk_int_scalar(1));
        }
        Word held = ws_word(v);
        slot_release(&held);
    }
    harness_end();
}
BENCHMARK(BM_StrandBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
