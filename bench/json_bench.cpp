// ⎕JSON import and export against plain C++ loops over the same bytes and numbers, in one run.
//
//   Json/Import/Objects     Z←⎕JSON T: 10^6 small objects, about 53 MB of text
//   Json/Import/Numbers     Z←⎕JSON T: an array of 10^7 numbers
//   Scan/Objects, /Numbers  one pass over the same bytes counting quotes, brackets, braces, colons
//                           and commas: the least any reader must do
//   Json/Export/Objects     Z←⎕JSON V of the imported objects
//   Json/Export/Numbers     Z←⎕JSON N of the 10^7 numbers
//   Printf/Numbers          snprintf("%.16g") of the same numbers into one buffer
//   Json/Python/Import      V←⎕JSON T: 10^5 objects of five members of mixed types (a number, a
//                           string, a fraction, true and a list), against python3's json.loads of
//                           the same text in the same run; counters apl_ms, python3_ms, ratio
//   Json/Python/Export      Z←⎕JSON V of those namespaces against json.dumps of python3's objects
//                           (compact separators, as ⎕JSON writes)
//   Json/Python/ImportNested, /ExportNested  the same with three of the five members in an
//                           object of their own in each object (10^5 spaces in spaces)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "bench_python.h"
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
// ---- Against python3 ----

const char16_t PY_OBJECTS[] =
    u"T←']',⍨'[',1↓∊(⊂',{\"id\":'),¨(⍕¨⍳100000),¨⊂',\"name\":\"abcdefghijkl\",\"v\":1.25,\"b\":true,\"list\":[1,2,3]}'";

const char16_t PY_NESTED[] =
    u"T←']',⍨'[',1↓∊(⊂',{\"id\":'),¨(⍕¨⍳100000),¨⊂',\"name\":\"abcdefghijkl\",\"o\":{\"v\":1.25,\"b\":true,\"list\":[1,2,3]}}'";

const char PY_JSON_PROGRAM[] = R"(import json, sys, time
text = open(sys.argv[1]).read()
for k in range(5):
    t = time.perf_counter(); v = json.loads(text); a = time.perf_counter() - t
    t = time.perf_counter(); z = json.dumps(v, separators=(',', ':')); b = time.perf_counter() - t
    print(a * 1e3); print(b * 1e3)
)";

double json_line_ms(const char16_t *line) {
    double t = bench_now_ms();
    harness_run({line});
    return bench_now_ms() - t;
}

// The APL side in the harness (a fresh session each iteration), python3 on the same text written
// to a file; each side's median.
void json_python_bench(benchmark::State &state, bool export_side, const char16_t *text) {
    std::vector<double> apl, python;
    for (auto _ : state) {
        harness_begin((uint64_t)2 << 30);
        harness_run({text});
        std::string path = "/tmp/quorva_bench_objects.json";
        if (apl.empty()) {
            Word *t = bench_value(u"T");
            FILE *f = fopen(path.c_str(), "w");
            if (f) {
                fwrite(ws_array_data(t), 1, (size_t)ws_array_count(t), f);
                fclose(f);
            }
            std::vector<double> py = bench_python_run(PY_JSON_PROGRAM, path);
            for (size_t i = export_side ? 1 : 0; i < py.size(); i += 2) python.push_back(py[i]);
        }
        if (export_side) {
            harness_run({u"V←⎕JSON T"});
            apl.push_back(json_line_ms(u"Z←⎕JSON V"));
        } else {
            apl.push_back(json_line_ms(u"V←⎕JSON T"));
        }
        harness_end();
    }
    if (python.empty()) state.SkipWithError("python3 did not run");
    double a = bench_median(apl), p = bench_median(python);
    state.counters["apl_ms"] = a;
    state.counters["python3_ms"] = p;
    state.counters["ratio"] = p > 0 ? a / p : 0;
}

void PythonImport(benchmark::State &s) { json_python_bench(s, false, PY_OBJECTS); }
void PythonExport(benchmark::State &s) { json_python_bench(s, true, PY_OBJECTS); }
void PythonImportNested(benchmark::State &s) { json_python_bench(s, false, PY_NESTED); }
void PythonExportNested(benchmark::State &s) { json_python_bench(s, true, PY_NESTED); }
BENCHMARK(PythonImport)->Name("Json/Python/Import")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(PythonExport)->Name("Json/Python/Export")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(PythonImportNested)->Name("Json/Python/ImportNested")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(PythonExportNested)->Name("Json/Python/ExportNested")->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK(ImportObjects)->Name("Json/Import/Objects")->Unit(benchmark::kMillisecond);
BENCHMARK(ScanObjects)->Name("Scan/Objects")->Unit(benchmark::kMillisecond);
BENCHMARK(ImportNumbers)->Name("Json/Import/Numbers")->Unit(benchmark::kMillisecond);
BENCHMARK(ScanNumbers)->Name("Scan/Numbers")->Unit(benchmark::kMillisecond);
BENCHMARK(ExportObjects)->Name("Json/Export/Objects")->Unit(benchmark::kMillisecond);
BENCHMARK(ExportNumbers)->Name("Json/Export/Numbers")->Unit(benchmark::kMillisecond);
BENCHMARK(PrintfNumbers)->Name("Printf/Numbers")->Unit(benchmark::kMillisecond);

}  // namespace
