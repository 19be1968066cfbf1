// Search kernels against plain C++ over the same data, in the same run.
//
//   Minmax/Int8, /Int16, /Int32   minmax_scan over 10^7 items (bytes per second)
//   Baseline/Memcpy               memcpy of the same 4×10^7 bytes
//   IndexOf/Direct                X⍳Y of 10^6 int32 within 10^5 (the direct table)
//   Baseline/DirectMap            std::unordered_map built on X, probed with Y
//   Member/Direct                 Y∊X of the same
//   IndexOf/Hash, Member/Hash     X⍳Y and Y∊X of 10^6 random 32-bit values (the hash table),
//                                 half of Y found in X
//   Baseline/HashMap              std::unordered_map built on such X, probed with such Y
//   Find/Chars                    a 10-character pattern ⍷ 10^7 characters
//   Baseline/Horspool             std::boyer_moore_horspool_searcher over the same text
//   Unique/Int32                  ∪ of 10^7 random int32 (the search table of the keys)
//   Baseline/UnorderedSet         std::unordered_set over the same keys, kept in order
//   IndexOf/Cells16Crc, /Cells16Mul  X⍳Y of 10^6 rows of 16 characters (bytes hashed by the
//                                 CRC32 instruction, and by the multiply hash)
//   IndexOf/Cells16General        the same rows as nested vectors, (↓X)⍳↓Y
//   IndexOf/InvertedTable         X(8⌶)Y on three columns of 10^6 rows (8 characters, int32, double)
//   IndexOf/InvertedMixed         the same by mixing the columns into rows and ⍳
//   Enlist/Nested                 ∊ of 10^6 small nested items (two-item int32 vectors)
//   Baseline/EnlistCopy           a C++ copy of the same leaves out of a vector of vectors
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "kernels/cpuid.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "search/minmax.h"
#include "testheap.h"

namespace {

const int64_t SCAN_N = 10000000;

template <class T> void minmax_bench(benchmark::State &state, int type) {
    std::vector<T> v(SCAN_N);
    std::mt19937 rng(3);
    for (auto &x : v) x = (T)rng();
    T lo, hi;
    for (auto _ : state) {
        minmax_scan(type, SCAN_N, v.data(), &lo, &hi);
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetBytesProcessed(state.iterations() * SCAN_N * (int64_t)sizeof(T));
}
void MinmaxInt8(benchmark::State &s) { minmax_bench<int8_t>(s, ET_INT8); }
void MinmaxInt16(benchmark::State &s) { minmax_bench<int16_t>(s, ET_INT16); }
void MinmaxInt32(benchmark::State &s) { minmax_bench<int32_t>(s, ET_INT32); }
BENCHMARK(MinmaxInt8)->Name("Minmax/Int8")->Unit(benchmark::kMillisecond);
BENCHMARK(MinmaxInt16)->Name("Minmax/Int16")->Unit(benchmark::kMillisecond);
BENCHMARK(MinmaxInt32)->Name("Minmax/Int32")->Unit(benchmark::kMillisecond);

void BaselineMemcpy(benchmark::State &state) {
    std::vector<int32_t> a(SCAN_N, 1), b(SCAN_N);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), (size_t)SCAN_N * 4);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * SCAN_N * 4);
}
BENCHMARK(BaselineMemcpy)->Name("Baseline/Memcpy")->Unit(benchmark::kMillisecond);

const std::u16string DIRECT_SETUP = u"X←¯1+?1000000⍴100000 ⋄ Y←¯1+?1000000⍴100000";

void IndexOfDirect(benchmark::State &state) {
    bench_session_begin();
    harness_run({DIRECT_SETUP, u"X←X+0×X>1E9 ⋄ Y←Y+0×Y>1E9"});
    harness_run({u"Z←X⍳Y"});
    for (auto _ : state) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * 1000000);
    harness_end();
}
BENCHMARK(IndexOfDirect)->Name("IndexOf/Direct")->Unit(benchmark::kMillisecond);

