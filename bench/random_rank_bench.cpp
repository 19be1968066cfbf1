// Roll, the rank operator and partitioned enclose against baselines in the same run, through
// session lines on a large heap (each reports nanoseconds per item):
//   Roll/k            Z←?1e7⍴6 under generator kind k (0, 1), against
//   Loop/Twister      a plain loop of std::mt19937_64 draws below 6 into int8 items
//   RankReduce        Z←(+/⍤1)M of a 1000×1000 int32 matrix, against
//   Reduce            Z←+/M
//   RankReverse       Z←(⌽⍤1)M, against
//   Reverse           Z←⌽M
//   Partition         Z←X⊂V, 1e6 pieces of a 1e7-item int32 vector, against
//   Loop/Copy         a plain copy loop of the 1e7 items into 1e6 buffers
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/aplmain.h"
#include "harness.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

const int64_t ROLL_ITEMS = 10000000, MATRIX_ITEMS = 1000000;

void big_session() {
    testheap_real_init((uint64_t)2 << 30);
    ws_init_clear();
    sf_tables_init();
    memset(interp_flags, 0, sizeof interp_flags);
}

// Runs the set-up lines once, then the timed line; per-item times over items.
void run_lines(benchmark::State &state, const std::vector<std::u16string> &setup,
               const std::u16string &line, int64_t items) {
    big_session();
    if (!harness_run(setup).errors.empty()) state.SkipWithError("the set-up raised an error");
    if (!harness_run({line}).errors.empty()) state.SkipWithError("the line raised an error");
    for (auto _ : state) harness_repeat(1);
    state.counters["ns/item"] = benchmark::Counter((double)state.iterations() * (double)items,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
    harness_end();
}

void BM_Roll(benchmark::State &state) {
    std::u16string kind = state.range(0) ? u"⎕RL←42 1" : u"⎕RL←42 0";
    run_lines(state, {kind}, u"Z←?1e7⍴6", ROLL_ITEMS);
}
BENCHMARK(BM_Roll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoopTwister(benchmark::State &state) {
    std::mt19937_64 g(42);
    std::vector<int8_t> out((size_t)ROLL_ITEMS);
    const uint64_t rest = (0 - (uint64_t)6) % 6;
    for (auto _ : state) {
        for (auto &v : out) {
            uint64_t x = g();
            while (x >= 0 - rest) x = g();
            v = (int8_t)(1 + x % 6);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns/item"] = benchmark::Counter((double)state.iterations() * (double)ROLL_ITEMS,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoopTwister)->Unit(benchmark::kMillisecond);

const std::vector<std::u16string> Matrix = {u"M←1000 1000⍴⍳100000"};

void BM_RankReduce(benchmark::State &state) {
    run_lines(state, Matrix, u"Z←(+/⍤1)M", MATRIX_ITEMS);
}
BENCHMARK(BM_RankReduce)->Unit(benchmark::kMillisecond);
void BM_Reduce(benchmark::State &state) { run_lines(state, Matrix, u"Z←+/M", MATRIX_ITEMS); }
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond);
void BM_RankReverse(benchmark::State &state) {
    run_lines(state, Matrix, u"Z←(⌽⍤1)M", MATRIX_ITEMS);
}
BENCHMARK(BM_RankReverse)->Unit(benchmark::kMillisecond);
void BM_Reverse(benchmark::State &state) { run_lines(state, Matrix, u"Z←⌽M", MATRIX_ITEMS); }
BENCHMARK(BM_Reverse)->Unit(benchmark::kMillisecond);

void BM_Partition(benchmark::State &state) {
    run_lines(state, {u"V←1e7⍴⍳100000", u"X←1e7⍴1 0 0 0 0 0 0 0 0 0"}, u"Z←X⊂V", ROLL_ITEMS);
}
BENCHMARK(BM_Partition)->Unit(benchmark::kMillisecond);

void BM_LoopCopy(benchmark::State &state) {
    std::vector<int32_t> v((size_t)ROLL_ITEMS);
    for (size_t i = 0; i < v.size(); i++) v[i] = (int32_t)(i % 100000);
    for (auto _ : state) {
        std::vector<std::vector<int32_t>> pieces((size_t)(ROLL_ITEMS / 10));
        for (size_t p = 0; p < pieces.size(); p++)
            pieces[p].assign(v.begin() + (long)p * 10, v.begin() + (long)p * 10 + 10);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.counters["ns/item"] = benchmark::Counter((double)state.iterations() * (double)ROLL_ITEMS,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoopCopy)->Unit(benchmark::kMillisecond);

}  // namespace
