// The remote IDE's TreeList of a namespace of 10⁵ names (variables, functions and child spaces)
// against ⎕NL 2 3 4 9 of the same space: two linear walks of the symbol table and a reply that
// goes to a send function that drops it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_lines.h"
#include "controls/weakrefs.h"
#include "names/ns.h"
#include "remote/dispatch.h"
#include "remote/messages.h"

namespace {

int remote_tree_bench_drop(const char *, const char *, int64_t length) {
    benchmark::DoNotOptimize(length);
    return 0;
}

// range 0: 1 TreeList, 0 ⎕NL.
void BM_TreeList(benchmark::State &state) {
    bench_session_begin();
    const int64_t names = 100000;
    HarnessRun setup = harness_run({
        u"'big'⎕NS''",
        u"⎕CS'big'",
        u"⍎¨'v',¨(⍕¨⍳70000),¨⊂'←1'",
        u"{⎕FX('f',⍕⍵)'1'}¨⍳20000",
        u"{('c',⍕⍵)⎕NS''}¨⍳10000",
        u"⎕CS'#'",
    });
    if (!setup.errors.empty()) state.SkipWithError("the set-up raised an error");
    LocalRoot big;
    roots_link(&big, ws_counted(sym_lookup(u"big", 3, ET_CHAR16, sym_probe, 0)[SYM_VALUE]));
    std::string request = "[\"TreeList\",{\"nodeId\":" + std::to_string(weak_ref_remote_id(&big.value)) + "}]";
    RemoteSendFn saved = send_function;
    send_function = remote_tree_bench_drop;
    for (auto _ : state) {
        if (state.range(0)) remote_dispatch(request.data(), (int64_t)request.size());
        else harness_run({u"{}big.⎕NL 2 3 4 9"});
    }
    send_function = saved;
    slot_release(&big.value);
    roots_unlink(&big);
    weak_ref_drop_table();
    bench_per_item(state, names);
    harness_end();
}
BENCHMARK(BM_TreeList)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
