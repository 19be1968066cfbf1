// A COM client's call of an exported APL function, against running the function directly in
// the same run:
//
//   ServerInvoke   10⁵ IDispatch::Invoke calls of Id (r←Id x ⋄ r←x) with one VT_I4 argument,
//                  through the served object's dispinterface
//   ServerRunNow   10⁵ run_now_call runs of the same function on the same argument
//
// The difference is the DISPID-to-name step (GetNames on the type information), the symbol's
// lookup, the conversions and the recovery points of a call.
//
// And a client's instances of a "MultiUse" server against copies of its namespace from APL:
//
//   ServerInstances  10⁴ CreateInstance and Release pairs on the class object of S, a namespace
//                    of 100 variables: each makes and destroys an anonymous copy
//   ServerNsCopies   10⁴ ⎕NS copies of the same namespace in one APL line
//
// The COM side adds the new object, its interfaces and its teardown, and the two workspace
// checks that measure the namespace before and after the copy (each a walk of everything it
// reaches through the object-identity map): about 200 µs an instance against 45 µs a copy for
// 100 variables, most of the difference in the two measuring walks.
//
// And the type library of a workspace of 50 OLEServers with 100 functions each, written to a file:
//
//   TypeLibGenerate  the library generated from the workspace (olesrv_register_all without
//                    registry entries: every member read, checked and reported)
//   TypeLibDirect    the same 50 dispinterfaces, event interfaces and coclasses written with the
//                    type-information writer straight from C++
//
// The difference is the walk over the namespaces, the member checks and the Status reports.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "com/server/register.h"
#include "com/server/server.h"
#include "com/server/servercall.h"
#include "com/server/serverrec.h"
#include "guibench.h"
#include "host/com/guid.h"
#include "host/com/tlbfile.h"
#include "host/com/typelib.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "names/runnow.h"
#include "names/symtab.h"

