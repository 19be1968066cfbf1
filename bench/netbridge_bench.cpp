// The .NET bridge library: 10^6 doubles to a .NET double[] and back (slots 69 and 65) against
// memcpy of the same bytes; 10^5 display texts (slot 51) against the same ToString calls made
// in managed code; members called from APL against managed loops. Built only where the bridge
// is.
#ifdef NETBRIDGE_SO
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "guibench.h"
#include "harness.h"
#include "core/parseint.h"
#include "dotnet/bridge.h"
#include "dotnet/nethost.h"
#include "names/runnow.h"
#include "memory/regs.h"
#include "testheap.h"
#include "threads/xthread.h"

namespace {

typedef uintptr_t *(*NetbenchInitFn)(const void *, const char16_t *, uint64_t *);
typedef int32_t (*NetbenchBinFn)(const void *, uint64_t *, int32_t);

template <class R, class... A> R netbench_call(const uintptr_t *t, int n, A... a) {
    typedef R (*Fn)(const uintptr_t *, const void *, A...);
    return reinterpret_cast<Fn>(t[n])(t, xthread_service_block(), a...);
}

// A domain of the bridge library for one benchmark, with an assembly list of the test types.
struct NetbenchDomain {
    void *so = dlopen(NETBRIDGE_SO, RTLD_NOW | RTLD_LOCAL);
    uint64_t cell[3] = {};
    uintptr_t *t = nullptr;
    void *list = nullptr;
    NetbenchDomain() {
        if (!so) return;
        t = reinterpret_cast<NetbenchInitFn>(dlsym(so, "InitBridge"))(xthread_service_block(),
                                                                     u"bench", cell);
        std::string path = NETBRIDGE_TEST_DLL;
        std::u16string text = u"mscorlib.dll," + std::u16string(path.begin(), path.end());
        if (t) list = netbench_call<void *>(t, 38, (int64_t)0, (void *)nullptr, text.c_str());
    }
    ~NetbenchDomain() {
        if (t) {
            netbench_call<void>(t, 10, list);
            reinterpret_cast<NetbenchBinFn>(dlsym(so, "BinAppDomain"))(xthread_service_block(), cell, 0);
        }
    }
};

const int64_t NETBENCH_DOUBLES = 1000000, NETBENCH_CALLS = 100000;

void BM_NetDoublesThereAndBack(benchmark::State &state) {
    harness_begin();
    {
        NetbenchDomain d;
        harness_run({u"v←0.5+⍳1000000"});
        // Held under a local root: making the values that come back may move it.
        LocalRoot v;
        roots_link(&v, harness_value(u"v"));
        for (auto _ : state) {
            void *r = netbench_call<void *>(d.t, 69, &v.value, (void *)nullptr, (uint64_t)0);
            Word back = netbench_call<Word>(d.t, 65, r, 0);
            if (!back) {
                state.SkipWithError(!v.value ? "no v" : !r ? "no ref" : "no value came back");
                break;
            }
            benchmark::DoNotOptimize(back);
            slot_release(&back);
            netbench_call<void>(d.t, 10, r);
        }
        roots_unlink(&v);
    }
    harness_end();
}
BENCHMARK(BM_NetDoublesThereAndBack)->Unit(benchmark::kMillisecond);

void BM_NetDoublesMemcpy(benchmark::State &state) {
    std::vector<double> a(NETBENCH_DOUBLES, 0.5), b(NETBENCH_DOUBLES), c(NETBENCH_DOUBLES);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size() * 8);
        memcpy(c.data(), b.data(), b.size() * 8);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_NetDoublesMemcpy)->Unit(benchmark::kMillisecond);

void BM_NetDisplay(benchmark::State &state) {
    harness_begin();
    {
        NetbenchDomain d;
        harness_run({u"a←3 'pt'"});
        Word a = harness_value(u"a");
        void *p = netbench_call<void *>(d.t, 4, d.list, u"NetTest.Point", (int64_t)0, &a);
        for (auto _ : state)
            for (int64_t i = 0; i < NETBENCH_CALLS; i++) {
                Word s = 0;
                netbench_call<void>(d.t, 51, p, (void *)nullptr, &s);
                slot_release(&s);
            }
        netbench_call<void>(d.t, 10, p);
    }
    harness_end();
}
BENCHMARK(BM_NetDisplay)->Unit(benchmark::kMillisecond);

