// System commands against their baselines in the same run: )VARS over a space of 1e5 variables,
// written to a channel that drops what it gets (as /dev/null would), against a plain C++ walk
// of the same symbol table writing the names of the variables; ⎕REFS of a function naming
// 4,000 names against std::sort of the same names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "display/channel.h"
#include "memory/ws.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/syscmds/syscoms.h"

namespace {

const std::vector<std::u16string> VarsSetup = {
    u"⍎¨'v',¨(⍕¨⍳100000),¨⊂'←1'",
};

void drop_char(char32_t c) { benchmark::DoNotOptimize(c); }

void BM_SysCmdVars(benchmark::State &state) {
    bench_big_session();
    harness_run(VarsSetup);
    ChannelPutCharFn saved = channel_put_char;
    channel_put_char = drop_char;
    for (auto _ : state) {
        syscmd_dispatch(27, 0);  // )VARS on an empty line
    }
    channel_put_char = saved;
    bench_per_item(state, 100000);
    harness_end();
}
BENCHMARK(BM_SysCmdVars)->Unit(benchmark::kMillisecond);

void BM_VarsWalk(benchmark::State &state) {
    bench_big_session();
    harness_run(VarsSetup);
    for (auto _ : state) {
        Word *root = ws_ptr(root_slot(RT_SYMTAB));
        for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e)) {
            if (sym_class(e) != NC_VARIABLE) continue;
            for (const uint8_t *c = static_cast<const uint8_t *>(sym_name(e)); *c; c++) drop_char(*c);
            drop_char(U' ');
        }
    }
    bench_per_item(state, 100000);
    harness_end();
}
BENCHMARK(BM_VarsWalk)->Unit(benchmark::kMillisecond);

// A function whose one line names n1 … n4000.
const std::vector<std::u16string> RefsSetup = {
    u"⎕FX 'r←f' ('r←',∊(⊂' n'),¨⍕¨4001-⍳4000)",
};

void BM_QuadRefs(benchmark::State &state) { bench_run_lines(state, RefsSetup, u"z←⎕REFS 'f'", 4000); }
BENCHMARK(BM_QuadRefs)->Unit(benchmark::kMillisecond);

void BM_SortNames(benchmark::State &state) {
    std::vector<std::u16string> names;
    for (int i = 4000; i >= 1; i--) {
        std::string s = "n" + std::to_string(i);
        names.emplace_back(s.begin(), s.end());
    }
    for (auto _ : state) {
        std::vector<std::u16string> copy = names;
        std::stable_sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    bench_per_item(state, 4000);
}
BENCHMARK(BM_SortNames)->Unit(benchmark::kMillisecond);

}  // namespace
