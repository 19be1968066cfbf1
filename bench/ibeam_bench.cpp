// The extended I-beam kernels against the primitives that do the same job and against plain
// C++ loops: 9003 and 9019 against A[I;], 9006 and 9007 against V⍳1, 9013 against ~, 9014
// against +\, 9024 against +/ on 10⁷ doubles, 9026 against +.× on 500×500, 9001 and 9002
// against ∧.= at 100, 1000 and 10000 rows, and 9023's gather against its scatter on a
// 4000×4000 int8 matrix.
#include "bench_lines.h"

namespace {

const std::vector<std::u16string> INDEXED_ROWS = {u"⎕IO←0", u"A←1000 8⍴⍳8000", u"I←?100000⍴1000"};
const std::vector<std::u16string> LATE_BIT = {u"V←(10000000⍴0),1"};
const std::vector<std::u16string> DOUBLE_VALUES = {u"D←0.5+?10000000⍴1000"};
const std::vector<std::u16string> MATRICES = {u"L←0.5+?500 500⍴9", u"R←0.5+?500 500⍴9"};

BENCHMARK_CAPTURE(BM_Apl, index_rows, INDEXED_ROWS, u"A[I;]", 100000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9003, INDEXED_ROWS, u"A(9003⌶)I", 100000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9019, INDEXED_ROWS, u"A(9019⌶)I", 100000);
BENCHMARK_CAPTURE(BM_Apl, iota_one, LATE_BIT, u"V⍳1", 10000001);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9006, LATE_BIT, u"V(9006⌶)1", 10000001);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9007, LATE_BIT, u"V(9007⌶)1", 10000001);
BENCHMARK_CAPTURE(BM_Apl, not_bool, LATE_BIT, u"~V", 10000001);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9013, LATE_BIT, u"9013⌶V", 10000001);
BENCHMARK_CAPTURE(BM_Apl, plus_scan, std::vector<std::u16string>{u"B←1000000⍴1 0 0 1 1"}, u"+\\B", 1000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9014, std::vector<std::u16string>{u"B←1000000⍴1 0 0 1 1"}, u"9014⌶B", 1000000);
BENCHMARK_CAPTURE(BM_Apl, plus_reduce, DOUBLE_VALUES, u"+/D", 10000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9024, DOUBLE_VALUES, u"9024⌶D", 10000000);
BENCHMARK_CAPTURE(BM_Apl, plus_times, MATRICES, u"L+.×R", 500 * 500);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9026, MATRICES, u"L(9026⌶)R", 500 * 500);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9023_gather, std::vector<std::u16string>{u"M←?4000 4000⍴100"}, u"1(9023⌶)M", 16000000);
BENCHMARK_CAPTURE(BM_Apl, ibeam_9023_scatter, std::vector<std::u16string>{u"M←?4000 4000⍴100"}, u"0(9023⌶)M", 16000000);

void BM_RowMatch(benchmark::State &state, std::u16string fn) {
    int64_t n = state.range(0);
    std::u16string size = u"";
    for (char c : std::to_string(n)) size += (char16_t)c;
    bench_run_lines(state, {u"L←" + size + u" 8⍴'abcdefgh'", u"T←8 " + size + u"⍴'abcdefgh'"}, u"L" + fn + u"T",
                    n * n);
}
BENCHMARK_CAPTURE(BM_RowMatch, and_equal, std::u16string(u"∧.=")) ->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(BM_RowMatch, ibeam_9001, std::u16string(u"(9001⌶)")) ->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(BM_RowMatch, ibeam_9002, std::u16string(u"(9002⌶)")) ->Arg(100)->Arg(1000)->Arg(10000);

// Plain loops doing the same jobs.
void BM_LoopSum(benchmark::State &state) {
    std::vector<double> d(10000000, 0.5);
    for (auto _ : state) {
        double s = 0;
        for (double x : d) s += x;
        benchmark::DoNotOptimize(s);
    }
    bench_per_item(state, 10000000);
}
BENCHMARK(BM_LoopSum);

void BM_LoopRows(benchmark::State &state) {
    std::vector<int32_t> a(8000), out(800000);
    std::vector<int32_t> ix(100000);
    for (size_t i = 0; i < ix.size(); i++) ix[i] = (int32_t)(i * 7919 % 1000);
    for (auto _ : state) {
        for (size_t i = 0; i < ix.size(); i++) memcpy(&out[i * 8], &a[ix[i] * 8], 32);
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, 100000);
}
BENCHMARK(BM_LoopRows);

void BM_LoopFirstBit(benchmark::State &state) {
    std::vector<uint8_t> v(10000001 / 8 + 1, 0);
    v.back() = 0x80;
    for (auto _ : state) {
        size_t i = 0;
        while (i < v.size() && !v[i]) i++;
        benchmark::DoNotOptimize(i);
    }
    bench_per_item(state, 10000001);
}
BENCHMARK(BM_LoopFirstBit);

void BM_LoopTransposeInt8(benchmark::State &state) {
    std::vector<int8_t> m(4000 * 4000), t(4000 * 4000);
    for (auto _ : state) {
        for (size_t j = 0; j < 4000; j++)
            for (size_t i = 0; i < 4000; i++) t[j * 4000 + i] = m[i * 4000 + j];
        benchmark::DoNotOptimize(t.data());
    }
    bench_per_item(state, 16000000);
}
BENCHMARK(BM_LoopTransposeInt8)->Name("BM_LoopTranspose");

}  // namespace
