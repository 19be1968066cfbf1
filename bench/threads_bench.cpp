// The Threads window's refresh, with its baseline in the same run:
//
//   ThreadsRefresh        threads_refresh with 200 APL threads, each 20 levels deep, waiting
//                         for a token (every row already there: the refresh at a thread switch)
//   ThreadsListingOnly    the baseline: the same threads' locations listed by the listing
//                         engine alone, each thread visited as the refresh visits it
//
// The list costs little beyond the listing: ThreadsRefresh stays within a small factor of
// ThreadsListingOnly.
#include <benchmark/benchmark.h>

#include <vector>

#include "editor/silisting.h"
#include "ide/threadswnd.h"
#include "ideharness.h"
#include "threads/thread_table.h"

namespace {

struct ThreadsBench {
    QwHwnd window = 0;
    ThreadsBench() {
        ideharness_begin((uint64_t)256 << 20);
        ideharness_run({u"⎕FX 'r←d n' '→(n=0)/4' 'r←d n-1' '→0' 'r←⎕TGET 1'", u"t←d&¨200⍴19"});
        DockCreate c{0, 0, 600, 400, 0, WS_OVERLAPPED};
        window = threads_create(DOCK_ID_THREADS, &c);
    }
    ~ThreadsBench() {
        qw_destroy_window(window);
        ideharness_run({u"⎕TPUT 200⍴1", u"⎕TSYNC t"});
        ideharness_end();
    }
};

void ThreadsRefresh(benchmark::State &state) {
    ThreadsBench b;
    for (auto _ : state) threads_refresh();
}
BENCHMARK(ThreadsRefresh)->Unit(benchmark::kMillisecond);

void ThreadsListingOnly(benchmark::State &state) {
    ThreadsBench b;
    char16_t location[SI_THREAD_CHARS];
    for (auto _ : state) {
        uint32_t start = thread_current_tid();
        std::vector<uint32_t> numbers;
        for (Word i = 0; i < thread_count(); i++) numbers.push_back((uint32_t)thread_entry(i)[TR_NUMBER]);
        for (uint32_t number : numbers) {
            thread_activate(number);
            threads_location_text(location);
            benchmark::DoNotOptimize(location);
        }
        thread_activate(start);
    }
}
BENCHMARK(ThreadsListingOnly)->Unit(benchmark::kMillisecond);

}  // namespace
