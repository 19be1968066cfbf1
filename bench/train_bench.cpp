// Trains and their fast paths against baselines in the same run, through session lines on a
// large heap (each reports nanoseconds per item):
//   CountUnique/0      Z←(≢∪)Y, 1e7 int32 items of a 1000-value range (bitmap)
//   CountUnique/1      the same over the full int32 range (hash table)
//   CountUnique/2      1e7 int16 items
//   SortUnique/k       std::sort then std::unique on a copy of the same items
//   CountEqual         Z←X(+/=)Y on 1e7-item int8 vectors, against
//   LoopCountEqual     a plain counting loop
//   FirstGreater       Z←X(⍳∘1>)Y on 1e7 int32 items whose hit is the last, against
//   LoopFirstGreater   a plain search loop
//   RollReshape        Z←1e7(?⍴)6, against
//   LoopTwister        (of the roll benchmarks) a plain loop of std::mt19937_64 draws below
//                      6 into int8 items
//   PieceSum/k         Z←X(+/¨⊂)V, 1e6 pieces of a 1e7-item vector (k 0 int32, 1 Boolean),
//                      against
//   EachPieceSum/k     Z←+/¨X⊂V, the pieces enclosed, then reduced each
//   PieceCount         Z←X(≢¨⊂)V, against
//   EachPieceCount     Z←≢¨X⊂V
//   Fork               Z←3(+×-)2, 1e6 times (per application), against
//   Sequence           Z←(3+2)×3-2, the same three primitives called in sequence
#include <algorithm>
#include <random>
#include <vector>

#include "bench_lines.h"

namespace {

const int64_t TRAIN_ITEMS = 10000000, REPEATS = 1000000;

// The items of the count-unique runs, as the set-up lines make them.
const std::u16string UniqueSetup[] = {u"Y←1e7⍴100000+⍳1000", u"⎕RL←42 1 ⋄ Y←¯1073741824+?1e7⍴2147483647",
                                      u"Y←1e7⍴¯30000+⍳60000"};

void BM_CountUnique(benchmark::State &state) {
    bench_run_lines(state, {UniqueSetup[state.range(0)]}, u"Z←(≢∪)Y", TRAIN_ITEMS);
}
BENCHMARK(BM_CountUnique)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SortUnique(benchmark::State &state) {
    std::vector<int32_t> y((size_t)TRAIN_ITEMS);
    std::mt19937_64 g(42);
    for (size_t i = 0; i < y.size(); i++) {
        switch (state.range(0)) {
        case 0: y[i] = 100001 + (int32_t)(i % 1000); break;
        case 1: y[i] = (int32_t)(g() >> 32); break;
        default: y[i] = -29999 + (int32_t)(i % 60000); break;
        }
    }
    for (auto _ : state) {
        std::vector<int32_t> c = y;
        std::sort(c.begin(), c.end());
        benchmark::DoNotOptimize(std::unique(c.begin(), c.end()) - c.begin());
    }
    bench_per_item(state, TRAIN_ITEMS);
}
BENCHMARK(BM_SortUnique)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CountEqual(benchmark::State &state) {
    bench_run_lines(state, {u"X←1e7⍴⍳100", u"Y←⌽X"}, u"Z←X(+/=)Y", TRAIN_ITEMS);
}
BENCHMARK(BM_CountEqual)->Unit(benchmark::kMillisecond);

void BM_LoopCountEqual(benchmark::State &state) {
    std::vector<int8_t> x((size_t)TRAIN_ITEMS), y((size_t)TRAIN_ITEMS);
    for (size_t i = 0; i < x.size(); i++) x[i] = (int8_t)(1 + i % 100);
    std::reverse_copy(x.begin(), x.end(), y.begin());
    for (auto _ : state) {
        int64_t c = 0;
        for (size_t i = 0; i < x.size(); i++) c += x[i] == y[i];
        benchmark::DoNotOptimize(c);
    }
    bench_per_item(state, TRAIN_ITEMS);
}
BENCHMARK(BM_LoopCountEqual)->Unit(benchmark::kMillisecond);

void BM_FirstGreater(benchmark::State &state) {
    bench_run_lines(state, {u"X←1e7⍴100000", u"Y←(¯1↓1e7⍴200000),1"}, u"Z←X(⍳∘1>)Y", TRAIN_ITEMS);
}
BENCHMARK(BM_FirstGreater)->Unit(benchmark::kMillisecond);

void BM_LoopFirstGreater(benchmark::State &state) {
    std::vector<int32_t> x((size_t)TRAIN_ITEMS, 100000), y((size_t)TRAIN_ITEMS, 200000);
    y.back() = 1;
    for (auto _ : state) {
        size_t i = 0;
        while (i < x.size() && !(x[i] > y[i])) i++;
        benchmark::DoNotOptimize(i);
    }
    bench_per_item(state, TRAIN_ITEMS);
}
BENCHMARK(BM_LoopFirstGreater)->Unit(benchmark::kMillisecond);

void BM_RollReshape(benchmark::State &state) {
    bench_run_lines(state, {u"⎕RL←42 1"}, u"Z←1e7(?⍴)6", TRAIN_ITEMS);
}
BENCHMARK(BM_RollReshape)->Unit(benchmark::kMillisecond);

// The pieces of the partitioned reductions: a 1 every 10 items.
const std::u16string PieceSetup[] = {u"X←1e7⍴1 0 0 0 0 0 0 0 0 0 ⋄ V←1e7⍴⍳100000",
                                     u"X←1e7⍴1 0 0 0 0 0 0 0 0 0 ⋄ V←1e7⍴1 0 1 1 0 1 0"};

void BM_PieceSum(benchmark::State &state) {
    bench_run_lines(state, {PieceSetup[state.range(0)]}, u"Z←X(+/¨⊂)V", TRAIN_ITEMS);
}
BENCHMARK(BM_PieceSum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_EachPieceSum(benchmark::State &state) {
    bench_run_lines(state, {PieceSetup[state.range(0)]}, u"Z←+/¨X⊂V", TRAIN_ITEMS);
}
BENCHMARK(BM_EachPieceSum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_PieceCount(benchmark::State &state) {
    bench_run_lines(state, {PieceSetup[0]}, u"Z←X(≢¨⊂)V", TRAIN_ITEMS);
}
BENCHMARK(BM_PieceCount)->Unit(benchmark::kMillisecond);
void BM_EachPieceCount(benchmark::State &state) {
    bench_run_lines(state, {PieceSetup[0]}, u"Z←≢¨X⊂V", TRAIN_ITEMS);
}
BENCHMARK(BM_EachPieceCount)->Unit(benchmark::kMillisecond);

void BM_Fork(benchmark::State &state) { bench_run_lines(state, {}, u"Z←3(+×-)2", REPEATS, REPEATS); }
BENCHMARK(BM_Fork)->Unit(benchmark::kMillisecond);

void BM_Sequence(benchmark::State &state) { bench_run_lines(state, {}, u"Z←(3+2)×3-2", REPEATS, REPEATS); }
BENCHMARK(BM_Sequence)->Unit(benchmark::kMillisecond);

}  // namespace