// X⍳Y through std::unordered_map: built on x, probed with y.
void map_index_of(benchmark::State &state, const std::vector<int32_t> &x, const std::vector<int32_t> &y) {
    std::vector<int32_t> z(y.size());
    for (auto _ : state) {
        std::unordered_map<int32_t, int32_t> map;
        map.reserve(x.size());
        for (size_t i = 0; i < x.size(); i++) map.emplace(x[i], (int32_t)i + 1);
        for (size_t i = 0; i < y.size(); i++) {
            auto f = map.find(y[i]);
            z[i] = f == map.end() ? (int32_t)x.size() + 1 : f->second;
        }
        benchmark::DoNotOptimize(z.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)y.size());
}

void BaselineDirectMap(benchmark::State &state) {
    std::mt19937 rng(5);
    std::vector<int32_t> x(1000000), y(1000000);
    for (auto &v : x) v = (int32_t)(rng() % 100000);
    for (auto &v : y) v = (int32_t)(rng() % 100000);
    map_index_of(state, x, y);
}
BENCHMARK(BaselineDirectMap)->Name("Baseline/DirectMap")->Unit(benchmark::kMillisecond);

// Membership on the direct table, and both searches on random 32-bit values (the hash table).
const std::u16string HASH_SETUP = u"X←¯1+?1000000⍴2000000000 ⋄ Y←X[?1000000⍴1000000] ⋄ Y[⍳500000]←¯1+?500000⍴2000000000";

void MemberDirect(benchmark::State &state) {
    bench_run_value(state, {DIRECT_SETUP, u"X←X+0×X>1E9 ⋄ Y←Y+0×Y>1E9"}, u"Y∊X", 1000000);
}
BENCHMARK(MemberDirect)->Name("Member/Direct")->Unit(benchmark::kMillisecond);

void IndexOfHash(benchmark::State &state) { bench_run_value(state, {HASH_SETUP}, u"X⍳Y", 1000000); }
BENCHMARK(IndexOfHash)->Name("IndexOf/Hash")->Unit(benchmark::kMillisecond);

void MemberHash(benchmark::State &state) { bench_run_value(state, {HASH_SETUP}, u"Y∊X", 1000000); }
BENCHMARK(MemberHash)->Name("Member/Hash")->Unit(benchmark::kMillisecond);

void BaselineHashMap(benchmark::State &state) {
    std::mt19937 rng(7);
    std::vector<int32_t> x(1000000), y(1000000);
    for (auto &v : x) v = (int32_t)(rng() % 2000000000);
    for (size_t i = 0; i < y.size(); i++) y[i] = i < 500000 ? (int32_t)(rng() % 2000000000) : x[rng() % x.size()];
    map_index_of(state, x, y);
}
BENCHMARK(BaselineHashMap)->Name("Baseline/HashMap")->Unit(benchmark::kMillisecond);

void FindChars(benchmark::State &state) {
    bench_session_begin();
    harness_run({u"T←'abcdefghij'[?10000000⍴10] ⋄ P←'jihgfedcba'"});
    harness_run({u"Z←P⍷T"});
    for (auto _ : state) harness_repeat(1);
    state.SetBytesProcessed(state.iterations() * 10000000);
    harness_end();
}
BENCHMARK(FindChars)->Name("Find/Chars")->Unit(benchmark::kMillisecond);

void BaselineHorspool(benchmark::State &state) {
    std::mt19937 rng(7);
    std::string t(10000000, ' ');
    for (auto &c : t) c = (char)('a' + rng() % 10);
    std::string p = "jihgfedcba";
    std::vector<uint8_t> marks(t.size());
    for (auto _ : state) {
        std::fill(marks.begin(), marks.end(), 0);
        std::boyer_moore_horspool_searcher s(p.begin(), p.end());
        auto it = t.begin();
        for (;;) {
            auto r = s(it, t.end());
            if (r.first == t.end()) break;
            marks[r.first - t.begin()] = 1;
            it = r.first + 1;
        }
        benchmark::DoNotOptimize(marks.data());
    }
    state.SetBytesProcessed(state.iterations() * 10000000);
}
BENCHMARK(BaselineHorspool)->Name("Baseline/Horspool")->Unit(benchmark::kMillisecond);

void UniqueInt32(benchmark::State &state) {
    bench_run_value(state, {u"X←¯1+?10000000⍴2000000000"}, u"∪X", 10000000);
}
BENCHMARK(UniqueInt32)->Name("Unique/Int32")->Unit(benchmark::kMillisecond);