namespace {

const int SERVER_BENCH_CALLS = 100000;

// S with its dispinterface (Id, DISPID 1) in slot 18; its IDispatch, counted.
ComObject *server_bench_setup(Word *index) {
    HarnessRun setup = harness_run({u"'S'⎕WC'OLEServer'", u"S.⎕FX'r←Id x' 'r←x'"});
    *index = gui_index_of_name(u"S", 1);
    ComObject *disp = server_dispatch_for_tests(*index);
    ComObject *lib = nullptr, *cti = nullptr;
    ComGuid iid{};
    CLSIDFromString(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A391}", &iid);
    if (!disp || !setup.errors.empty() || CreateTypeLib2(SYS_WIN64, u"/tmp/quorva-bench-unused.tlb", &lib) != COM_S_OK)
        return disp;
    com_call<HResult>(lib, CTL_CREATETYPEINFO, u"SDisp", TKIND_DISPATCH, &cti);
    com_call<HResult>(cti, CTI_SETGUID, &iid);
    ELEMDESC param{};
    param.tdesc.vt = VT_VARIANT;
    param.paramdesc.wParamFlags = PARAMFLAG_FIN;
    FUNCDESC d{};
    d.memid = 1;
    d.lprgelemdescParam = &param;
    d.funckind = FUNC_DISPATCH;
    d.invkind = INVOKE_FUNC;
    d.callconv = CC_STDCALL;
    d.cParams = 1;
    d.elemdescFunc.tdesc.vt = VT_VARIANT;
    com_call<HResult>(cti, CTI_ADDFUNCDESC, 0u, &d);
    const char16_t *names[2] = {u"Id", u"x"};
    com_call<HResult>(cti, CTI_SETFUNCANDPARAMNAMES, 0u, const_cast<char16_t **>(names), 2u);
    com_call<HResult>(cti, CTI_LAYOUT);
    com_release(cti);
    ComObject *read = nullptr;
    com_query(lib, &IID_ITypeLib, &read);
    com_release(lib);
    ComServerRecord *rec = gui_server_record(*index);
    rec->interfaces[SERVED_TYPELIB] = read;
    rec->dispinterface = iid;
    return disp;
}

void BM_ServerInvoke(benchmark::State &state) {
    gui_bench_begin();
    int started = err_main_started;
    err_main_started = 1;
    Word s = 0;
    ComObject *disp = server_bench_setup(&s);
    VARIANT arg{};
    arg.vt = VT_I4;
    arg.lVal = 7;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    static const ComGuid null_iid{};
    VARIANT result{};
    HResult hr = disp ? com_call<HResult>(disp, 6, (DISPID)1, &null_iid, 0u, 1u, &params, &result, (EXCEPINFO *)nullptr,
                                          (uint32_t *)nullptr)
                      : COM_E_FAIL;
    if (hr != COM_S_OK || result.lVal != 7) state.SkipWithError("the call failed");
    for (auto _ : state)
        for (int i = 0; i < SERVER_BENCH_CALLS && hr == COM_S_OK; i++)
            hr = com_call<HResult>(disp, 6, (DISPID)1, &null_iid, 0u, 1u, &params, &result, (EXCEPINFO *)nullptr,
                                   (uint32_t *)nullptr);
    state.SetItemsProcessed(state.iterations() * SERVER_BENCH_CALLS);
    if (disp) com_release(disp);
    err_main_started = started;
    gui_bench_end();
}
BENCHMARK(BM_ServerInvoke)->Unit(benchmark::kMillisecond);

void BM_ServerRunNow(benchmark::State &state) {
    gui_bench_begin();
    int started = err_main_started;
    err_main_started = 1;
    harness_run({u"⎕FX'r←Id x' 'r←x'"});
    Word fn = 0;
    if (Word *e = harness_symbol(u"Id")) fn = e[SYM_VALUE];
    if (!fn) state.SkipWithError("no function");
    for (auto _ : state)
        for (int i = 0; i < SERVER_BENCH_CALLS && fn; i++) {
            pi_reg_set(REG_RSLT, ws_counted(fn));
            Rarg() = ws_word(pk_int_scalar(7));
            run_now_call(run_now_return_point(CALLER_COM), CALLER_COM, 1, nullptr, 1);
            slot_release(&Rslt());
        }
    state.SetItemsProcessed(state.iterations() * SERVER_BENCH_CALLS);
    err_main_started = started;
    gui_bench_end();
}
BENCHMARK(BM_ServerRunNow)->Unit(benchmark::kMillisecond);

const int SERVER_BENCH_INSTANCES = 10000;
const std::u16string SERVER_BENCH_VARIABLES = u"⍎¨{'S.v',(⍕⍵),'←',⍕⍵}¨⍳100";

void BM_ServerInstances(benchmark::State &state) {
    gui_bench_begin();
    int started = err_main_started;
    err_main_started = 1;
    HarnessRun setup = harness_run({u"'S'⎕WC'OLEServer'", SERVER_BENCH_VARIABLES});
    Word s = gui_index_of_name(u"S", 1);
    ComServerRecord *rec = s ? gui_server_record(s) : nullptr;
    ComObject *f = rec ? rec->interfaces[SERVED_CLASSFACTORY] : nullptr;
    if (!f || !setup.errors.empty()) state.SkipWithError("no class object");
    else com_add_ref(f);
    HResult hr = COM_S_OK;
    for (auto _ : state)
        for (int i = 0; i < SERVER_BENCH_INSTANCES && f && hr == COM_S_OK; i++) {
            ComObject *u = nullptr;
            hr = com_call<HResult>(f, 3, (ComObject *)nullptr, &IID_IUnknown, &u);
            if (u) com_release(u);
        }
    if (hr != COM_S_OK) state.SkipWithError("CreateInstance failed");
    state.SetItemsProcessed(state.iterations() * SERVER_BENCH_INSTANCES);
    if (f) com_release(f);
    err_main_started = started;
    gui_bench_end();
}
BENCHMARK(BM_ServerInstances)->Unit(benchmark::kMillisecond);

void BM_ServerNsCopies(benchmark::State &state) {
    gui_bench_begin();
    HarnessRun setup = harness_run({u"'S'⎕WC'OLEServer'", SERVER_BENCH_VARIABLES});
    if (!setup.errors.empty()) state.SkipWithError("no namespace");
    for (auto _ : state) harness_run({u"{}{⍬⊣⎕NS S}¨⍳10000"});
    state.SetItemsProcessed(state.iterations() * SERVER_BENCH_INSTANCES);
    gui_bench_end();
}
BENCHMARK(BM_ServerNsCopies)->Unit(benchmark::kMillisecond);

const int TLB_BENCH_SERVERS = 50, TLB_BENCH_FUNCTIONS = 100;

// The build's stdole2.tlb, one folder above the benchmark program.
void tlb_bench_stdole() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? (size_t)n : 0);
    path = path.substr(0, path.rfind('/'));
    path = path.substr(0, path.rfind('/') + 1) + "stdole2.tlb";
    typelib_stdole_path.assign(path.begin(), path.end());
}

void BM_TypeLibGenerate(benchmark::State &state) {
    tlb_bench_stdole();
    gui_bench_begin();
    HarnessRun setup = harness_run(
        {u"⎕WSID←'/tmp/quorva-bench-generated'", u"{('S',⍕⍵)⎕WC'OLEServer'}¨⍳50",
         u"{s←⍵ ⋄ {⍎'S',(⍕s),'.⎕FX''r←F',(⍕⍵),' x'' ''r←x'''}¨⍳100}¨⍳50"});
    if (!setup.errors.empty()) state.SkipWithError("no servers");
    int ok = 1;
    for (auto _ : state) ok &= olesrv_register_all(0, u"");
    if (!ok) state.SkipWithError("not written");
    state.SetItemsProcessed(state.iterations() * TLB_BENCH_SERVERS * TLB_BENCH_FUNCTIONS);
    unlink("/tmp/quorva-bench-generated.tlb");
    gui_bench_end();
}
BENCHMARK(BM_TypeLibGenerate)->Unit(benchmark::kMillisecond);

