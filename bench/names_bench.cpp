// Indexed assignment against its baseline in the same run: the statement A[i]←i through the main
// loop into an unshared int32 A of 1e3 and of 1e6 items (the time per store must not depend on
// ⍴A: the block is written in place), against a plain C++ loop storing into an int32 vector.
// Dotted names against a plain one: s←s+n.c and s←s+a.b.c (two spaces walked) against s←s+c,
// 1e6 times each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

void BM_IndexedStore(benchmark::State &state) {
    harness_begin();
    std::u16string make = u"A←";
    for (char c : std::to_string(state.range(1))) make += (char16_t)c;
    make += u"⍴100000";  // int32 items
    harness_run({make, u"i←7", u"A[i]←i"});  // leaves A[i]←i as the current line
    for (auto _ : state) harness_repeat(state.range(0));
    state.counters["ns/store"] = benchmark::Counter(
        (double)state.iterations() * (double)state.range(0),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    harness_end();
}
BENCHMARK(BM_IndexedStore)->Args({1000000, 1000})->Args({1000000, 1000000})
    ->Unit(benchmark::kMillisecond);

void BM_PlainStore(benchmark::State &state) {
    std::vector<int32_t> a((size_t)state.range(1), 100000);
    for (auto _ : state) {
        for (int64_t k = 0; k < state.range(0); k++) {
            a[(size_t)(k % state.range(1))] = (int32_t)k;
            benchmark::ClobberMemory();
        }
    }
    state.counters["ns/store"] = benchmark::Counter(
        (double)state.iterations() * (double)state.range(0),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainStore)->Args({1000000, 1000})->Args({1000000, 1000000})
    ->Unit(benchmark::kMillisecond);

// The lines timed: the plain baseline first, then the dotted ones.
const char16_t *const AddLines[] = {u"s←s+c", u"s←s+n.c", u"s←s+a.b.c"};

// One line of AddLines (range 1), repeated through the main loop.
void BM_DottedAdd(benchmark::State &state) {
    harness_begin();
    harness_run({u"n←⎕NS ''", u"n.c←1", u"a←⎕NS ''", u"a.b←⎕NS ''", u"a.b.c←1", u"c←1", u"s←0",
                 AddLines[state.range(1)]});
    for (auto _ : state) harness_repeat(state.range(0));
    state.counters["ns/line"] = benchmark::Counter(
        (double)state.iterations() * (double)state.range(0),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    harness_end();
}
BENCHMARK(BM_DottedAdd)->Args({1000000, 0})->Args({1000000, 1})->Args({1000000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
