// Access and holds: 100,000 reads of a file with a 100-row access matrix against the same reads
// without one (with a user number set, so the check runs: the cached mask makes it one stamp
// compare), and 100,000 hold and release pairs on a shared tie against a bare lock and unlock
// of one byte. Files live in $TMPDIR (default /tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_cfdir.h"
#include "bench_lines.h"
#include "files/component/cfaccess.h"
#include "names/external/hostcmd.h"

namespace {

const char16_t *const READS = u"{⎕FREAD 1 ⍵}¨100000⍴1";

void run_reads(benchmark::State &state, const std::vector<std::u16string> &more) {
    BenchDir d("quorva_cfaccess");
    cf_replacement_user = 1;
    std::vector<std::u16string> setup = {d.name() + u" ⎕FCREATE 1", u"(⍳10) ⎕FAPPEND 1"};
    setup.insert(setup.end(), more.begin(), more.end());
    bench_run_lines(state, setup, READS, 100000);
    cf_untie_all();
    cf_replacement_user = 0;
}

void BM_ReadWithoutMatrix(benchmark::State &s) { run_reads(s, {}); }
void BM_ReadWithMatrix(benchmark::State &s) {
    run_reads(s, {u"(⍉3 100⍴(1+⍳100),(100⍴¯1),100⍴0) ⎕FSTAC 1"});
}

void BM_HoldReleaseShared(benchmark::State &s) {
    BenchDir d("quorva_cfaccess");
    bench_run_lines(s, {d.name() + u" ⎕FCREATE 1", u"⎕FUNTIE 1", d.name() + u" ⎕FSTIE 1"},
                    u"{z←⎕FHOLD 1 ⋄ ⎕FHOLD ⍬}¨⍳100000", 100000);
}

void BM_BareLockUnlock(benchmark::State &state) {
    BenchDir d("quorva_cfaccess");
    int fd = open((d.dir + "/raw").c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
    for (auto _ : state) {
        for (int i = 0; i < 100000; i++) {
            benchmark::DoNotOptimize(fd_lock(fd, 2 | FD_LOCK_OFD_ONLY, 66, 1));
            benchmark::DoNotOptimize(fd_lock(fd, FD_LOCK_OFD_ONLY, 66, 1));
        }
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    close(fd);
}

BENCHMARK(BM_ReadWithoutMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWithMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoldReleaseShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLockUnlock)->Unit(benchmark::kMillisecond);

}  // namespace
