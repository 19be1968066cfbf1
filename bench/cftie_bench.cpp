// The frame of a component-file operation: lock and header read per operation on a shared
// tie against an exclusive tie (the header stays in memory), and against a bare read of 256
// bytes. Each iteration runs 100,000 operations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "files/component/cftie.h"
#include "harness.h"

namespace {

const int OPERATIONS = 100000;

// A new component file in $TMPDIR tied exclusively as 1 and shared as 2 and 3 (the shared
// ties need the exclusive one gone: it is untied before they are made).
struct BenchTies {
    std::string dir;
    BenchTies() {
        const char *tmp = getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva_cfbench_XXXXXX";
        if (!mkdtemp(dir.data())) abort();
        harness_begin();
    }
    void tie(const char16_t *how) {
        std::u16string name;
        for (char c : dir + "/f") name += (char16_t)c;
        harness_run({u"⎕FUNTIE 1 2", u"'" + name + u"' " + how});
    }
    // The file goes at exit; the heap and the ties end with the process.
    ~BenchTies() {
        std::string f = dir + "/f.qcf";
        unlink(f.c_str());
        rmdir(dir.c_str());
    }
};

BenchTies &ties() {
    static BenchTies t;
    static bool made = false;
    if (!made) t.tie(u"⎕FCREATE 1");
    made = true;
    return t;
}

void run_frames(benchmark::State &state, const char16_t *tie, int32_t number) {
    BenchTies &t = ties();
    t.tie(tie);
    TieSlot *s = tie_lookup(number);
    if (!s) {
        state.SkipWithError("no tie");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < OPERATIONS; i++) {
            cf_current = s;
            cf_op_begin(1);
            cf_op_end(0);
        }
    }
    state.SetItemsProcessed(state.iterations() * OPERATIONS);
}

void BM_FrameShared(benchmark::State &state) { run_frames(state, u"⎕FSTIE 2", 2); }
void BM_FrameExclusive(benchmark::State &state) { run_frames(state, u"⎕FTIE 1", 1); }

void BM_BarePread256(benchmark::State &state) {
    BenchTies &t = ties();
    t.tie(u"⎕FTIE 1");
    int fd = tie_lookup(1)->fd;
    char buffer[256];
    for (auto _ : state) {
        for (int i = 0; i < OPERATIONS; i++) benchmark::DoNotOptimize(pread(fd, buffer, 256, 0));
    }
    state.SetItemsProcessed(state.iterations() * OPERATIONS);
}

BENCHMARK(BM_FrameShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameExclusive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePread256)->Unit(benchmark::kMillisecond);

}  // namespace
