// Components: 100,000 appends and reads of small components on files with and without a
// journal, a 100 MB double vector appended and read against pwrite and pread of the same bytes
// on the same disk (the writer's direct path and the reader's in-place read against the system
// calls alone), and 100,000 replacements of varying sizes (allocator churn) against as many
// appends. Files live in $TMPDIR (default /tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_cfdir.h"
#include "bench_lines.h"
#include "files/cftie.h"

namespace {

void run_on_file(benchmark::State &state, const char16_t *create, const std::vector<std::u16string> &more,
                 const std::u16string &line, int64_t items) {
    BenchDir d("quorva_cfcomp");
    std::vector<std::u16string> setup = {d.name() + u" " + create + u" 1"};
    setup.insert(setup.end(), more.begin(), more.end());
    bench_run_lines(state, setup, line, items);
    cf_untie_all();
}

const char16_t *const J0 = u"(⎕FCREATE⍠(('J' 0)('C' 0)))";
const char16_t *const J1 = u"⎕FCREATE";

void BM_AppendSmallJ0(benchmark::State &s) { run_on_file(s, J0, {}, u"{⍵ ⎕FAPPEND 1}¨100000⍴⊂⍳10", 100000); }
void BM_AppendSmallJ1(benchmark::State &s) { run_on_file(s, J1, {}, u"{⍵ ⎕FAPPEND 1}¨100000⍴⊂⍳10", 100000); }
void BM_ReadSmallJ0(benchmark::State &s) {
    run_on_file(s, J0, {u"{⍵ ⎕FAPPEND 1}¨100000⍴⊂⍳10"}, u"{⎕FREAD 1 ⍵}¨⍳100000", 100000);
}
void BM_ReadSmallJ1(benchmark::State &s) {
    run_on_file(s, J1, {u"{⍵ ⎕FAPPEND 1}¨100000⍴⊂⍳10"}, u"{⎕FREAD 1 ⍵}¨⍳100000", 100000);
}

// 100 MB of doubles, appended (each iteration a new component at the end of the file) and read
// (the same component each time), against the same bytes written at the end of a plain file and
// read back with pwrite and pread; both files in the same folder. The reads come from the page
// cache in both.
const int64_t BIG = 100 << 20;
void BM_AppendBig(benchmark::State &s) { run_on_file(s, J0, {u"v←13107200⍴0.5"}, u"v ⎕FAPPEND 1", 1); }
void BM_ReadBig(benchmark::State &s) {
    run_on_file(s, J0, {u"v←13107200⍴0.5", u"v ⎕FAPPEND 1"}, u"w←⎕FREAD 1 1", 1);
}
void BM_PwriteBig(benchmark::State &state) {
    BenchDir d("quorva_cfcomp");
    std::vector<char> bytes((size_t)BIG, 1);
    int fd = open((d.dir + "/raw").c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
    off_t at = 0;
    // As the component writer: one write of the whole block after the end of what is there.
    benchmark::DoNotOptimize(pwrite(fd, bytes.data(), bytes.size(), at));
    for (auto _ : state) {
        at += BIG;
        benchmark::DoNotOptimize(pwrite(fd, bytes.data(), bytes.size(), at));
    }
    close(fd);
}
void BM_PreadBig(benchmark::State &state) {
    BenchDir d("quorva_cfcomp");
    std::vector<char> bytes((size_t)BIG, 1);
    int fd = open((d.dir + "/raw").c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
    benchmark::DoNotOptimize(pwrite(fd, bytes.data(), bytes.size(), 0));
    for (auto _ : state) benchmark::DoNotOptimize(pread(fd, bytes.data(), bytes.size(), 0));
    close(fd);
}

// Random replacements of 0 to 99 items against appends of as many.
void BM_ReplaceChurn(benchmark::State &s) {
    run_on_file(s, J0, {u"{⍵ ⎕FAPPEND 1}¨1000⍴⊂⍳10", u"n←?100000⍴1000", u"k←?100000⍴100"},
                u"n{(⍵⍴1.5) ⎕FREPLACE 1 ⍺}¨k", 100000);
}
void BM_AppendChurn(benchmark::State &s) {
    run_on_file(s, J0, {u"k←?100000⍴100"}, u"{(⍵⍴1.5) ⎕FAPPEND 1}¨k", 100000);
}

BENCHMARK(BM_AppendSmallJ0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendSmallJ1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadSmallJ0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadSmallJ1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppendBig)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadBig)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PwriteBig)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreadBig)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplaceChurn)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendChurn)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
