// Whole-buffer reads and the program checksum, each against its plain loop on the same data.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "memory/buildid.h"
#include "memory/fileio.h"

namespace {

const int64_t READ_BYTES = int64_t(1) << 30;
const int64_t CHECKSUM_BYTES = 100 << 20;

// A file of n bytes in $TMPDIR, made once per size and read once so that it sits in the page
// cache; removed at exit.
struct BenchFile {
    std::string path;
    int64_t n;
    explicit BenchFile(int64_t bytes) : n(bytes) {
        const char *tmp = getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva_bench_XXXXXX";
        int fd = mkstemp(path.data());
        std::vector<uint8_t> piece(1 << 20);
        for (size_t i = 0; i < piece.size(); i++) piece[i] = (uint8_t)(i * 31);
        for (int64_t done = 0; done < n; done += (int64_t)piece.size())
            if (write(fd, piece.data(), piece.size()) < 0) break;
        close(fd);
    }
    ~BenchFile() { unlink(path.c_str()); }
};

BenchFile &file_of(int64_t n) {
    static BenchFile big(READ_BYTES), medium(CHECKSUM_BYTES);
    return n == READ_BYTES ? big : medium;
}

void BM_FileReadAll(benchmark::State &state) {
    BenchFile &f = file_of(READ_BYTES);
    std::vector<uint8_t> buffer((size_t)READ_BYTES);
    for (auto _ : state) {
        int fd = open(f.path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(file_read_all(fd, buffer.data(), READ_BYTES));
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * READ_BYTES);
}
BENCHMARK(BM_FileReadAll)->Unit(benchmark::kMillisecond);

// Baseline: a plain read loop into the same buffer.
void BM_PlainReadLoop(benchmark::State &state) {
    BenchFile &f = file_of(READ_BYTES);
    std::vector<uint8_t> buffer((size_t)READ_BYTES);
    for (auto _ : state) {
        int fd = open(f.path.c_str(), O_RDONLY);
        int64_t done = 0;
        for (ssize_t k; done < READ_BYTES; done += k)
            if ((k = read(fd, buffer.data() + done, (size_t)(READ_BYTES - done))) <= 0) break;
        benchmark::DoNotOptimize(done);
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * READ_BYTES);
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond);

void BM_ModuleChecksum(benchmark::State &state) {
    BenchFile &f = file_of(CHECKSUM_BYTES);
    std::u16string name(f.path.begin(), f.path.end());
    for (auto _ : state) benchmark::DoNotOptimize(module_checksum(name.c_str()));
    state.SetBytesProcessed(state.iterations() * CHECKSUM_BYTES);
}
BENCHMARK(BM_ModuleChecksum)->Unit(benchmark::kMillisecond);

// Baseline: a 64-bit exclusive-or over the same bytes in memory.
void BM_XorLoopInMemory(benchmark::State &state) {
    std::vector<uint64_t> words((size_t)CHECKSUM_BYTES / 8);
    for (size_t i = 0; i < words.size(); i++) words[i] = i * 0x9E3779B97F4A7C15ull;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t w : words) sum ^= w;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * CHECKSUM_BYTES);
}
BENCHMARK(BM_XorLoopInMemory)->Unit(benchmark::kMillisecond);

}  // namespace