// A short distinct name for number n.
std::u16string tlb_bench_name(const char16_t *prefix, int n) {
    return prefix + std::u16string(1, (char16_t)(u'A' + n % 26)) + std::u16string(1, (char16_t)(u'A' + n / 26));
}

// One dispinterface implementing IDispatch, counted.
ComObject *tlb_bench_dispinterface(ComObject *lib, ComObject *dispatch, const std::u16string &name) {
    ComObject *cti = nullptr;
    HREFTYPE href = 0;
    ComGuid g{};
    UuidCreate(&g);
    com_call<HResult>(lib, CTL_CREATETYPEINFO, name.c_str(), TKIND_DISPATCH, &cti);
    com_call<HResult>(cti, CTI_SETGUID, &g);
    com_call<HResult>(cti, CTI_ADDREFTYPEINFO, dispatch, &href);
    com_call<HResult>(cti, CTI_ADDIMPLTYPE, 0u, href);
    return cti;
}

void BM_TypeLibDirect(benchmark::State &state) {
    tlb_bench_stdole();
    std::u16string file = u"/tmp/quorva-bench-direct.tlb";
    ComObject *std_lib = nullptr, *dispatch = nullptr;
    std::u16string stdole = typelib_stdole_file();
    if (LoadTypeLib(stdole.c_str(), &std_lib) != COM_S_OK ||
        typelib_type_info_of_guid(std_lib, IID_IDispatch, &dispatch) != COM_S_OK) {
        state.SkipWithError("no stdole2.tlb");
        return;
    }
    std::vector<ELEMDESC> params(16);
    for (ELEMDESC &p : params) p = ELEMDESC{}, p.tdesc.vt = VT_VARIANT;
    HResult saved = COM_S_OK;
    for (auto _ : state) {
        ComObject *lib = nullptr;
        CreateTypeLib2(SYS_WIN32, file.c_str(), &lib);
        for (int s = 1; s <= TLB_BENCH_SERVERS; s++) {
            std::u16string name = tlb_bench_name(u"S", s);
            ComObject *disp = tlb_bench_dispinterface(lib, dispatch, name + u"Disp");
            for (int f = 0; f < TLB_BENCH_FUNCTIONS; f++) {
                FUNCDESC d{};
                d.memid = f;
                d.lprgelemdescParam = params.data();
                d.funckind = FUNC_DISPATCH;
                d.invkind = INVOKE_FUNC;
                d.callconv = CC_STDCALL;
                d.cParams = 16;
                d.cParamsOpt = 15;
                d.cScodes = -1;
                d.elemdescFunc.tdesc.vt = VT_VARIANT;
                com_call<HResult>(disp, CTI_ADDFUNCDESC, (uint32_t)f, &d);
                std::vector<std::u16string> names{tlb_bench_name(u"F", f)};
                for (int k = 0; k < 16; k++) names.push_back(tlb_bench_name(u"Param", k));
                std::vector<char16_t *> list;
                for (std::u16string &n : names) list.push_back(n.data());
                com_call<HResult>(disp, CTI_SETFUNCANDPARAMNAMES, (uint32_t)f, list.data(), (uint32_t)list.size());
                com_call<HResult>(disp, CTI_SETFUNCHELPCONTEXT, (uint32_t)f, 0xFFFFFFFFu);
                com_call<HResult>(disp, CTI_SETFUNCDOCSTRING, (uint32_t)f, u"");
            }
            com_call<HResult>(disp, CTI_LAYOUT);
            ComObject *events = tlb_bench_dispinterface(lib, dispatch, name + u"Events");
            com_call<HResult>(events, CTI_LAYOUT);
            ComObject *co = nullptr;
            ComGuid g{};
            UuidCreate(&g);
            com_call<HResult>(lib, CTL_CREATETYPEINFO, name.c_str(), TKIND_COCLASS, &co);
            com_call<HResult>(co, CTI_SETGUID, &g);
            for (uint32_t k = 0; k < 2; k++) {
                ComObject *view = nullptr;
                HREFTYPE href = 0;
                com_query(k ? events : disp, &IID_ITypeInfo, &view);
                com_call<HResult>(co, CTI_ADDREFTYPEINFO, view, &href);
                com_release(view);
                com_call<HResult>(co, CTI_ADDIMPLTYPE, k, href);
            }
            com_call<HResult>(co, CTI_LAYOUT);
            com_release(co);
            com_release(events);
            com_release(disp);
        }
        saved |= com_call<HResult>(lib, CTL_SAVEALLCHANGES);
        com_release(lib);
    }
    if (saved != COM_S_OK) state.SkipWithError("not written");
    state.SetItemsProcessed(state.iterations() * TLB_BENCH_SERVERS * TLB_BENCH_FUNCTIONS);
    com_release(dispatch);
    com_release(std_lib);
    unlink("/tmp/quorva-bench-direct.tlb");
}
BENCHMARK(BM_TypeLibDirect)->Unit(benchmark::kMillisecond);

}  // namespace