// The managed baseline: a constructor that calls ToString 10^5 times on the object.
void BM_NetDisplayManaged(benchmark::State &state) {
    harness_begin();
    {
        NetbenchDomain d;
        harness_run({u"a←3 'pt'", u"n←100000"});
        Word a = harness_value(u"a");
        void *p = netbench_call<void *>(d.t, 4, d.list, u"NetTest.Point", (int64_t)0, &a);
        LocalRoot args;
        roots_link(&args, 0);
        harness_run({u"s←⎕NS ''"});
        bridge_test_bind(harness_value(u"s"), (uint64_t)(uintptr_t)p);
        harness_run({u"args←s n"});
        args.value = harness_value(u"args");
        ws_add_ref(args.value);
        for (auto _ : state) {
            void *loop = netbench_call<void *>(d.t, 4, d.list, u"NetTest.DisplayLoop", (int64_t)0,
                                                &args.value);
            netbench_call<void>(d.t, 10, loop);
        }
        roots_unlink(&args);
        slot_release(&args.value);
        bridge_test_bind(harness_value(u"s"), 0);
        netbench_call<void>(d.t, 10, p);
    }
    harness_end();
}
BENCHMARK(BM_NetDisplayManaged)->Unit(benchmark::kMillisecond);

// ---- Probes of names through ⎕USING ----

// An undefined name asks the type probe (slot 19) and then the namespace probe (slot 20) under
// each ⎕USING entry: 10^4 candidates that are neither, asked of slot 20 against the same asked
// of slot 19, over mscorlib and the test assembly.
const int NETBENCH_PROBES = 10000;

template <int Slot> void BM_NetProbe(benchmark::State &state) {
    harness_begin();
    {
        NetbenchDomain d;
        std::vector<std::u16string> names;
        for (int i = 0; i < NETBENCH_PROBES; i++) {
            std::string digits = std::to_string(i);
            names.push_back(u"System.NoSuch" + std::u16string(digits.begin(), digits.end()));
        }
        for (auto _ : state) {
            int found = 0;
            for (const std::u16string &name : names) {
                void *out = nullptr;
                found += Slot == 19 ? netbench_call<int>(d.t, 19, d.list, name.c_str(), &out)
                                    : netbench_call<int>(d.t, 20, d.list, name.c_str());
            }
            benchmark::DoNotOptimize(found);
        }
    }
    harness_end();
}
BENCHMARK_TEMPLATE(BM_NetProbe, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NetProbe, 19)->Unit(benchmark::kMillisecond);

// ---- Members called from APL ----
//
// 10^5 calls of an instance method with one integer argument (c.Inc 1), 10^5 reads of a field
// and 10^5 of a property, each against the same work done in managed code in the same run.

const char16_t NETBENCH_USING[] = u"⎕USING←('NetTest,',NETBRIDGE_TEST_DLL) 'System'";

// The domain's table serving the interpreter, ⎕USING naming the test types.
struct NetbenchApl {
    NetbenchDomain d;
    NetbenchApl(const char16_t *setup) {
        bridge_test_install(reinterpret_cast<const BridgeFn *>(d.t));
        std::string path = NETBRIDGE_TEST_DLL;
        harness_run({u"NETBRIDGE_TEST_DLL←'" + std::u16string(path.begin(), path.end()) + u"'", NETBENCH_USING, setup});
    }
    ~NetbenchApl() {
        harness_run({u")erase c"});
        bridge_test_install(nullptr);
    }
};

void netbench_apl(benchmark::State &state, const char16_t *setup, const char16_t *line) {
    harness_begin();
    {
        NetbenchApl a(setup);
        for (auto _ : state) harness_run({line});
        if (harness_shown({u"⎕DMX.EN"}) != "0\n") state.SkipWithError("the line failed");
    }
    harness_end();
}

