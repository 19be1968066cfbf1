// ⎕JSON import and export against plain C++ loops over the same bytes and numbers, in one run.
//
//   Json/Import/Objects     Z←⎕JSON T: 10^6 small objects, about 53 MB of text
//   Json/Import/Numbers     Z←⎕JSON T: an array of 10^7 numbers
//   Scan/Objects, /Numbers  one pass over the same bytes counting quotes, brackets, braces, colons
//                           and commas: the least any reader must do
//   Json/Export/Objects     Z←⎕JSON V of the imported objects
//   Json/Export/Numbers     Z←⎕JSON N of the 10^7 numbers
//   Printf/Numbers          snprintf("%.16g") of the same numbers into one buffer
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_lines.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

const char16_t OBJECTS[] =
    u"T←'[',(¯1↓∊1E6⍴⊂'{\"id\":123456,\"name\":\"abcdefghijkl\",\"v\":1.25,\"b\":true},'),']'";
const char16_t NUMBERS[] = u"N←0.25×?1E7⍴1E6 ⋄ T←⎕JSON N";

void json_begin(const char16_t *data) {
    harness_begin((uint64_t)6 << 30);
    harness_run({data});
}

void import_bench(benchmark::State &state, const char16_t *data) {
    json_begin(data);
    int64_t bytes = (int64_t)ws_array_count(bench_value(u"T"));
    harness_run({u"Z←⎕JSON T"});
    for (auto _ : state) harness_repeat(1);
    state.SetBytesProcessed(state.iterations() * bytes);
    harness_end();
}

void export_bench(benchmark::State &state, const char16_t *data, const char16_t *line) {
    json_begin(data);
    int64_t bytes = (int64_t)ws_array_count(bench_value(u"T"));
    harness_run({u"V←⎕JSON T"});
    harness_run({line});
    for (auto _ : state) harness_repeat(1);
    state.SetBytesProcessed(state.iterations() * bytes);
    harness_end();
}

// The structure scan: the characters of T (one byte each) counted by class.
void scan_bench(benchmark::State &state, const char16_t *data) {
    json_begin(data);
    Word *t = bench_value(u"T");
    int64_t n = (int64_t)ws_array_count(t);
    std::string text(reinterpret_cast<const char *>(ws_array_data(t)), (size_t)n);
    harness_end();
    for (auto _ : state) {
        int64_t quotes = 0, opens = 0, closes = 0, separators = 0;
        for (char c : text) {
            quotes += c == '"';
            opens += c == '[' || c == '{';
            closes += c == ']' || c == '}';
            separators += c == ',' || c == ':';
        }
        benchmark::DoNotOptimize(quotes + opens + closes + separators);
    }
    state.SetBytesProcessed(state.iterations() * n);
}

void printf_bench(benchmark::State &state) {
    json_begin(NUMBERS);
    Word *v = bench_value(u"N");
    int64_t n = (int64_t)ws_array_count(v);
    std::string numbers(reinterpret_cast<const char *>(ws_array_data(v)), (size_t)n * 8);
    int64_t bytes = (int64_t)ws_array_count(bench_value(u"T"));
    harness_end();
    std::string out((size_t)n * 25, '\0');
    for (auto _ : state) {
        char *d = out.data();
        for (int64_t i = 0; i < n; i++) {
            double x;
            memcpy(&x, numbers.data() + 8 * i, 8);
            d += snprintf(d, 25, "%.16g", x);
            *d++ = ',';
        }
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void ImportObjects(benchmark::State &s) { import_bench(s, OBJECTS); }
void ImportNumbers(benchmark::State &s) { import_bench(s, NUMBERS); }
void ScanObjects(benchmark::State &s) { scan_bench(s, OBJECTS); }
void ScanNumbers(benchmark::State &s) { scan_bench(s, NUMBERS); }
void ExportObjects(benchmark::State &s) { export_bench(s, OBJECTS, u"Z←⎕JSON V"); }
void ExportNumbers(benchmark::State &s) { export_bench(s, NUMBERS, u"Z←⎕JSON N"); }
void PrintfNumbers(benchmark::State &s) { printf_bench(s); }
BENCHMARK(ImportObjects)->Name("Json/Import/Objects")->Unit(benchmark::kMillisecond);
BENCHMARK(ScanObjects)->Name("Scan/Objects")->Unit(benchmark::kMillisecond);
BENCHMARK(ImportNumbers)->Name("Json/Import/Numbers")->Unit(benchmark::kMillisecond);
BENCHMARK(ScanNumbers)->Name("Scan/Numbers")->Unit(benchmark::kMillisecond);
BENCHMARK(ExportObjects)->Name("Json/Export/Objects")->Unit(benchmark::kMillisecond);
BENCHMARK(ExportNumbers)->Name("Json/Export/Numbers")->Unit(benchmark::kMillisecond);
BENCHMARK(PrintfNumbers)->Name("Printf/Numbers")->Unit(benchmark::kMillisecond);

}  // namespace
