// ⎕MAP against reading, in the same run, over one file of 2^28 bytes (int32 items).
//
//   MapView      Z←323 ¯1 ⎕MAP file: a view and a header, whatever the size (the previous Z
//                is unmapped by the assignment)
//   MapReadBaseline pread of the whole file into one buffer
//   MapSumMapped +/ over the mapped int32 vector (the pages come from the page cache)
//   MapSumHeap   +/ over an int32 vector of the same items in the heap
//
// Items processed are bytes for Map and Read, items for the sums.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_lines.h"

namespace {

const int64_t MAP_BYTES = (int64_t)1 << 28;

struct MapBenchFile {
    std::string dir, path;
    bool ok = false;
    MapBenchFile() {
        const char *tmp = getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva_mapbench_XXXXXX";
        if (!mkdtemp(dir.data())) return;
        path = dir + "/data";
        std::vector<int32_t> block(1 << 20);
        for (size_t i = 0; i < block.size(); i++) block[i] = (int32_t)(i % 1000);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return;
        ok = true;
        for (int64_t at = 0; at < MAP_BYTES && ok; at += (int64_t)block.size() * 4)
            ok = pwrite(fd, block.data(), block.size() * 4, at) == (ssize_t)(block.size() * 4);
        close(fd);
    }
    ~MapBenchFile() {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    std::u16string name() const {
        std::u16string n;
        for (char c : path) n += (char16_t)c;
        return n;
    }
};

MapBenchFile &bench_file() {
    static MapBenchFile f;
    return f;
}

void BM_MapView(benchmark::State &state) {
    if (!bench_file().ok) return state.SkipWithError("no file");
    bench_run_value(state, {}, u"323 ¯1 ⎕MAP '" + bench_file().name() + u"'", MAP_BYTES);
}

void BM_MapReadBaseline(benchmark::State &state) {
    if (!bench_file().ok) return state.SkipWithError("no file");
    std::vector<char> buffer((size_t)MAP_BYTES);
    int fd = open(bench_file().path.c_str(), O_RDONLY);
    bench_pread_loop(state, fd, buffer.data(), MAP_BYTES);
    close(fd);
}

void BM_MapSumMapped(benchmark::State &state) {
    if (!bench_file().ok) return state.SkipWithError("no file");
    bench_run_value(state, {u"X←323 ¯1 ⎕MAP '" + bench_file().name() + u"'"}, u"+/X", MAP_BYTES / 4);
}

void BM_MapSumHeap(benchmark::State &state) {
    bench_run_value(state, {u"X←67108864⍴¯1+⍳1000"}, u"+/X",
                    MAP_BYTES / 4);
}

}  // namespace

BENCHMARK(BM_MapView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapReadBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSumMapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSumHeap)->Unit(benchmark::kMillisecond);
