// Components: 100,000 appends and reads of small components on files with and without a
// journal, a 100 MB double vector appended and read against pwrite and pread of the same bytes
// on the same disk (the writer's direct path and the reader's in-place read against the system
// calls alone), and 100,000 replacements of varying sizes (allocator churn) against as many
// appends. Files live in $TMPDIR (default /tmp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench_cfdir.h"
#include "bench_lines.h"
#include "files/component/cfcomp.h"
#include "files/component/cftie.h"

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

// 100 MB of doubles appended and read, against pwrite and pread of the same bytes at the same
// offset of the same file, the two sides interleaved (each pair in alternating order)
// so that the page cache and the load of the machine weigh on both alike. The append goes over
// the pages of the last one: the component is dropped again between repetitions (untimed), the
// allocator hands out the same block at the end, and the system side writes the same heap bytes
// over the same pages of the same file, from the items on (48 bytes fewer): the kernel keeps a
// file's pages in folios whose sizes follow the file's history, so a copy would not do. Both reads come from the same cached
// pages of the component file; the system side reads the items over those of the last read.
// Each side reports its median and least wall time, process CPU time and minor page faults per
// repetition, and the ratios of the medians.
const int BIG_REPEATS = 15;

// Wall and CPU time of the process (the scheduler's, in nanoseconds: ticks would be too coarse)
// and its minor page faults.
struct Usage {
    double wall, cpu;
    int64_t faults;
};
double clock_ms(clockid_t c) {
    struct timespec t;
    clock_gettime(c, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}
Usage usage_now() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return {clock_ms(CLOCK_MONOTONIC), clock_ms(CLOCK_PROCESS_CPUTIME_ID), u.ru_minflt};
}

