// Triggers against plain calls, in the same run: 10^4 records queued on a watched table and
// drained through the main loop (each a trigger function call with its argument namespace)
// against the same function applied 10^4 times by ¨ in one statement.
#include <benchmark/benchmark.h>

#include "bench_lines.h"
#include "harness.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "names/trigger.h"

namespace {

const int64_t TRIGGER_RECORDS = 10000;

void BM_TriggerDrain(benchmark::State &state) {
    harness_begin();
    harness_run({u"w←⎕NS ''", u"w.x←0", u"n←0", u"tf←{n+←1}"});
    Word fn = harness_symbol(u"tf")[SYM_VALUE];  // looked up in # before entering w
    ns_push_frame();
    ns_enter_symbol_space(harness_symbol(u"w"));
    trig_set_table_trigger(fn);
    Word *x = harness_symbol(u"x");
    x[2] |= SYMF_ROOT_COPY;
    Word *root = x;
    while (root[SYM_RIGHT]) root = ws_ptr(root[SYM_RIGHT]);
    root[2] |= SYMF_ROOT_COPY;
    ns_pop_frame();
    LocalRoot held;  // the entry may move while records are allocated
    ws_add_ref(ws_word(x));
    roots_link(&held, ws_word(x));
    for (auto _ : state) {
        for (int64_t i = 0; i < TRIGGER_RECORDS; i++) trig_queue(ws_ptr(held.value), nullptr, nullptr, 1);
        harness_run({u"0"});
    }
    bench_per_call(state, TRIGGER_RECORDS);
    slot_release(&held.value);
    roots_unlink(&held);
    harness_end();
}
BENCHMARK(BM_TriggerDrain)->Unit(benchmark::kMillisecond);

void BM_EachCall(benchmark::State &state) {
    harness_begin();
    harness_run({u"n←0", u"tf←{n+←1}", u"v←10000⍴⊂⎕NS ''", u"r←tf¨v"});
    for (auto _ : state) harness_repeat(1);
    bench_per_call(state, TRIGGER_RECORDS);
    harness_end();
}
BENCHMARK(BM_EachCall)->Unit(benchmark::kMillisecond);

}  // namespace
