// Runs of APL for native callers against the main loop, in the same run: 10^5 run_now_named
// calls of the one-line dfn {⍵+1} (each saves and restores the interpreter state around a
// nested main loop) against the same dfn applied 10^5 times by ¨ in one statement; and minus
// scan of 10^4 doubles against a plain C++ alternating-sum loop (10^5 doubles took 89 s here:
// the scan of doubles is still quadratic).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_lines.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/runnow.h"
#include "names/symtab.h"

namespace {

const int64_t CALLS = 100000, SCAN_ITEMS = 10000;

void BM_RunNowNamed(benchmark::State &state) {
    harness_begin();
    harness_run({u"inc←{⍵+1}"});
    LocalRoot right;
    roots_link(&right, ws_word(pk_int_scalar(1)));
    for (auto _ : state) {
        for (int64_t i = 0; i < CALLS; i++) {
            Word fn = harness_symbol(u"inc")[SYM_VALUE], out = 0;
            if (run_now_named(u"bench", nullptr, &right.value, &fn, &out)) {
                state.SkipWithError("the run failed");
                break;
            }
            slot_release(&out);
        }
    }
    bench_per_call(state, CALLS);
    slot_release(&right.value);
    roots_unlink(&right);
    harness_end();
}
BENCHMARK(BM_RunNowNamed)->Unit(benchmark::kMillisecond);

void BM_EachDfn(benchmark::State &state) {
    harness_begin();
    harness_run({u"inc←{⍵+1}", u"v←100000⍴1", u"r←inc¨v"});
    for (auto _ : state) harness_repeat(1);
    bench_per_call(state, CALLS);
    harness_end();
}
BENCHMARK(BM_EachDfn)->Unit(benchmark::kMillisecond);

void BM_MinusScanModel(benchmark::State &state) {
    harness_begin();
    harness_run({u"v←0.5+⍳10000", u"r←-\\v"});
    for (auto _ : state) harness_repeat(1);
    bench_per_call(state, SCAN_ITEMS);
    harness_end();
}
BENCHMARK(BM_MinusScanModel)->Unit(benchmark::kMillisecond);

void BM_AlternatingSumLoop(benchmark::State &state) {
    std::vector<double> v((size_t)SCAN_ITEMS), r((size_t)SCAN_ITEMS);
    for (int64_t i = 0; i < SCAN_ITEMS; i++) v[(size_t)i] = 1.5 + (double)i;
    for (auto _ : state) {
        double s = 0;
        for (size_t i = 0; i < v.size(); i++) r[i] = s += (i & 1) ? -v[i] : v[i];
        benchmark::DoNotOptimize(r.data());
    }
    bench_per_call(state, SCAN_ITEMS);
}
BENCHMARK(BM_AlternatingSumLoop)->Unit(benchmark::kMillisecond);

}  // namespace
