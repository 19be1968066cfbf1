// ⎕FCHK of a checksummed file of 10⁵ components (QUORVA_BENCH_FCHK_MB megabytes, default 1024)
// with FORCE, against reading the file with read in 1 MB pieces (the check should be disk- or
// checksum-bound); REBUILD of the same file; ⎕FCOPY of it, normal and raw, against cp. Files
// live in $TMPDIR (default /tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_cfdir.h"
#include "bench_lines.h"
#include "files/component/cftie.h"

namespace {

int64_t check_mb() {
    const char *v = getenv("QUORVA_BENCH_FCHK_MB");
    int64_t n = v ? atoll(v) : 1024;
    return n > 0 ? n : 1024;
}

// The folder of these benchmarks, with the file (J 1, C 1) made once for all of them as the
// template t.qcf: 10⁵ components of doubles that together fill the size asked for. Made in a
// session; removed at exit.
const BenchDir &shared_dir() {
    static BenchDir d("quorva_cfchk");
    static bool made = false;
    if (made) return d;
    int64_t doubles = (check_mb() << 20) / 100000 / 8;
    std::vector<std::u16string> lines = {
        d.name() + u" ⎕FCREATE 1",
        u"{(⍵+" + bench_num(doubles) + u"⍴0.5) ⎕FAPPEND 1}¨⍳100000",
        u"⎕FUNTIE 1",
    };
    if (!harness_run(lines).errors.empty()) abort();
    bench_copy_file(d.dir + "/f.qcf", d.dir + "/t.qcf");
    made = true;
    atexit([] {
        unlink((shared_dir().dir + "/t.qcf").c_str());
        unlink((shared_dir().dir + "/c.qcf").c_str());
    });
    return d;
}

std::u16string quoted(const std::string &path) {
    std::u16string q = u"'";
    for (char c : path) q += (char16_t)c;
    return q + u"'";
}

// Times the line on a fresh copy of the template as f.qcf.
void timed(benchmark::State &state, const std::u16string &line, int tie) {
    bench_big_session();
    const BenchDir &d = shared_dir();
    for (auto _ : state) {
        state.PauseTiming();
        bench_copy_file(d.dir + "/t.qcf", d.dir + "/f.qcf");
        unlink((d.dir + "/c.qcf").c_str());
        if (tie && !harness_run({d.name() + u" ⎕FTIE 1"}).errors.empty()) abort();
        std::u16string l = line;
        for (size_t at; (at = l.find(u"$c")) != std::u16string::npos;) l.replace(at, 2, quoted(d.dir + "/c"));
        for (size_t at; (at = l.find(u"$f")) != std::u16string::npos;) l.replace(at, 2, d.name());
        state.ResumeTiming();
        HarnessRun r = harness_run({l});
        if (!r.errors.empty()) state.SkipWithError("the line raised an error");
        state.PauseTiming();
        cf_untie_all();
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * check_mb() << 20);
    harness_end();
}

void BM_FchkForce(benchmark::State &s) { timed(s, u"Z←'FORCE' ⎕FCHK $f", 0); }
void BM_FchkRebuild(benchmark::State &s) { timed(s, u"Z←'REBUILD' ⎕FCHK $f", 0); }
void BM_FcopyNormal(benchmark::State &s) { timed(s, u"Z←$c ⎕FCOPY 1", 1); }
void BM_FcopyRaw(benchmark::State &s) { timed(s, u"Z←$c (⎕FCOPY⍠'RawMode' 1) 1", 1); }

// read in 1 MB pieces of the same file: what a check bound by the disk takes.
void BM_FchkReadBaseline(benchmark::State &state) {
    bench_big_session();
    const BenchDir &d = shared_dir();
    std::vector<char> buffer((size_t)1 << 20);
    for (auto _ : state) {
        int fd = open((d.dir + "/t.qcf").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) abort();
        while (read(fd, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
        close(fd);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * check_mb() << 20);
    harness_end();
}

// cp of the same file: the floor of a copy.
void BM_FcopyCpBaseline(benchmark::State &state) {
    bench_big_session();
    const BenchDir &d = shared_dir();
    for (auto _ : state)
        if (!bench_cp(d.dir + "/t.qcf", d.dir + "/raw")) state.SkipWithError("cp failed");
    state.SetBytesProcessed((int64_t)state.iterations() * check_mb() << 20);
    harness_end();
}

}  // namespace

BENCHMARK(BM_FchkForce)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FchkReadBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FchkRebuild)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FcopyNormal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FcopyRaw)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FcopyCpBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);
