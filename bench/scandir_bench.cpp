// The directory scan against its baseline in the same run: scandir_walk over a folder of 1e5
// entries with a counting handler, against a plain readdir loop over the same folder.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include "bench_lines.h"
#include "names/external/hostfile.h"

namespace {

const std::string &bench_scandir_folder() {
    static BenchFileFolder files("scandir", 100000, "");
    return files.dir;
}

void bench_scandir_count(const char32_t *, const char32_t *, void *context) { ++*static_cast<long *>(context); }

void BM_ScandirWalk(benchmark::State &state) {
    const std::string &dir = bench_scandir_folder();
    std::u32string wide(dir.begin(), dir.end());
    bench_session_begin();
    long count = 0;
    for (auto _ : state) {
        count = 0;
        scandir_walk(wide.c_str(), bench_scandir_count, &count, 0);
        benchmark::DoNotOptimize(count);
    }
    harness_end();
    if (count != 100002) state.SkipWithError("entries missed");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ScandirWalk)->Unit(benchmark::kMillisecond);

void BM_ScandirReaddirBaseline(benchmark::State &state) {
    const std::string &dir = bench_scandir_folder();
    long count = 0;
    for (auto _ : state) {
        count = 0;
        DIR *d = opendir(dir.c_str());
        while (readdir(d)) count++;
        closedir(d);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ScandirReaddirBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
