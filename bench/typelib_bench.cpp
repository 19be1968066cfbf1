// Reading a type library: a dispinterface of 5 000 members (two VARIANT parameters each),
// written once with the project's writer.
//
//   TypeLibReadMembers  LoadTypeLib (the whole file checked), GetTypeInfo, then for each
//                       member GetFuncDesc and GetNames, each description released
//   TypeLibBytePass     one plain pass over the file's bytes, read from disk (baseline)
//
// The reader keeps the file mapped and makes nothing per member until a description is asked
// for. Items processed are members.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/com/typelib.h"

namespace {

const int TYPELIB_BENCH_MEMBERS = 5000;

// The library's path, written on first use.
const std::string &typelib_bench_file() {
    static std::string path = [] {
        std::string p = "/tmp/quorva-typelib-bench-" + std::to_string(getpid()) + ".tlb";
        std::u16string w(p.begin(), p.end());
        ComObject *lib = nullptr, *cti = nullptr;
        CreateTypeLib2(SYS_WIN32, w.c_str(), &lib);
        com_call<HResult>(lib, CTL_SETNAME, u"BenchLib");
        com_call<HResult>(lib, CTL_CREATETYPEINFO, u"Members", TKIND_DISPATCH, &cti);
        for (int k = 0; k < TYPELIB_BENCH_MEMBERS; k++) {
            ELEMDESC params[2] = {};
            for (ELEMDESC &e : params) e.tdesc.vt = VT_VARIANT, e.paramdesc.wParamFlags = PARAMFLAG_FIN;
            FUNCDESC d = {};
            d.memid = k + 1;
            d.lprgelemdescParam = params;
            d.funckind = FUNC_DISPATCH;
            d.invkind = INVOKE_FUNC;
            d.callconv = CC_STDCALL;
            d.cParams = 2;
            d.elemdescFunc.tdesc.vt = VT_VARIANT;
            com_call<HResult>(cti, CTI_ADDFUNCDESC, (uint32_t)k, &d);
            std::string digits = std::to_string(k);
            std::u16string name = u"Member" + std::u16string(digits.begin(), digits.end());
            const char16_t *names[] = {name.c_str(), u"left", u"right"};
            com_call<HResult>(cti, CTI_SETFUNCANDPARAMNAMES, (uint32_t)k, const_cast<char16_t **>(names), 3u);
        }
        com_call<HResult>(cti, CTI_LAYOUT);
        com_release(cti);
        com_call<HResult>(lib, CTL_SAVEALLCHANGES);
        com_release(lib);
        return p;
    }();
    return path;
}

void TypeLibReadMembers(benchmark::State &state) {
    std::u16string w(typelib_bench_file().begin(), typelib_bench_file().end());
    for (auto _ : state) {
        ComObject *lib = nullptr, *ti = nullptr;
        if (LoadTypeLib(w.c_str(), &lib) != COM_S_OK || typelib_type_info(lib, 0, &ti) != COM_S_OK) {
            state.SkipWithError("the library did not load");
            return;
        }
        int64_t total = 0;
        for (uint32_t k = 0; k < TYPELIB_BENCH_MEMBERS; k++) {
            FUNCDESC *f = nullptr;
            typeinfo_func_desc(ti, k, &f);
            BSTR names[3] = {};
            uint32_t n = 0;
            typeinfo_names(ti, f->memid, names, 3, &n);
            total += f->cParams + n;
            for (uint32_t i = 0; i < n; i++) SysFreeString(names[i]);
            typeinfo_release_func_desc(ti, f);
        }
        benchmark::DoNotOptimize(total);
        com_release(ti);
        com_release(lib);
    }
    state.SetItemsProcessed(state.iterations() * TYPELIB_BENCH_MEMBERS);
}

void TypeLibBytePass(benchmark::State &state) {
    const std::string &path = typelib_bench_file();
    std::vector<unsigned char> buffer(1 << 16);
    for (auto _ : state) {
        FILE *f = fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("no file");
            return;
        }
        uint64_t sum = 0;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), f)) > 0)
            for (size_t i = 0; i < n; i++) sum += buffer[i];
        fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * TYPELIB_BENCH_MEMBERS);
}

BENCHMARK(TypeLibReadMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(TypeLibBytePass)->Unit(benchmark::kMillisecond);

}  // namespace
