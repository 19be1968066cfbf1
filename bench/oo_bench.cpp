// The object layer's costs, one run each, against baselines in the same run:
//
//   New/3x20          1e5 ⎕NEW of a class with two bases and 20 instance fields in all
//   NsEmpty           1e5 ⎕NS '' (the space alone)
//   MethodCall        1e6 calls i.f 1 of a public method
//   PlainCall         1e6 calls f 1 of the same function in #
//   PropertyRead      1e5 reads of a simple property through its get accessor
//   AccessorCall      1e5 calls of the accessor as a plain function
//   NewDropDtor       1e5 instances of a class with a destructor made and dropped (each
//                     destructor runs at the end of the statement that dropped it)
//   NewDropPlain      the same without destructor
//   DropManyDtor      1e5 instances of a class with a destructor dropped by one statement
//                     (all queued at once, then run at its end)
//   DropManyPlain     the same without destructor
//   Instances         ⎕INSTANCES of a class with 1e4 instances in a workspace of 1 GB
//   HeapWalk          one ws_check (level 0) of the same workspace
//
// The goal for MethodCall is to stay within twice PlainCall.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "memory/ws.h"
#include "oo_fixture.h"

namespace {

// Classes A, B (base A) and C (base B), each with fields and C with f, get and the property p.
void oo_bench_classes() {
    oo_test_class(u"A");
    oo_test_class(u"B", u"A");
    oo_test_class(u"C", u"B");
    const char16_t *names[] = {u"A", u"B", u"C"};
    for (int k = 0; k < 20; k++) {
        std::u16string n = u"f" + std::u16string(1, (char16_t)(u'a' + k));
        oo_test_field(names[k % 3], n, MF_PUBLIC | MF_INSTANCE, u"0");
    }
    oo_test_fn(u"C", u"f", u"'r←f x' 'r←x'");
    oo_test_fn(u"C", u"get", u"'r←get' 'r←1'", MF_PUBLIC | MF_INSTANCE | MF_PROPERTY_GET);
    oo_test_property(u"C", u"p", u"get");
    harness_run({u"⎕FX 'r←f x' 'r←x'", u"⎕FX 'r←get' 'r←1'", u"i←⎕NEW C"});
}

void oo_bench_run(benchmark::State &state, const std::u16string &body, int64_t n) {
    bench_session_begin();
    oo_bench_classes();
    oo_test_class(u"D");
    oo_test_fn(u"D", u"dend", u"'dend' 'z←0'", MF_PUBLIC | MF_INSTANCE | MF_DESTRUCTOR);
    oo_test_class(u"E");
    HarnessRun setup = harness_run({u"⎕FX 'r←loop n' ':For k :In ⍳n' '" + body + u"' ':EndFor' 'r←0'"});
    std::u16string line = u"z←loop " + (n == 1000000 ? std::u16string(u"1000000") : std::u16string(u"100000"));
    for (auto _ : state) {
        HarnessRun r = harness_run({line});
        if (!setup.errors.empty() || !r.errors.empty()) state.SkipWithError("a line raised an error");
    }
    state.SetItemsProcessed(state.iterations() * n);
    harness_end();
}

void BM_OoNew(benchmark::State &state) { oo_bench_run(state, u"x←⎕NEW C", 100000); }
BENCHMARK(BM_OoNew)->Name("New/3x20")->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_OoNsEmpty(benchmark::State &state) { oo_bench_run(state, u"x←⎕NS ''''", 100000); }
BENCHMARK(BM_OoNsEmpty)->Name("NsEmpty")->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_OoMethodCall(benchmark::State &state) { oo_bench_run(state, u"x←i.f 1", 1000000); }
BENCHMARK(BM_OoMethodCall)->Name("MethodCall")->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_OoPlainCall(benchmark::State &state) { oo_bench_run(state, u"x←f 1", 1000000); }
BENCHMARK(BM_OoPlainCall)->Name("PlainCall")->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_OoPropertyRead(benchmark::State &state) { oo_bench_run(state, u"x←i.p", 100000); }
BENCHMARK(BM_OoPropertyRead)->Name("PropertyRead")->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_OoAccessorCall(benchmark::State &state) { oo_bench_run(state, u"x←get", 100000); }
BENCHMARK(BM_OoAccessorCall)->Name("AccessorCall")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OoNewDropDtor(benchmark::State &state) { oo_bench_run(state, u"x←⎕NEW D", 100000); }
BENCHMARK(BM_OoNewDropDtor)->Name("NewDropDtor")->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_OoNewDropPlain(benchmark::State &state) { oo_bench_run(state, u"x←⎕NEW E", 100000); }
BENCHMARK(BM_OoNewDropPlain)->Name("NewDropPlain")->Iterations(1)->Unit(benchmark::kMillisecond);

// 1e5 instances made by ⎕NEW¨ (not timed), then dropped by one assignment.
void oo_bench_drop_many(benchmark::State &state, const std::u16string &cls) {
    bench_session_begin();
    oo_test_class(u"D");
    oo_test_fn(u"D", u"dend", u"'dend' 'z←0'", MF_PUBLIC | MF_INSTANCE | MF_DESTRUCTOR);
    oo_test_class(u"E");
    for (auto _ : state) {
        state.PauseTiming();
        HarnessRun setup = harness_run({u"a←⎕NEW¨100000⍴" + cls});
        state.ResumeTiming();
        HarnessRun r = harness_run({u"a←0"});
        if (!setup.errors.empty() || !r.errors.empty()) state.SkipWithError("a line raised an error");
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    harness_end();
}
void BM_OoDropManyDtor(benchmark::State &state) { oo_bench_drop_many(state, u"D"); }
BENCHMARK(BM_OoDropManyDtor)->Name("DropManyDtor")->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_OoDropManyPlain(benchmark::State &state) { oo_bench_drop_many(state, u"E"); }
BENCHMARK(BM_OoDropManyPlain)->Name("DropManyPlain")->Iterations(1)->Unit(benchmark::kMillisecond);

// A workspace of 1 GB holding 1e4 instances of E; mode 0 times ⎕INSTANCES, 1 a heap walk.
void oo_bench_instances(benchmark::State &state, int mode) {
    bench_session_begin((uint64_t)1 << 30);
    oo_test_class(u"E");
    HarnessRun setup = harness_run({u"all←⎕NEW¨10000⍴E"});
    for (auto _ : state) {
        if (mode == 0) {
            HarnessRun r = harness_run({u"n←≢⎕INSTANCES E"});
            if (!setup.errors.empty() || !r.errors.empty()) state.SkipWithError("a line raised an error");
        } else {
            ws_check(0);
        }
    }
    harness_end();
}
void BM_OoInstances(benchmark::State &state) { oo_bench_instances(state, 0); }
BENCHMARK(BM_OoInstances)->Name("Instances")->Iterations(3)->Unit(benchmark::kMillisecond);
void BM_OoHeapWalk(benchmark::State &state) { oo_bench_instances(state, 1); }
BENCHMARK(BM_OoHeapWalk)->Name("HeapWalk")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
