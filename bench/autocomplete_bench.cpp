// Autocomplete against its baselines in the same run: I-beam 2020 on a word that 1e5 names of
// the space extend against ⎕NL 2 3 of the same space (each one walk of the symbol table), and
// the file candidates of a folder of 1e4 workspaces against ⎕NINFO⍠1 of the same pattern.
#include <benchmark/benchmark.h>

#include "bench_lines.h"

namespace {

const std::vector<std::u16string> NamesSetup = {
    u"⍎¨'a',¨(⍕¨⍳100000),¨⊂'←1'",
};

void BM_AutocompleteNames(benchmark::State &state) {
    bench_run_value(state, NamesSetup, u"2(2020⌶),'a'", 100000);
}
BENCHMARK(BM_AutocompleteNames)->Unit(benchmark::kMillisecond);

void BM_AutocompleteNamesBaseline(benchmark::State &state) {
    bench_run_value(state, NamesSetup, u"⎕NL 2 3", 100000);
}
BENCHMARK(BM_AutocompleteNamesBaseline)->Unit(benchmark::kMillisecond);

// A folder of 1e4 empty workspaces, made once and removed at the end.
const std::u16string &bench_ac_folder() {
    static BenchFileFolder files("autocomplete", 10000, ".qws");
    static std::u16string folder = ascii_u16(files.dir);
    return folder;
}

void BM_AutocompleteFiles(benchmark::State &state) {
    bench_run_value(state, {u"D←'" + bench_ac_folder() + u"'"}, u"2(2020⌶)0 2 (D,'/w')", 10000);
}
BENCHMARK(BM_AutocompleteFiles)->Unit(benchmark::kMillisecond);

void BM_AutocompleteFilesBaseline(benchmark::State &state) {
    bench_run_value(state, {u"D←'" + bench_ac_folder() + u"'"}, u"⎕NINFO⍠1⊢D,'/w*'", 10000);
}
BENCHMARK(BM_AutocompleteFilesBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
