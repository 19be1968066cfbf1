// Class scripts and script files against baselines in the same run:
//
//   Refix/100fns      ⎕FIX of a changed class of 100 functions in a workspace of 1 GB holding
//                     the class's instances (the replacement walks the heap three times)
//   HeapWalk3         three heap walks (ws_check level 0) of the same workspace
//   CompressSource    the stored-source compression of a 10,000-line script
//   ZipLines          zip_compress_array of the same lines
//   FixFile           ⎕FIX 'file://…' of a 10,000-line class file
//   NgetFix           ⎕NGET of the same file, then ⎕FIX of its lines
//   ScriptFiles/1000  5176⌶0 with 1,000 linked script files
//   HeapWalk1         one heap walk of the same workspace
#include <benchmark/benchmark.h>

#include <string>

#include "bench_lines.h"
#include "harness.h"
#include "interchange/compress.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "oo/script.h"

namespace {

const int64_t OOSCRIPT_LINES = 10000, OOSCRIPT_FILES = 1000;
// Instances of the 100-function class: each holds a level table of the class's names.
const char16_t OOSCRIPT_INSTANCES[] = u"100000";

// The class script R of 100 functions in a and b (b's first function changed), and the
// 10,000-line class script in src (200 functions of 47 lines, 500 fields, comments).
void ooscript_sources() {
    harness_run({u"fn←{(⊂'∇ r←f',(⍕⍵),' x'),(⊂':Access Public'),(⊂'r←x+',⍕⍺),⊂'∇'}",
                 u"a←(⊂':Class R'),(⊃,/1 fn¨⍳100),⊂':EndClass'",
                 u"b←(⊂':Class R'),(⊃,/2 fn¨⍳100),⊂':EndClass'",
                 u"big←{(⊂'∇ r←f',(⍕⍵),' x'),(45⍴⊂'r←x+1'),⊂'∇'}",
                 u"src←(⊂':Class Big'),(⊃,/big¨⍳200),({':Field Public v',(⍕⍵),'←',⍕⍵}¨⍳500)",
                 u"src,←(98⍴⊂'⍝ c'),⊂':EndClass'"});
}

// mode 0 refixes the class, 1 walks the heap three times.
void ooscript_refix(benchmark::State &state, int mode) {
    bench_session_begin((uint64_t)1 << 30);
    ooscript_sources();
    HarnessRun setup = harness_run({u"r←⎕FIX a", u"all←⎕NEW¨" + std::u16string(OOSCRIPT_INSTANCES) + u"⍴R"});
    if (!setup.errors.empty()) state.SkipWithError("the set-up raised an error");
    bool flip = false;
    for (auto _ : state) {
        if (mode == 0) {
            HarnessRun r = harness_run({(flip = !flip) ? u"r←⎕FIX b" : u"r←⎕FIX a"});
            if (!r.errors.empty()) state.SkipWithError("a line raised an error");
        } else {
            for (int k = 0; k < 3; k++) ws_check(0);
        }
    }
    harness_end();
}
void BM_OoRefix(benchmark::State &state) { ooscript_refix(state, 0); }
BENCHMARK(BM_OoRefix)->Name("Refix/100fns")->Iterations(3)->Unit(benchmark::kMillisecond);
void BM_OoHeapWalk3(benchmark::State &state) { ooscript_refix(state, 1); }
BENCHMARK(BM_OoHeapWalk3)->Name("HeapWalk3")->Iterations(3)->Unit(benchmark::kMillisecond);

// mode 0 compresses the script's lines as a fixed script stores them, 1 zips them.
void ooscript_compress(benchmark::State &state, int mode) {
    bench_session_begin();
    ooscript_sources();
    for (auto _ : state) {
        LocalRoot lines, out;
        roots_link(&lines, ws_counted(harness_value(u"src")));
        roots_link(&out, 0);
        if (mode == 0) oo_compress_source(&lines.value);
        else zip_compress_array(&lines.value, &out.value, ZIP_DEFLATE_METHOD, ZIP_ONE_VECTOR, ZIP_NONE);
        slot_release(&out.value);
        slot_release(&lines.value);
        roots_unlink(&out);
        roots_unlink(&lines);
    }
    bench_per_item(state, OOSCRIPT_LINES);
    harness_end();
}
void BM_OoCompressSource(benchmark::State &state) { ooscript_compress(state, 0); }
BENCHMARK(BM_OoCompressSource)->Name("CompressSource")->Unit(benchmark::kMillisecond);
void BM_OoZipLines(benchmark::State &state) { ooscript_compress(state, 1); }
BENCHMARK(BM_OoZipLines)->Name("ZipLines")->Unit(benchmark::kMillisecond);

// The 10,000-line class in a file; mode 0 fixes it by name, 1 reads it and fixes its lines.
void ooscript_fix_file(benchmark::State &state, int mode) {
    static const std::string dir = bench_temp_dir("ooscript");
    bench_session_begin();
    ooscript_sources();
    std::u16string path = ascii_u16(dir + "/big.aplc");
    HarnessRun setup = harness_run({u"f←'" + path + u"'", u"(⊂src)⎕NPUT f 1"});
    if (!setup.errors.empty()) state.SkipWithError("the set-up raised an error");
    for (auto _ : state) {
        HarnessRun r = harness_run({mode == 0 ? u"r←⎕FIX 'file://',f" : u"r←⎕FIX ⊃⎕NGET f 1"});
        if (!r.errors.empty()) state.SkipWithError("a line raised an error");
    }
    bench_per_item(state, OOSCRIPT_LINES);
    harness_end();
}
void BM_OoFixFile(benchmark::State &state) { ooscript_fix_file(state, 0); }
BENCHMARK(BM_OoFixFile)->Name("FixFile")->Unit(benchmark::kMillisecond);
void BM_OoNgetFix(benchmark::State &state) { ooscript_fix_file(state, 1); }
BENCHMARK(BM_OoNgetFix)->Name("NgetFix")->Unit(benchmark::kMillisecond);

// 1,000 namespaces fixed from files of their own; mode 0 lists the files, 1 walks the heap.
void ooscript_files(benchmark::State &state, int mode) {
    static const std::string dir = bench_temp_dir("ooscriptfiles");
    bench_session_begin();
    std::u16string d = ascii_u16(dir);
    HarnessRun setup = harness_run(
        {u"⎕FX 'put k;i;n;r' ':For i :In ⍳k' 'n←''N'',⍕i' '(⊂('':Namespace '',n) ''v←1'' '':EndNamespace'')⎕NPUT (''" +
             d + u"/'',n,''.apln'') 1' 'r←⎕FIX ''file://" + d + u"/'',n,''.apln''' ':EndFor'",
         u"put " + bench_num(OOSCRIPT_FILES)});
    if (!setup.errors.empty()) state.SkipWithError("the set-up raised an error");
    for (auto _ : state) {
        if (mode == 0) {
            HarnessRun r = harness_run({u"x←5176⌶0"});
            if (!r.errors.empty()) state.SkipWithError("a line raised an error");
        } else {
            ws_check(0);
        }
    }
    harness_end();
}
void BM_OoScriptFiles(benchmark::State &state) { ooscript_files(state, 0); }
BENCHMARK(BM_OoScriptFiles)->Name("ScriptFiles/1000")->Iterations(3)->Unit(benchmark::kMillisecond);
void BM_OoHeapWalk1(benchmark::State &state) { ooscript_files(state, 1); }
BENCHMARK(BM_OoHeapWalk1)->Name("HeapWalk1")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
