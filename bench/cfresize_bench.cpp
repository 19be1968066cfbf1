// ⎕FRESIZE of a file with half of its space in holes (components of 1 KB to 1 MB, every other one
// replaced by a scalar), unjournaled (the sweep into a replacement file) and journaled (one
// commit per moved block, reported as commits per second), against cp of the same file. The
// file's size is QUORVA_BENCH_RESIZE_MB megabytes (default 1024). Files live in $TMPDIR
// (default /tmp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench_cfdir.h"
#include "bench_lines.h"
#include "files/component/cfjournal.h"
#include "files/component/cftie.h"

namespace {

int64_t resize_mb() {
    const char *v = getenv("QUORVA_BENCH_RESIZE_MB");
    int64_t n = v ? atoll(v) : 1024;
    return n > 0 ? n : 1024;
}

// The fragmented file of level j, made once per benchmark as the template t.qcf.
void make_fragmented_template(const BenchDir &d, int j) {
    int64_t n = resize_mb() * 2;  // components of 512 KB on average
    std::u16string create = u"(⎕FCREATE⍠('J' " + std::u16string(1, (char16_t)(u'0' + j)) + u"))";
    std::u16string count = u"";
    for (char c : std::to_string(n)) count += (char16_t)c;
    std::vector<std::u16string> lines = {
        d.name() + u" " + create + u" 1",
        u"{(⍵⍴0.5) ⎕FAPPEND 1}¨127+?" + count + u"⍴131072",
        u"{0 ⎕FREPLACE 1 ⍵}¨2×⍳⌊" + count + u"÷2",
        u"⎕FUNTIE 1",
    };
    if (!harness_run(lines).errors.empty()) abort();
    bench_copy_file(d.dir + "/f.qcf", d.dir + "/t.qcf");
}

uint64_t moves;
int count_moves(int point) {
    if (point == CF_HOOK_RESIZE_MOVE) moves++;
    return 0;
}

void resize(benchmark::State &state, int j) {
    BenchDir d("quorva_cfresize");
    bench_big_session();
    make_fragmented_template(d, j);
    moves = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench_copy_file(d.dir + "/t.qcf", d.dir + "/f.qcf");
        if (!harness_run({d.name() + u" ⎕FTIE 1"}).errors.empty()) abort();
        cf_test_hook = j ? count_moves : nullptr;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (!harness_run({u"⎕FRESIZE 1"}).errors.empty()) state.SkipWithError("⎕FRESIZE failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        cf_test_hook = nullptr;
        cf_untie_all();
        state.ResumeTiming();
    }
    if (j && seconds > 0) state.counters["commits/s"] = (double)moves / seconds;
    state.SetBytesProcessed((int64_t)state.iterations() * resize_mb() << 20);
    unlink((d.dir + "/t.qcf").c_str());
    harness_end();
}

void BM_ResizeJ0(benchmark::State &s) { resize(s, 0); }
void BM_ResizeJ1(benchmark::State &s) { resize(s, 1); }

// cp of the same fragmented file: the floor a sweep that moves every byte once can reach.
void BM_ResizeCpBaseline(benchmark::State &state) {
    BenchDir d("quorva_cfresize");
    bench_big_session();
    make_fragmented_template(d, 0);
    std::string from = d.dir + "/t.qcf", to = d.dir + "/raw";
    for (auto _ : state)
        if (!bench_cp(from, to)) state.SkipWithError("cp failed");
    state.SetBytesProcessed((int64_t)state.iterations() * resize_mb() << 20);
    unlink(from.c_str());
    harness_end();
}

}  // namespace

BENCHMARK(BM_ResizeJ0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResizeJ1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ResizeCpBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
