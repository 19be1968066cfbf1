// Shared by the benchmarks that time session lines on a large heap against plain loops.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/aplmain.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "testheap.h"
#include "testtext.h"

// The monotonic clock in milliseconds, and the median of some figures (0 when there are none).
inline double bench_now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}
inline double bench_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The harness's clear workspace in a heap of maxws bytes (2 GB unless given).
inline void bench_big_session(uint64_t maxws = (uint64_t)2 << 30) {
    testheap_real_init(maxws);
    ws_init_clear();
    sf_tables_init();
    memset(interp_flags, 0, sizeof interp_flags);
}

// The harness's clear workspace in a fresh heap of maxws bytes (512 MB unless given);
// harness_end takes it down.
inline void bench_session_begin(uint64_t maxws = 512 << 20) {
    harness_begin();
    testheap_real_free();
    testheap_real_init(maxws);
    ws_init_clear();
}

// A folder made once per process under /tmp for the files of one benchmark source, named
// from prefix; left behind for inspection.
inline std::string bench_temp_dir(const char *prefix) {
    std::string dir = std::string("/tmp/") + prefix + "_XXXXXX";
    return mkdtemp(dir.data()) ? dir : std::string("/tmp");
}

// A folder under /tmp of count empty files named "w", the number (from 1) and suffix; made
// on first use and removed with its files when the process ends (a benchmark's static).
struct BenchFileFolder {
    std::string dir;
    BenchFileFolder(const char *prefix, int count, const char *suffix) : dir(bench_temp_dir(prefix)) {
        for (int i = 1; i <= count; i++) {
            FILE *f = fopen((dir + "/w" + std::to_string(i) + suffix).c_str(), "w");
            if (f) fclose(f);
        }
    }
    ~BenchFileFolder() {
        std::error_code ec;
        if (dir != "/tmp") std::filesystem::remove_all(dir, ec);
    }
};

// The bytes of a file (empty when it cannot be read whole).
inline std::string bench_read_file(const std::string &path) {
    std::string b;
    int fd = open(path.c_str(), O_RDONLY);
    off_t n = lseek(fd, 0, SEEK_END);
    b.resize(n > 0 ? (size_t)n : 0);
    if (n < 0 || pread(fd, b.data(), (size_t)n, 0) != n) b.clear();
    close(fd);
    return b;
}

// The value of a name in the current space.
inline Word *bench_value(const std::u16string &name) { return ws_ptr(harness_symbol(name)[SYM_VALUE]); }

// The items of a variable as doubles.
inline std::vector<double> bench_doubles_of(const char16_t *name) {
    Word *a = bench_value(name);
    std::vector<double> v((size_t)ws_array_count(a));
    for (size_t i = 0; i < v.size(); i++) v[i] = pk_item_as_double(a, (int64_t)i, 0);
    return v;
}

// A number as the 16-bit text of a session line.
inline std::u16string bench_num(int64_t v) { return ascii_u16(std::to_string(v)); }

// Reports the time per item over the iterations run.
inline void bench_per_item(benchmark::State &state, int64_t items) {
    state.counters["ns/item"] = benchmark::Counter((double)state.iterations() * (double)items,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}

// Reports the time per call over the iterations run.
inline void bench_per_call(benchmark::State &state, int64_t calls) {
    state.counters["ns/call"] = benchmark::Counter((double)state.iterations() * (double)calls,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}

// Runs body under a recovery point; an APL error (WS FULL above all) ends the benchmark with
// a message instead of ending the process.
template <class Body> bool bench_guarded(benchmark::State &state, Body body) {
    AplErr e = apl_catch(body);
    if (e.raised) {
        state.SkipWithError(("APL error " + std::to_string(e.number) + " from " + e.source).c_str());
        return false;
    }
    return true;
}

// The timed loop of the read baselines: each iteration reads bytes bytes of fd from its start
// into buffer with pread.
inline void bench_pread_loop(benchmark::State &state, int fd, char *buffer, int64_t bytes) {
    for (auto _ : state) {
        int64_t done = 0;
        while (done < bytes) {
            ssize_t k = pread(fd, buffer + done, (size_t)(bytes - done), done);
            if (k <= 0) break;
            done += k;
        }
        benchmark::DoNotOptimize(buffer);
    }
    bench_per_item(state, bytes);
}

// Runs the set-up lines once, then the timed line repeat times per iteration.
inline void bench_run_lines(benchmark::State &state, const std::vector<std::u16string> &setup,
                            const std::u16string &line, int64_t items, int64_t repeat = 1) {
    bench_big_session();
    if (!harness_run(setup).errors.empty()) state.SkipWithError("the set-up raised an error");
    if (!harness_run({line}).errors.empty()) state.SkipWithError("the line raised an error");
    for (auto _ : state) harness_repeat(repeat);
    bench_per_item(state, items);
    harness_end();
}

// bench_run_lines with the line's value assigned to Z, so that the session's display of the
// value is not timed with it.
inline void bench_run_value(benchmark::State &state, const std::vector<std::u16string> &setup,
                            const std::u16string &line, int64_t items) {
    bench_run_lines(state, setup, u"Z←" + line, items);
}

// bench_run_value as a benchmark of its own, for the BENCHMARK_CAPTURE rows of the ⌶ benchmarks.
inline void BM_Apl(benchmark::State &state, std::vector<std::u16string> setup, std::u16string line,
                   int64_t items) {
    bench_run_value(state, setup, line, items);
}

// The baseline of the roll benchmarks: std::mt19937_64 draws below 6, unbiased, into int8 items.
inline void bench_loop_twister(benchmark::State &state, int64_t items) {
    std::mt19937_64 g(42);
    std::vector<int8_t> out((size_t)items);
    const uint64_t rest = (0 - (uint64_t)6) % 6;
    for (auto _ : state) {
        for (auto &v : out) {
            uint64_t x = g();
            while (x >= 0 - rest) x = g();
            v = (int8_t)(1 + x % 6);
        }
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, items);
}
