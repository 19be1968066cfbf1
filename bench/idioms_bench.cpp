// Idioms against their general paths and plain loops, in the same run:
//
//   WhereIdiom/<io>/<dense>     X/⍳⍴X on 10^8 bits (sparse: 1 in 64; dense: 1 in 2)
//   WhereGeneral/<io>/<dense>   the same line with nothing marked: ⍴, ⍳ and compress
//   WherePortable/<io>/<dense>  the idiom with the portable switch on: the int32 indices written
//                               by the plain loop instead of the four-lane stores
//   WhereLoop/<dense>           a C++ loop over the bits writing the positions
//   LeadingOnes/<marked>        +/∧\ on a 10^4×10^4 Boolean matrix
//   Sort/<type>/<n>/<marked>    {⍵[⍋⍵]} on char8, int16, int32, double vectors on both sides of
//                               the thresholds (marked: the direct sort; not: grade and index)
//   CatReduce/<marked>          ,/ of 10^5 short vectors
//   Round/<marked>, RoundLoop   ⌊0.5+ on 10^7 doubles; floor(x+0.5) in C++
//   RowSearch/<marked>          {(↓⍺)⍳↓⍵} on 10^5×20 character matrices
//
// The in-place append against std::vector::push_back is append_bench.cpp's.
#include <cmath>
#include <vector>

#include "bench_lines.h"
#include "kernels/cpuid.h"
#include "bytecode/idioms.h"

namespace {

// Runs the lines with the idioms marked (the built trie) or not (the root alone).
void run_marked(benchmark::State &state, bool marked, const std::vector<std::u16string> &setup,
                const std::u16string &line, int64_t items) {
    IdiomTrie empty = idiom_trie;
    if (marked) idiom_trie_build();
    bench_run_lines(state, setup, line, items);
    idiom_trie = empty;
}

std::u16string io_line(int64_t io) { return io ? u"⎕IO←1" : u"⎕IO←0"; }

void BM_Where(benchmark::State &state, bool marked) {
    std::u16string bits = state.range(1) ? u"X←100000000⍴1 0" : u"X←100000000⍴1,63⍴0";
    run_marked(state, marked, {io_line(state.range(0)), bits}, u"Z←X/⍳⍴X", 100000000);
}
void BM_WhereIdiom(benchmark::State &state) { BM_Where(state, true); }
void BM_WhereGeneral(benchmark::State &state) { BM_Where(state, false); }
BENCHMARK(BM_WhereIdiom)->Name("WhereIdiom")->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhereGeneral)->Name("WhereGeneral")->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
void BM_WherePortable(benchmark::State &state) {
    cpu_features_reload(1);
    BM_Where(state, true);
    cpu_features_reload(-1);
}
BENCHMARK(BM_WherePortable)->Name("WherePortable")->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_WhereLoop(benchmark::State &state) {
    const int64_t n = 100000000;
    std::vector<uint8_t> bits((size_t)n / 8);
    for (int64_t i = 0; i < n; i += state.range(0) ? 2 : 64) bits[(size_t)i / 8] |= (uint8_t)(0x80 >> (i % 8));
    std::vector<int32_t> out((size_t)n);
    for (auto _ : state) {
        int64_t k = 0;
        for (int64_t i = 0; i < n; i++)
            if (bits[(size_t)i / 8] & (0x80 >> (i % 8))) out[(size_t)k++] = (int32_t)(i + 1);
        benchmark::DoNotOptimize(out.data());
    }
    bench_per_item(state, n);
}
BENCHMARK(BM_WhereLoop)->Name("WhereLoop")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LeadingOnes(benchmark::State &state) {
    run_marked(state, state.range(0), {u"M←10000 10000⍴(5000⍴1),0"}, u"Z←+/∧\\M", 100000000);
}
BENCHMARK(BM_LeadingOnes)->Name("LeadingOnes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State &state) {
    static const char16_t *make[] = {u"V←⎕UCS 97+?N⍴26", u"V←¯1000+?N⍴30000", u"V←?N⍴1000000",
                                     u"V←0.5×?N⍴1000000"};
    std::u16string n = std::u16string(u"N←") + (state.range(1) ? u"1000000" : u"10000");
    run_marked(state, state.range(2), {n, make[state.range(0)]}, u"Z←{⍵[⍋⍵]}V",
               state.range(1) ? 1000000 : 10000);
}
BENCHMARK(BM_Sort)->Name("Sort")->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_CatReduce(benchmark::State &state) {
    run_marked(state, state.range(0), {u"V←100000⍴(1 2 3)(4 5)(,6)"}, u"Z←,/V", 100000);
}
BENCHMARK(BM_CatReduce)->Name("CatReduce")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Round(benchmark::State &state) {
    run_marked(state, state.range(0), {u"V←0.001×?10000000⍴1000000"}, u"Z←⌊0.5+V", 10000000);
}
BENCHMARK(BM_Round)->Name("Round")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RoundLoop(benchmark::State &state) {
    std::vector<double> v(10000000), z(v.size());
    for (size_t i = 0; i < v.size(); i++) v[i] = 0.001 * (double)(i * 7919 % 1000000);
    for (auto _ : state) {
        for (size_t i = 0; i < v.size(); i++) z[i] = std::floor(v[i] + 0.5);
        benchmark::DoNotOptimize(z.data());
    }
    bench_per_item(state, (int64_t)v.size());
}
BENCHMARK(BM_RoundLoop)->Name("RoundLoop")->Unit(benchmark::kMillisecond);

void BM_RowSearch(benchmark::State &state) {
    run_marked(state, state.range(0), {u"A←⎕UCS 97+?100000 20⍴3", u"B←A[⌽⍳100000;]"},
               u"Z←A{(↓⍺)⍳↓⍵}B", 100000);
}
BENCHMARK(BM_RowSearch)->Name("RowSearch")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
