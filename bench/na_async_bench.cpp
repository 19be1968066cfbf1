// ⎕NA callbacks, asynchronous calls and the auxiliary-processor channel, each against its
// baseline in the same run.
//
//   NaCallback/RoundTrips1e5   natest.so calls a one-argument APL function 10^5 times
//   NaCallback/FromApl1e5      the same function applied 10^5 times from APL (f¨⍳1e5)
//   NaAsync/Calls1e5           10^5 calls of echo_i4 with & (each through the worker)
//   NaAsync/SyncCalls1e5       10^5 synchronous calls of echo_i4
//   ApChannel/Echo100MB        100 MB written to the test processor and read back, 1 MB a time
//   ApChannel/Memcpy100MB      the same bytes copied in and out of a 64 KB block
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "apchan.h"
#include "harness.h"
#include "host/system/taskswap.h"

namespace {

std::u16string na_async_bench_lib() {
    std::string s = NATEST_SO;
    return std::u16string(s.begin(), s.end());
}

void NaCallbackRoundTrips(benchmark::State &state) {
    harness_begin();
    harness_run({u"'many' ⎕NA 'P " + na_async_bench_lib() + u"|call_many ∇(P) P'", u"f←{⍵}", u"Z←many 'f' 100000"});
    for (auto _ : state) harness_repeat(1);
    harness_end();
}

void NaCallbackFromApl(benchmark::State &state) {
    harness_begin();
    harness_run({u"f←{⍵}", u"Z←f¨⍳100000"});
    for (auto _ : state) harness_repeat(1);
    harness_end();
}

void NaAsyncCalls(benchmark::State &state) {
    harness_begin();
    harness_run({u"'ea' ⎕NA 'I4 " + na_async_bench_lib() + u"|echo_i4& I4'", u"Z←ea 1"});
    for (auto _ : state) harness_repeat(100000);
    harness_end();
}

void NaSyncCalls(benchmark::State &state) {
    harness_begin();
    harness_run({u"'es' ⎕NA 'I4 " + na_async_bench_lib() + u"|echo_i4 I4'", u"Z←es 1"});
    for (auto _ : state) harness_repeat(100000);
    harness_end();
}

const size_t AP_BENCH_CHUNK = 1 << 20, AP_BENCH_TOTAL = 100u << 20;

void ApChannelEcho(benchmark::State &state) {
    char program[] = AP_TEST_EXE, raw[] = "raw";
    char *argv[] = {program, raw, nullptr};
    int64_t w = ap_start(AP_TEST_EXE, argv);
    int64_t count;
    chan_read((int)w, &count, 8);
    std::vector<uint8_t> out(AP_BENCH_CHUNK, 7), in(AP_BENCH_CHUNK);
    for (auto _ : state) {
        for (size_t done = 0; done < AP_BENCH_TOTAL; done += AP_BENCH_CHUNK) {
            int64_t n = (int64_t)AP_BENCH_CHUNK;
            chan_write((int)w, &n, 8);
            chan_write((int)w, out.data(), AP_BENCH_CHUNK);
            for (size_t got = 0; got < AP_BENCH_CHUNK;) {
                int64_t k = chan_read((int)w, in.data() + got, AP_BENCH_CHUNK - got);
                if (k <= 0) break;
                got += (size_t)k;
            }
        }
        benchmark::DoNotOptimize(in.data());
    }
    ap_close(w);
}

void ApChannelMemcpy(benchmark::State &state) {
    std::vector<uint8_t> out(AP_BENCH_CHUNK, 7), in(AP_BENCH_CHUNK), block(TS_DATA_BYTES);
    for (auto _ : state) {
        for (size_t done = 0; done < AP_BENCH_TOTAL; done += AP_BENCH_CHUNK)
            for (size_t at = 0; at < AP_BENCH_CHUNK; at += TS_DATA_BYTES) {
                memcpy(block.data(), out.data() + at, TS_DATA_BYTES);
                benchmark::ClobberMemory();
                memcpy(in.data() + at, block.data(), TS_DATA_BYTES);
            }
        benchmark::DoNotOptimize(in.data());
    }
}

}  // namespace

BENCHMARK(NaCallbackRoundTrips)->Name("NaCallback/RoundTrips1e5")->Unit(benchmark::kMillisecond);
BENCHMARK(NaCallbackFromApl)->Name("NaCallback/FromApl1e5")->Unit(benchmark::kMillisecond);
BENCHMARK(NaAsyncCalls)->Name("NaAsync/Calls1e5")->Unit(benchmark::kMillisecond);
BENCHMARK(NaSyncCalls)->Name("NaAsync/SyncCalls1e5")->Unit(benchmark::kMillisecond);
BENCHMARK(ApChannelEcho)->Name("ApChannel/Echo100MB")->Unit(benchmark::kMillisecond);
BENCHMARK(ApChannelMemcpy)->Name("ApChannel/Memcpy100MB")->Unit(benchmark::kMillisecond);
