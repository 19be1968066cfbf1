// Reading an external nested variable item by item through its tree, against ⎕FREAD of the same
// items as components of an ordinary file. The value is a vector of 1 KB to 1 MB vectors whose
// total is QUORVA_BENCH_XV_MB megabytes (default 100). Files live in $TMPDIR (default /tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench_cfdir.h"
#include "bench_lines.h"
#include "files/component/cfxvtree.h"

namespace {

int64_t xv_mb() {
    const char *v = getenv("QUORVA_BENCH_XV_MB");
    int64_t n = v ? atoll(v) : 100;
    return n > 0 ? n : 100;
}

// Items of 128 to 131 072 doubles, 512 KB on average: 2 per megabyte.
std::u16string items() { return u"s←{⍵⍴0.5}¨127+?" + ascii_u16(std::to_string(xv_mb() * 2)) + u"⍴131072"; }

void BM_ExternalItemByItem(benchmark::State &state) {
    BenchDir d("quorva_xvtree");
    bench_big_session();
    xv_layer_install();
    std::u16string file = d.name();
    if (!harness_run({u"⎕RL←80", items(), file + u" ⎕XT 'v'", u"v←s", u"⎕EX 2 1⍴'sv'"}).errors.empty()) abort();
    for (auto _ : state) {
        // Each item read alone: the variable's views, resolved one at a time.
        if (!harness_run({file + u" ⎕XT 'v'", u"n←0 ⋄ {n+←≢⍵⊃v}¨⍳≢v", u"⎕EX 'v'"}).errors.empty())
            state.SkipWithError("reading failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * xv_mb() << 20);
    unlink((d.dir + "/f.QXV").c_str());
    harness_end();
}

void BM_ComponentsItemByItem(benchmark::State &state) {
    BenchDir d("quorva_xvtree");
    bench_big_session();
    if (!harness_run({u"⎕RL←80", items(), d.name() + u" ⎕FCREATE 1", u"{⍵ ⎕FAPPEND 1}¨s", u"k←≢s",
                      u"⎕EX 's'", u"⎕FUNTIE 1"})
             .errors.empty())
        abort();
    for (auto _ : state) {
        if (!harness_run({d.name() + u" ⎕FTIE 1", u"n←0 ⋄ {n+←≢⎕FREAD 1 ⍵}¨⍳k", u"⎕FUNTIE 1"}).errors.empty())
            state.SkipWithError("reading failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * xv_mb() << 20);
    harness_end();
}

}  // namespace

BENCHMARK(BM_ExternalItemByItem)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ComponentsItemByItem)->Unit(benchmark::kMillisecond)->Iterations(3);
