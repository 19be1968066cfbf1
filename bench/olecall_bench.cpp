// Calling a member of an OLE object from APL, against the object's own Invoke in the same run:
//
//   OleCallAdd      10⁵ times F.H.Add 2 3 in a loop: the partner's calculator hosted on a Form,
//                   bound to its type information
//   OleInvokeAdd    10⁵ Invoke calls of the same member with DISPPARAMS prepared once
//
// The difference is what the interpreter, the member's call record, the arguments' building and
// freeing and the result's conversion cost per call. And the expansion of a collection:
//
//   OleExpandItems  i[] of the partner's collection of 10⁵ integers: IEnumVARIANT::Next one item
//                   at a time, each converted, the vector grown geometrically
//   OleEnumNextItems the same Next loop over the same items in C++, nothing converted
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

// The partner's class registered and hosted as F.H on a Form, typed through its library; the
// class object (null when the library is not there) and the registration's cookie.
struct OleBenchHost {
    ComObject *factory = nullptr;
    uint32_t cookie = 0;
    bool made = false;
};
OleBenchHost ole_bench_host_begin() {
    gui_bench_begin();
    com_site_hooks = ComSiteHooks{ocx_site_of, ocx_site_event_sink};
    gui_ole_site = ocx_hosted_site;
    typelib_stdole_path = std::u16string(STDOLE2_TLB_PATH, STDOLE2_TLB_PATH + strlen(STDOLE2_TLB_PATH));
    OleBenchHost h;
    void *lib = nullptr;
    h.factory = ole_bench_factory(&lib);
    ComGuid clsid{};
    CLSIDFromString(OLE_BENCH_CLSID, &clsid);
    if (h.factory) CoRegisterClassObject(&clsid, h.factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &h.cookie);
    HarnessRun setup = harness_run({u"'F'⎕WC'Form'", u"'F.K'⎕WC'OCXClass' ('ClassID' '" + std::u16string(OLE_BENCH_CLSID) + u"')",
                                    u"'F.H'⎕WC'F.K'"});
    h.made = h.factory && setup.errors.empty();
    return h;
}
void ole_bench_host_end(OleBenchHost *h) {
    harness_run({u"⎕EX'F'"});
    if (h->cookie) CoRevokeClassObject(h->cookie);
    if (h->factory) com_release(h->factory);
    gui_bench_end();
}

void BM_OleCallAdd(benchmark::State &state) {
    OleBenchHost host = ole_bench_host_begin();
    HarnessRun setup = harness_run({u"⎕FX'run;i;r' ':For i :In ⍳100000' 'r←F.H.Add 2 3' ':EndFor'"});
    HarnessRun typed = harness_run({u"F.H.Add 2 3"});
    HarnessRun first = harness_run({u"run"});  // the line harness_repeat runs again
    if (!host.made || !setup.errors.empty() || !first.errors.empty() || typed.output != "5\n")
        state.SkipWithError("no typed call of the partner");
    for (auto _ : state) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * OLE_BENCH_CALLS);
    ole_bench_host_end(&host);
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

// ---- Expanding a collection ----

const int OLE_BENCH_ITEMS = 100000;
const ComGuid OLE_BENCH_ENUM_IID = {0x00020404, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// items[] of the partner's collection of 10⁵ integers: each item fetched by IEnumVARIANT::Next
// alone, converted, and the vector grown as they come.
void BM_OleExpandItems(benchmark::State &state) {
    OleBenchHost host = ole_bench_host_begin();
    HarnessRun setup = harness_run({u"i←F.H.Items", u"i.Add¨⍳100000"});
    HarnessRun check = harness_run({u"(⍳100000)≡i[]"});
    HarnessRun first = harness_run({u"r←i[]"});  // the line harness_repeat runs again
    if (!host.made || !setup.errors.empty() || !first.errors.empty() || check.output != "1\n")
        state.SkipWithError("no collection of the partner");
    for (auto _ : state) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * OLE_BENCH_ITEMS);
    harness_run({u"⎕EX¨'i' 'r'"});
    ole_bench_host_end(&host);
}
BENCHMARK(BM_OleExpandItems)->Unit(benchmark::kMillisecond);

// The partner's own loop over the same 10⁵ items: a new enumerator from _NewEnum and Next of
// one item at a time until the end, in C++.
void BM_OleEnumNextItems(benchmark::State &state) {
    void *lib = nullptr;
    ComObject *factory = ole_bench_factory(&lib);
    ComObject *calc = nullptr;
    if (factory) com_call<HResult>(factory, 3, (void *)nullptr, &IID_IDispatch, &calc);
    ComGuid none{};
    DISPPARAMS no_args{nullptr, nullptr, 0, 0};
    VARIANT items{};
    if (calc) com_call<HResult>(calc, 6, (DISPID)6, &none, 0u, (uint16_t)2, &no_args, &items, (EXCEPINFO *)nullptr,
                                (uint32_t *)nullptr);
    if (!calc || items.vt != VT_DISPATCH || !items.pdispVal) {
        state.SkipWithError("no partner collection");
        return;
    }
    ComObject *collection = items.pdispVal;
    for (int i = 1; i <= OLE_BENCH_ITEMS; i++) {
        VARIANT item{};
        item.vt = VT_I4;
        item.lVal = i;
        DISPPARAMS one{&item, nullptr, 1, 0};
        com_call<HResult>(collection, 6, (DISPID)2, &none, 0u, (uint16_t)1, &one, (VARIANT *)nullptr,
                          (EXCEPINFO *)nullptr, (uint32_t *)nullptr);
    }
    int64_t sum = 0;
    for (auto _ : state) {
        VARIANT got{};
        com_call<HResult>(collection, 6, (DISPID)-4, &none, 0u, (uint16_t)2, &no_args, &got, (EXCEPINFO *)nullptr,
                          (uint32_t *)nullptr);
        ComObject *e = nullptr;
        if (got.punkVal) com_query(got.punkVal, &OLE_BENCH_ENUM_IID, &e);
        VariantClear(&got);
        if (!e) break;
        VARIANT v{};
        uint32_t fetched = 0;
        while (com_call<HResult>(e, 3, 1u, &v, &fetched) == COM_S_OK && fetched) {
            sum += v.lVal;
            VariantClear(&v);
        }
        com_release(e);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * OLE_BENCH_ITEMS);
    VariantClear(&items);
    com_release(calc);
    com_release(factory);
}
BENCHMARK(BM_OleEnumNextItems)->Unit(benchmark::kMillisecond);

}  // namespace
