// N-wise reduction and the partition kernel against baselines in the same run (each reports
// nanoseconds per item of the argument):
//   PlusWindow/s      Z←3+/V, V 1e7 int32 items: s = 0 the general loop (two passes of +),
//                     s = 1 the scan model (the model switch set), against
//   Loop/SlidingSum   a plain sliding-sum loop
//   MaxWindow         Z←1000⌈/V, V 1e7 int16 items (the window kernel), against
//   Loop/Deque        a plain monotonic-deque loop
//   Pairwise          Z←2-/V, V 1e7 int8 items (the pairwise kernel), against
//   Loop/Pairs        a plain loop of differences into int16
//   DfnWindow         Z←5{⍺+⍵}/V, V 1e5 items (the general loop's frame round trips), against
//   PlusWindow5       Z←5+/V on the same V
//   PartitionKernel/c/d  op_partition_kernel on 1e7 int32 items, code c (2 the sums, 83 the
//                     pieces), a 1 in every d mask bits (4, 1000), against
//   Loop/PieceSums/d  a plain loop over the mask bits summing each piece
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "core/tokens/tokens.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "operators/op.h"
#include "operators/kernels/partition_kernel.h"

namespace {

const int64_t NWISE_ITEMS = 10000000, NWISE_SMALL = 100000;

void BM_PlusWindow(benchmark::State &state) {
    op_alt_model_switch = (int)state.range(0);
    bench_run_lines(state, {u"V←¯50000+?1e7⍴100000"}, u"Z←3+/V", NWISE_ITEMS);
    op_alt_model_switch = 0;
}
BENCHMARK(BM_PlusWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoopSlidingSum(benchmark::State &state) {
    std::vector<int32_t> v((size_t)NWISE_ITEMS);
    for (size_t i = 0; i < v.size(); i++) v[i] = (int32_t)(i * 7919 % 100000) - 50000;
    std::vector<int32_t> out(v.size() - 2);
    for (auto _ : state) {
        int64_t s = (int64_t)v[0] + v[1] + v[2];
        out[0] = (int32_t)s;
        for (size_t i = 3; i < v.size(); i++) {
            s += v[i] - v[i - 3];
            out[i - 2] = (int32_t)s;
        }
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, NWISE_ITEMS);
}
BENCHMARK(BM_LoopSlidingSum)->Unit(benchmark::kMillisecond);

void BM_MaxWindow(benchmark::State &state) {
    bench_run_lines(state, {u"V←¯30000+?1e7⍴60000"}, u"Z←1000⌈/V", NWISE_ITEMS);
}
BENCHMARK(BM_MaxWindow)->Unit(benchmark::kMillisecond);

void BM_LoopDeque(benchmark::State &state) {
    const size_t w = 1000;
    std::vector<int16_t> v((size_t)NWISE_ITEMS);
    for (size_t i = 0; i < v.size(); i++) v[i] = (int16_t)((int64_t)(i * 7919 % 60000) - 30000);
    std::vector<int16_t> out(v.size() - w + 1);
    for (auto _ : state) {
        std::deque<size_t> q;  // indices of a decreasing run of values
        for (size_t i = 0; i < v.size(); i++) {
            while (!q.empty() && v[q.back()] <= v[i]) q.pop_back();
            q.push_back(i);
            if (q.front() + w <= i) q.pop_front();
            if (i + 1 >= w) out[i + 1 - w] = v[q.front()];
        }
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, NWISE_ITEMS);
}
BENCHMARK(BM_LoopDeque)->Unit(benchmark::kMillisecond);

void BM_Pairwise(benchmark::State &state) {
    bench_run_lines(state, {u"V←¯100+?1e7⍴200"}, u"Z←2-/V", NWISE_ITEMS);
}
BENCHMARK(BM_Pairwise)->Unit(benchmark::kMillisecond);

void BM_LoopPairs(benchmark::State &state) {
    std::vector<int8_t> v((size_t)NWISE_ITEMS);
    for (size_t i = 0; i < v.size(); i++) v[i] = (int8_t)((int)(i * 7919 % 200) - 100);
    std::vector<int16_t> out(v.size() - 1);
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < v.size(); i++) out[i] = (int16_t)(v[i] - v[i + 1]);
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, NWISE_ITEMS);
}
BENCHMARK(BM_LoopPairs)->Unit(benchmark::kMillisecond);

void BM_DfnWindow(benchmark::State &state) {
    bench_run_lines(state, {u"V←?1e5⍴1000"}, u"Z←5{⍺+⍵}/V", NWISE_SMALL);
}
BENCHMARK(BM_DfnWindow)->Unit(benchmark::kMillisecond);

void BM_PlusWindow5(benchmark::State &state) {
    bench_run_lines(state, {u"V←?1e5⍴1000"}, u"Z←5+/V", NWISE_SMALL);
}
BENCHMARK(BM_PlusWindow5)->Unit(benchmark::kMillisecond);

// The mask (a 1 in every d bits, the first bit set) and V in the workspace.
void partition_setup(int64_t d) {
    bench_big_session();
    harness_run({u"V←¯50000+?1e7⍴100000", d == 4 ? u"M←1e7⍴1 0 0 0" : u"M←1e7⍴1,999⍴0"});
}

void BM_PartitionKernel(benchmark::State &state) {
    partition_setup(state.range(1));
    Word m = harness_symbol(u"M")[SYM_VALUE], v = harness_symbol(u"V")[SYM_VALUE];
    int code = (int)state.range(0);
    for (auto _ : state) {
        ws_add_ref(m);
        ws_add_ref(v);
        Larg() = m;
        Rarg() = v;
        if (!op_partition_kernel(code)) state.SkipWithError("declined");
        slot_release(&Larg());
        slot_release(&Rarg());
        slot_release(&Rslt());
    }
    bench_per_item(state, NWISE_ITEMS);
    harness_end();
}
BENCHMARK(BM_PartitionKernel)
    ->Args({TK_PLUS, 4})
    ->Args({TK_PLUS, 1000})
    ->Args({OP_PARTITION_ENCLOSE, 4})
    ->Args({OP_PARTITION_ENCLOSE, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_LoopPieceSums(benchmark::State &state) {
    const int64_t d = state.range(0);
    std::vector<int32_t> v((size_t)NWISE_ITEMS);
    for (size_t i = 0; i < v.size(); i++) v[i] = (int32_t)(i * 7919 % 100000) - 50000;
    std::vector<uint8_t> mask((size_t)(NWISE_ITEMS + 7) / 8);
    for (int64_t i = 0; i < NWISE_ITEMS; i += d) mask[(size_t)i / 8] |= (uint8_t)(0x80 >> (i % 8));
    std::vector<double> out;
    out.reserve((size_t)(NWISE_ITEMS / d + 1));
    for (auto _ : state) {
        out.clear();
        for (int64_t i = 0; i < NWISE_ITEMS; i++) {
            if ((mask[(size_t)i / 8] >> (7 - i % 8)) & 1) out.push_back(0);
            if (!out.empty()) out.back() += v[(size_t)i];
        }
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, NWISE_ITEMS);
}
BENCHMARK(BM_LoopPieceSums)->Arg(4)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
