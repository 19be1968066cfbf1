// Roll, the rank operator and partitioned enclose against baselines in the same run, through
// session lines on a large heap (each reports nanoseconds per item):
//   Roll/k            Z←?1e7⍴6 under generator kind k (0, 1), against
//   Loop/Twister      a plain loop of std::mt19937_64 draws below 6 into int8 items
//   RankReduce        Z←(+/⍤1)M of a 1000×1000 int32 matrix, against
//   Reduce            Z←+/M
//   RankReverse       Z←(⌽⍤1)M, against
//   Reverse           Z←⌽M
//   RankReplicate     Z←X(/⍤1)M, X a 1000-item Boolean vector, against
//   Replicate         Z←X/M
//   RankTranspose     Z←(⍉⍤2)T of a 10×100×1000 int32 array, against
//   Transpose         Z←1 3 2⍉T
//   RankPlus          Z←V(+⍤1)M, V a 1000-item vector, against
//   PlusAxis          Z←V+[2]M
//   Partition         Z←X⊂V, 1e6 pieces of a 1e7-item int32 vector, against
//   Loop/Copy         a plain copy loop of the 1e7 items into 1e6 buffers
#include <string>
#include <vector>

#include "bench_lines.h"

namespace {

const int64_t ROLL_ITEMS = 10000000, MATRIX_ITEMS = 1000000;

void BM_Roll(benchmark::State &state) {
    std::u16string kind = state.range(0) ? u"⎕RL←42 1" : u"⎕RL←42 0";
    bench_run_lines(state, {kind}, u"Z←?1e7⍴6", ROLL_ITEMS);
}
BENCHMARK(BM_Roll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoopTwister(benchmark::State &state) { bench_loop_twister(state, ROLL_ITEMS); }
BENCHMARK(BM_LoopTwister)->Unit(benchmark::kMillisecond);

const std::vector<std::u16string> Matrix = {u"M←1000 1000⍴⍳100000"};

void BM_RankReduce(benchmark::State &state) {
    bench_run_lines(state, Matrix, u"Z←(+/⍤1)M", MATRIX_ITEMS);
}
BENCHMARK(BM_RankReduce)->Unit(benchmark::kMillisecond);
void BM_Reduce(benchmark::State &state) { bench_run_lines(state, Matrix, u"Z←+/M", MATRIX_ITEMS); }
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond);
void BM_RankReverse(benchmark::State &state) {
    bench_run_lines(state, Matrix, u"Z←(⌽⍤1)M", MATRIX_ITEMS);
}
BENCHMARK(BM_RankReverse)->Unit(benchmark::kMillisecond);
void BM_ReverseBaseline(benchmark::State &state) { bench_run_lines(state, Matrix, u"Z←⌽M", MATRIX_ITEMS); }
BENCHMARK(BM_ReverseBaseline)->Name("BM_Reverse")->Unit(benchmark::kMillisecond);

const std::vector<std::u16string> Cells = {
    u"M←1000 1000⍴⍳100000 ⋄ X←1000⍴1 0 1 ⋄ V←1000⍴⍳7 ⋄ T←10 100 1000⍴M"};

void BM_RankReplicate(benchmark::State &state) {
    bench_run_lines(state, Cells, u"Z←X(/⍤1)M", MATRIX_ITEMS);
}
BENCHMARK(BM_RankReplicate)->Unit(benchmark::kMillisecond);
void BM_Replicate(benchmark::State &state) { bench_run_lines(state, Cells, u"Z←X/M", MATRIX_ITEMS); }
BENCHMARK(BM_Replicate)->Unit(benchmark::kMillisecond);
void BM_RankTranspose(benchmark::State &state) {
    bench_run_lines(state, Cells, u"Z←(⍉⍤2)T", MATRIX_ITEMS);
}
BENCHMARK(BM_RankTranspose)->Unit(benchmark::kMillisecond);
void BM_TransposeBaseline(benchmark::State &state) {
    bench_run_lines(state, Cells, u"Z←1 3 2⍉T", MATRIX_ITEMS);
}
BENCHMARK(BM_TransposeBaseline)->Name("BM_Transpose")->Unit(benchmark::kMillisecond);
void BM_RankPlus(benchmark::State &state) {
    bench_run_lines(state, Cells, u"Z←V(+⍤1)M", MATRIX_ITEMS);
}
BENCHMARK(BM_RankPlus)->Unit(benchmark::kMillisecond);
void BM_PlusAxis(benchmark::State &state) { bench_run_lines(state, Cells, u"Z←V+[2]M", MATRIX_ITEMS); }
BENCHMARK(BM_PlusAxis)->Unit(benchmark::kMillisecond);

void BM_Partition(benchmark::State &state) {
    bench_run_lines(state, {u"V←1e7⍴⍳100000", u"X←1e7⍴1 0 0 0 0 0 0 0 0 0"}, u"Z←X⊂V", ROLL_ITEMS);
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
    bench_per_item(state, ROLL_ITEMS);
}
BENCHMARK(BM_LoopCopy)->Unit(benchmark::kMillisecond);

}  // namespace