const char16_t NETBENCH_COUNTER[] = u"c←⎕NEW Counter";
BENCHMARK_CAPTURE(netbench_apl, Inc, NETBENCH_COUNTER, u"{}{c.Inc 1}¨⍳100000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(netbench_apl, IncManaged, NETBENCH_COUNTER, u"{}⎕NEW MemberLoop (c 100000 0)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(netbench_apl, FieldRead, NETBENCH_COUNTER, u"{}{c.Value}¨⍳100000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(netbench_apl, FieldReadManaged, NETBENCH_COUNTER, u"{}⎕NEW MemberLoop (c 100000 1)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(netbench_apl, PropertyRead, NETBENCH_COUNTER, u"{}{c.Level}¨⍳100000")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(netbench_apl, PropertyReadManaged, NETBENCH_COUNTER, u"{}⎕NEW MemberLoop (c 100000 2)")
    ->Unit(benchmark::kMillisecond);

// ---- DataTables ----
//
// A 10^4 × 10 table of integers written by I-beam 2010 and read back by I-beam 2011, against
// the same rows added and read in managed code.

const char16_t NETBENCH_TABLE[] =
    u"⎕USING,←⊂'System.Data,System.Data.dll' ⋄ c←⎕NEW DataTable ⋄ {}{c.Columns.Add ⍵ Int32}¨'c',¨⍕¨⍳10 ⋄ "
    u"m←10000 10⍴⍳100000";
BENCHMARK_CAPTURE(netbench_apl, TableBothWays, NETBENCH_TABLE, u"c.Rows.Clear ⍬ ⋄ 2010⌶c m ⋄ {}2011⌶c")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(netbench_apl, TableManaged, NETBENCH_TABLE, u"{}⎕NEW TableLoop (c 10000)")
    ->Unit(benchmark::kMillisecond);

// ---- APL called from .NET ----
//
// 10^5 calls from C# of an exported APL method Add (Int32, Int32 → Int32), each running the
// APL function in the instance's space, against 10^5 synchronous runs of the same function
// through run_now_call (what each call from .NET costs beyond the run itself).

const char16_t NETBENCH_EXPORT[] =
    u"'Calc' ⎕WC 'NetType' ⋄ Calc.⎕FX 'r←Add(a b)' 'r←a+b' ⋄ Add←Calc.Add ⋄ "
    u"{}2 ⎕NQ 'Calc' 'SetMethodInfo' 'Add' (,⊂'Public') 'Int32' ((,⊂'Int32')(,⊂'Int32')) ⋄ {}2100⌶⍬";

void BM_NetExportedAddFromCs(benchmark::State &state) {
    gui_bench_begin();
    {
        NetbenchApl a(NETBENCH_EXPORT);
        for (auto _ : state) harness_run({u"{}Exported.Loop 'Calc' 'Add' 100000"});
        if (harness_shown({u"⎕DMX.EN"}) != "0\n") state.SkipWithError("the line failed");
    }
    gui_bench_end();
}
BENCHMARK(BM_NetExportedAddFromCs)->Unit(benchmark::kMillisecond);

void BM_NetExportedAddRunNow(benchmark::State &state) {
    gui_bench_begin();
    {
        NetbenchApl a(NETBENCH_EXPORT);
        harness_run({u"args←2 3"});
        LocalRoot fn, args;
        roots_link(&fn, ws_counted(harness_value(u"Add")));
        roots_link(&args, ws_counted(harness_value(u"args")));
        for (auto _ : state)
            for (int64_t i = 0; i < NETBENCH_CALLS; i++) {
                pi_reg_set(REG_RSLT, ws_counted(fn.value));
                Rarg() = ws_counted(args.value);
                if (net_run_named_guarded(CALLER_BRIDGE, nullptr)) {
                    state.SkipWithError("the run failed");
                    break;
                }
                slot_release(&Rslt());
            }
        roots_unlink(&args);
        roots_unlink(&fn);
        slot_release(&args.value);
        slot_release(&fn.value);
    }
    gui_bench_end();
}
BENCHMARK(BM_NetExportedAddRunNow)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
