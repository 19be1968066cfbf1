// Events of a hosted control reaching APL, against the call of the same callback alone, in the
// same run:
//
//   OcxEventAtOnce   10⁵ events of two integers through the sink's Invoke, bound to a callback
//                    (action 100) and run at once, as while ⎕DQ waits
//   OcxCallbackOnly  10⁵ runs of the same callback through server_call_function with the
//                    argument list prepared once (what running it costs without the event)
//   OcxEventQueued   10⁵ events bound with action 1, each queued with its message, then all taken
//                    off the queue
//
// The difference between the first two is the event's lookup by DISPID, the argument list and
// the frames around the call.
#include <benchmark/benchmark.h>

#include "com/ocx/dualsink.h"
#include "com/ocx/ocxevents.h"
#include "com/reglookup.h"
#include "com/server/servercall.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "guibench.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "session/pump.h"

namespace {

const int OCX_BENCH_EVENTS = 100000;
const ComGuid OCX_BENCH_IID = {0x5A5A0002, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

ComObject *ocx_bench_library;
ComObject *ocx_bench_type_info(const ComGuid &iid) {
    ComObject *ti = nullptr;
    if (ocx_bench_library) typelib_type_info_of_guid(ocx_bench_library, iid, &ti);
    return ti;
}

// An event interface of one event, Tick(a, b) of two longs.
ComObject *ocx_bench_make_library() {
    ComObject *made = nullptr, *cti = nullptr, *lib = nullptr;
    if (CreateTypeLib2(SYS_WIN64, u"/tmp/quorva-ocxbench-unused.tlb", &made) != COM_S_OK) return nullptr;
    com_call<HResult>(made, CTL_CREATETYPEINFO, u"ITicks", TKIND_DISPATCH, &cti);
    com_call<HResult>(cti, CTI_SETGUID, &OCX_BENCH_IID);
    ELEMDESC params[2] = {};
    params[0].tdesc.vt = params[1].tdesc.vt = VT_I4;
    FUNCDESC d = {};
    d.memid = 1;
    d.lprgelemdescParam = params;
    d.funckind = FUNC_DISPATCH;
    d.invkind = INVOKE_FUNC;
    d.callconv = CC_STDCALL;
    d.cParams = 2;
    d.elemdescFunc.tdesc.vt = VT_VOID;
    com_call<HResult>(cti, CTI_ADDFUNCDESC, 0u, &d);
    const char16_t *names[] = {u"Tick", u"a", u"b"};
    com_call<HResult>(cti, CTI_SETFUNCANDPARAMNAMES, 0u, const_cast<char16_t **>(names), 3u);
    com_call<HResult>(cti, CTI_LAYOUT);
    com_release(cti);
    com_query(made, &IID_ITypeLib, &lib);
    com_release(made);
    return lib;
}

// An OLEClient with a sink for the interface, its event 600 bound to the callback Cb or, without
// it, to action 1.
struct OcxBench {
    Word client = 0;
    ComObject *sink = nullptr;
    explicit OcxBench(bool callback) {
        gui_bench_begin();
        err_main_started = 1;
        ocx_bench_library = ocx_bench_make_library();
        dual_registry_type_info = ocx_bench_type_info;
        harness_run({u"⎕FX'r←Cb m' 'N+←1' 'r←1'", u"N←0"});
        client = gui_ole_client_from_staging(0, 1);
        uint8_t *r = gui_object_get(client);
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_OCX_EVENTS_QUEUED);
        if (OcxSinkEntry *e = ocx_sink_entry(client, OCX_BENCH_IID)) sink = e->sink = com_dual_dispatch_for_iid((int32_t)client, OCX_BENCH_IID);
        LocalRoot value;
        roots_link(&value, ws_word(callback ? pk_vector_from_wstr(u"Cb") : pk_int_scalar(1)));
        gui_event_set(client, 600, value.value);
        roots_unlink(&value);
        slot_release(&value.value);
        DqWaitState = 3;
    }
    ~OcxBench() {
        DqWaitState = 0;
        ocx_release_events(client);
        dual_registry_type_info = reg_type_info_of;
        if (ocx_bench_library) com_release(ocx_bench_library);
        ocx_bench_library = nullptr;
        gui_bench_end();
    }
    HResult fire(DISPPARAMS *params) {
        static const ComGuid none{};
        return com_call<HResult>(sink, 6, (DISPID)1, &none, 0x800u, (uint16_t)1, params, (VARIANT *)nullptr,
                                 (EXCEPINFO *)nullptr, (uint32_t *)nullptr);
    }
};

void ocx_bench_args(VARIANT *args) {
    args[0] = VARIANT{};
    args[1] = VARIANT{};
    args[0].vt = args[1].vt = VT_I4;
    args[0].lVal = 2;
    args[1].lVal = 1;
}

void BM_OcxEventAtOnce(benchmark::State &state) {
    OcxBench b(true);
    VARIANT args[2];
    ocx_bench_args(args);
    DISPPARAMS params{args, nullptr, 2, 0};
    if (!b.sink || b.fire(&params) != COM_S_OK) state.SkipWithError("no sink");
    for (auto _ : state)
        for (int i = 0; i < OCX_BENCH_EVENTS; i++) b.fire(&params);
    state.SetItemsProcessed(state.iterations() * OCX_BENCH_EVENTS);
}
BENCHMARK(BM_OcxEventAtOnce)->Unit(benchmark::kMillisecond);

void BM_OcxCallbackOnly(benchmark::State &state) {
    OcxBench b(true);
    // The list the event would make: its two arguments, the event number, the object's name.
    VARIANT args[4];
    ocx_bench_args(args);
    args[2] = VARIANT{};
    args[2].vt = VT_I4;
    args[2].lVal = 600;
    args[3] = VARIANT{};
    args[3].vt = VT_BSTR;
    args[3].bstrVal = SysAllocString(u"");
    DISPPARAMS params{args, nullptr, 4, 0};
    Word *symbol = sym_resolve_text16(u"Cb", 2);
    if (!symbol) state.SkipWithError("no callback");
    for (auto _ : state)
        for (int i = 0; symbol && i < OCX_BENCH_EVENTS; i++)
            server_call_function(b.client, symbol, u"Cb", 0, &params, nullptr, nullptr, 1);
    SysFreeString(args[3].bstrVal);
    state.SetItemsProcessed(state.iterations() * OCX_BENCH_EVENTS);
}
BENCHMARK(BM_OcxCallbackOnly)->Unit(benchmark::kMillisecond);

void BM_OcxEventQueued(benchmark::State &state) {
    OcxBench b(false);
    VARIANT args[2];
    ocx_bench_args(args);
    DISPPARAMS params{args, nullptr, 2, 0};
    if (!b.sink) state.SkipWithError("no sink");
    for (auto _ : state) {
        for (int i = 0; i < OCX_BENCH_EVENTS; i++) b.fire(&params);
        while (Word *r = qdq_next_event(0)) {
            Word held = ws_word(r);
            slot_release(&held);
        }
    }
    state.SetItemsProcessed(state.iterations() * OCX_BENCH_EVENTS);
}
BENCHMARK(BM_OcxEventQueued)->Unit(benchmark::kMillisecond);

}  // namespace