// The repetitions of one side, in milliseconds; the first is not counted (it may be the first
// to touch its memory).
struct Side {
    std::vector<double> wall, cpu;
    int64_t faults = 0;
    bool warm = false;
    template <class F> void run(F step) {
        Usage a = usage_now();
        step();
        Usage b = usage_now();
        if (!warm) {
            warm = true;
            return;
        }
        wall.push_back(b.wall - a.wall);
        cpu.push_back(b.cpu - a.cpu);
        faults += b.faults - a.faults;
    }
};
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double least(const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

void report(benchmark::State &state, const char *ours, const Side &a, const char *theirs, const Side &b) {
    auto put = [&](const char *who, const Side &s) {
        std::string w = who;
        state.counters[w + "_wall_med"] = median(s.wall);
        state.counters[w + "_wall_min"] = least(s.wall);
        state.counters[w + "_cpu_med"] = median(s.cpu);
        state.counters[w + "_cpu_min"] = least(s.cpu);
        state.counters[w + "_faults"] = (double)s.faults / (double)s.wall.size();
    };
    put(ours, a);
    put(theirs, b);
    state.counters["wall_ratio"] = median(a.wall) / median(b.wall);
    state.counters["cpu_ratio"] = median(a.cpu) / median(b.cpu);
}

// The block address of component 1 of tie 1.
uint64_t first_block() {
    cf_current = tie_lookup(1);
    uint64_t a = cf_index_leaf(cf_position(1));
    cf_current = nullptr;
    return a;
}

// The whole length of the block at a of the file at path (24-byte header included).
uint64_t block_total(const std::string &path, uint64_t a) {
    uint8_t h[24] = {};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t k = pread(fd, h, sizeof h, (off_t)a);
    close(fd);
    uint32_t lo, hi;
    memcpy(&lo, h, 4);
    memcpy(&hi, h + 8, 4);
    return k == (ssize_t)sizeof h ? 24 + (lo | (uint64_t)hi << 32) : 0;
}

// fresh_file 0: over the pages of the last append; 1: each append (and each pwrite) into a
// new file, as the file was after ⎕FCREATE, so that both sides also extend their file.
void BM_BigAppendAgainstPwrite(benchmark::State &state) {
    BenchDir d("quorva_cfcomp");
    std::string path = d.dir + "/f.qcf", raw = d.dir + "/raw";
    const int fresh = (int)state.range(0);
    const std::u16string create = d.name() + u" " + J0 + u" 1";
    bench_big_session();
    Side ours, theirs;
    for (auto _ : state) {
        if (!harness_run({create, u"v←13107200⍴0.5"}).errors.empty()) {
            state.SkipWithError("the set-up raised an error");
            break;
        }
        std::string empty = bench_read_file(path);
        harness_run({u"v ⎕FAPPEND 1"});
        uint64_t a = first_block(), total = block_total(path, a), writes = cf_direct_write_count;
        // The block image lies in v's heap block from the component header on.
        const uint8_t *source = reinterpret_cast<const uint8_t *>(bench_value(u"v") + 1) - 24;
        harness_run({u"⎕FDROP 1 ¯1"});
        for (int i = 0; i < 2 * (BIG_REPEATS + 1); i++) {
            if ((i + i / 2) % 2 == 0) {
                if (fresh) {
                    harness_run({u"⎕FUNTIE 1"});
                    unlink(path.c_str());
                    harness_run({create});
                }
                ours.run([] { harness_run({u"v ⎕FAPPEND 1"}); });
                if (first_block() != a) {
                    state.SkipWithError("the append went elsewhere");
                    break;
                }
                harness_run({u"⎕FDROP 1 ¯1"});
            } else {
                if (fresh) {
                    unlink(raw.c_str());
                    int out = open(raw.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                    benchmark::DoNotOptimize(write(out, empty.data(), empty.size()));
                    close(out);
                }
                // Over the pages of the component file itself, from the items on (the items are
                // the same bytes, and the free record at a is left alone); on a copy of the new file.
                uint64_t skip = fresh ? 0 : 48;
                int fd = open((fresh ? raw : path).c_str(), O_WRONLY | O_CLOEXEC);
                theirs.run([&] {
                    benchmark::DoNotOptimize(pwrite(fd, source + skip, total - skip, (off_t)(a + skip)));
                });
                close(fd);
            }
        }
        if (cf_direct_write_count != writes + BIG_REPEATS + 1) state.SkipWithError("the writer copied the array");
        harness_run({u"⎕FUNTIE 1", u"⎕EX'v'"});
    }
    harness_end();
    if (!state.error_occurred()) report(state, "fappend", ours, "pwrite", theirs);
}

void BM_BigReadAgainstPread(benchmark::State &state) {
    BenchDir d("quorva_cfcomp");
    std::string path = d.dir + "/f.qcf";
    bench_big_session();
    Side ours, theirs;
    for (auto _ : state) {
        HarnessRun set_up =
            harness_run({d.name() + u" " + J0 + u" 1", u"(13107200⍴0.5) ⎕FAPPEND 1", u"w←⎕FREAD 1 1"});
        if (!set_up.errors.empty()) {
            state.SkipWithError("the set-up raised an error");
            break;
        }
        // The system side reads the items over w's own, which lie where the last read put them;
        // the transfer record ahead of them (three words) is left out.
        uint64_t a = first_block(), length = block_total(path, a) - 24 - 24, adopted = cf_adopted_reads;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        for (int i = 0; i < 2 * (BIG_REPEATS + 1); i++) {
            if ((i + i / 2) % 2 == 0) {
                harness_run({u"⎕EX'w'"});
                ours.run([] { harness_run({u"w←⎕FREAD 1 1"}); });
            } else {
                char *into = reinterpret_cast<char *>(ws_array_data(bench_value(u"w")));
                theirs.run([&] { benchmark::DoNotOptimize(pread(fd, into, length, (off_t)(a + 48))); });
            }
        }
        close(fd);
        if (cf_adopted_reads != adopted + BIG_REPEATS + 1) state.SkipWithError("the reader copied the array");
        if (!harness_run({u"w≡13107200⍴0.5"}).output.starts_with("1")) state.SkipWithError("the read changed w");
        harness_run({u"⎕FUNTIE 1", u"⎕EX'w'"});
    }
    harness_end();
    if (!state.error_occurred()) report(state, "fread", ours, "pread", theirs);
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
BENCHMARK(BM_BigAppendAgainstPwrite)->ArgName("fresh_file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_BigReadAgainstPread)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReplaceChurn)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendChurn)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
