// The type-library records, against what the same work costs in a plain C++ structure, in the
// same run:
//
//   TlibLookupScan      10⁴ property lookups by name (ignoring case) over an interface of 500
//                       gets, the tables scanned in order
//   TlibLookupHashed    10⁴ probes of a std::unordered_map of the same names, built once
//   TlibGrowGenerated   2,000 generated members added one by one (each copies the methods table)
//   TlibGrowVector      2,000 appends of the same names to a std::vector
//
// The first pair shows what the linear scans cost; the second the quadratic copy of growing a
// table a member at a time.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench_heap.h"
#include "com/tlib/tlib.h"
#include "host/com/typelib.h"
#include "memory/pockutil.h"

namespace {

const int TLIB_BENCH_MEMBERS = 500, TLIB_BENCH_LOOKUPS = 10000, TLIB_BENCH_GENERATED = 2000;

std::u16string tlib_bench_name(int i) {
    std::string s = "Member" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

// An interface of n gets made with the constructors.
Word tlib_bench_interface(LocalRoot *lib, int n) {
    tlib_new_interface(&lib->value, ComGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
    LocalRoot table;
    roots_link(&table, tlib_new_member_table((Word)n));
    for (int i = 0; i < n; i++) {
        std::u16string name = tlib_bench_name(i);
        const char16_t *names[] = {name.c_str()};
        Word v = tlib_names_vector(names, 1);
        tlib_member_slot(table.value, (Word)i, MS_NAMES) = v;
    }
    roots_unlink(&table);
    tlib_slot(tlib_slot(lib->value, TL_INTERFACES), IF_GETS) = table.value;
    return tlib_slot(lib->value, TL_INTERFACES);
}

void TlibLookupScan(benchmark::State &state) {
    BenchHeap heap(645);
    LocalRoot lib;
    roots_link(&lib, tlib_new_library());
    Word iface = tlib_bench_interface(&lib, TLIB_BENCH_MEMBERS);
    std::vector<std::u16string> probes;
    for (int k = 0; k < TLIB_BENCH_LOOKUPS; k++) probes.push_back(tlib_bench_name(k * 7 % TLIB_BENCH_MEMBERS));
    for (auto _ : state) {
        int found = 0;
        for (const auto &p : probes) found += tlib_lookup_property(iface, p.c_str(), nullptr, 0, 1, nullptr) > 0;
        benchmark::DoNotOptimize(found);
    }
    roots_unlink(&lib);
    slot_release(&lib.value);
}
BENCHMARK(TlibLookupScan)->Unit(benchmark::kMillisecond);

void TlibLookupHashed(benchmark::State &state) {
    std::unordered_map<std::u16string, int> names;
    for (int i = 0; i < TLIB_BENCH_MEMBERS; i++) names[tlib_bench_name(i)] = i;
    std::vector<std::u16string> probes;
    for (int k = 0; k < TLIB_BENCH_LOOKUPS; k++) probes.push_back(tlib_bench_name(k * 7 % TLIB_BENCH_MEMBERS));
    for (auto _ : state) {
        int found = 0;
        for (const auto &p : probes) found += names.count(p) > 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(TlibLookupHashed)->Unit(benchmark::kMillisecond);

void TlibGrowGenerated(benchmark::State &state) {
    BenchHeap heap(645);
    std::vector<std::u16string> names;
    for (int i = 0; i < TLIB_BENCH_GENERATED; i++) names.push_back(tlib_bench_name(i));
    for (auto _ : state) {
        LocalRoot lib, iface, name;
        roots_link(&lib, tlib_new_library());
        roots_link(&iface);
        roots_link(&name);
        for (const auto &n : names) {
            slot_release(&name.value);
            name.value = ws_word(pk_vector_from_wstr(n.c_str()));
            tlib_add_generated_property(0, &lib.value, &iface.value, name.value, 1);
        }
        roots_pop_to(&lib);
    }
}
BENCHMARK(TlibGrowGenerated)->Unit(benchmark::kMillisecond);

void TlibGrowVector(benchmark::State &state) {
    std::vector<std::u16string> names;
    for (int i = 0; i < TLIB_BENCH_GENERATED; i++) names.push_back(tlib_bench_name(i));
    for (auto _ : state) {
        std::vector<std::u16string> members;
        for (const auto &n : names) members.push_back(n);
        benchmark::DoNotOptimize(members.data());
    }
}
BENCHMARK(TlibGrowVector)->Unit(benchmark::kMillisecond);

}  // namespace
