// Mapping an external workspace against loading the same content as a workspace, in one run,
// over a workspace holding 256 MB of doubles, a small vector and a dfn:
//
//   XwsMap          Z←8666⌶file: the copy-on-write view at the slot's address, its validation
//                   and the import of its names (each mapping first detaches the previous one)
//   XwsLoadBaseline ⎕LOAD of a workspace file with the same content
//
// Items processed are the bytes of the 256 MB array. The files go to a folder under /tmp made
// for the run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_lines.h"

namespace {

const int64_t ARRAY_BYTES = (int64_t)1 << 28;

std::string xwsmap_dir() {
    static std::string dir = bench_temp_dir("xwsmap_bench");
    return dir;
}

// The 2 GB session with the files written from it: big.qws and big.qwx.
bool files_made(benchmark::State &state) {
    bench_big_session();
    std::u16string base = ascii_u16("'" + xwsmap_dir() + "/big'");
    HarnessRun r = harness_run({u"x←(2*25)⍴0.5", u"y←⍳1000", u"sq←{⍵×⍵}", u"r←⎕SAVE " + base,
                                u"⎕EX 'r'", u"_←⎕SH 'rm -f ',(" + base + u"),'.qwx'", u"8667⌶3 " + base});
    if (r.errors.empty()) return true;
    state.SkipWithError("the set-up raised an error");
    return false;
}

void BM_XwsMap(benchmark::State &state) {
    if (files_made(state)) {
        std::u16string line = u"Z←8666⌶'" + ascii_u16(xwsmap_dir()) + u"/big'";
        if (!harness_run({u"⎕EX ↓⎕NL 2 3", line}).errors.empty()) state.SkipWithError("the mapping raised an error");
        for (auto _ : state) harness_repeat(1);
        harness_run({u"Z←8666⌶⍬"});
    }
    bench_per_item(state, ARRAY_BYTES);
    harness_end();
}

void BM_XwsLoadBaseline(benchmark::State &state) {
    if (files_made(state)) {
        if (!harness_run({u"⎕LOAD '" + ascii_u16(xwsmap_dir()) + u"/big'"}).errors.empty())
            state.SkipWithError("the load raised an error");
        for (auto _ : state) harness_repeat(1);
    }
    bench_per_item(state, ARRAY_BYTES);
    harness_end();
}

}  // namespace

BENCHMARK(BM_XwsMap)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_XwsLoadBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