void BaselineUnorderedSet(benchmark::State &state) {
    std::mt19937 rng(9);
    std::vector<int32_t> x(10000000), z;
    for (auto &v : x) v = (int32_t)(rng() % 2000000000);
    for (auto _ : state) {
        std::unordered_set<int32_t> seen;
        seen.reserve(x.size());
        z.clear();
        for (int32_t v : x)
            if (seen.insert(v).second) z.push_back(v);
        benchmark::DoNotOptimize(z.data());
    }
    bench_per_item(state, 10000000);
}
BENCHMARK(BaselineUnorderedSet)->Name("Baseline/UnorderedSet")->Unit(benchmark::kMillisecond);

const std::vector<std::u16string> CELLS16_SETUP = {
    u"X←'abcdefghijklmnopqrstuvwxyz'[?1000000 16⍴26]", u"Y←X[?1000000⍴1000000;] ⋄ Y[⍳1000;1]←'#'"};

// The portable feature words force the multiply hash.
void cells16(benchmark::State &state, int portable) {
    cpu_features_reload(portable);
    bench_run_value(state, CELLS16_SETUP, u"X⍳Y", 1000000);
    cpu_features_reload(-1);
}
void IndexOfCells16Crc(benchmark::State &s) { cells16(s, 0); }
void IndexOfCells16Mul(benchmark::State &s) { cells16(s, 1); }
BENCHMARK(IndexOfCells16Crc)->Name("IndexOf/Cells16Crc")->Unit(benchmark::kMillisecond);
BENCHMARK(IndexOfCells16Mul)->Name("IndexOf/Cells16Mul")->Unit(benchmark::kMillisecond);

void IndexOfCells16General(benchmark::State &state) {
    std::vector<std::u16string> setup = CELLS16_SETUP;
    setup.push_back(u"X←↓X ⋄ Y←↓Y");
    bench_run_value(state, setup, u"X⍳Y", 1000000);
}
BENCHMARK(IndexOfCells16General)->Name("IndexOf/Cells16General")->Unit(benchmark::kMillisecond);

const std::vector<std::u16string> INVERTED_SETUP = {
    u"N←?1000000⍴100000",
    u"X←('abcdefghijklmnopqrstuvwxyz'[1+26|N∘.+⍳8])(N×3000)(N÷8)",
    u"P←?1000000⍴1000000",
    u"Y←((⊃X)[P;])(((2⊃X)[P])+P<1000)((3⊃X)[P])",
};

void IndexOfInvertedTable(benchmark::State &state) {
    bench_run_value(state, INVERTED_SETUP, u"X(8⌶)Y", 1000000);
}
BENCHMARK(IndexOfInvertedTable)->Name("IndexOf/InvertedTable")->Unit(benchmark::kMillisecond);

void IndexOfInvertedMixed(benchmark::State &state) {
    bench_run_value(state, INVERTED_SETUP, u"(↓(⊃X),(⍪2⊃X),⍪3⊃X)⍳↓(⊃Y),(⍪2⊃Y),⍪3⊃Y", 1000000);
}
BENCHMARK(IndexOfInvertedMixed)->Name("IndexOf/InvertedMixed")->Unit(benchmark::kMillisecond);

void EnlistNested(benchmark::State &state) {
    bench_run_value(state, {u"X←{⍵ (⍵+100000)}¨⍳1000000"}, u"∊X", 1000000);
}
BENCHMARK(EnlistNested)->Name("Enlist/Nested")->Unit(benchmark::kMillisecond);

void BaselineEnlistCopy(benchmark::State &state) {
    std::vector<std::vector<int32_t>> x(1000000);
    for (size_t i = 0; i < x.size(); i++) x[i] = {(int32_t)i + 1, (int32_t)i + 100001};
    std::vector<int32_t> z;
    for (auto _ : state) {
        z.clear();
        size_t n = 0;
        for (auto &v : x) n += v.size();
        z.reserve(n);
        for (auto &v : x) z.insert(z.end(), v.begin(), v.end());
        benchmark::DoNotOptimize(z.data());
    }
    bench_per_item(state, 1000000);
}
BENCHMARK(BaselineEnlistCopy)->Name("Baseline/EnlistCopy")->Unit(benchmark::kMillisecond);

}  // namespace
