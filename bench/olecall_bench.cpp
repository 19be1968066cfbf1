// Calling a member of an OLE object from APL, against the object's own Invoke in the same run:
//
//   OleCallAdd      10⁵ times F.H.Add 2 3 in a loop: the partner's calculator hosted on a Form,
//                   bound to its type information
//   OleInvokeAdd    10⁵ Invoke calls of the same member with DISPPARAMS prepared once
//
// The difference is what the interpreter, the member's call record, the arguments' building and
// freeing and the result's conversion cost per call.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxsite.h"
#include "guibench.h"
#include "host/com/comruntime.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"

namespace {

const int OLE_BENCH_CALLS = 100000;
const char16_t OLE_BENCH_CLSID[] = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A311}";

// The partner's class object, with its type information read through our loader; null when the
// library is not there.
ComObject *ole_bench_factory(void **lib) {
    *lib = dlopen(COMTEST_SO_PATH, RTLD_NOW);
    if (!*lib) return nullptr;
    auto set_loader = reinterpret_cast<void (*)(void *)>(dlsym(*lib, "comtest_set_typelib_loader"));
    auto entry = reinterpret_cast<HResult (*)(const ComGuid *, const ComGuid *, ComObject **)>(
        dlsym(*lib, "DllGetClassObject"));
    if (!set_loader || !entry) return nullptr;
    set_loader(reinterpret_cast<void *>(&LoadTypeLib));
    ComGuid clsid{};
    CLSIDFromString(OLE_BENCH_CLSID, &clsid);
    ComObject *factory = nullptr;
    return entry(&clsid, &IID_IClassFactory, &factory) == COM_S_OK ? factory : nullptr;
}

void BM_OleCallAdd(benchmark::State &state) {
    gui_bench_begin();
    com_site_hooks = ComSiteHooks{ocx_site_of, ocx_site_event_sink};
    gui_ole_site = ocx_hosted_site;
    typelib_stdole_path = std::u16string(STDOLE2_TLB_PATH, STDOLE2_TLB_PATH + strlen(STDOLE2_TLB_PATH));
    void *lib = nullptr;
    ComObject *factory = ole_bench_factory(&lib);
    uint32_t cookie = 0;
    ComGuid clsid{};
    CLSIDFromString(OLE_BENCH_CLSID, &clsid);
    if (factory) CoRegisterClassObject(&clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    HarnessRun setup = harness_run({u"'F'⎕WC'Form'", u"'F.K'⎕WC'OCXClass' ('ClassID' '" + std::u16string(OLE_BENCH_CLSID) + u"')",
                                    u"'F.H'⎕WC'F.K'", u"⎕FX'run;i;r' ':For i :In ⍳100000' 'r←F.H.Add 2 3' ':EndFor'"});
    HarnessRun typed = harness_run({u"F.H.Add 2 3"});
    HarnessRun first = harness_run({u"run"});  // the line harness_repeat runs again
    if (!factory || !setup.errors.empty() || !first.errors.empty() || typed.output != "5\n")
        state.SkipWithError("no typed call of the partner");
    for (auto _ : state) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * OLE_BENCH_CALLS);
    harness_run({u"⎕EX'F'"});
    if (cookie) CoRevokeClassObject(cookie);
    if (factory) com_release(factory);
    gui_bench_end();
}
BENCHMARK(BM_OleCallAdd)->Unit(benchmark::kMillisecond);

void BM_OleInvokeAdd(benchmark::State &state) {
    void *lib = nullptr;
    ComObject *factory = ole_bench_factory(&lib);
    ComObject *calc = nullptr;
    if (factory) com_call<HResult>(factory, 3, (void *)nullptr, &IID_IDispatch, &calc);
    if (!calc) {
        state.SkipWithError("no partner calculator");
        return;
    }
    VARIANT args[2] = {};
    args[0].vt = args[1].vt = VT_R8;
    args[0].dblVal = 3;
    args[1].dblVal = 2;
    DISPPARAMS params{args, nullptr, 2, 0};
    ComGuid none{};
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < OLE_BENCH_CALLS; i++) {
            VARIANT answer{};
            com_call<HResult>(calc, 6, (DISPID)1, &none, 0u, (uint16_t)1, &params, &answer, (EXCEPINFO *)nullptr,
                              (uint32_t *)nullptr);
            sum += answer.dblVal;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * OLE_BENCH_CALLS);
    com_release(calc);
    com_release(factory);
}
BENCHMARK(BM_OleInvokeAdd)->Unit(benchmark::kMillisecond);

}  // namespace
